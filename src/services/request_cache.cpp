#include "services/request_cache.h"

namespace {
std::function<qint64()>& cacheClock() {
  static std::function<qint64()> c = [] { return QDateTime::currentMSecsSinceEpoch(); };
  return c;
}
}  // namespace

qint64 RequestCache::now() { return cacheClock()(); }

QHash<QString, RequestCache::Entry>& RequestCache::fresh() {
  static QHash<QString, Entry> m;
  return m;
}

QHash<QString, std::shared_ptr<RequestCache::Load>>& RequestCache::inflight() {
  static QHash<QString, std::shared_ptr<Load>> m;
  return m;
}

quint64& RequestCache::generation() {
  static quint64 g = 0;
  return g;
}

// A write changed what the key reads: a read already on its way may have left before the write,
// so later callers start their own rather than share it, and its answer is not kept (a new
// generation; other keys' loads under way are then not kept either, which costs a read at most).
void RequestCache::invalidate(const QString& key) {
  fresh().remove(key);
  if (inflight().remove(key)) ++generation();
}

void RequestCache::invalidatePrefix(const QString& prefix) {
  fresh().removeIf([&prefix](const auto& entry) { return entry.key().startsWith(prefix); });
  if (inflight().removeIf([&prefix](const auto& entry) { return entry.key().startsWith(prefix); }) > 0) ++generation();
}

void RequestCache::clear() {
  fresh().clear();
  inflight().clear();
  ++generation();
}

void RequestCache::setClockForTests(std::function<qint64()> c) {
  cacheClock() = c ? std::move(c) : [] { return QDateTime::currentMSecsSinceEpoch(); };
}

bool RequestCache::hasFresh(const QString& key) {
  auto it = fresh().constFind(key);
  return it != fresh().constEnd() && now() <= it->expiresAt;
}

bool RequestCache::isLoading(const QString& key) { return inflight().contains(key); }
