/*
 * Each load takes a new sequence number; only the latest one, while its owner lives, stores
 * figures, ends loading and renders.
 */
#include "widgets/trading/paper_stats_load.h"

#include <QPointer>

QCoro::Task<> PaperStatsLoad::load(QObject* owner, ExchangeService& service, const QString& connectionId,
                                   std::function<void()> render) {
  QPointer<QObject> self(owner);
  const quint64 seq = ++m_seq;
  try {
    std::optional<PaperStats> stats = co_await service.paperStats(connectionId);
    if (!self || seq != m_seq) co_return;
    m_stats = std::move(stats);
  } catch (...) {
    // A failed read keeps the figures held before, yet still ends loading and renders.
    if (!self || seq != m_seq) co_return;
  }
  m_loading = false;
  render();
}
