#include "widgets/trading/paper_account_state.h"

#include <QPointer>

QCoro::Task<> PaperAccountState::load(QObject* owner, std::function<void()> render) {
  QPointer<QObject> self(owner);
  const quint64 seq = ++m_seq;
  try {
    std::optional<PaperStats> stats = co_await m_service.paperStats(m_connection.id);
    if (!self || seq != m_seq) co_return;
    m_stats = std::move(stats);
  } catch (...) {
    if (!self || seq != m_seq) co_return;
  }
  m_loading = false;
  render();
}
