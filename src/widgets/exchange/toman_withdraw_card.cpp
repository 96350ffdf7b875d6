/*
 * Lets the user withdraw Toman to a bank account, either directly or by selling USDT first and
 * sending the proceeds. A load of the bank accounts fills m_accounts, whose generations let a
 * newer load outdate an older one. From that value come the chosen account, the Toman balance and
 * whether the form is on. The card holds its state in members, and render() rebuilds every visible
 * part from them, with renderFast() doing the same for the USDT section. Each write is tracked by
 * WriteFlow under its own key (plain, fast, recover), and WriteFlow's changed signal redraws the
 * card. Two single-shot timers drive the fast path: one debounces quote requests while the USDT
 * amount is typed, the other spaces out status polls.
 */
#include "widgets/exchange/toman_withdraw_card.h"
#include "widgets/exchange/toman_withdraw_parts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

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
#include "widgets/common/load_views.h"
#include "widgets/common/glyph_view.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/tint_box.h"
#include "widgets/common/toast.h"
#include "widgets/common/dialog_controls.h"
#include "widgets/common/write_flow.h"

using namespace TomanWithdrawParts;

namespace {

// One account of the picker: the bank (or the short IBAN) over the short IBAN, what is left today.
class TomanAccountOption : public FundingOption {
 public:
  // The bank name is shown when there is one, and the short IBAN stands in for it otherwise, so
  // the row is never blank. The short IBAN also appears in a dimmed line beneath it.
  explicit TomanAccountOption(const BankAccount& a) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(10);
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    auto* name =
        TextLabel::server(isolatedRun(a.bankName.isEmpty() ? a.shortIban() : a.bankName), 14, QFont::DemiBold, 1, this);
    col->addWidget(name);
    auto* iban = new TextLabel(a.shortIban(), this);
    iban->setFont(Fonts::mono(12));
    iban->setTextAlpha(0.5);
    col->addWidget(iban);
    row->addLayout(col, 1);
    // A zero or negative daily figure gets no label at all, so the row never says "0 left".
    if (a.availableToday > 0) {
      auto* left =
          TextLabel::styled(TomanWithdrawCard::_money(a.availableToday) + " left", 12, QFont::Normal, 0.5, this);
      left->setObjectName("tomanAccountLeft");
      row->addWidget(left);
    }
  }
};

// Builds a spinner with a dimmed label that takes the spare width. The row belongs to the given
// parent, which places it and decides when it is visible.
QWidget* tomanSmallSpinnerRow(const QString& text, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new Spinner(w, 14, 2));
  auto* label = TextLabel::styled(text, 12.5, QFont::Normal, 0.6, w);
  row->addWidget(label, 1);
  return w;
}

}  // namespace

// A message with a text button under it ("Try again", "Check again").
class TomanNotice : public QWidget {
 public:
  // The button does nothing of its own. The owner connects to button() to decide what a press
  // does.
  explicit TomanNotice(QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 6, 0, 0);
    col->setSpacing(8);
    m_text = TextLabel::styled({}, 13, QFont::Normal, 0.7, this, true);
    m_text->setObjectName("tomanNoticeText");
    col->addWidget(m_text);
    m_button = Button::flat(std::nullopt, "Try again", [](const AppColors&) { return AppColors::accent(); }, 13.5, this);
    m_button->setObjectName("tomanNoticeButton");
    col->addWidget(m_button, 0, Qt::AlignLeft);
  }
  // Both parts are replaced on every call. Because the label falls back to "Try again", a caller
  // that wants a different label must pass it each time.
  void set(const QString& text, const QString& retryLabel = "Try again") {
    m_text->setText(text);
    m_button->setLabel(retryLabel);
  }
  Button* button() const { return m_button; }
  QString text() const { return m_text->text(); }

 private:
  TextLabel* m_text;
  Button* m_button;
};

// ---- figures

QString TomanWithdrawCard::_money(double x) {
  // The sign is added after rounding and only when the digits are not "0", so -0.4 prints "0"
  // rather than "-0". For example, -1234.6 rounds to "1235", which is grouped and becomes "-" plus
  // the grouped digits.
  const QString digits = NumberText::fixed(std::abs(x), 0);
  const QString grouped = Currency::group(digits);
  return x < 0 && digits != "0" ? "-" + grouped : grouped;
}

QString TomanWithdrawCard::_usdtMoney(double x) {
  return NumberText::fixedTrimmed(x, 6);
}

// Non-finite and non-positive input gives 0. For x = 2.5679 at 2 decimals, the nearest is 2.57,
// which is above x, so 2.57 − 0.01 is formatted again and gives 2.56. For x = 2.5649, the nearest
// 2.56 is already ≤ x and is returned. Formatting the difference again keeps float error such as
// 2.5599999 out of the result.
double TomanWithdrawCard::_floorTo(double x, int decimals) {
  if (!std::isfinite(x) || x <= 0) return 0;
  // The nearest figure at that many decimals, one step lower when that is above x.
  const double nearest = NumberText::fixed(x, decimals).toDouble();
  return nearest <= x ? nearest : NumberText::fixed(nearest - std::pow(10.0, -decimals), decimals).toDouble();
}

// The balance from the accounts load wins when it is positive. Otherwise the first holding whose
// asset is TMN, IRT or TOMAN (in any case) is used, and 0 when there is none.
double TomanWithdrawCard::_available() const {
  if (m_tomanBalance > 0) return m_tomanBalance;
  for (const ExchangeHolding& h : m_holdings) {
    const QString a = h.asset.toUpper();
    if (a == "TMN" || a == "IRT" || a == "TOMAN") return h.free.value_or(0);  // an amount not read is none to move
  }
  return 0;
}

// Text that cannot be read as a figure counts as 0, which _confirmAndSubmit refuses as not a valid
// amount.
double TomanWithdrawCard::_amount() const { return typedFigure(m_amountField->text()).value.value_or(0); }

double TomanWithdrawCard::_fastUsdtAmount() const { return typedFigure(m_usdtField->text()).value.value_or(0); }

// The upper bound is the largest double, so only text longer than any figure sets tooLarge. The
// commaNotThousands and tooLarge flags on the result drive the refusals in _confirmAndSubmit.
NumberText::Typed TomanWithdrawCard::typedFigure(const QString& text) {
  return NumberText::readTyped(text, std::numeric_limits<double>::max());
}

// Uses the first USDT holding, matched in any case, and 0 when there is no such holding.
double TomanWithdrawCard::_usdtAvailable() const {
  for (const ExchangeHolding& h : m_holdings)
    if (h.asset.toUpper() == "USDT") return h.free.value_or(0);  // an amount not read is none to move
  return 0;
}

// Gives the buy/sell spread as a percent of the buy price. With buy 60000 and sell 59400, that is
// 600 / 60000 × 100 = 1. It is 0 when there is no quote or either price is not positive.
double TomanWithdrawCard::_impact() const {
  if (!quote() || quote()->buyPrice <= 0 || quote()->sellPrice <= 0) return 0;
  return (quote()->buyPrice - quote()->sellPrice) / quote()->buyPrice * 100;
}

// A sellQty of 0 means the depth is not known, so no warning is raised. Otherwise the warning
// shows when the typed USDT exceeds the bid quantity.
bool TomanWithdrawCard::_fastSlippageWarning() const {
  return quote() && quote()->sellQty > 0 && _fastUsdtAmount() > quote()->sellQty;
}

// The poll operation id is the only polling flag: clearing it stops the status timer's callback
// from polling again.
bool TomanWithdrawCard::isPolling() const { return !m_pollOperation.isEmpty(); }

// ---- building

TomanWithdrawCard::TomanWithdrawCard(const QString& connectionId, QList<ExchangeHolding> holdings,
                                     std::function<void()> onChanged, QWidget* parent)
    : SurfaceCard(parent, 16),
      m_connectionId(connectionId),
      m_holdings(std::move(holdings)),
      m_onChanged(std::move(onChanged)) {
  // The object names set here and on the children are how the parts are found by name.
  setObjectName("tomanWithdrawCard");
  // Every change in any tracked write redraws the whole card, so busy states and lines follow
  // WriteFlow without further calls.
  m_writes = new WriteFlow(this);
  connect(m_writes, &WriteFlow::changed, this, [this] { render(); });
  // Single-shot, so each restart while typing pushes the quote back and only the last edit asks
  // for a quote.
  m_quoteDebounce = new QTimer(this);
  m_quoteDebounce->setSingleShot(true);
  m_quoteDebounce->setInterval(kQuoteDebounceMs);
  connect(m_quoteDebounce, &QTimer::timeout, this, [this] { runFastQuote(); });
  m_statusTimer = new ShownTimer(this, kPollMs);
  m_statusTimer->setSingleShot(true);
  // The check here means a timeout that lands after polling has ended does nothing. The run number
  // passed is the one stored with the operation.
  connect(m_statusTimer, &ShownTimer::timeout, this, [this] {
    if (!m_pollOperation.isEmpty()) pollOnce(m_pollRun, m_pollOperation);
  });

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 20, 20, 20);
  col->setSpacing(0);
  col->addLayout(fundingTitleRow(MI::account_balance, AppColors::down(), "Withdraw Toman",
                                 "Send Toman to your bank account", this));
  col->addSpacing(16);

  auto* body = new QWidget(this);
  auto* bodyCol = new QVBoxLayout(body);
  bodyCol->setContentsMargins(0, 0, 0, 0);
  bodyCol->setSpacing(0);
  m_notice = new TomanNotice(body);
  m_notice->setObjectName("tomanNotice");
  // Shown only when a load succeeded with no accounts. Its button reloads the accounts in full, so
  // the spinner shows.
  m_notice->set(kTomanNoAccount, "Check again");
  connect(m_notice->button(), &QAbstractButton::clicked, this, [this] { _loadAccounts(); });
  bodyCol->addWidget(m_notice);

  m_form = new QWidget(body);
  m_form->setObjectName("tomanForm");
  auto* form = new QVBoxLayout(m_form);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(8);
  // Has to run after m_form exists, because every form widget is parented to it.
  buildForm(form);
  bodyCol->addWidget(m_form);
  // The pane's own stale line is off because the card adds its own, which carries the back end's
  // reason.
  m_pane = new LoadPane(body, [this] { _loadAccounts(); }, {.margins = {0, 8, 0, 8}, .prefix = "tomanAccounts", .spinnerDiameter = 20, .spinnerStroke = 2.5, .staleLine = false}, this);
  m_pane->failureView().retry->setLabel("Try again");
  const LoadViews::StaleLine stale = LoadViews::staleLine(this, "tomanAccounts", [this] {
    // A quiet reload keeps the form on screen. It is skipped while a load is already running, so
    // repeated presses do not stack up reads.
    if (!m_accounts.isLoading()) detachTask(this, [](TomanWithdrawCard* self) { return self->doLoadAccounts(true); });
  });
  m_staleLine = stale.view;
  m_staleText = stale.text;
  col->addWidget(m_staleLine);
  col->addWidget(m_pane);

  // Drawn once before any data so the first state is visible, then the account, preference and
  // history loads start.
  render();
  _loadAccounts();
  _loadFastPreferences();
  _loadFastHistory();
}

TomanWithdrawCard::~TomanWithdrawCard() {
  // Nothing is polled or quoted for a card that is gone.
  m_quoteDebounce->stop();
  m_statusTimer->stop();
  m_pollOperation.clear();
  // Cuts the USDT field's signals off from this card, so text changes while the children are torn
  // down cannot reach handlers that schedule quotes on a half-destroyed card.
  disconnect(m_usdtField->edit(), nullptr, this, nullptr);
}

void TomanWithdrawCard::buildForm(QVBoxLayout* col) {
  m_accountField = new FundingSelectField("TO BANK ACCOUNT", m_form);
  m_accountField->setObjectName("tomanAccountField");
  connect(m_accountField, &FundingSelectField::tapped, this, [this] { _openAccountPicker(); });
  col->addWidget(m_accountField);
  col->addSpacing(6);

  auto* head = new QHBoxLayout;
  head->addWidget(fieldCaption("AMOUNT (TOMAN)", m_form));
  head->addStretch(1);
  m_max = new Button("MAX", Button::Variant::Tonal, m_form);
  m_max->setObjectName("tomanMax");
  m_max->setCompact(true);
  m_max->setHeight(24);
  m_max->setTextPx(11.5);
  m_max->setPaddingX(10);
  // Fills in the available balance rounded down to whole Toman and clears any earlier message.
  connect(m_max, &QAbstractButton::clicked, this, [this] {
    // Whole toman, never above what is there.
    m_amountField->setText(NumberText::fixed(_floorTo(_available(), 0), 0));
    m_error.reset();
    render();
  });
  head->addWidget(m_max);
  col->addLayout(head);

  m_amountField = new TextField("0", TextFieldStyle::dialog(), m_form);
  m_amountField->setObjectName("tomanAmount");
  // Whole toman, with the "," kept as typed: one that separates no thousands is refused, not dropped.
  m_amountField->setInputFilter(InputFilter::chars("0123456789,"));
  m_amountField->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
  auto* unit = TextLabel::styled("TMN", 12.5, QFont::DemiBold, 0.45, m_amountField);
  m_amountField->addSuffix(unit);
  // Any edit clears a validation message. A warning stays, so it is not lost to a keystroke.
  connect(m_amountField->edit(), &QLineEdit::textChanged, this, [this] {
    // A check's message goes with the next edit; a warning that a withdrawal may have gone stays.
    if (!m_error || m_errorWarning) return;
    m_error.reset();
    render();
  });
  // Enter goes through the same checks and confirmation as the Withdraw button.
  connect(m_amountField->edit(), &QLineEdit::returnPressed, this, [this] { _confirmAndSubmit(); });
  col->addWidget(m_amountField);

  m_chips = new WrapRow(8, m_form);
  m_chips->setObjectName("tomanChips");
  col->addWidget(m_chips);

  col->addSpacing(4);
  buildFast(col);
  col->addSpacing(8);

  // The fast section is added before this button, so Withdraw sits below it.
  m_submit = Button::filled("Withdraw", AppColors::down(), 44, m_form);
  m_submit->setObjectName("tomanSubmit");
  m_submit->setRole(Button::Role::Sends);
  connect(m_submit, &QAbstractButton::clicked, this, [this] { _confirmAndSubmit(); });
  col->addWidget(m_submit);
  // What a press on Withdraw brings comes under it: Withdraw and the fast section above stay put.
  m_errorLabel = fundingErrorLine("tomanError", m_form, &m_errorWarning);
  m_errorLabel->setContentsMargins(0, 2, 0, 0);
  col->addWidget(m_errorLabel);
}

void TomanWithdrawCard::buildFast(QVBoxLayout* outer) {
  auto* box = new TintBox(AppColors::accent(), 12, 0.07, 0.3, m_form);
  box->setObjectName("fastSection");
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(14, 14, 14, 14);
  col->setSpacing(8);

  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  titleRow->addWidget(new GlyphView(MI::bolt, 18, [](const AppColors&) { return AppColors::accent(); }, box));
  auto* title = TextLabel::styled("Fast Toman Withdraw", 14, QFont::Bold, 1, box);
  titleRow->addWidget(title, 1);
  col->addLayout(titleRow);
  auto* sub = TextLabel::styled("Sell USDT, wait for the fill, then send the Toman to this bank account.", 12,
                                QFont::Normal, 0.55, box, true);
  col->addWidget(sub);
  col->addSpacing(4);

  auto* head = new QHBoxLayout;
  head->addWidget(fieldCaption("USDT AMOUNT", box));
  head->addStretch(1);
  m_fastMax = new Button("MAX", Button::Variant::Tonal, box);
  m_fastMax->setObjectName("fastMax");
  m_fastMax->setCompact(true);
  m_fastMax->setHeight(24);
  m_fastMax->setTextPx(11.5);
  m_fastMax->setPaddingX(10);
  // Fills in the free USDT rounded down at 6 decimals. For example, 12.3456789 gives 12.345678. It
  // clears the fast message, which also drops any pending resume.
  connect(m_fastMax, &QAbstractButton::clicked, this, [this] {
    // Never more USDT than is free: rounded toward zero at six decimals.
    m_usdtField->setText(_usdtMoney(_floorTo(_usdtAvailable(), 6)));
    setFastError(std::nullopt);
    renderFast();
  });
  head->addWidget(m_fastMax);
  col->addLayout(head);

  m_usdtField = new TextField("USDT amount", TextFieldStyle::dialog(), box);
  m_usdtField->setObjectName("fastUsdt");
  // A "," stays as typed, so that "1,5" is refused rather than read as 15.
  m_usdtField->setInputFilter(InputFilter::chars("0123456789.,"));
  m_usdtField->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  auto* unit = TextLabel::styled("USDT", 12.5, QFont::DemiBold, 0.45, m_usdtField);
  m_usdtField->addSuffix(unit);
  // Each edit clears a fast validation message but keeps a warning, and restarts the quote
  // debounce.
  connect(m_usdtField->edit(), &QLineEdit::textChanged, this, [this] {
    if (m_fastError && !m_fastErrorWarning) setFastError(std::nullopt);
    _scheduleFastQuote();
  });
  connect(m_usdtField->edit(), &QLineEdit::returnPressed, this, [this] { _confirmFastWithdraw(); });
  col->addWidget(m_usdtField);

  // Shown only while a quote is loading. The quote lines take its place once a quote with a
  // positive sell price is in.
  m_quoteLoadingRow = tomanSmallSpinnerRow("Updating quote...", box);
  m_quoteLoadingRow->setObjectName("fastQuoteLoading");
  col->addWidget(m_quoteLoadingRow);

  m_quoteLines = new QWidget(box);
  m_quoteLines->setObjectName("fastQuoteLines");
  auto* lines = new QVBoxLayout(m_quoteLines);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(4);
  auto* estimateRow = new QHBoxLayout;
  auto* estimateLabel = TextLabel::styled("Estimated receive", 12.5, QFont::Normal, 0.6, m_quoteLines);
  estimateRow->addWidget(estimateLabel);
  m_estimate = new TextLabel({}, m_quoteLines);
  m_estimate->setObjectName("fastEstimate");
  m_estimate->setFont(Fonts::ui(13.5, QFont::DemiBold));
  m_estimate->setColorFn([](const AppColors&) { return AppColors::accent(); });
  m_estimate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  estimateRow->addWidget(m_estimate, 1);
  lines->addLayout(estimateRow);
  m_rate = TextLabel::styled({}, 11.5, QFont::Normal, 0.5, m_quoteLines);
  m_rate->setObjectName("fastRate");
  m_rate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lines->addWidget(m_rate);
  m_quoteWarning = fundingErrorLine("fastQuoteWarning", m_quoteLines);
  lines->addWidget(m_quoteWarning);
  col->addWidget(m_quoteLines);

  // renderFast recolours this panel by casting it back to TintBox, so it has to stay a TintBox.
  m_statusPanel = new TintBox(AppColors::accent(), 12, 0.07, 0.3, box);
  m_statusPanel->setObjectName("fastStatusPanel");
  m_statusLayout = new QVBoxLayout(m_statusPanel);
  m_statusLayout->setContentsMargins(12, 10, 12, 10);
  m_statusLayout->setSpacing(6);
  col->addWidget(m_statusPanel);
  // Built once and updated as the status moves: the recovery button outlives its own click.
  auto* statusLine = new QHBoxLayout;
  statusLine->setSpacing(8);
  m_statusIcon = new GlyphView(MI::sync, 16, 1.0, m_statusPanel);
  statusLine->addWidget(m_statusIcon);
  m_statusText = TextLabel::styled({}, 13, QFont::DemiBold, 1, m_statusPanel);
  m_statusText->setObjectName("fastStatusText");
  statusLine->addWidget(m_statusText, 1);
  m_statusSpinner = new Spinner(m_statusPanel, 14, 2);
  m_statusSpinner->setObjectName("fastStatusSpinner");
  statusLine->addWidget(m_statusSpinner);
  m_statusLayout->addLayout(statusLine);
  m_statusError = fundingErrorLine("fastStatusError", m_statusPanel);
  // The status error line holds text from the back end, so it is marked as server text.
  m_statusError->setServerText(true);  // the back end's word on the fast withdrawal
  m_statusLayout->addWidget(m_statusError);
  m_recover = new Button("Recover filled sale", Button::Variant::Outlined, m_statusPanel);
  m_recover->setObjectName("fastRecover");
  m_recover->setRole(Button::Role::Sends);
  m_recover->setColor(AppColors::down());
  m_recover->setHeight(36);
  connect(m_recover, &QAbstractButton::clicked, this, [this] { _recoverFastWithdraw(); });
  m_statusLayout->addWidget(m_recover);

  m_fastErrorRow = new QWidget(box);
  auto* errorRow = new QHBoxLayout(m_fastErrorRow);
  errorRow->setContentsMargins(0, 0, 0, 0);
  errorRow->setSpacing(8);
  m_fastErrorLabel = fundingErrorLine("fastError", m_fastErrorRow, &m_fastErrorWarning);
  errorRow->addWidget(m_fastErrorLabel, 1);
  m_retry = Button::flat(std::nullopt, "Retry", [](const AppColors&) { return AppColors::accent(); }, 12.5,
                         m_fastErrorRow);
  m_retry->setObjectName("fastRetry");
  // The resume id is copied before setFastError, because setFastError clears it. With an id,
  // status polling for that operation starts again; without one, a new quote is requested.
  connect(m_retry, &QAbstractButton::clicked, this, [this] {
    const QString resume = m_resumeOperation;
    setFastError(std::nullopt);
    if (!resume.isEmpty()) {
      _startFastStatusPolling(resume);
      renderFast();
      return;
    }
    _scheduleFastQuote();
  });
  errorRow->addWidget(m_retry, 0, Qt::AlignTop);

  m_fastSubmit = new Button("Sell USDT and Withdraw Toman", Button::Variant::Outlined, box);
  m_fastSubmit->setObjectName("fastSubmit");
  m_fastSubmit->setColor(AppColors::accent());
  m_fastSubmit->setIcon(MI::bolt);
  m_fastSubmit->setHeight(42);
  connect(m_fastSubmit, &QAbstractButton::clicked, this, [this] { _confirmFastWithdraw(); });
  col->addWidget(m_fastSubmit);
  // Under the fast button it answers, so the button stays where it was pressed; its first line is
  // kept while there is nothing to say, so Withdraw below the section stays too.
  QSizePolicy kept = m_fastErrorRow->sizePolicy();
  kept.setRetainSizeWhenHidden(true);
  m_fastErrorRow->setSizePolicy(kept);
  m_fastErrorRow->setMinimumHeight(std::max(m_fastErrorLabel->fontMetrics().height(), m_retry->sizeHint().height()));
  col->addWidget(m_fastErrorRow);

  m_historyPanel = new QWidget(box);
  m_historyPanel->setObjectName("fastHistory");
  m_historyLayout = new QVBoxLayout(m_historyPanel);
  m_historyLayout->setContentsMargins(0, 6, 0, 0);
  m_historyLayout->setSpacing(6);
  col->addWidget(m_historyPanel);

  outer->addWidget(box);
}

// ---- drawing

void TomanWithdrawCard::setHoldings(QList<ExchangeHolding> holdings) {
  // Replacing the holdings changes only the fallback balance and the USDT figures. A positive
  // balance from the accounts load still wins in _available.
  m_holdings = std::move(holdings);
  render();
}

// Before the first value, neither the notice nor the form shows, and the pane shows the load state
// instead. The notice needs a value with no accounts, and the form needs at least one account.
void TomanWithdrawCard::render() {
  const TomanWithdrawInfo* info = m_accounts.lastValue();
  const bool noAccounts = !info || info->accounts.isEmpty();
  // A load started from the notice or Try again shows the spinner; a quiet one keeps the form.
  m_notice->setVisible(info && noAccounts);
  m_form->setVisible(info && !noAccounts);
  m_pane->show(m_accounts);
  // Over accounts a read could not confirm the form is off: the back end's reason stays in sight,
  // and nothing is sent to an account or from a balance it may no longer hold.
  const bool stale = m_accounts.isStale();
  m_staleLine->setVisible(stale);
  if (stale) m_staleText->setText(staleText(m_accounts.error()));
  m_form->setEnabled(!stale);

  const int count = info ? int(info->accounts.size()) : 0;
  // The content widget is built new on each render from the current selection, so refreshed
  // figures and names always show.
  if (m_selected) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QString shortIban = m_selected->shortIban();
    auto* name = TextLabel::server(isolatedRun(m_selected->bankName.isEmpty() ? shortIban : m_selected->bankName), 13.5,
                                   QFont::DemiBold, 1, content);
    name->setObjectName("fundingValue");
    row->addWidget(name, 1);
    auto* iban = new TextLabel(shortIban, content);
    iban->setObjectName("tomanShortIban");
    iban->setFont(Fonts::mono(12));
    iban->setTextAlpha(0.5);
    row->addWidget(iban);
    m_accountField->setContent(content);
  } else {
    m_accountField->setContent(fundingPlaceholder("Select an account"));
  }
  // The picker and its chevron are offered only when there is more than one account to choose
  // from.
  m_accountField->setState(count > 1, false);
  m_accountField->setChevronShown(count > 1);

  const double available = _available();
  // The label shows _maxWithdrawable rounded down to whole Toman, but is enabled only by a
  // positive balance.
  m_max->setLabel(available > 0 ? "MAX " + _money(_floorTo(_maxWithdrawable(), 0)) : QStringLiteral("MAX"));
  m_max->setEnabled(available > 0);

  // The chips are rebuilt from scratch and only for a selected account. The row hides when neither
  // the balance nor the daily figure is positive.
  m_chips->clearItems();
  if (m_selected) {
    if (available > 0) m_chips->addItem(Chip::fact(MI::account_balance_wallet, "Balance " + _money(available) + " TMN"));
    if (m_selected->availableToday > 0)
      m_chips->addItem(Chip::fact(MI::schedule, "Left today " + _money(m_selected->availableToday)));
  }
  m_chips->setVisible(!m_chips->items().isEmpty());

  m_errorLabel->setText(m_error.value_or(QString()));
  m_errorLabel->setVisible(m_error.has_value());
  // While the plain write is in flight, the button is both busy and disabled, so it cannot be
  // pressed twice.
  m_submit->setBusy(isSubmitting());
  m_submit->setEnabled(!isSubmitting());
  renderFast();
}

// The back end's reason goes on its own line above the fixed sentence. An empty reason gives just
// the sentence.
QString TomanWithdrawCard::staleText(const QString& reason) {
  const QString line =
      QStringLiteral("The bank accounts and balance could not be refreshed. Withdrawing is off until they are read.");
  return reason.isEmpty() ? line : isolatedRun(reason) + QChar('\n') + line;
}

void TomanWithdrawCard::renderFast() {
  const double usdt = _usdtAvailable();
  m_fastMax->setLabel(usdt > 0 ? "MAX " + _usdtMoney(_floorTo(usdt, 6)) : QStringLiteral("MAX"));
  m_fastMax->setEnabled(usdt > 0 && !isFastSubmitting());
  // USDT can only be typed with an account chosen and no fast sale being sent.
  m_usdtField->setEnabled(m_selected.has_value() && !isFastSubmitting());

  const bool quoteLoading = isQuoteLoading();
  m_quoteLoadingRow->setVisible(quoteLoading);
  // A quote with a zero sell price is treated as no quote, so no estimate is made from it.
  const bool quoted = !quoteLoading && quote() && quote()->sellPrice > 0;
  m_quoteLines->setVisible(quoted);
  if (quoted) {
    // The estimate is the typed USDT times the sell price. For example, 10 USDT at 59400 shows ≈
    // 594,000 TMN, assuming Currency::group uses commas.
    m_estimate->setText(QString::fromUtf8("\u2248 ") + _money(_fastUsdtAmount() * quote()->sellPrice) + " TMN");
    m_rate->setText("Rate " + _money(quote()->sellPrice) + " TMN / USDT");
    const bool slip = _fastSlippageWarning();
    // The depth warning takes precedence over the impact text. The line shows when either applies.
    m_quoteWarning->setText(slip ? QStringLiteral("Bid depth warning: order may slip")
                                 : "High price impact: " + NumberText::fixed(_impact(), 2) + "%");
    m_quoteWarning->setVisible(slip || _impactHigh());
  }

  m_statusPanel->setVisible(m_fastStatus.has_value());
  if (m_fastStatus) {
    const bool failure = m_fastStatus->isFailure();
    static_cast<TintBox*>(m_statusPanel)->setColor(failure ? AppColors::down() : AppColors::accent());
    const QColor tone = failure ? AppColors::down() : AppColors::accent();
    m_statusIcon->set(failure ? MI::error : MI::sync, [tone](const AppColors&) { return tone; });
    m_statusText->setText("Fast withdrawal: " + tomanStatusText(m_fastStatus->status));
    // The spinner turns until the status is terminal. The recover button shows only when the
    // status offers recovery, and is busy while a recovery is sent.
    m_statusSpinner->setVisible(!m_fastStatus->isTerminal());
    m_statusError->setText(isolatedRun(m_fastStatus->error));
    m_statusError->setVisible(!m_fastStatus->error.isEmpty());
    m_recover->setVisible(m_fastStatus->recoveryAvailable);
    m_recover->setBusy(isRecovering());
    m_recover->setEnabled(!isRecovering());
  }

  m_fastErrorRow->setVisible(m_fastError.has_value());
  m_fastErrorLabel->setText(m_fastError.value_or(QString()));
  // Retry shows for a non-warning error with no quote and none loading, which is a failed quote,
  // or whenever there is an operation to resume.
  m_retry->setVisible(m_fastError &&
                      ((!m_fastErrorWarning && !quote() && !quoteLoading) || !m_resumeOperation.isEmpty()));

  m_fastSubmit->setBusy(isFastSubmitting());
  // The fast sale is also off over stale accounts, like the plain form.
  m_fastSubmit->setEnabled(m_selected.has_value() && !isFastSubmitting() && !m_accounts.isStale());

  // The history is rebuilt on every render. The panel stays hidden until a history value exists.
  clearLayout(m_historyLayout);
  const JsonRead::Rows<FastTomanWithdrawHistoryEntry>* history = m_fastHistory.lastValue();
  m_historyPanel->setVisible(history != nullptr);
  if (history) {
    m_historyLayout->addWidget(fieldCaption("FAST WITHDRAWAL HISTORY", m_historyPanel));
    // Never "none yet" over sales the answer had but that could not be read.
    if (history->isEmpty() && history->whole()) {
      auto* none = TextLabel::styled("No fast withdrawals yet.", 12.5, QFont::Normal, 0.5, m_historyPanel);
      none->setObjectName("fastHistoryEmpty");
      m_historyLayout->addWidget(none);
    }
    // Only the first three entries are listed. Missing amounts print NumberText::kNoFigure in
    // their place.
    for (int i = 0; i < std::min<qsizetype>(3, history->size()); ++i) {
      const FastTomanWithdrawHistoryEntry& e = (*history)[i];
      auto* row = new QHBoxLayout;
      auto* left = new TextLabel((e.usdtAmount ? _usdtMoney(*e.usdtAmount) : NumberText::kNoFigure) + " USDT -> " +
                                     (e.executedToman ? _money(*e.executedToman) : NumberText::kNoFigure) + " TMN",
                                 m_historyPanel);
      left->setObjectName("fastHistoryLine" + QString::number(i));
      left->setFont(Fonts::mono(12));
      row->addWidget(left, 1);
      auto* status = TextLabel::styled(tomanStatusText(e.status), 12, QFont::Normal, 1, m_historyPanel);
      status->setObjectName("fastHistoryStatus" + QString::number(i));
      // Any status containing "fail" is drawn in the down colour, and the rest are dimmed.
      if (e.status.contains("fail"))
        status->setColorFn([](const AppColors&) { return AppColors::down(); });
      else
        status->setTextAlpha(0.5);
      row->addWidget(status);
      m_historyLayout->addLayout(row);
    }
    // When some rows could not be read, a line says how many were left out.
    if (!history->whole()) {
      const LoadViews::LeftOutLine leftOut = LoadViews::leftOutLine(m_historyPanel, "fastHistory");
      leftOut.show(history->leftOut, "withdrawal", "withdrawals");
      m_historyLayout->addWidget(leftOut.view);
    }
  }
}

// The guard is needed because m_onChanged may delete this card. The accounts are reloaded only if
// the card is still alive.
void TomanWithdrawCard::afterWithdrawal() {
  QPointer<TomanWithdrawCard> self(this);
  // The host's reload may rebuild what holds this card.
  if (m_onChanged) m_onChanged();
  if (self) _loadAccounts();
}

// The warning flag is set only when there is text, so clearing the message also clears it. The
// resume id is cleared on every call, so a caller that wants Retry to resume must set
// m_resumeOperation after this.
void TomanWithdrawCard::setFastError(std::optional<QString> text, bool warning) {
  m_fastError = std::move(text);
  m_fastErrorWarning = warning && m_fastError;
  m_resumeOperation.clear();
}

// ---- accounts

std::optional<JsonRead::Rows<FastTomanWithdrawHistoryEntry>> TomanWithdrawCard::fastHistory() const {
  // Returns a copy of the last history read, or nothing before the first one.
  if (const auto* history = m_fastHistory.lastValue()) return *history;
  return std::nullopt;
}

// A full load: the form gives way to the spinner until it answers.
QCoro::Task<> TomanWithdrawCard::_loadAccounts() { return doLoadAccounts(false); }

void TomanWithdrawCard::refreshQuietly() {
  // A read still out (the first, Retry, or a quiet one) brings the figures: another would outdate
  // it, and a back end that hangs would never be said.
  if (m_accounts.isReading()) return;
  // Detached so the caller does not wait for it.
  detachTask(this, [](TomanWithdrawCard* self) { return self->doLoadAccounts(true); });
}

// Points into the last value held by m_accounts, and is null before the first successful load.
const QList<BankAccount>* TomanWithdrawCard::accounts() const {
  const TomanWithdrawInfo* info = m_accounts.lastValue();
  return info ? &info->accounts : nullptr;
}

// Reports an error only when no load has ever succeeded. A failed refresh over earlier accounts
// counts as stale and returns nothing.
std::optional<QString> TomanWithdrawCard::loadError() const {
  if (m_accounts.isFailed() && !m_accounts.hasValue()) return m_accounts.error();
  return std::nullopt;
}

QCoro::Task<> TomanWithdrawCard::doLoadAccounts(bool quiet) {
  QPointer<TomanWithdrawCard> self(this);
  // Quietly, the form stays as it is until the answer.
  const int generation = quiet ? m_accounts.beginQuiet() : m_accounts.beginAfresh();
  // Only a full load redraws at once, to show the spinner.
  if (!quiet) render();
  ReadPair<TomanWithdrawInfo> answer;
  std::optional<QString> failure;
  try {
    answer = co_await ExchangeService().bankAccounts(m_connectionId);
    // When the value is missing, the error text paired with it is used, with a generic line when
    // that is empty too.
    if (!answer.first) failure = answer.second.value_or(QStringLiteral("Could not load your bank accounts."));
  } catch (...) {
    // Any exception counts as a connection failure rather than escaping the task.
    failure = kFundingConnectionError;
  }
  // The card may have been destroyed during the await, or a newer load started. In either case the
  // result is dropped.
  if (!self || !m_accounts.isCurrent(generation)) co_return;
  if (failure) {
    // A quiet read that fails keeps the accounts and the balance on screen, said to be from before.
    m_accounts.fail(*failure);
    render();
    co_return;
  }
  // The balance is stored before succeed(), so any render after it shows the new figure.
  m_tomanBalance = answer.first->tomanBalance;
  m_accounts.succeed(*answer.first);
  const QList<BankAccount>& accounts = m_accounts.lastValue()->accounts;
  // The selection is chosen in order: the default account, then the account with the same id as
  // before (with this load's figures), then the first account. The saved preference, if it matches
  // an account, overrides all three.
  std::optional<BankAccount> chosen;
  for (const BankAccount& a : accounts)
    if (a.isDefault) {
      chosen = a;
      break;
    }
  if (!chosen && m_selected) {
    // The same account keeps its place, with today's figures of this load.
    for (const BankAccount& a : accounts)
      if (a.id == m_selected->id) chosen = a;
  }
  // An empty list leaves nothing selected, and the notice is shown.
  if (!chosen && !accounts.isEmpty()) chosen = accounts.first();
  m_selected = chosen;
  _restoreSavedBank();
  render();
}

// A saved id that matches no account in this load is ignored, so the choice made in doLoadAccounts
// stands.
void TomanWithdrawCard::_restoreSavedBank() {
  const TomanWithdrawInfo* info = m_accounts.lastValue();
  if (!info || !Prefs::contains(_bankPrefKey())) return;
  const qint64 saved = Prefs::getInt64(_bankPrefKey());
  for (const BankAccount& a : info->accounts)
    if (a.id == saved) m_selected = a;
}

// The accounts are copied before the await, because a reload during the picker could replace the
// list that info points into.
QCoro::Task<> TomanWithdrawCard::_openAccountPicker() {
  const TomanWithdrawInfo* info = m_accounts.lastValue();
  if (!info || info->accounts.isEmpty()) co_return;
  QPointer<TomanWithdrawCard> self(this);
  const QList<BankAccount> accounts = info->accounts;
  QList<FundingOption*> options;
  for (const BankAccount& a : accounts) options.append(new TomanAccountOption(a));
  std::optional<int> index;
  try {
    index = co_await fundingPickOption(this, "tomanAccountPicker", "Select bank account", options);
  } catch (...) {
    co_return;
  }
  // Does nothing if the card is gone, the picker was dismissed, or the index is outside the copied
  // list.
  if (!self || !index || *index < 0 || *index >= accounts.size()) co_return;
  selectAccount(accounts[*index]);
}

void TomanWithdrawCard::selectAccount(const BankAccount& account) {
  m_selected = account;
  m_error.reset();
  // The choice is saved so that the next load restores it ahead of the default account.
  Prefs::setInt64(_bankPrefKey(), account.id);
  render();
}

// ---- the plain withdrawal

bool TomanWithdrawCard::isSubmitting() const { return m_writes->inFlight(kPlain); }
bool TomanWithdrawCard::isFastSubmitting() const { return m_writes->inFlight(kFast); }
bool TomanWithdrawCard::isRecovering() const { return m_writes->inFlight(kRecover); }

// A press is ignored while a confirmation is open, a withdrawal is in flight, no account is
// selected, or the accounts are stale.
QCoro::Task<> TomanWithdrawCard::_confirmAndSubmit() {
  if (m_confirmingPlain || isSubmitting() || !m_selected || m_accounts.isStale()) co_return;
  QPointer<TomanWithdrawCard> self(this);
  const BankAccount account = *m_selected;
  const double amount = _amount();
  const double available = _available();
  m_errorWarning = false;
  const NumberText::Typed typed = typedFigure(m_amountField->text());
  // The checks run in order and only the first refusal is shown. For example, with a balance of
  // 500,000 and 600,000 typed, the balance line appears and the daily limit is not checked. An
  // unknown balance or daily limit (0 or less) skips its own check.
  if (typed.commaNotThousands) {
    m_error = NumberText::kCommaNotThousands;
  } else if (typed.tooLarge) {
    // Too long for any figure, the amount reads as none; it is more than any balance instead.
    m_error = QStringLiteral("Amount exceeds your available Toman balance.");
  } else if (amount <= 0) {
    m_error = QStringLiteral("Enter a valid amount.");
  } else if (available > 0 && amount > available) {
    m_error = QStringLiteral("Amount exceeds your available Toman balance.");
  } else if (account.availableToday > 0 && amount > account.availableToday) {
    m_error = "Above today's remaining limit for this account (" + _money(account.availableToday) + " TMN).";
  } else {
    m_error.reset();
  }
  const bool refused = m_error.has_value();
  if (!refused) {
    // Input that passes may still get a line from WriteFlow about an earlier send. It is shown as
    // a warning, but it does not stop the request.
    m_error = m_writes->lineOnPress(kPlain);
    m_errorWarning = m_error.has_value();
  }
  render();
  if (refused) co_return;
  // One that may have gone through asks whether to send it again before its review.
  m_confirmingPlain = true;
  const bool again = co_await m_writes->askFirst(kPlain);
  // Members are touched only after confirming the card still exists.
  if (!self) co_return;
  m_confirmingPlain = false;
  if (!again) co_return;

  FundingConfirm confirm;
  confirm.title = "Confirm withdrawal";
  confirm.rows.append({"Amount", _money(amount) + " TMN"});
  confirm.rows.append({"Bank", isolatedRun(account.bankName)});
  // The holder row is added only when the owner is known.
  if (!account.owner.isEmpty()) confirm.rows.append({"Account holder", isolatedRun(account.owner)});
  confirm.to = account.iban;
  confirm.action = "Withdraw";
  m_confirmingPlain = true;
  const bool yes = co_await fundingConfirm(this, confirm);
  if (!self) co_return;
  m_confirmingPlain = false;
  if (!yes) co_return;

  // No read tells this withdrawal from another to the same account (the balance and the day's
  // limit move with any), so a lost answer stays unknown.
  const bool moved = co_await withdraw<FiatWithdrawReceipt>(
      kPlain,
      [id = m_connectionId, bank = account.id, amount] { return ExchangeService().fiatWithdraw(id, bank, amount); },
      QStringLiteral("The withdrawal request failed."),
      [this](const QString& text, bool warning) {
        // A failure or unknown result is written into the plain error line, and warning marks
        // whether it may have gone through.
        m_error = text;
        m_errorWarning = warning;
      },
      [this](const FiatWithdrawReceipt* receipt) {
        // The typed amount is cleared when the write succeeds. A receipt adds a toast, with the
        // tracking code when there is one.
        m_amountField->clear();
        if (!receipt) return;
        AppToast::success(receipt->trackingCode.isEmpty()
                              ? QStringLiteral("Withdrawal request submitted")
                              : QString::fromUtf8("Withdrawal submitted \u00b7 tracking ") + receipt->trackingCode);
      });
  if (!self) co_return;
  render();
  // Only a withdrawal that went through tells the host and reloads the accounts and balance.
  if (moved) afterWithdrawal();
}
