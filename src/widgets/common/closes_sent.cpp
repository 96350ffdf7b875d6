#include "widgets/common/closes_sent.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "ui/async.h"
#include "ui/time_limit.h"
#include "widgets/common/write_flow.h"

namespace {
// An exchange carries a market close out within about a second; twice that is room enough.
constexpr int kCloseLagMs = 2000;
int& lagForTests() {
  static int ms = 0;
  return ms;
}

QCoro::Task<> pauseFor(int ms) {
  Completer<bool> done;
  QTimer::singleShot(ms, qApp, [done]() mutable { done.complete(true); });
  co_await done.future();
}
}  // namespace

int ClosesSent::lagMs() { return lagForTests() > 0 ? lagForTests() : kCloseLagMs; }
void ClosesSent::setLagForTests(int ms) { lagForTests() = ms; }

qint64 ClosesSent::now() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock.elapsed();
}

int ClosesSent::lagLeftMs(const ExchangePosition& p) const {
  const auto it = m_held.constFind(p.identity());
  if (it == m_held.constEnd() || (it->how != Held::Accepted && it->how != Held::Lost)) return 0;
  return int(std::max<qint64>(0, it->answeredAt + lagMs() - now()));
}

bool ClosesSent::sameSize(double a, double b) { return qAbs(a - b) <= 1e-9 * std::max(1.0, qAbs(b)); }

ClosesSent::ClosesSent(QWidget* host) : QObject(host), m_flow(new WriteFlow(host)) {
  connect(m_flow, &WriteFlow::changed, this, &ClosesSent::changed);
}

bool ClosesSent::has(const ExchangePosition& p) const {
  return m_flow->inFlight(p.identity()) || m_held.contains(p.identity());
}

bool ClosesSent::settling(const ExchangePosition& p) const {
  const auto it = m_held.constFind(p.identity());
  return it != m_held.constEnd() && (it->how == Held::Accepted || it->how == Held::Lost);
}

bool ClosesSent::isEmpty() const { return !m_flow->isBusy() && m_held.isEmpty(); }

void ClosesSent::queue(const ExchangePosition& p) {
  m_held.insert(p.identity(), Entry{Held::Queued, 0, p.size.value_or(0)});
  m_notes.remove(p.identity());
  m_unsure.remove(p.identity());
  Q_EMIT changed();
}

void ClosesSent::hold(const ExchangePosition& p, Held how) {
  m_held.insert(p.identity(), Entry{how, m_reads, p.size.value_or(0), now()});
  m_notes.remove(p.identity());
  m_unsure.remove(p.identity());
  Q_EMIT changed();
}

void ClosesSent::setNote(const ExchangePosition& p, const QString& text) {
  m_unsure.remove(p.identity());
  if (m_notes.value(p.identity()) == text) return;
  if (text.isEmpty())
    m_notes.remove(p.identity());
  else
    m_notes.insert(p.identity(), text);
  Q_EMIT changed();
}

void ClosesSent::release(const ExchangePosition& p) {
  if (m_held.remove(p.identity())) Q_EMIT changed();
}

void ClosesSent::releaseLapsed() {
  const qint64 at = now();
  bool any = false;
  qint64 next = -1;  // the next lag to end among those still held after a failed read
  for (auto it = m_held.begin(); it != m_held.end();) {
    const bool waits = it->readFailed && (it->how == Held::Accepted || it->how == Held::Lost) &&
                       !m_reading.contains(it.key());
    if (!waits || at < it->answeredAt + lagMs()) {
      if (waits) next = next < 0 ? it->answeredAt + lagMs() : std::min(next, it->answeredAt + lagMs());
      ++it;
      continue;
    }
    // Nothing told what became of it: the note its close left (a lost close's "may have closed")
    // stays until a read lists the position as it was.
    if (it->how == Held::Lost) m_unsure.insert(it.key(), Unsure{it->size, at});
    it = m_held.erase(it);
    any = true;
  }
  if (next >= 0) QTimer::singleShot(int(next - at), this, &ClosesSent::releaseLapsed);
  if (any) Q_EMIT changed();
}

QList<ExchangePosition> ClosesSent::readEnded(int read, const std::optional<QList<ExchangePosition>>& list) {
  const qint64 startedAt = m_readStarts.take(read);
  const auto listedIn = [&list](const QString& identity) {
    return std::find_if(list->begin(), list->end(), [&](const ExchangePosition& p) { return p.identity() == identity; });
  };
  QList<ExchangePosition> stillOpen;
  bool any = false;
  bool lapses = false;
  for (auto it = m_held.begin(); it != m_held.end();) {
    // A queued close has not been answered.
    if (it->how == Held::Queued) {
      ++it;
      continue;
    }
    if (it->how == Held::Gone) {
      // Listed again by a read that started after the one that found it gone: it is there.
      if (list && startedAt >= it->answeredAt && listedIn(it.key()) != list->end()) {
        it = m_held.erase(it);
        any = true;
      } else {
        ++it;
      }
      continue;
    }
    // A read older than the answer tells nothing.
    if (read <= it->after) {
      ++it;
      continue;
    }
    if (!list) {
      // Nothing told: held until the exchange's lag has passed.
      it->readFailed = true;
      lapses = true;
      ++it;
      continue;
    }
    it->readFailed = false;
    const auto listed = listedIn(it.key());
    if (listed == list->end()) {
      // Gone from the read: held until the positions shown lose it too (keepOnly), so no row of
      // older figures offers it again.
      it->how = Held::Gone;
      it->answeredAt = now();
      ++it;
      continue;
    }
    bool given = false;
    if (it->how == Held::Lost) {
      given = true;
    } else {
      // Accepted: another size is what the close left (or a fill added). The same size in a read
      // started once the exchange's lag has passed is a close it did not carry out (one started
      // sooner may only show the lag), whether or not a read before it failed.
      given = !sameSize(listed->size.value_or(0), it->size) || startedAt >= it->answeredAt + lagMs();
    }
    if (given) {
      stillOpen << *listed;
      m_notes.insert(it.key(), kStillOpen);
      it = m_held.erase(it);
      any = true;
    } else {
      ++it;
    }
  }
  if (list) {
    for (auto it = m_unsure.begin(); it != m_unsure.end();) {
      if (startedAt < it->since) {
        ++it;
        continue;
      }
      const auto listed = listedIn(it.key());
      if (listed != list->end() && sameSize(listed->size.value_or(0), it->size)) {
        m_notes.insert(it.key(), kStillOpen);
        any = true;
      }
      it = m_unsure.erase(it);
    }
  }
  if (any) Q_EMIT changed();
  if (lapses) releaseLapsed();
  return stillOpen;
}

void ClosesSent::keepOnly(const QList<ExchangePosition>& shown) {
  QSet<QString> listed;
  for (const ExchangePosition& p : shown) listed.insert(p.identity());
  bool any = false;
  for (auto it = m_notes.begin(); it != m_notes.end();) {
    if (!listed.contains(it.key())) {
      it = m_notes.erase(it);
      any = true;
    } else {
      ++it;
    }
  }
  m_unsure.removeIf([&listed](const auto& entry) { return !listed.contains(entry.key()); });
  for (auto it = m_held.begin(); it != m_held.end();) {
    if (it->how != Held::Queued && !listed.contains(it.key())) {
      it = m_held.erase(it);
      any = true;
    } else {
      ++it;
    }
  }
  if (any) Q_EMIT changed();
}

QCoro::Task<std::optional<bool>> ClosesSent::gone(QString connectionId, ExchangePosition position) {
  const ReadPair<ExchangePositions> now = co_await ExchangeService().positions(connectionId);
  if (!now.first) co_return std::nullopt;
  for (const ExchangePosition& p : now.first->positions)
    if (p.identity() == position.identity()) co_return false;
  co_return true;
}

QCoro::Task<std::optional<QList<ExchangePosition>>> ClosesSent::settle(QPointer<ClosesSent> closes,
                                                                      QString connectionId,
                                                                      ExchangePosition position) {
  std::optional<QList<ExchangePosition>> listed;
  if (!closes) co_return listed;
  // The lag leaves this close to these reads: the second is the one that ends the hold.
  const QString identity = position.identity();
  closes->readingFor(identity);
  auto done = qScopeGuard([closes, identity] {
    if (closes) closes->readDoneFor(identity);
  });
  for (int i = 0; i < 2 && closes && closes->settling(position); ++i) {
    if (i == 1) {
      const int left = closes->lagLeftMs(position);
      if (left > 0) co_await pauseFor(left);
      if (!closes || !closes->settling(position)) break;
    }
    const int read = closes->readStarted();
    listed.reset();
    try {
      const auto answer = co_await withinTime(ExchangeService().positions(connectionId), WriteFlow::confirmTimeLimitMs());
      if (answer && answer->first) listed = answer->first->positions;
    } catch (...) {
    }
    if (!closes) co_return listed;
    closes->readEnded(read, listed);
  }
  co_return listed;
}

QCoro::Task<> ClosesSent::readAfterLag(QPointer<ClosesSent> closes, QList<ExchangePosition> positions,
                                       std::function<QCoro::Task<>()> read) {
  if (!closes) co_return;
  QStringList waiting;
  int left = 0;
  for (const ExchangePosition& p : positions) {
    if (!closes->settling(p)) continue;
    waiting << p.identity();
    closes->readingFor(p.identity());
    left = std::max(left, closes->lagLeftMs(p));
  }
  if (waiting.isEmpty()) co_return;
  auto done = qScopeGuard([closes, waiting] {
    if (closes)
      for (const QString& identity : waiting) closes->readDoneFor(identity);
  });
  if (left > 0) co_await pauseFor(left);
  // The host (which owns this) is gone with it: nothing is left to read for.
  if (!closes) co_return;
  co_await read();
}

void ClosesSent::readDoneFor(const QString& identity) {
  auto it = m_reading.find(identity);
  if (it != m_reading.end() && --*it <= 0) m_reading.erase(it);
  releaseLapsed();
}
