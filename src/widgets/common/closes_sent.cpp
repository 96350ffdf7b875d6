#include "widgets/common/closes_sent.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

#include "ui/async.h"
#include "ui/detach.h"
#include "ui/time_limit.h"
#include "widgets/common/write_flow.h"

namespace {
// An exchange carries a market close out within about a second; twice that is room enough.
constexpr int kCloseLagMs = 2000;
std::function<qint64()>& clockForTests() {
  static std::function<qint64()> clock;
  return clock;
}
// The waits on a clock that tests move: each ends once the clock reads its time.
struct ClosesWait {
  qint64 at;
  Completer<bool> done;
};
std::vector<ClosesWait>& closesWaits() {
  static std::vector<ClosesWait> waits;
  return waits;
}
}  // namespace

int ClosesSent::lagMs() { return kCloseLagMs; }
void ClosesSent::setClockForTests(std::function<qint64()> now) { clockForTests() = std::move(now); }

void ClosesSent::clockMovedForTests() {
  const qint64 at = now();
  std::vector<ClosesWait>& waits = closesWaits();
  for (auto it = waits.begin(); it != waits.end();) {
    if (it->at <= at) {
      completeFromEventLoop(it->done, true);
      it = waits.erase(it);
    } else {
      ++it;
    }
  }
}

qint64 ClosesSent::now() {
  if (clockForTests()) return clockForTests()();
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock.elapsed();
}

QCoro::Task<> ClosesSent::until(qint64 at) {
  const qint64 left = at - now();
  if (left <= 0) co_return;
  Completer<bool> done;
  if (clockForTests())
    closesWaits().push_back({at, done});
  else
    QTimer::singleShot(int(left), qApp, [done]() mutable { done.complete(true); });
  co_await done.future();
}

int ClosesSent::lagLeftMs(const ExchangePosition& p) const {
  const auto it = m_held.constFind(p.identity());
  if (it == m_held.constEnd() || (it->how != Held::Accepted && it->how != Held::Lost)) return 0;
  return int(std::max<qint64>(0, it->answeredAt + lagMs() - now()));
}

bool ClosesSent::sameSize(double a, double b) { return qAbs(a - b) <= 1e-9 * std::max(1.0, qAbs(b)); }

QString ClosesSent::marketOf(const ExchangePosition& p) {
  return p.symbol.toUpper() + (p.isLong() ? QStringLiteral("|long") : QStringLiteral("|short"));
}

ClosesSent::ClosesSent(QWidget* host) : QObject(host), m_flow(new WriteFlow(host)) {
  connect(m_flow, &WriteFlow::changed, this, &ClosesSent::changed);
}

bool ClosesSent::has(const ExchangePosition& p) const {
  if (m_flow->inFlight(p.identity()) || m_held.contains(p.identity())) return true;
  // Another position's close that is not told yet names this one's market and side as well.
  const QString market = marketOf(p);
  return std::any_of(m_held.cbegin(), m_held.cend(),
                     [&market](const Entry& e) { return e.how != Held::Gone && e.market == market; });
}

bool ClosesSent::settling(const QString& identity) const {
  const auto it = m_held.constFind(identity);
  return it != m_held.constEnd() && (it->how == Held::Accepted || it->how == Held::Lost);
}

bool ClosesSent::unread(const ExchangePosition& p) const {
  const auto it = m_held.constFind(p.identity());
  return it != m_held.constEnd() && (it->how == Held::Accepted || it->how == Held::Lost) && it->unread;
}

bool ClosesSent::isEmpty() const { return !m_flow->isBusy() && m_held.isEmpty(); }

void ClosesSent::queue(const ExchangePosition& p) {
  Entry e;
  e.size = p.size.value_or(0);
  e.market = marketOf(p);
  m_held.insert(p.identity(), e);
  m_notes.remove(p.identity());
  Q_EMIT changed();
}

void ClosesSent::hold(const ExchangePosition& p, Held how) {
  Entry e;
  e.how = how;
  e.after = m_reads;
  e.size = p.size.value_or(0);
  e.answeredAt = now();
  e.market = marketOf(p);
  e.lastRead = m_reads;
  m_held.insert(p.identity(), e);
  m_notes.remove(p.identity());
  Q_EMIT changed();
}

void ClosesSent::setNote(const ExchangePosition& p, const QString& text) {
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

QList<ExchangePosition> ClosesSent::readEnded(int read, const std::optional<QList<ExchangePosition>>& list) {
  const qint64 startedAt = m_readStarts.take(read);
  const auto listedIn = [&list](const QString& identity) {
    return std::find_if(list->begin(), list->end(), [&](const ExchangePosition& p) { return p.identity() == identity; });
  };
  QList<ExchangePosition> stillOpen;
  bool any = false;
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
    // A read older than the answer tells nothing; nor does one older than a read that has ended.
    if (read <= it->after || read < it->lastRead) {
      ++it;
      continue;
    }
    it->lastRead = read;
    if (it->unread != !list) {
      it->unread = !list;
      any = true;
    }
    // A read that failed tells nothing, however long the failures last: held on.
    if (!list) {
      ++it;
      continue;
    }
    const auto listed = listedIn(it.key());
    if (listed == list->end()) {
      // Gone from the read: held until the positions shown lose it too (keepOnly), so no row of
      // older figures offers it again.
      it->how = Held::Gone;
      it->answeredAt = now();
      m_notes.remove(it.key());
      any = true;
      ++it;
      continue;
    }
    // Another size is what the close left (or a fill added). The same size in a read started once
    // the exchange's lag has passed is a close it did not carry out; one started sooner may only
    // show the lag.
    if (!sameSize(listed->size, std::optional<double>(it->size)) || startedAt >= it->answeredAt + lagMs()) {
      stillOpen << *listed;
      m_notes.insert(it.key(), kStillOpen);
      it = m_held.erase(it);
      any = true;
    } else {
      ++it;
    }
  }
  if (any) Q_EMIT changed();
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

void ClosesSent::checkAgain(const QString& connectionId, const ExchangePosition& p) {
  if (checking(p) || !settling(p)) return;
  if (m_check) {
    m_check();
    return;
  }
  detachTask(this, [connectionId, p](ClosesSent* closes) -> QCoro::Task<> {
    co_await ClosesSent::settle(closes, connectionId, p);
  });
}

QCoro::Task<std::optional<bool>> ClosesSent::gone(QString connectionId, ExchangePosition position) {
  const ReadPair<ExchangePositions> now = co_await ExchangeService().positions(connectionId);
  if (!now.first) co_return std::nullopt;
  for (const ExchangePosition& p : now.first->positions)
    if (p.identity() == position.identity()) {
      if (sameSize(p.size, position.size)) co_return std::nullopt;
      co_return false;
    }
  co_return true;
}

QCoro::Task<std::optional<QList<ExchangePosition>>> ClosesSent::settle(QPointer<ClosesSent> closes,
                                                                      QString connectionId,
                                                                      ExchangePosition position) {
  std::optional<QList<ExchangePosition>> listed;
  if (!closes) co_return listed;
  const QString identity = position.identity();
  closes->readingFor(identity);
  auto done = qScopeGuard([closes, identity] {
    if (closes) closes->readDoneFor(identity);
  });
  // At most two reads: one at once, and where that started inside the lag, one once it has passed
  // (a read started after the lag that succeeds always tells).
  for (int i = 0; i < 2 && closes && closes->settling(position); ++i) {
    if (i == 1) {
      const auto it = closes->m_held.constFind(identity);
      co_await until(it->answeredAt + lagMs());
      if (!closes || !closes->settling(position)) break;
    }
    const bool afterLag = closes->lagLeftMs(position) == 0;
    const int read = closes->readStarted();
    listed.reset();
    try {
      const auto answer = co_await withinTime(ExchangeService().positions(connectionId), WriteFlow::confirmTimeLimitMs());
      if (answer && answer->first) listed = answer->first->positions;
    } catch (...) {
    }
    if (!closes) co_return listed;
    closes->readEnded(read, listed);
    if (afterLag) break;
  }
  co_return listed;
}

QCoro::Task<> ClosesSent::readUntilTold(QPointer<ClosesSent> closes, QList<ExchangePosition> positions,
                                        std::function<QCoro::Task<>()> read, bool readNow) {
  if (!closes) co_return;
  QStringList waiting;
  for (const ExchangePosition& p : positions) {
    if (!closes->settling(p)) continue;
    waiting << p.identity();
    closes->readingFor(p.identity());
  }
  if (waiting.isEmpty()) co_return;
  auto done = qScopeGuard([closes, waiting] {
    if (closes)
      for (const QString& identity : waiting) closes->readDoneFor(identity);
  });
  const qint64 readAt = now();
  if (readNow) {
    co_await read();
    // The host (which owns this) is gone with it: nothing is left to read for.
    if (!closes) co_return;
  }
  qint64 lagEnds = -1;
  for (const ExchangePosition& p : positions) {
    if (!closes->settling(p)) continue;
    lagEnds = std::max(lagEnds, closes->m_held.value(p.identity()).answeredAt + lagMs());
  }
  if (lagEnds < 0) co_return;
  // A read that started once the lag had passed has told all it can; only a failure is left, for
  // Check again.
  if (readNow && lagEnds <= readAt) co_return;
  co_await until(lagEnds);
  if (!closes) co_return;
  co_await read();
}

void ClosesSent::readingFor(const QString& identity) {
  if (++m_checks[identity] == 1) Q_EMIT changed();
}

void ClosesSent::readDoneFor(const QString& identity) {
  auto it = m_checks.find(identity);
  if (it != m_checks.end() && --*it <= 0) {
    m_checks.erase(it);
    Q_EMIT changed();
  }
}
