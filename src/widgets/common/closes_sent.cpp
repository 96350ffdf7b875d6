#include "widgets/common/closes_sent.h"

#include <algorithm>

#include "widgets/common/write_flow.h"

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
  m_held.insert(p.identity(), Entry{how, m_reads, p.size});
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
        // Accepted: another size is what the close left (or a fill added); the same size twice is
        // a close the exchange did not carry out.
        const bool sameSize = qAbs(listed->size - it->size) <= 1e-9 * std::max(1.0, qAbs(it->size));
        given = !sameSize || ++it->unchanged >= 2;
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
