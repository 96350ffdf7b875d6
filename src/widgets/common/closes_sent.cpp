#include "widgets/common/closes_sent.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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
  if (it == m_held.constEnd() || it->how != Held::Accepted) return 0;
  return int(std::max<qint64>(0, it->answeredAt + lagMs() - now()));
}

ClosesSent::ClosesSent(QWidget* host) : QObject(host), m_flow(new WriteFlow(host)) {
  connect(m_flow, &WriteFlow::changed, this, &ClosesSent::changed);
}

bool ClosesSent::has(const ExchangePosition& p) const {
  return m_flow->inFlight(p.identity()) || m_held.contains(p.identity());
}

bool ClosesSent::isEmpty() const { return !m_flow->isBusy() && m_held.isEmpty(); }

void ClosesSent::queue(const ExchangePosition& p) {
  m_held.insert(p.identity(), Entry{Held::Queued, 0, p.size});
  m_notes.remove(p.identity());
  Q_EMIT changed();
}

void ClosesSent::hold(const ExchangePosition& p, Held how) {
  m_held.insert(p.identity(), Entry{how, m_reads, p.size, 0, now()});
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
  QList<ExchangePosition> stillOpen;
  bool any = false;
  for (auto it = m_held.begin(); it != m_held.end();) {
    // A queued close has not been answered, and a read older than the answer tells nothing.
    if (it->how == Held::Queued || read <= it->after) {
      ++it;
      continue;
    }
    if (!list) {
      it = m_held.erase(it);
      any = true;
      continue;
    }
    const auto listed = std::find_if(list->begin(), list->end(),
                                     [&](const ExchangePosition& p) { return p.identity() == it.key(); });
    // Gone from the read: held until the positions shown lose it too (keepOnly), so no row of older
    // figures offers it again.
    bool given = false;
    if (listed != list->end()) {
      if (it->how == Held::Lost) {
        given = true;
      } else {
        // Accepted: another size is what the close left (or a fill added). The same size again in
        // a read started once the exchange's lag has passed is a close it did not carry out.
        const bool sameSize = qAbs(listed->size - it->size) <= 1e-9 * std::max(1.0, qAbs(it->size));
        if (sameSize) ++it->unchanged;
        given = !sameSize || (it->unchanged >= 2 && startedAt >= it->answeredAt + lagMs());
      }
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

QCoro::Task<std::optional<bool>> ClosesSent::gone(QString connectionId, ExchangePosition position) {
  const ReadPair<ExchangePositions> now = co_await ExchangeService().positions(connectionId);
  if (!now.first) co_return std::nullopt;
  for (const ExchangePosition& p : now.first->positions)
    if (p.identity() == position.identity()) co_return false;
  co_return true;
}

QCoro::Task<std::optional<QList<ExchangePosition>>> ClosesSent::settleAccepted(QPointer<ClosesSent> closes,
                                                                              QString connectionId,
                                                                              ExchangePosition position) {
  std::optional<QList<ExchangePosition>> listed;
  for (int i = 0; i < 2 && closes && closes->has(position); ++i) {
    if (i == 1) {
      const int left = closes->lagLeftMs(position);
      if (left > 0) co_await pauseFor(left);
      if (!closes || !closes->has(position)) break;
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
    if (!listed) break;
    closes->keepOnly(*listed);
  }
  co_return listed;
}
