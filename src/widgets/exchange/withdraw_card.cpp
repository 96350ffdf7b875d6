#include "widgets/exchange/withdraw_card.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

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
  m_submit->setIcon(MI::north_east);
  m_submit->setBusyLabel(QString::fromUtf8("Submitting\u2026"));
  connect(m_submit, &QAbstractButton::clicked, this, [this] { _confirmAndSubmit(); });
  col->addWidget(m_submit);

  // MAX sits above the amount but is reached after it: the address, the amount, then its shortcut.
  QWidget::setTabOrder(m_address->edit(), m_amount->edit());
  QWidget::setTabOrder(m_amount->edit(), m_max);
  QWidget::setTabOrder(m_max, m_memo->edit());

  for (TextField* f : {m_address, m_amount, m_memo})
    connect(f->edit(), &QLineEdit::returnPressed, this, [this] {
      if (m_submit->isEnabled()) _confirmAndSubmit();
    });
  for (TextField* f : {m_address, m_amount, m_memo})
    f->onEditClears(this, [this, f] {
      if (m_inputErrorOf != f || errorText() != m_inputError) return;
      m_inputErrorOf = nullptr;
      setError(std::nullopt);
      render();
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
    if (h.asset.toUpper() == code) return h.free;
  return 0;
}

std::optional<QString> WithdrawCard::check(const QString& address, double amount, const DepositNetwork& network,
                                           const QString& asset, double available) {
  if (address.isEmpty()) return QStringLiteral("Enter the destination address.");
  if (!std::isfinite(amount) || amount <= 0) return QStringLiteral("Enter a valid amount.");
  if (network.minWithdraw > 0 && amount < network.minWithdraw)
    return "Minimum withdrawal is " + NumberText::plain(network.minWithdraw) + " " + asset + ".";
  if (available > 0 && amount > available) return "Amount exceeds your available " + asset + " balance.";
  return std::nullopt;
}

QCoro::Task<> WithdrawCard::_confirmAndSubmit() {
  if (m_attempting || m_submitting) co_return;
  const std::optional<DepositAsset> asset = selectedAsset();
  const std::optional<DepositNetwork> network = _selectedNetwork();
  if (!asset || !network || !network->withdrawEnabled) co_return;
  QPointer<WithdrawCard> self(this);
  m_attempting = true;
  auto release = qScopeGuard([&] {
    if (self) m_attempting = false;
  });
  try {
    const QString address = m_address->text().trimmed();
    const double amount = fundingReadNumber(m_amount->text().trimmed());
    const QString memo = m_memo->text().trimmed();
    std::optional<QString> failure = destinationError(address, memo, network->network);
    // The error clears when the field it is about is edited.
    TextField* failedField = hasHiddenCharacters(memo) && !hasHiddenCharacters(address) ? m_memo : m_address;
    if (!failure) {
      failure = check(address, amount, *network, asset->asset, _available());
      failedField = address.isEmpty() ? m_address : m_amount;
    }
    if (failure) {
      setError(failure);
      m_inputError = failure;
      m_inputErrorOf = failedField;
      render();
      co_return;
    }
    setError(std::nullopt);
    render();

    FundingConfirm confirm;
    confirm.title = "Confirm withdrawal";
    const QString code = serverText(asset->asset);
    confirm.rows.append({"Asset", code + QString::fromUtf8(" \u00b7 ") + serverText(network->network)});
    confirm.rows.append({"Amount", NumberText::plain(amount) + " " + code});
    if (network->fee > 0) {
      confirm.rows.append({"Network fee", NumberText::plain(network->fee) + " " + code});
      confirm.rows.append({"You receive", NumberText::plain(std::max(0.0, amount - network->fee)) + " " + code});
    }
    confirm.to = address;
    confirm.action = "Withdraw";
    const bool yes = co_await fundingConfirm(this, confirm);
    if (!self || !yes) co_return;

    m_submitting = true;
    render();
    std::optional<QString> refusal;
    bool sent = false;
    try {
      const WithdrawOutcome outcome = co_await ExchangeService().exchangeWithdraw(
          connectionId(), address, asset->asset, memo, network->network, amount);
      if (!self) co_return;
      refusal = outcome.error;
      sent = !outcome.error;
      if (refusal) {
        setError(refusal);
        AppToast::error(*refusal);
        // A refused address form speaks of the address too: mending it takes the message away.
        if (*refusal == ApiError::textForCode(QStringLiteral("WALLET_INVALID_ADDRESS"))) {
          m_inputError = refusal;
          m_inputErrorOf = m_address;
        }
      }
    } catch (const ApiCall::AnswerLost&) {
      if (!self) co_return;
      // The request left and no answer came: the money may have moved, so the overview reloads
      // and the user is sent to the history rather than invited to try again.
      setError(kFundingMayHaveGone, true);
      m_submitting = false;
      render();
      if (m_onChanged) m_onChanged();
      co_return;
    } catch (...) {
      if (!self) co_return;
      setError(kFundingConnectionError);
    }
    m_submitting = false;
    if (sent) {
      AppToast::success("Withdrawal request submitted");
      m_address->clear();
      m_amount->clear();
      m_memo->clear();
    }
    render();
    if (sent && m_onChanged) m_onChanged();
  } catch (...) {
    // Nothing may escape a task that nobody awaits.
    if (self) {
      m_submitting = false;
      render();
    }
  }
}

void WithdrawCard::renderForm(const DepositNetwork& network) {
  const QString code = serverText(selectedAsset() ? selectedAsset()->asset : QString());
  m_disabledLine->setText("Withdrawals on " + serverText(network.network) + " are currently disabled by the exchange.");
  m_disabledLine->setVisible(!network.withdrawEnabled);
  m_address->setHint(code + " address on " + serverText(network.network));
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
  m_submit->setBusy(m_submitting);
  m_submit->setEnabled(!m_submitting && network.withdrawEnabled);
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
