#include "widgets/exchange/withdraw_card.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "services/address_check.h"
#include "services/api_error.h"
#include "services/number_text.h"
#include "ui/server_text.h"
#include "ui/icons.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/fade_slide_in.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/toast.h"
#include "widgets/common/dialog_controls.h"
#include "widgets/common/write_flow.h"

namespace {
TextField* withdrawInput(const QString& hint, bool mono, QWidget* parent) {
  TextFieldStyle style = TextFieldStyle::dialog();
  style.fill = TextFieldStyle::Fill::Surface;
  auto* field = new TextField(hint, style, parent);
  field->setMonospace(mono);
  return field;
}
}  // namespace

WithdrawCard::WithdrawCard(const QString& connectionId, QList<ExchangeHolding> holdings,
                           std::function<void()> onChanged, QWidget* parent)
    : FundingSelectorCard(connectionId, FundingUse::Withdraw, parent),
      m_holdings(std::move(holdings)),
      m_onChanged(std::move(onChanged)) {
  setObjectName("withdrawCard");
  m_formHost = new QWidget(this);
  auto* host = new QVBoxLayout(m_formHost);
  host->setContentsMargins(0, 14, 0, 0);
  column()->addWidget(m_formHost);
  m_writes = new WriteFlow(this);
  connect(m_writes, &WriteFlow::changed, this, [this] { render(); });
  m_formHost->hide();
  m_form = buildForm();
  m_form->hide();
  render();
  _loadAssets();
}

QWidget* WithdrawCard::buildForm() {
  auto* form = new FramedBox(12, FramedBox::background(), this);
  form->setObjectName("withdrawForm");
  auto* col = new QVBoxLayout(form);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(8);

  m_disabledLine = fundingErrorLine("withdrawDisabled", form);
  m_disabledLine->setServerText(true);  // it names the exchange's network
  col->addWidget(m_disabledLine);

  col->addWidget(fieldCaption("DESTINATION ADDRESS", form));
  m_address = withdrawInput({}, true, form);
  m_address->setObjectName("withdrawAddress");
  col->addWidget(m_address);
  col->addSpacing(4);

  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  auto* left = new QVBoxLayout;
  left->setSpacing(8);
  auto* amountHead = new QHBoxLayout;
  amountHead->addWidget(fieldCaption("AMOUNT", form));
  amountHead->addStretch(1);
  m_max = new Button("MAX", Button::Variant::Link, form);
  m_max->setObjectName("withdrawMax");
  m_max->setTextPx(11.5);
  m_max->setHeight(16);
  m_max->setPaddingX(0);
  connect(m_max, &QAbstractButton::clicked, this, [this] {
    // All the digits, so that the whole free amount goes (the link shows four decimals).
    m_amount->setText(NumberText::plain(_available()));
  });
  amountHead->addWidget(m_max);
  left->addLayout(amountHead);
  m_amount = withdrawInput("0.00", true, form);
  m_amount->setObjectName("withdrawAmount");
  m_amount->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  left->addWidget(m_amount);
  auto* right = new QVBoxLayout;
  right->setSpacing(8);
  right->addWidget(fieldCaption("MEMO (OPTIONAL)", form));
  m_memo = withdrawInput(QString::fromUtf8("\u2014"), true, form);
  m_memo->setObjectName("withdrawMemo");
  right->addWidget(m_memo);
  row->addLayout(left, 3);
  row->addLayout(right, 2);
  col->addLayout(row);

  m_facts = new WrapRow(8, form);
  m_facts->setObjectName("withdrawFacts");
  col->addWidget(m_facts);
  col->addSpacing(6);

  m_submit = Button::filled("Withdraw", AppColors::down(), 44, form);
  m_submit->setObjectName("withdrawSubmit");
  m_submit->setRole(Button::Role::Sends);
  m_submit->setIcon(MI::north_east);
  m_submit->setBusyLabel(QString::fromUtf8("Submitting\u2026"));
  connect(m_submit, &QAbstractButton::clicked, this, [this] { _confirmAndSubmit(); });
  col->addWidget(m_submit);
  // What a press on Withdraw brings (a check, a refusal, "may have") comes under it, never above.
  col->addWidget(writeErrorLine("withdrawError", form));
  // MAX sits above the amount but is reached after it: the address, the amount, then its shortcut.
  QWidget::setTabOrder(m_address->edit(), m_amount->edit());
  QWidget::setTabOrder(m_amount->edit(), m_max);
  QWidget::setTabOrder(m_max, m_memo->edit());

  // A withdrawal held by a lost answer is checked again from under Withdraw, which never moves.
  col->addWidget(new CheckAgainRow(m_writes, QString(), form));
  connect(m_writes, &WriteFlow::resolved, this,
          [this](const QString&, WriteFlow::Outcome outcome, const QString& text) {
            if (outcome == WriteFlow::Outcome::Done) {
              setWriteError(std::nullopt);
              m_address->clear();
              m_amount->clear();
              m_memo->clear();
            } else {
              setWriteError(text);
            }
            render();
            if (outcome == WriteFlow::Outcome::Done && m_onChanged) m_onChanged();
          });

  for (TextField* f : {m_address, m_amount, m_memo})
    connect(f->edit(), &QLineEdit::returnPressed, this, [this] {
      if (m_submit->isEnabled()) _confirmAndSubmit();
    });
  return form;
}

void WithdrawCard::setHoldings(QList<ExchangeHolding> holdings) {
  m_holdings = std::move(holdings);
  render();
}

double WithdrawCard::_available() const {
  if (!selectedAsset()) return 0;
  const QString code = selectedAsset()->asset.toUpper();
  for (const ExchangeHolding& h : m_holdings)
    if (h.asset.toUpper() == code) return h.free.value_or(0);  // an amount not read is none to move
  return 0;
}

std::optional<QString> WithdrawCard::check(const QString& address, double amount, const DepositNetwork& network,
                                           const QString& asset, double available) {
  if (address.isEmpty()) return QStringLiteral("Enter the destination address.");
  if (!std::isfinite(amount) || amount <= 0) return QStringLiteral("Enter a valid amount.");
  if (network.minWithdraw > 0 && amount < network.minWithdraw)
    return "Minimum withdrawal is " + NumberText::plain(network.minWithdraw) + " " + isolatedRun(asset) + ".";
  if (available > 0 && amount > available)
    return "Amount exceeds your available " + isolatedRun(asset) + " balance.";
  return std::nullopt;
}

bool WithdrawCard::isSubmitting() const { return m_writes->isBusy(); }

namespace {
// A withdrawal of exactly what was sent (asset, network, address, amount).
bool isWithdrawalOf(const TransferEntry& t, const QString& asset, const QString& network, const QString& address,
                    double amount) {
  return !t.isDeposit() && t.asset.compare(asset, Qt::CaseInsensitive) == 0 &&
         t.network.compare(network, Qt::CaseInsensitive) == 0 && t.address.compare(address, Qt::CaseInsensitive) == 0 &&
         t.amount && NumberText::sameFigure(*t.amount, amount);
}

QCoro::Task<std::optional<JsonRead::Rows<TransferEntry>>> readTransfers(QString connectionId) {
  co_return (co_await ExchangeService().transfers(connectionId)).first;
}

// The withdrawal's refusal, or nothing when the exchange accepted it.
QCoro::Task<std::optional<QString>> sendWithdrawal(QString connectionId, QString address, QString asset, QString memo,
                                                   QString network, double amount) {
  co_return (co_await ExchangeService().exchangeWithdraw(connectionId, address, asset, memo, network, amount)).error;
}

// Reads the transfers into `out` on its own, so that the withdrawal never waits for it.
QCoro::Task<> readTransfersInto(QString connectionId, Completer<std::optional<JsonRead::Rows<TransferEntry>>> out) {
  std::optional<JsonRead::Rows<TransferEntry>> list;
  try {
    list = co_await readTransfers(connectionId);
  } catch (...) {
  }
  out.complete(std::move(list));
}
}  // namespace

QCoro::Task<std::optional<bool>> WithdrawCard::_withdrawalListed(
    QString connectionId, QString asset, QString network, QString address, double amount,
    Future<std::optional<JsonRead::Rows<TransferEntry>>> earlier) {
  const std::optional<JsonRead::Rows<TransferEntry>> now = co_await readTransfers(connectionId);
  const std::optional<JsonRead::Rows<TransferEntry>> before = co_await earlier;
  if (!now || !before) co_return std::nullopt;
  // A withdrawal of the same left out of the list from before may be the one read now: nothing
  // listed now can be told new from such a list.
  if (!before->whole()) co_return std::nullopt;
  QList<TransferEntry> listed;
  for (const TransferEntry& t : *before) {
    if (!isWithdrawalOf(t, asset, network, address, amount)) continue;
    // An earlier withdrawal of the same that carries nothing to know it by again: a new one
    // cannot be told from it.
    if (t.txHash.isEmpty() && !t.time) co_return std::nullopt;
    listed.append(t);
  }
  for (const TransferEntry& t : *now) {
    if (!isWithdrawalOf(t, asset, network, address, amount) || (t.txHash.isEmpty() && !t.time)) continue;
    const bool seen = std::any_of(listed.begin(), listed.end(), [&t](const TransferEntry& e) {
      return (!e.txHash.isEmpty() && e.txHash == t.txHash) || (e.time && e.time == t.time);
    });
    if (!seen) co_return true;
  }
  co_return std::nullopt;
}

QCoro::Task<> WithdrawCard::_confirmAndSubmit() {
  if (isAttempting()) co_return;
  const std::optional<DepositAsset> asset = selectedAsset();
  const std::optional<DepositNetwork> network = _selectedNetwork();
  if (!asset || !network || !network->withdrawEnabled) co_return;
  QPointer<WithdrawCard> self(this);
  const QString address = m_address->text().trimmed();
  // Its thousands separators go ("1,000.5"); a "," that separates none ("1,5") is refused, never read
  // as another amount.
  const NumberText::Typed typed = NumberText::readTyped(m_amount->text(), std::numeric_limits<double>::max());
  const double amount = typed.value.value_or(0);
  const QString memo = m_memo->text().trimmed();
  std::optional<QString> failure = destinationError(address, memo, network->network);
  if (!failure) {
    failure = check(address, amount, *network, asset->asset, _available());
    // Too long for any figure, the amount reads as none; it is more than any balance instead.
    if (!address.isEmpty() && typed.tooLarge)
      failure = "Amount exceeds your available " + isolatedRun(asset->asset) + " balance.";
    if (!address.isEmpty() && typed.commaNotThousands) failure = NumberText::kCommaNotThousands;
  }
  if (failure) {
    setWriteError(failure);
    render();
    co_return;
  }
  setWriteError(m_writes->lineOnPress({}), true);
  render();
  // One that may have gone through asks whether to send it again before its review.
  m_confirming = true;
  const bool again = co_await m_writes->askFirst({});
  if (!self) co_return;
  m_confirming = false;
  if (!again) co_return;

  // The withdrawals listed before this one is sent: after a lost answer, only one not among them
  // can be this one.
  Completer<std::optional<JsonRead::Rows<TransferEntry>>> earlier;
  readTransfersInto(connectionId(), earlier);

  FundingConfirm confirm;
  confirm.title = "Confirm withdrawal";
  const QString code = isolatedRun(asset->asset);
  confirm.rows.append({"Asset", code + QString::fromUtf8(" \u00b7 ") + isolatedRun(network->network)});
  confirm.rows.append({"Amount", NumberText::plain(amount) + " " + code});
  if (network->fee > 0) {
    confirm.rows.append({"Network fee", NumberText::plain(network->fee) + " " + code});
    confirm.rows.append({"You receive", NumberText::plain(std::max(0.0, amount - network->fee)) + " " + code});
  }
  confirm.to = address;
  confirm.action = "Withdraw";
  m_confirming = true;
  const bool yes = co_await fundingConfirm(this, confirm);
  if (!self) co_return;
  m_confirming = false;
  if (!yes) co_return;

  WriteFlow::Write<std::optional<QString>> w;
  w.send = [id = connectionId(), address, asset = asset->asset, memo, net = network->network, amount] {
    return sendWithdrawal(id, address, asset, memo, net, amount);
  };
  w.landed = [id = connectionId(), asset = asset->asset, net = network->network, address, amount,
              before = earlier.future()] { return _withdrawalListed(id, asset, net, address, amount, before); };
  w.texts = fundingWriteTexts(QStringLiteral("Withdrawal request submitted"), kFundingConnectionError);
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return;
  switch (ended->outcome) {
    case WriteFlow::Outcome::Done:
      AppToast::success(ended->text);
      m_address->clear();
      m_amount->clear();
      m_memo->clear();
      break;
    case WriteFlow::Outcome::Unknown:
      // The money may have moved: the user is sent to the history rather than invited to try again.
      setWriteError(ended->text, true);
      break;
    case WriteFlow::Outcome::NotDone:
      setWriteError(ended->text);
      if (ended->answer) AppToast::error(ended->text);
      break;
  }
  render();
  // The overview reads again what may have changed.
  if (ended->outcome != WriteFlow::Outcome::NotDone && m_onChanged) m_onChanged();
}

void WithdrawCard::renderForm(const DepositNetwork& network) {
  const QString code = isolatedRun(selectedAsset() ? selectedAsset()->asset : QString());
  m_disabledLine->setText("Withdrawals on " + isolatedRun(network.network) + " are currently disabled by the exchange.");
  m_disabledLine->setVisible(!network.withdrawEnabled);
  m_address->setHint(code + " address on " + isolatedRun(network.network));
  const double available = _available();
  m_max->setLabel("MAX " + NumberText::fixed(available, 4));
  m_max->setVisible(available > 0);
  m_facts->clearItems();
  if (network.fee > 0)
    m_facts->addItem(Chip::fact(MI::local_gas_station, "Fee " + NumberText::plain(network.fee) + " " + code));
  if (network.minWithdraw > 0)
    m_facts->addItem(Chip::fact(MI::arrow_upward, "Min " + NumberText::plain(network.minWithdraw) + " " + code));
  if (available > 0)
    m_facts->addItem(Chip::fact(MI::account_balance_wallet, "Available " + NumberText::fixed(available, 4)));
  m_facts->setVisible(!m_facts->items().isEmpty());
  m_submit->setBusy(isSubmitting());
  m_submit->setEnabled(!isSubmitting() && network.withdrawEnabled);
}

void WithdrawCard::render() {
  FundingSelectorCard::render();
  if (!m_formHost) return;
  const std::optional<DepositNetwork> network = _selectedNetwork();
  const QString key = network && selectedAsset() ? selectedAsset()->asset + "-" + network->network : QString();
  if (network) renderForm(*network);
  if (key == m_formKey) return;
  m_formKey = key;
  m_formHost->setVisible(!key.isEmpty());
  // The form keeps what was typed; only its entrance is new for another asset or network.
  m_form->hide();
  m_form->setParent(this);
  if (m_entrance) {
    m_entrance->hide();
    m_formHost->layout()->removeWidget(m_entrance);
    m_entrance->deleteLater();
    m_entrance = nullptr;
  }
  if (key.isEmpty()) return;
  auto* entrance = new FadeSlideIn(m_form, 0, 380, 10, m_formHost);
  m_entrance = entrance;
  m_formHost->layout()->addWidget(entrance);
  m_form->show();
  entrance->show();
}
