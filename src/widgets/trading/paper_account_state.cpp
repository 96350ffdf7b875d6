#include "widgets/trading/paper_account_state.h"

#include <QPointer>

#include "services/api_call.h"

QCoro::Task<std::optional<PaperAccountState::WriteEnd>> PaperAccountState::settle(
    WriteCard card, QCoro::Task<std::optional<QString>> send, QString lostText, std::function<void(WriteEnd)> landed) {
  QPointer<QObject> self(card.owner);
  WriteEnd end = WriteEnd::Failed;
  std::optional<QString> refused;
  try {
    refused = co_await std::move(send);
    end = refused ? WriteEnd::Refused : WriteEnd::Done;
  } catch (const ApiCall::AnswerLost&) {
    end = WriteEnd::Lost;
  } catch (...) {
  }
  if (!self) co_return std::nullopt;
  *card.busy = end == WriteEnd::Lost;
  if (end == WriteEnd::Refused || end == WriteEnd::Failed) {
    *card.error = std::move(refused);
    card.render();
    co_return end;
  }
  // Lost: the write may have landed; the figures read again tell, not a failure text.
  if (end == WriteEnd::Lost) *card.error = std::move(lostText);
  if (landed) landed(end);
  card.render();
  co_await card.reload();
  if (!self) co_return std::nullopt;
  if (*card.busy) {
    *card.busy = false;
    card.render();
  }
  co_return end;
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
