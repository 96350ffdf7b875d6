#include "widgets/wallets/wallet_send_dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

#include "services/number_text.h"
#include "widgets/address_text.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/drop_down.h"
#include "widgets/kit/switch.h"
#include "widgets/kit/text_field.h"
#include "ui/layouts.h"
#include "ui/theme.h"
#include "platform/clipboard.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/prefs.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "widgets/page_column.h"

namespace {

const QString kUnreachable = QStringLiteral("Connection error. Check your server.");
const QString kKnownKey = QStringLiteral("known_send_addresses");
const QString kAmountZero = QStringLiteral("Enter an amount greater than zero.");

QString dash() { return QString::fromUtf8("\u2014"); }
QString dot() { return QString::fromUtf8(" \u00b7 "); }

TextLabel* titleLabel(const QString& text, double px, QWidget* parent) {
  return TextLabel::styled(text, px, QFont::Bold, 1, parent);
}


// A plain box in a faint fill with a short text, for states without a form.
class InfoBox : public FramedBox {
 public:
  InfoBox(const QString& text, IconButton::ColorFn fill, double textPx, double textAlpha, QWidget* parent)
      : FramedBox(10, std::move(fill), parent) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(14, 12, 14, 12);
    m_label = TextLabel::styled(text, textPx, QFont::Normal, textAlpha, this, true);
    lay->addWidget(m_label);
  }
  QString text() const { return m_label->text(); }
  TextLabel* label() const { return m_label; }

 private:
  TextLabel* m_label;
};

NoticeBox* errorBanner(QWidget* parent, const QString& name) {
  auto* box = new NoticeBox(MI::error_outline, AppColors::down(), 0.10, 0.30, parent);
  box->setObjectName(name);
  return box;
}

NoticeBox* warningBox(QWidget* parent) {
  auto* box = new NoticeBox(MI::warning, AppColors::amber(), 0.10, 0.30, parent);
  box->setTextAlpha(0.7);
  box->setTextPx(12);
  return box;
}

// An amount input: the number filter, a symbol at its right end.
TextField* amountInput(QWidget* parent, TextLabel** symbol, const QString& name) {
  auto* field = new TextField("0.0", TextFieldStyle::dialog(), parent);
  field->setObjectName(name);
  *symbol = new TextLabel({}, field);
  (*symbol)->setFont(Fonts::ui(13, QFont::DemiBold));
  (*symbol)->setTextAlpha(0.5);
  field->addSuffix(*symbol);
  QLineEdit* edit = field->edit();
  edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
    const QString kept = amountPrefix(text);
    if (kept != text) edit->setText(kept);
  });
  return field;
}

// The end of a send form: the amount with the coin at its right end (Enter sends), the warning,
// and the send button.
struct SendTail {
  TextField* amount;
  TextLabel* symbol;
  NoticeBox* warning;
  Button* send;
};
SendTail addSendTail(QVBoxLayout* col, DialogCard* card, const QString& prefix, const QString& label,
                     std::function<void()> submit) {
  SendTail t;
  col->addWidget(fieldCaption("AMOUNT", card));
  col->addSpacing(8);
  t.amount = amountInput(card, &t.symbol, prefix + "Amount");
  QObject::connect(t.amount->edit(), &QLineEdit::returnPressed, card, submit);
  col->addWidget(t.amount);
  col->addSpacing(16);
  t.warning = warningBox(card);
  t.warning->setObjectName(prefix + "Warning");
  col->addWidget(t.warning);
  col->addSpacing(22);
  t.send = Button::filled(label, AppColors::accent(), 46, card);
  t.send->setObjectName(prefix + "Send");
  QObject::connect(t.send, &QAbstractButton::clicked, card, submit);
  col->addWidget(t.send);
  return t;
}

// The asset a send starts with: the first native coin, else the first asset.
SendAsset defaultAsset(const QList<SendAsset>& assets) {
  const auto native = std::find_if(assets.begin(), assets.end(), [](const SendAsset& a) { return a.isNative; });
  return native != assets.end() ? *native : assets.first();
}

void addCaption(QVBoxLayout* col, const QString& text, QWidget* parent) {
  col->addWidget(fieldCaption(text, parent));
  col->addSpacing(8);
}

}  // namespace

// ---- the asset chips

class AssetSelector : public QWidget {
 public:
  explicit AssetSelector(std::function<void(const SendAsset&)> onSelect, QWidget* parent)
      : QWidget(parent), m_onSelect(std::move(onSelect)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_loading = new QWidget(this);
    m_loading->setFixedHeight(38);
    auto* row = new QHBoxLayout(m_loading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_spinner = new Spinner(m_loading, 16, 2.0);
    row->addWidget(m_spinner);
    auto* text = TextLabel::styled(QString::fromUtf8("Loading assets\u2026"), 12, QFont::Normal, 0.45, m_loading);
    row->addWidget(text, 1);
    col->addWidget(m_loading);
    m_chips = new WrapRow(8, this);
    col->addWidget(m_chips);
  }

  void set(const QList<SendAsset>& assets, const std::optional<SendAsset>& selected) {
    m_spinner->setColor(AppColors::of(this).text(0.3));
    m_loading->setVisible(assets.isEmpty());
    m_chips->setVisible(!assets.isEmpty());
    if (m_chips->items().size() != assets.size()) {
      m_chips->clearItems();
      for (const SendAsset& a : assets) {
        auto* chip = new Chip(a.symbol, Chip::choice(), nullptr);
        chip->setObjectName("assetChip_" + a.symbol);
        QObject::connect(chip, &QAbstractButton::clicked, this, [this, a] { m_onSelect(a); });
        m_chips->addItem(chip);
      }
    }
    for (QWidget* w : m_chips->items())
      static_cast<Chip*>(w)->setSelected(selected && static_cast<Chip*>(w)->label() == selected->symbol);
  }

 private:
  std::function<void(const SendAsset&)> m_onSelect;
  QWidget* m_loading;
  Spinner* m_spinner;
  WrapRow* m_chips;
};

// ---- the address feedback under the withdraw address

class AddressFeedback : public QWidget {
 public:
  explicit AddressFeedback(QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(2, 8, 0, 0);
    col->setSpacing(6);
    m_row = new QWidget(this);
    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_icon = new GlyphView(MI::check_circle, 14, IconButton::fixed(AppColors::up()), m_row);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_text = new TextLabel({}, m_row);
    m_text->setObjectName("withdrawFeedback");
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    col->addWidget(m_row);
    m_warnRow = new QWidget(this);
    auto* warn = new QHBoxLayout(m_warnRow);
    warn->setContentsMargins(0, 0, 0, 0);
    warn->setSpacing(6);
    warn->addWidget(new GlyphView(MI::shield, 14, IconButton::fixed(AppColors::amber()), m_warnRow), 0, Qt::AlignTop);
    m_warnText = new TextLabel(QString::fromUtf8("Not on your withdrawal whitelist \u2014 this send will be blocked. Add the "
                                                 "address to the whitelist to allow it."),
                               m_warnRow);
    m_warnText->setObjectName("withdrawWhitelistWarning");
    m_warnText->setWordWrap(true);
    m_warnText->setFont(Fonts::ui(11.5, QFont::DemiBold));
    m_warnText->setColorFn([](const AppColors&) { return AppColors::amber(); });
    warn->addWidget(m_warnText, 1);
    col->addWidget(m_warnRow);
  }

  void set(const AddrCheck& check, const QString& network, bool blocked) {
    m_row->setVisible(check.status != AddrStatus::empty);
    switch (check.status) {
      case AddrStatus::empty: m_text->setText({}); break;
      case AddrStatus::valid:
        m_icon->set(MI::check_circle, IconButton::fixed(AppColors::up()));
        m_text->setText("Valid " + network + " address.");
        m_text->setFont(Fonts::ui(11.5));
        m_text->setTextAlpha(0.55);
        break;
      case AddrStatus::wrongNetwork:
        m_icon->set(MI::dangerous, IconButton::fixed(AppColors::down()));
        m_text->setText("Looks like a " + check.family + " address " + dash() + " wrong network. Funds would be lost.");
        m_text->setFont(Fonts::ui(11.5, QFont::DemiBold));
        m_text->setColorFn([](const AppColors&) { return AppColors::down(); });
        break;
      case AddrStatus::invalid:
        m_icon->set(MI::info, IconButton::fixed(AppColors::amber()));
        m_text->setText("Not a valid " + network + " address yet.");
        m_text->setFont(Fonts::ui(11.5));
        m_text->setColorFn([](const AppColors&) { return AppColors::amber(); });
        break;
    }
    m_warnRow->setVisible(blocked);
  }
  QString text() const { return m_row->isVisibleTo(this) ? m_text->text() : QString(); }
  QString warning() const { return m_warnRow->isVisibleTo(this) ? m_warnText->text() : QString(); }

 private:
  QWidget* m_row;
  GlyphView* m_icon;
  TextLabel* m_text;
  QWidget* m_warnRow;
  TextLabel* m_warnText;
};

// ---- the shared rules

QString amountPrefix(const QString& text) {
  static const QRegularExpression re(QStringLiteral("\\A\\d*\\.?\\d*"));
  const QRegularExpressionMatch m = re.match(text);
  return m.hasMatch() ? m.captured(0) : QString();
}

std::optional<double> readAmount(const QString& text) {
  const QString t = text.trimmed();
  static const QRegularExpression number(QStringLiteral("\\A(\\d+\\.?\\d*|\\.\\d+)\\z"));
  if (!number.match(t).hasMatch()) return std::nullopt;
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok) return std::nullopt;
  return v;
}

bool KnownAddresses::isKnown(const QString& address) {
  return Prefs::getStringList(kKnownKey).contains(address.trimmed().toLower());
}

void KnownAddresses::remember(const QString& address) {
  const QString key = address.trimmed().toLower();
  QStringList list = Prefs::getStringList(kKnownKey);
  if (key.isEmpty() || list.contains(key)) return;
  list.append(key);
  Prefs::setStringList(kKnownKey, list);
}

namespace {
class ReviewDialog : public DialogCard {
 public:
  ReviewDialog(const QString& address, const QString& amountText, bool firstSend, const QString& network,
               const QString& symbol)
      : DialogCard(400) {
    setObjectName("reviewSendDialog");
    setPadding(22);
    auto* col = column();
    col->addWidget(titleLabel("Confirm withdrawal", 17, this));
    col->addSpacing(16);
    col->addLayout(reviewRow("Amount", amountText + " " + symbol));
    col->addSpacing(12);
    col->addLayout(reviewRow("Network", network));
    col->addSpacing(12);
    col->addWidget(fieldCaption("TO ADDRESS", this));
    col->addSpacing(6);
    auto* box = new InfoBox({}, FramedBox::background(), 12.5, 1.0, this);
    box->setObjectName("reviewAddress");
    showAddress(box->label(), address, 12.5);
    box->label()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(box);
    col->addSpacing(14);
    auto* warning = warningBox(this);
    warning->setObjectName("reviewWarning");
    warning->setText(firstSend ? QString::fromUtf8("First time sending to this address. Check every character \u2014 "
                                                   "crypto transfers are irreversible.")
                               : QStringLiteral("This transfer is irreversible. Confirm the address is correct."));
    col->addWidget(warning);
    col->addSpacing(20);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* cancel = new Button("Cancel", Button::Variant::Outlined, this);
    cancel->setObjectName("reviewCancel");
    cancel->setHeight(44);
    cancel->setColorFn([](const AppColors& c) { return c.text(0.7); });
    connect(cancel, &QAbstractButton::clicked, this, [this] { dismissOverlay(this, false); });
    auto* confirm = Button::filled("Confirm & send", AppColors::accent(), 44, this);
    confirm->setObjectName("reviewConfirm");
    connect(confirm, &QAbstractButton::clicked, this, [this] { closeOverlay(this, true); });
    buttons->addWidget(cancel, 1);
    buttons->addWidget(confirm, 1);
    col->addLayout(buttons);
  }

 private:
  QHBoxLayout* reviewRow(const QString& label, const QString& value) {
    auto* row = new QHBoxLayout;
    auto* l = TextLabel::styled(label, 13, QFont::Normal, 0.5, this);
    row->addWidget(l);
    row->addStretch(1);
    auto* v = TextLabel::styled(value, 13, QFont::DemiBold, 1, this);
    v->setObjectName("review" + label);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(v, 1);
    return row;
  }
};
}  // namespace

QCoro::Task<bool> reviewSend(QWidget* context, QString address, QString amountText, bool firstSend, QString network,
                             QString symbol) {
  const std::optional<bool> answer =
      co_await showAppDialog<bool>(context, new ReviewDialog(address, amountText, firstSend, network, symbol));
  co_return answer.value_or(false);
}

// ---- what withdraw and transfer share

const QString kWithdrawOutcomeUnknown =
    QStringLiteral("The withdrawal may have gone through. Check the wallet's transactions before trying again.");
const QString kTransferOutcomeUnknown = QStringLiteral(
    "The transfer may have gone through. Check both wallets' transactions before trying again.");

namespace {
// Shown over the form when a send's answer was lost, with the balance read again when it could
// be; the form stays closed until "OK".
class OutcomeUnknownNotice : public DialogCard {
 public:
  OutcomeUnknownNotice(const QString& text, const QString& balance) : DialogCard(400) {
    setObjectName("sendOutcomeUnknown");
    setPadding(22);
    auto* col = column();
    auto* notice = warningBox(this);
    notice->setObjectName("sendOutcomeUnknownText");
    notice->setTextPx(13);
    notice->setText(text);
    col->addWidget(notice);
    if (!balance.isEmpty()) {
      col->addSpacing(12);
      auto* line = TextLabel::styled(balance, 13, QFont::DemiBold, 0.8, this, true);
      line->setObjectName("sendOutcomeUnknownBalance");
      col->addWidget(line);
    }
    col->addSpacing(20);
    auto* ok = Button::filled("OK", AppColors::accent(), 44, this);
    ok->setObjectName("sendOutcomeUnknownOk");
    connect(ok, &QAbstractButton::clicked, this, [this] { closeOverlay(this, true); });
    col->addWidget(ok);
  }
};
}  // namespace

SendDialog::SendDialog(QString network, QString prefix, QWidget* parent)
    : DialogCard(420, parent), m_network(std::move(network)), m_prefix(std::move(prefix)) {}

void SendDialog::addTop(const QString& title, const QString& from, bool monoFrom) {
  auto* col = column();
  col->addLayout(dialogHeader(this, titleLabel(title, 18, this), m_prefix + "Close"));
  col->addSpacing(4);
  auto* fromLine = new TextLabel(from, this);
  fromLine->setFont(monoFrom ? Fonts::mono(12) : Fonts::ui(12));
  fromLine->setTextAlpha(0.45);
  col->addWidget(fromLine);
  col->addSpacing(20);
  m_errorBox = errorBanner(this, m_prefix + "Error");
  col->addWidget(m_errorBox);
  m_errorGap = vspace(16, this);
  col->addWidget(m_errorGap);
}

void SendDialog::addAssetSelector() {
  addCaption(column(), "ASSET", this);
  m_assetSelector = new AssetSelector([this](const SendAsset& a) { selectAsset(a); }, this);
  column()->addWidget(m_assetSelector);
  column()->addSpacing(16);
}

void SendDialog::addTail(const QString& label) {
  const SendTail tail = addSendTail(column(), this, m_prefix, label, [this] { _submit(); });
  m_amount = tail.amount;
  m_amountSymbol = tail.symbol;
  m_warning = tail.warning;
  m_send = tail.send;
}

QString SendDialog::_symbol() const {
  return m_selected ? m_selected->symbol : WalletService::nativeSymbol(m_network);
}

void SendDialog::selectAsset(const SendAsset& asset) {
  m_selected = asset;
  render();
}

QCoro::Task<> SendDialog::_loadAssets() {
  QPointer<SendDialog> self(this);
  QList<SendAsset> assets;
  try {
    assets = co_await m_service.sendAssets(m_network);
  } catch (...) {
    co_return;  // the selector keeps its loading look; sends go without an asset
  }
  if (!self || assets.isEmpty()) co_return;
  m_assets = assets;
  m_selected = defaultAsset(assets);
  render();
}

void SendDialog::fail(const QString& text) {
  m_error = text;
  render();
}

void SendDialog::failOn(TextField* field, const QString& text) {
  if (!field->property("sendErrorWired").toBool()) {
    field->setProperty("sendErrorWired", true);
    TextField::clearFormErrorOnEdit(
        {field}, this, &m_error, [this, field](const QString& e) { return field == m_inputErrorOf && e == m_inputError; },
        [this] { render(); });
  }
  m_inputError = text;
  m_inputErrorOf = field;
  fail(text);
}

void SendDialog::renderTail(const QString& warning) {
  showError(m_errorBox, m_errorGap, m_error);
  if (m_assetSelector) {
    m_assetSelector->set(m_assets, m_selected);
    m_amountSymbol->setText(_symbol());
    m_warning->setText(warning);
    m_send->setBusy(m_sending);
  }
  adjustSize();
  updateGeometry();
}

void SendDialog::_submit() {
  if (m_attempting || m_sending || !m_send) return;
  runAttempt();
}

QCoro::Task<> SendDialog::runAttempt() {
  m_attempting = true;
  QPointer<SendDialog> self(this);
  auto done = qScopeGuard([&] {
    if (self) m_attempting = false;
  });
  co_await attempt();
}

QCoro::Task<std::optional<QJsonObject>> SendDialog::send(
    std::function<QCoro::Task<WalletResult<QJsonObject>>()> request) {
  QPointer<SendDialog> self(this);
  m_sending = true;
  m_error.reset();
  render();
  bool unknown = false;
  try {
    const WalletResult<QJsonObject> answer = co_await request();
    if (!self) co_return std::nullopt;
    if (answer.first) co_return answer.first;  // sending stays raised: the dialog closes
    m_error = answer.second;
  } catch (const SendOutcomeUnknown&) {
    if (!self) co_return std::nullopt;
    m_error = m_outcomeUnknown;
    unknown = true;
  } catch (...) {
    if (!self) co_return std::nullopt;
    m_error = kUnreachable;
  }
  render();
  if (unknown) {
    // The funds may have moved: the screen behind and the source's balance are read again, and
    // the balance is shown with the notice.
    Q_EMIT outcomeUnknown();
    const QString symbol = _symbol();
    std::optional<QList<AssetBalance>> balances;
    try {
      balances = co_await m_service.walletBalances(m_sourceId);
    } catch (...) {
    }
    if (!self) co_return std::nullopt;
    QString balance;
    for (const AssetBalance& b : balances.value_or(QList<AssetBalance>()))
      if (b.symbol.compare(symbol, Qt::CaseInsensitive) == 0)
        balance = "Balance now: " + NumberText::plain(b.amount) + " " + b.symbol;
    OverlayOptions options;
    options.dismissible = false;
    co_await showAppDialog<bool>(this, new OutcomeUnknownNotice(*m_error, balance), options);
    if (!self) co_return std::nullopt;
  }
  m_sending = false;
  render();
  co_return std::nullopt;
}

// ---- withdraw

WithdrawDialog::WithdrawDialog(Wallet wallet, QWidget* parent)
    : SendDialog(wallet.network, "withdraw", parent), m_wallet(std::move(wallet)) {
  setObjectName("withdrawDialog");
  m_sourceId = m_wallet.id;
  m_outcomeUnknown = kWithdrawOutcomeUnknown;
  addTop("Withdraw", "From " + m_wallet.displayName() + dot() + m_wallet.shortAddress(), true);
  addAssetSelector();

  auto* col = column();
  addCaption(col, "DESTINATION ADDRESS", this);
  m_address = new TextField(WalletService::isEvm(m_wallet.network) ? QString::fromUtf8("0x\u2026")
                                                                     : QString::fromUtf8("T\u2026"),
                            TextFieldStyle::dialog(), this);
  m_address->setObjectName("withdrawAddress");
  auto* paste = new IconButton(MI::content_paste, 16, IconButton::faint(0.4), "Paste", m_address);
  paste->setObjectName("withdrawPaste");
  connect(paste, &QAbstractButton::clicked, this, [this] {
    const QString text = Clipboard::text();
    if (!text.isEmpty()) m_address->setText(text.trimmed());
  });
  m_address->addSuffix(paste);
  connect(m_address->edit(), &QLineEdit::textChanged, this, [this] { _onAddressChanged(); });
  col->addWidget(m_address);
  m_feedback = new AddressFeedback(this);
  col->addWidget(m_feedback);
  col->addSpacing(16);

  addTail("Withdraw");
  render();
  _loadAssets();
  _loadWhitelist();
}

QString WithdrawDialog::feedbackText() const { return m_feedback->text(); }
QString WithdrawDialog::whitelistWarningText() const { return m_feedback->warning(); }

QCoro::Task<> WithdrawDialog::_loadWhitelist() {
  QPointer<WithdrawDialog> self(this);
  WalletResult<WhitelistState> answer;
  try {
    answer = co_await m_service.whitelist();
  } catch (...) {
    co_return;
  }
  if (!self || !answer.first) co_return;
  m_whitelistLoaded = true;
  m_whitelistEnabled = answer.first->enabled;
  m_whitelist = answer.first->addresses;
  m_whitelisted = _isWhitelisted();
  render();
}

bool WithdrawDialog::_isWhitelisted() const {
  const QString address = m_address->text().trimmed().toLower();
  if (address.isEmpty()) return false;
  const QString network = m_wallet.network.toUpper();
  return std::any_of(m_whitelist.begin(), m_whitelist.end(), [&](const WhitelistEntry& e) {
    return e.network.toUpper() == network && e.address.toLower() == address;
  });
}

void WithdrawDialog::_onAddressChanged() {
  const AddrCheck check = checkAddress(m_address->text(), m_wallet.network);
  const bool listed = _isWhitelisted();
  if (check == m_check && listed == m_whitelisted) return;
  m_check = check;
  m_whitelisted = listed;
  render();
}

QCoro::Task<> WithdrawDialog::attempt() {
  QPointer<WithdrawDialog> self(this);
  const QString address = m_address->text().trimmed();
  const QString amountText = m_amount->text().trimmed();
  const std::optional<double> amount = readAmount(amountText);
  // The asset is taken now, so that the review and the request name the same one even when the
  // asset list arrives while the review is open.
  const std::optional<SendAsset> asset = m_selected;
  const QString symbol = _symbol();
  if (address.isEmpty()) co_return failOn(m_address, "Enter the destination address.");
  if (hasHiddenCharacters(address)) co_return failOn(m_address, kAddressHiddenCharacters);
  const AddrCheck check = checkAddress(address, m_wallet.network);
  if (check.status == AddrStatus::wrongNetwork)
    co_return failOn(m_address, "That looks like a " + check.family + " address, but this wallet sends on " +
                                    m_wallet.network + ". Sending would lose the funds.");
  if (check.status != AddrStatus::valid)
    co_return failOn(m_address, "That is not a valid " + m_wallet.network + " address.");

  WalletResult<WhitelistState> whitelist;
  try {
    whitelist = co_await m_service.whitelist();
  } catch (...) {
    if (self) fail(kUnreachable);
    co_return;
  }
  if (!self) co_return;
  if (!whitelist.first)
    co_return fail(whitelist.second.value_or(QStringLiteral("Could not load the whitelist.")));
  if (whitelist.first->enabled) {
    const QString network = m_wallet.network.toUpper();
    const QString lower = address.toLower();
    const auto& entries = whitelist.first->addresses;
    const bool listed = std::any_of(entries.begin(), entries.end(), [&](const WhitelistEntry& e) {
      return e.network.toUpper() == network && e.address.toLower() == lower;
    });
    if (!listed)
      co_return fail("This address is not on your withdrawal whitelist. Add it under the withdraw button's "
                     "whitelist setting first.");
  }
  if (!amount || *amount <= 0) co_return failOn(m_amount, kAmountZero);

  const bool firstSend = !KnownAddresses::isKnown(address);
  const bool confirmed = co_await reviewSend(this, address, amountText, firstSend, m_wallet.network, symbol);
  if (!self || !confirmed) co_return;

  const std::optional<QString> assetSymbol = asset ? std::optional<QString>(asset->symbol) : std::nullopt;
  const QString walletId = m_wallet.id;
  const double value = *amount;
  WalletService* service = &m_service;
  const std::optional<QJsonObject> data = co_await send([=] { return service->withdraw(walletId, assetSymbol, address, value); });
  if (!self || !data) co_return;
  KnownAddresses::remember(address);
  closeOverlay(this, QVariant::fromValue(*data));
}

void WithdrawDialog::render() {
  const bool blocked = m_check.status == AddrStatus::valid && m_whitelistLoaded && m_whitelistEnabled && !m_whitelisted;
  m_feedback->set(m_check, m_wallet.network, blocked);
  QString warning = "Sends " + _symbol() + " on-chain. This is irreversible " + dash() + " double-check the address.";
  if (m_selected && !m_selected->isNative) warning += " A small native-coin balance is needed for the network fee.";
  renderTail(warning);
}

// ---- transfer

QString TransferDialog::entryText(const Wallet& w) {
  return (w.label && !w.label->isEmpty() ? *w.label : w.network + " wallet") + dot() + w.shortAddress();
}

TransferDialog::TransferDialog(Wallet source, QList<Wallet> wallets, QWidget* parent)
    : SendDialog(source.network, "transfer", parent), m_source(std::move(source)) {
  setObjectName("transferDialog");
  m_sourceId = m_source.id;
  m_outcomeUnknown = kTransferOutcomeUnknown;
  for (const Wallet& w : wallets)
    if (w.id != m_source.id && w.network.toUpper() == m_source.network.toUpper()) m_candidates.append(w);
  if (!m_candidates.isEmpty()) m_target = m_candidates.first();

  addTop("Transfer", "From " + m_source.displayName(), false);
  auto* col = column();
  if (m_candidates.isEmpty()) {
    auto* none = new InfoBox("You have no other " + m_source.network +
                                 " wallet to transfer to. Add or generate one first.",
                             IconButton::faint(0.04), 12, 0.55, this);
    none->setObjectName("transferNoCandidates");
    col->addWidget(none);
    render();
    return;
  }

  addAssetSelector();
  addCaption(col, "TO WALLET", this);
  QStringList entries;
  for (const Wallet& w : m_candidates) entries.append(entryText(w));
  m_targetField = new DropDown(entries, 46, this);
  m_targetField->setObjectName("transferTarget");
  connect(m_targetField, &QComboBox::activated, this, [this](int index) {
    if (index >= 0 && index < m_candidates.size()) setTarget(m_candidates.at(index));
  });
  col->addWidget(m_targetField);
  col->addSpacing(16);

  addTail("Transfer");
  render();
  _loadAssets();
}

void TransferDialog::setTarget(const Wallet& w) {
  m_target = w;
  render();
}

QCoro::Task<> TransferDialog::attempt() {
  QPointer<TransferDialog> self(this);
  const std::optional<double> amount = readAmount(m_amount->text());
  if (!m_target) co_return fail(QStringLiteral("Choose a destination wallet."));
  if (!amount || *amount <= 0) co_return failOn(m_amount, kAmountZero);
  const std::optional<QString> assetSymbol = m_selected ? std::optional<QString>(m_selected->symbol) : std::nullopt;
  const QString sourceId = m_source.id;
  const QString targetId = m_target->id;
  const double value = *amount;
  WalletService* service = &m_service;
  const std::optional<QJsonObject> data = co_await send([=] { return service->transfer(sourceId, assetSymbol, targetId, value); });
  if (!self || !data) co_return;
  closeOverlay(this, QVariant::fromValue(*data));
}

void TransferDialog::render() {
  if (m_targetField) {
    const qsizetype index = m_target ? std::find_if(m_candidates.begin(), m_candidates.end(),
                                                    [&](const Wallet& w) { return w.id == m_target->id; }) -
                                           m_candidates.begin()
                                     : -1;
    m_targetField->markCurrent(int(index < m_candidates.size() ? index : -1));
  }
  renderTail("Moves " + _symbol() + " on-chain between your wallets. A small native-coin network fee applies.");
}

// ---- whitelist

QString WhitelistDialog::listedAddress(const QString& address) {
  if (address.size() <= 18) return address;
  return address.left(8) + QChar(0x2026) + address.right(6);
}

// One approved address, drawn again in place when the whitelist is answered anew.
class WhitelistEntryRow : public FramedBox {
 public:
  explicit WhitelistEntryRow(QWidget* parent) : FramedBox(10, FramedBox::background(), parent) {
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(12, 9, 12, 9);
    m_row->setSpacing(0);
    m_row->addWidget(new TintBadge(28, 8, AppColors::up(), 0.12, MI::check, 16, this));
    m_row->addSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = TextLabel::styled({}, 13, QFont::DemiBold, 1, this);
    m_title->setObjectName("whitelistEntryTitle");
    texts->addWidget(m_title);
    m_address = new TextLabel({}, this);
    m_address->setObjectName("whitelistEntryAddress");
    m_address->setTextAlpha(0.45);
    texts->addWidget(m_address);
    m_row->addLayout(texts, 1);
    m_row->addSpacing(8);
    m_remove = new IconButton(MI::delete_outline, 18, IconButton::faint(0.4), "Remove", this);
    m_remove->setObjectName("whitelistEntryRemove");
    m_row->addWidget(m_remove, 0, Qt::AlignVCenter);
  }
  void set(const WhitelistEntry& e) {
    m_entry = e;
    setObjectName("whitelistEntry_" + e.address);
    const bool labelled = e.label && !e.label->isEmpty();
    m_title->setText(labelled ? *e.label : e.network.toUpper());
    showAddress(m_address, WhitelistDialog::listedAddress(e.address), 11);
    // The network is part of the row's identity: its badge is made once, shown while it has a label.
    if (labelled && !m_badge) {
      m_badge = Chip::status(e.network, WalletService::isEvm(e.network) ? QColor(0xFF7B9CF4u) : AppColors::down(), this);
      m_badge->setObjectName("whitelistEntryBadge");
      const int at = m_row->indexOf(m_remove);
      m_row->insertWidget(at, m_badge, 0, Qt::AlignVCenter);
      m_row->insertSpacing(at + 1, 6);
    }
    if (m_badge) m_badge->setVisible(labelled);
  }
  const WhitelistEntry& entry() const { return m_entry; }
  QAbstractButton* removeButton() const { return m_remove; }

 private:
  WhitelistEntry m_entry;
  QHBoxLayout* m_row;
  TextLabel* m_title;
  TextLabel* m_address;
  QWidget* m_badge = nullptr;
  IconButton* m_remove;
};

namespace {
// A network choice of the add form: 34 high, radius 9.
ChipStyle networkChoice() { return Chip::toggle(34, 9, 12.5); }
}  // namespace

WhitelistDialog::WhitelistDialog(QWidget* parent)
    : DialogCard(480, parent), m_networks(WalletService::cachedOrFallbackNetworks()) {
  setObjectName("whitelistDialog");
  auto* col = column();
  auto* titleRow = new QWidget(this);
  auto* tr = new QHBoxLayout(titleRow);
  tr->setContentsMargins(0, 0, 0, 0);
  tr->setSpacing(10);
  tr->addWidget(new GlyphView(MI::shield, 20, IconButton::fixed(AppColors::up()), titleRow));
  tr->addWidget(titleLabel("Withdrawal whitelist", 18, titleRow), 1);
  col->addLayout(dialogHeader(this, titleRow, "whitelistClose"));
  col->addSpacing(6);
  auto* intro = TextLabel::styled(
      "Only whitelisted addresses can receive withdrawals when enabled. Internal transfers to "
      "your own wallets are always allowed.",
      12, QFont::Normal, 0.5, this, true);
  col->addWidget(intro);
  col->addSpacing(18);

  m_spinnerBox = new QWidget(this);
  auto* sb = new QVBoxLayout(m_spinnerBox);
  sb->setContentsMargins(0, 40, 0, 40);
  auto* spinner = new Spinner(m_spinnerBox, 28, 2.0);
  spinner->setObjectName("whitelistSpinner");
  spinner->setColor(AppColors::accent());
  sb->addWidget(spinner, 0, Qt::AlignHCenter);
  col->addWidget(m_spinnerBox);
  m_failure = LoadViews::failure(this, MI::error_outline, {0, 24, 0, 24}, "whitelistRead", [this] { _retry(); });
  col->addWidget(m_failure.view);

  m_form = new QWidget(this);
  auto* form = new QVBoxLayout(m_form);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(0);
  m_errorBox = errorBanner(m_form, "whitelistError");
  form->addWidget(m_errorBox);
  m_errorGap = vspace(12, m_form);
  form->addWidget(m_errorGap);

  m_switchRow = new QWidget(m_form);
  auto* sr = new QHBoxLayout(m_switchRow);
  sr->setContentsMargins(0, 0, 0, 0);
  sr->setSpacing(12);
  auto* switchTexts = new QVBoxLayout;
  switchTexts->setSpacing(2);
  auto* enforce = TextLabel::styled("Enforce whitelist", 14, QFont::DemiBold, 1, m_switchRow);
  switchTexts->addWidget(enforce);
  m_switchSubtitle = TextLabel::styled({}, 12, QFont::Normal, 0.5, m_switchRow, true);
  m_switchSubtitle->setObjectName("whitelistSwitchSubtitle");
  switchTexts->addWidget(m_switchSubtitle);
  sr->addLayout(switchTexts, 1);
  m_switch = new Switch(m_switchRow);
  m_switch->setObjectName("whitelistSwitch");
  // The switch shows the flag as last answered: a click asks, the answer moves it.
  connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
    m_switch->setChecked(!on);
    _toggleEnabled(on);
  });
  sr->addWidget(m_switch, 0, Qt::AlignVCenter);
  form->addWidget(m_switchRow);
  form->addSpacing(16);

  m_countCaption = static_cast<TextLabel*>(fieldCaption({}, m_form));
  m_countCaption->setObjectName("whitelistCount");
  form->addWidget(m_countCaption);
  form->addSpacing(8);
  m_emptyBox = new InfoBox("No addresses added yet.", FramedBox::background(), 12.5, 0.4, m_form);
  m_emptyBox->setObjectName("whitelistEmpty");
  form->addWidget(m_emptyBox);
  m_listScroll = PageColumn::scrollArea(m_form);
  auto* listHost = new QWidget;
  listHost->setAutoFillBackground(false);
  m_list = new QVBoxLayout(listHost);
  m_list->setContentsMargins(0, 0, 0, 0);
  m_list->setSpacing(8);
  m_listScroll->setWidget(listHost);
  listHost->setAutoFillBackground(false);
  form->addWidget(m_listScroll);
  form->addSpacing(16);

  form->addWidget(fieldCaption("ADD ADDRESS", m_form));
  form->addSpacing(8);
  m_networkRow = new NetworkChips(
      "whitelistNetwork_", networkChoice(), [](const QString& code) { return WalletService::networkLabel(code); },
      [this](const NetworkInfo& n) { selectNetwork(n.network); }, m_form);
  m_networkRow->setObjectName("whitelistNetworks");
  form->addWidget(m_networkRow);
  form->addSpacing(10);
  m_address = new TextField(QString::fromUtf8("T\u2026"), TextFieldStyle::dialog(), m_form);
  m_address->setObjectName("whitelistAddress");
  TextField::clearFormErrorOnEdit({m_address}, this, &m_error,
                                  [](const QString& e) { return e.startsWith("Invalid ") && e.endsWith(" address."); },
                                  [this] { render(); });
  form->addWidget(m_address);
  form->addSpacing(10);
  m_label = new TextField("Label (optional)", TextFieldStyle::dialog(), m_form);
  m_label->setObjectName("whitelistLabel");
  connect(m_label->edit(), &QLineEdit::returnPressed, this, [this] { _add(); });
  form->addWidget(m_label);
  form->addSpacing(16);
  m_addButton = Button::filled("Add to whitelist", AppColors::accent(), 44, m_form);
  m_addButton->setObjectName("whitelistAdd");
  m_addButton->setIcon(MI::shield);
  connect(m_addButton, &QAbstractButton::clicked, this, [this] { _add(); });
  form->addWidget(m_addButton);
  col->addWidget(m_form);

  render();
  _load();
}

QString WhitelistDialog::switchSubtitle() const { return m_switchSubtitle->text(); }
bool WhitelistDialog::switchActive() const { return m_switch->isEnabled(); }

void WhitelistDialog::selectNetwork(const QString& code) {
  m_network = code;
  render();
}

QCoro::Task<> WhitelistDialog::_load() {
  QPointer<WhitelistDialog> self(this);
  const QList<NetworkInfo> networks = co_await m_service.supportedNetworks();
  if (!self) co_return;
  if (!networks.isEmpty()) {
    m_networks = networks;
    const bool present = std::any_of(networks.begin(), networks.end(), [&](const NetworkInfo& n) { return n.network == m_network; });
    if (!present) m_network = networks.first().network;
  }
  const int generation = m_read.begin();
  WalletResult<WhitelistState> answer;
  try {
    answer = co_await m_service.whitelist();
  } catch (...) {
    answer.second = kUnreachable;
  }
  if (!self || !m_read.isCurrent(generation)) co_return;
  if (answer.first)
    take(*answer.first);
  else
    m_read.fail(answer.second.value_or(QStringLiteral("Could not load the whitelist.")));
  render();
}

void WhitelistDialog::_retry() {
  m_read.begin();
  render();
  _load();
}

void WhitelistDialog::take(const WhitelistState& state) {
  m_read.succeed(state);
  m_enabled = state.enabled;
  m_entries = state.addresses;
}

void WhitelistDialog::_add() {
  if (m_busy) return;
  doAdd();
}

QCoro::Task<> WhitelistDialog::doAdd() {
  const QString address = m_address->text().trimmed();
  const QString label = m_label->text().trimmed();
  if (hasHiddenCharacters(address) || hasHiddenCharacters(label)) {
    m_error = kAddressHiddenCharacters;
    render();
    co_return;
  }
  if (!WalletService::isValidAddress(m_network, address)) {
    m_error = "Invalid " + m_network + " address.";
    render();
    co_return;
  }
  const std::optional<QString> label_ = label.isEmpty() ? std::nullopt : std::optional<QString>(label);
  QPointer<WhitelistDialog> self(this);
  const QString network = m_network;
  const LostChange lost{
      QStringLiteral("The address may have been added. Check the whitelist before adding it again."),
      [network, address](const WhitelistState& state) {
        return std::any_of(state.addresses.begin(), state.addresses.end(), [&](const WhitelistEntry& e) {
          return e.network.compare(network, Qt::CaseInsensitive) == 0 &&
                 e.address.compare(address, Qt::CaseInsensitive) == 0;
        });
      }};
  const bool added = co_await change(m_service.addWhitelistAddress(address, label_, m_network), lost);
  if (self && added) {
    m_address->setText({});
    m_label->setText({});
  }
}

QCoro::Task<bool> WhitelistDialog::change(QCoro::Task<WalletResult<WhitelistState>> request,
                                          std::optional<LostChange> lost) {
  // One change at a time; the last whitelist shown stays when a change is refused or fails. The
  // dialog stays until it has its answer.
  const WritingScope writing(this);
  // The control that had the focus (a remove, the switch, Add) is inactive while the change runs,
  // so Qt moves the focus on; it gets it back with the answer unless the user moved it meanwhile.
  QPointer<QWidget> focused = QApplication::focusWidget();
  if (focused && !isAncestorOf(focused)) focused = nullptr;
  m_busy = true;
  m_error.reset();
  render();
  const QPointer<QWidget> movedTo = QApplication::focusWidget();
  QPointer<WhitelistDialog> self(this);
  bool ok = false;
  bool answerLost = false;
  try {
    const WalletResult<WhitelistState> answer = co_await std::move(request);
    if (!self) co_return false;
    if (answer.first) {
      take(*answer.first);
      ok = true;
    } else {
      m_error = answer.second;
    }
  } catch (const ApiCall::AnswerLost&) {
    if (!self) co_return false;
    answerLost = true;
    m_error = kUnreachable;
  } catch (...) {
    if (!self) co_return false;
    m_error = kUnreachable;
  }
  if (answerLost && lost) {
    // It may have been stored: the whitelist read again shows it, and one that holds it counts as
    // done. The dialog stays busy until then, so the change cannot be sent twice.
    std::optional<WhitelistState> now;
    try {
      now = (co_await m_service.whitelist()).first;
    } catch (...) {
    }
    if (!self) co_return false;
    if (now) take(*now);
    ok = now && lost->landed(*now);
    if (ok)
      m_error.reset();
    else
      m_error = lost->text;
  }
  m_busy = false;
  render();
  if (focused && focused != movedTo && QApplication::focusWidget() == movedTo && focused->isVisible() &&
      focused->isEnabled())
    focused->setFocus(Qt::OtherFocusReason);
  co_return ok;
}

void WhitelistDialog::_remove(const WhitelistEntry& entry) {
  if (m_busy) return;
  doRemove(entry);
}

QCoro::Task<> WhitelistDialog::doRemove(WhitelistEntry entry) {
  co_await change(m_service.removeWhitelistAddress(entry.address, entry.network));
}

void WhitelistDialog::_toggleEnabled(bool on) {
  if (m_busy) return;
  doToggle(on);
}

QCoro::Task<> WhitelistDialog::doToggle(bool on) { co_await change(m_service.setWhitelistEnabled(on)); }

void WhitelistDialog::render() {
  m_spinnerBox->setVisible(!m_read.hasValue() && m_read.isLoading());
  m_failure.view->setVisible(!m_read.hasValue() && m_read.isFailed());
  m_failure.text->setText(m_read.error());
  m_form->setVisible(m_read.hasValue());
  showError(m_errorBox, m_errorGap, m_error);

  m_switchRow->setVisible(m_enabled.has_value());
  const bool on = m_enabled.value_or(false);
  m_switch->setChecked(on);
  m_switch->setEnabled(!m_busy && (on || !m_entries.isEmpty()));
  m_switchSubtitle->setText(on ? QStringLiteral("Sends to unapproved addresses are blocked.")
                            : m_entries.isEmpty()
                                ? QString::fromUtf8("Add an address below first \u2014 turning this on with none approved "
                                                    "would block every withdrawal.")
                                : QString::fromUtf8("Currently off \u2014 any address can receive."));

  m_countCaption->setText(QString("APPROVED ADDRESSES (%1)").arg(m_entries.size()));
  m_emptyBox->setVisible(m_entries.isEmpty());
  m_listScroll->setVisible(!m_entries.isEmpty());
  m_rows.sync(m_entries, m_list, 0, [](const WhitelistEntry& e) { return e.network.toUpper() + ' ' + e.address; },
              [this] {
                auto* row = new WhitelistEntryRow(m_listScroll->widget());
                connect(row->removeButton(), &QAbstractButton::clicked, this, [this, row] { _remove(row->entry()); });
                return row;
              });
  int listHeight = 0;
  for (WhitelistEntryRow* row : m_rows.rows()) {
    row->removeButton()->setEnabled(!m_busy);
    listHeight += row->sizeHint().height() + 8;
  }
  m_listScroll->setFixedHeight(std::min(listHeight, 220));

  m_networkRow->setNetworks(m_networks, m_network);
  m_address->setHint(WalletService::isEvm(m_network) ? QString::fromUtf8("0x\u2026") : QString::fromUtf8("T\u2026"));
  m_addButton->setEnabled(!m_busy);
  adjustSize();
  updateGeometry();
}
