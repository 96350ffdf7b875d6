#include "widgets/trading/paper_account_state.h"

#include <QPointer>

#include <memory>

#include "widgets/common/write_flow.h"
#include "services/currency.h"
#include "services/number_text.h"

QCoro::Task<std::optional<bool>> PaperAccountState::readAgain(QPointer<QObject> self, WriteCard card, QString lostText,
                                                              std::shared_ptr<bool> figuresRead) {
  if (!self) co_return std::nullopt;
  *card.error = lostText;
  card.render();
  *figuresRead = co_await card.reload();
  co_return std::nullopt;
}

QCoro::Task<std::optional<PaperAccountState::Settled>> PaperAccountState::settle(
    WriteCard card, std::function<QCoro::Task<std::optional<QString>>()> send, QString lostText,
    std::function<void(WriteEnd)> landed) {
  QPointer<QObject> self(card.owner);
  auto figuresRead = std::make_shared<bool>(false);
  WriteFlow::Write<std::optional<QString>> w;
  w.send = std::move(send);
  // No figure tells this write from another one: the figures are read again while the card is
  // held, and the outcome stays unknown in the action's words.
  w.landed = [self, card, lostText, figuresRead] { return readAgain(self, card, lostText, figuresRead); };
  w.texts = {.unknown = lostText};
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await card.flow->run(std::move(w));
  if (!self || !ended) co_return std::nullopt;
  if (ended->outcome == WriteFlow::Outcome::NotDone) {
    *card.error = ended->text.isEmpty() ? std::nullopt : std::optional<QString>(ended->text);
    card.render();
    co_return Settled{ended->answer ? WriteEnd::Refused : WriteEnd::Failed, false};
  }
  const WriteEnd end = ended->done() ? WriteEnd::Done : WriteEnd::Lost;
  if (end == WriteEnd::Lost) *card.error = lostText;
  if (landed) landed(end);
  card.render();
  if (end == WriteEnd::Done) {
    *figuresRead = co_await card.reload();
    if (!self) co_return std::nullopt;
  }
  co_return Settled{end, *figuresRead};
}

QCoro::Task<bool> PaperAccountState::load(QObject* owner, std::function<void()> render, bool quiet, bool afresh) {
  QPointer<QObject> self(owner);
  quiet = quiet && m_stats.hasValue() && !afresh;
  const int generation = quiet ? m_stats.beginQuiet() : m_stats.begin();
  if (afresh) render();
  std::optional<PaperStats> stats;
  try {
    // A client of its own: the read may outlive the card that holds this state (a write's
    // confirming read left behind at its time limit).
    ExchangeService service;
    stats = co_await service.paperStats(m_connection.id);
  } catch (...) {
  }
  if (!self || !m_stats.isCurrent(generation)) co_return false;
  const bool read = stats.has_value();
  if (stats)
    m_stats.succeed(std::move(*stats));
  else
    // Figures shown before stay, and the cards say they are from before.
    m_stats.fail(m_failedText);
  render();
  co_return read;
}

QString PaperAccountState::money(double usd) { return "$" + Currency::group(NumberText::fixed(usd, 2)); }
QString PaperAccountState::money(std::optional<double> usd) { return usd ? money(*usd) : NumberText::kNoFigure; }
