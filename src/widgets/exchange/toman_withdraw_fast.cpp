#include "widgets/exchange/toman_withdraw_card.h"
#include "widgets/exchange/toman_withdraw_parts.h"
#include "widgets/common/write_flow.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include "ui/server_text.h"
#include "ui/shown_timer.h"
#include "services/currency.h"
#include "services/json_read.h"
#include "services/number_text.h"
#include "ui/card_paint.h"
#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/layouts.h"
#include "ui/overlay_host.h"
#include "ui/prefs.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/exchange/funding_selectors.h"
#include "widgets/common/glyph_view.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/toast.h"
#include "widgets/common/dialog_controls.h"

using namespace TomanWithdrawParts;

// ---- the fast withdrawal: quote

bool TomanWithdrawCard::isQuoteLoading() const { return m_quoteDebounce->isActive() || m_quote.isReading(); }

void TomanWithdrawCard::_scheduleFastQuote() {
  m_quoteDebounce->stop();
  if (_fastUsdtAmount() <= 0) {
    // No amount, no quote: a read still out is dropped when it answers.
    m_quote.forget();
    renderFast();
    return;
  }
  m_quoteDebounce->start();
  renderFast();
}

QCoro::Task<> TomanWithdrawCard::runFastQuote() {
  QPointer<TomanWithdrawCard> self(this);
  const int read = m_quote.begin();
  std::optional<OrderBook> priced;
  std::optional<QString> error;
  try {
    const ReadPair<OrderBook> book = co_await ExchangeService().orderbook(m_connectionId, kTomanSymbol);
    priced = book.first;
    error = book.second;
    if ((!book.first || book.first->sellPrice <= 0) && self) {
      const ReadPair<JsonRead::Rows<Market>> markets = co_await ExchangeService().markets(m_connectionId);
      std::optional<Market> market;
      for (const Market& m : markets.first.value_or(JsonRead::Rows<Market>{}))
        if (m.symbol.toUpper() == kTomanSymbol) {
          market = m;
          break;
        }
      if (market && market->price > 0) {
        priced = OrderBook::fromPrice(market->symbol, *market->price);
        error.reset();
      } else if (!error) {
        error = markets.second;
      }
    }
  } catch (...) {
    // A quote that could not be read is silent: the quote lines simply go.
    if (!self || !m_quote.isCurrent(read)) co_return;
    m_quote.failForgetting(QString());
    renderFast();
    co_return;
  }
  // Only the latest request counts; an answer for a field emptied meanwhile is dropped too.
  if (!self || !m_quote.isCurrent(read) || _fastUsdtAmount() <= 0) co_return;
  if (error || !priced)
    m_quote.failForgetting(error.value_or(QString()));
  else
    m_quote.succeed(*priced);
  renderFast();
}

// ---- the fast withdrawal: start

QCoro::Task<> TomanWithdrawCard::_confirmFastWithdraw() {
  if (m_confirmingFast || isFastSubmitting() || !m_selected || m_accounts.isStale()) co_return;
  QPointer<TomanWithdrawCard> self(this);
  // One that may have gone through asks whether to send it again first; the quote and the account
  // are read after it, as they are then.
  if (const std::optional<QString> line = m_writes->lineOnPress(kFast)) {
    setFastError(line, true);
    renderFast();
  }
  m_confirmingFast = true;
  const bool again = co_await m_writes->askFirst(kFast);
  if (!self) co_return;
  m_confirmingFast = false;
  if (!again || !m_selected || m_accounts.isStale()) co_return;
  const BankAccount account = *m_selected;
  const double amount = _fastUsdtAmount();
  if (typedFigure(m_usdtField->text()).commaNotThousands) {
    setFastError(NumberText::kCommaNotThousands);
    co_return renderFast();
  }
  if (amount <= 0) {
    setFastError(QStringLiteral("Enter a valid USDT amount."));
    co_return renderFast();
  }
  if (!quote() || quote()->sellPrice <= 0) {
    setFastError(QString::fromUtf8("Could not get a live price for USDT/TMN. Retry before confirming \u2014 a sale "
                                   "without a quote could fill at any price."));
    co_return renderFast();
  }
  const double estimate = quote()->sellPrice * amount;
  if (account.availableToday > 0 && estimate > account.availableToday) {
    setFastError("This quote is above today's remaining bank limit (" + _money(account.availableToday) + " TMN).");
    co_return renderFast();
  }
  const bool slip = _fastSlippageWarning();
  const bool warn = slip || _impactHigh();
  FundingConfirm confirm;
  confirm.title = "Fast Toman withdrawal";
  confirm.sentence = "Sell " + NumberText::fixed(amount, 6) +
                     " USDT at the live market quote, then withdraw the proceeds to " +
                     isolatedRun(account.bankName.isEmpty() ? account.shortIban() : account.bankName) + "?";
  confirm.rows.append({"Estimated receive", _money(estimate) + " TMN"});
  confirm.rows.append({"Price impact", NumberText::fixed(_impact(), 2) + "%"});
  if (warn)
    confirm.warning =
        slip ? QStringLiteral("Warning: this order is larger than the visible bid depth. The final amount can change "
                              "as it fills.")
             : QStringLiteral("Warning: this quote has high price impact. The final amount can change before the "
                              "sell fills.");
  confirm.action = warn ? "Confirm despite warning" : "Start";
  m_confirmingFast = true;
  const bool yes = co_await fundingConfirm(this, confirm);
  if (!self) co_return;
  m_confirmingFast = false;
  if (!yes) co_return;

  setFastError(m_writes->lineOnPress(kFast), true);
  m_fastStatus.reset();
  // The earlier operation's run ends here, so that its status never shows as the new one's.
  m_statusTimer->stop();
  ++m_pollRun;
  m_pollOperation.clear();
  // The history lists no bank account and no id to know this operation by, so a lost answer stays
  // unknown.
  const bool moved = co_await withdraw<FastTomanWithdrawResult>(
      kFast,
      [id = m_connectionId, bank = account.id, amount] {
        return ExchangeService().fastTomanWithdraw(id, bank, amount);
      },
      QStringLiteral("Fast Toman withdrawal failed."),
      [this](const QString& text, bool warning) { setFastError(text, warning); },
      [this](const FastTomanWithdrawResult* r) {
        _saveFastPreferences();
        m_usdtField->clear();
        if (!r) return;
        AppToast::success(r->trackingCode.isEmpty() ? QStringLiteral("Fast withdrawal accepted; status is pending")
                                                    : QString::fromUtf8("Fast withdrawal accepted \u00b7 tracking ") +
                                                          isolatedRun(r->trackingCode));
        if (!r->operationId.isEmpty())
          _startFastStatusPolling(r->operationId);
        else
          setFastError(
              QStringLiteral("The exchange returned no operation ID. Check Fast withdrawal history for status."));
      });
  if (!self) co_return;
  render();
  if (!moved) co_return;
  afterWithdrawal();
  if (self) _loadFastHistory();
}

// ---- the fast withdrawal: following it

void TomanWithdrawCard::_startFastStatusPolling(const QString& operationId) {
  m_statusTimer->stop();
  ++m_pollRun;
  m_pollCount = 0;
  m_pollOperation = operationId;
  pollOnce(m_pollRun, operationId);
}

QCoro::Task<> TomanWithdrawCard::pollOnce(quint64 run, QString operationId) {
  QPointer<TomanWithdrawCard> self(this);
  // A status read that failed, or that the back end refused, says nothing about the withdrawal: it
  // was accepted and is still in progress. The run ends, the panel keeps the last status it had,
  // and Retry follows it again.
  const auto stillProcessing = [this, operationId] {
    m_statusTimer->stop();
    m_pollOperation.clear();
    setFastError(kTomanStillProcessing, true);
    m_resumeOperation = operationId;
    renderFast();
  };
  ReadPair<FastTomanWithdrawStatus> answer;
  try {
    answer = co_await ExchangeService().fastTomanWithdrawStatus(m_connectionId, operationId);
  } catch (...) {
    if (self && run == m_pollRun) stillProcessing();
    co_return;
  }
  // A card that is gone, or a run that another replaced, schedules nothing.
  if (!self || run != m_pollRun || m_pollOperation.isEmpty()) co_return;
  if (answer.first) {
    m_fastStatus = answer.first;
    const FastTomanWithdrawStatus& s = *answer.first;
    if (s.isFailure())
      AppToast::error(s.error.isEmpty() ? QStringLiteral("Fast withdrawal failed.") : isolatedRun(s.error));
    else if (s.isTerminal())
      AppToast::success("Fast withdrawal completed");
    if (s.isTerminal()) {
      m_statusTimer->stop();
      m_pollOperation.clear();
      renderFast();
      _loadFastHistory();
      co_return;
    }
  } else {
    stillProcessing();
    co_return;
  }
  ++m_pollCount;
  if (m_pollCount < kMaxPolls)
    m_statusTimer->start();
  else
    m_pollOperation.clear();  // the 60th answer was not final: the run ends quietly
  renderFast();
}

QCoro::Task<> TomanWithdrawCard::_recoverFastWithdraw() {
  if (isRecovering() || !m_fastStatus || m_fastStatus->operationId.isEmpty()) co_return;
  QPointer<TomanWithdrawCard> self(this);
  const QString operationId = m_fastStatus->operationId;
  // The operation's status, followed after any outcome but a refusal, tells whether the recovery
  // went out.
  WriteFlow::Write<std::optional<QString>> w;
  w.item = kRecover;
  w.send = [id = m_connectionId, operationId, bank = m_selected ? m_selected->id : 0] {
    return ExchangeService().recoverFastTomanWithdraw(id, operationId, bank);
  };
  w.texts = fundingWriteTexts(QStringLiteral("Recovery request accepted; waiting for status"),
                              QStringLiteral("Could not start recovery."));
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return;
  switch (ended->outcome) {
    case WriteFlow::Outcome::Done:
      AppToast::success(ended->text);
      _startFastStatusPolling(operationId);
      break;
    case WriteFlow::Outcome::Unknown:
      setFastError(ended->text, true);
      _startFastStatusPolling(operationId);
      if (self) _loadFastHistory();
      break;
    case WriteFlow::Outcome::NotDone:
      AppToast::error(ended->text);
      break;
  }
  if (self) renderFast();
}

// ---- the fast withdrawal: history and preferences

QCoro::Task<> TomanWithdrawCard::_loadFastHistory() {
  QPointer<TomanWithdrawCard> self(this);
  // Loads overlap (after a start and after the end of its run); only the latest one counts.
  const int generation = m_fastHistory.beginQuiet();
  ReadPair<JsonRead::Rows<FastTomanWithdrawHistoryEntry>> answer;
  try {
    answer = co_await ExchangeService().fastTomanWithdrawHistory(m_connectionId);
  } catch (...) {
    answer = {std::nullopt, kFundingConnectionError};
  }
  if (!self || !m_fastHistory.isCurrent(generation)) co_return;
  if (answer.first) {
    m_fastHistory.succeed(*answer.first);
  } else {
    m_fastHistory.failForgetting(answer.second.value_or(QString()));
  }
  renderFast();
}

void TomanWithdrawCard::_loadFastPreferences() {
  const QString saved = Prefs::getString(_amountPrefKey());
  if (!saved.isEmpty()) m_usdtField->setText(saved);
}

void TomanWithdrawCard::_saveFastPreferences() {
  Prefs::setString(_amountPrefKey(), NumberText::plain(_fastUsdtAmount()));
  if (m_selected) Prefs::setInt64(_bankPrefKey(), m_selected->id);
}
