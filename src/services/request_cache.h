#pragma once
#include <QDateTime>
#include <QHash>
#include <QString>
#include <any>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "ui/async.h"

// Recent results of read requests, shared application-wide: a result stays fresh for 8 seconds
// and callers that ask while a load runs share that load. Signing out empties it.
class RequestCache {
 public:
  static constexpr qint64 kFreshMs = 8000;

  // loader runs the request. Without shouldCache a result is cached when it is "present"
  // (a non-empty optional, or any value of a type that is not optional).
  template <class T>
  static QCoro::Task<T> read(QString key, std::function<QCoro::Task<T>()> loader, bool force = false,
                             std::function<bool(const T&)> shouldCache = {});

  static void invalidate(const QString& key);
  // Every kept result whose key begins with prefix (all ranges of one series).
  static void invalidatePrefix(const QString& prefix);
  static void clear();

  // Tests: the clock the freshness is measured on (milliseconds since the epoch).
  static void setClockForTests(std::function<qint64()> now);
  static bool hasFresh(const QString& key);
  static bool isLoading(const QString& key);

 private:
  struct Outcome {
    std::any value;
    std::exception_ptr error;
  };
  struct Load {
    Completer<Outcome> done;
  };
  struct Entry {
    std::any value;
    qint64 expiresAt = 0;
  };
  static qint64 now();
  static QHash<QString, Entry>& fresh();
  static QHash<QString, std::shared_ptr<Load>>& inflight();
  static quint64& generation();

  template <class T>
  static bool present(const T& v) {
    if constexpr (requires { v.has_value(); })
      return v.has_value();
    else
      return true;
  }
  template <class T>
  static T unwrap(const Outcome& o) {
    if (o.error) std::rethrow_exception(o.error);
    return std::any_cast<T>(o.value);
  }
};

template <class T>
QCoro::Task<T> RequestCache::read(QString key, std::function<QCoro::Task<T>()> loader, bool force,
                                  std::function<bool(const T&)> shouldCache) {
  if (force) {
    // The kept value is known to be old: callers that ask while this read runs share it rather
    // than take the old one.
    fresh().remove(key);
  } else {
    auto it = fresh().find(key);
    if (it != fresh().end()) {
      // Stale only strictly after the expiry time.
      if (now() <= it->expiresAt) co_return std::any_cast<T>(it->value);
      fresh().erase(it);
    }
    if (auto load = inflight().value(key)) {
      const Outcome o = co_await load->done.future();
      co_return unwrap<T>(o);
    }
  }
  auto load = std::make_shared<Load>();
  inflight().insert(key, load);
  // A clear() while this load runs: the callers still get the result, the emptied cache does not.
  const quint64 startedIn = generation();
  Outcome outcome;
  try {
    T value = co_await loader();
    const bool keep = shouldCache ? shouldCache(value) : present(value);
    if (keep && startedIn == generation()) fresh().insert(key, Entry{value, now() + kFreshMs});
    outcome.value = std::move(value);
  } catch (...) {
    outcome.error = std::current_exception();
  }
  if (inflight().value(key) == load) inflight().remove(key);
  load->done.complete(outcome);
  co_return unwrap<T>(outcome);
}
