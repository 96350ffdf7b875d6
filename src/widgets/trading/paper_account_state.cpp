#include "widgets/trading/paper_account_state.h"

#include <QPointer>

#include "services/api_call.h"

QCoro::Task<PaperAccountState::WriteOutcome> PaperAccountState::write(QCoro::Task<std::optional<QString>> send) {
  try {
    std::optional<QString> refused = co_await std::move(send);
    co_return WriteOutcome{refused ? WriteEnd::Refused : WriteEnd::Done, std::move(refused)};
  } catch (const ApiCall::AnswerLost&) {
    co_return WriteOutcome{WriteEnd::Lost, std::nullopt};
  } catch (...) {
    co_return WriteOutcome{WriteEnd::Failed, std::nullopt};
  }
}

QCoro::Task<> PaperAccountState::load(QObject* owner, std::function<void()> render, bool quiet) {
  QPointer<QObject> self(owner);
  quiet = quiet && m_stats.hasValue();
  const int generation = quiet ? m_stats.beginQuiet() : m_stats.begin();
  std::optional<PaperStats> stats;
  try {
    stats = co_await m_service.paperStats(m_connection.id);
  } catch (...) {
  }
  if (!self || !m_stats.isCurrent(generation)) co_return;
  if (stats)
    m_stats.succeed(std::move(*stats));
  else if (quiet)
    co_return;  // the figures shown stay
  else
    m_stats.fail(m_failedText);
  render();
}
