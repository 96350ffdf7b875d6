/*
 * Holds the send forms of the wallet tab and the rules they share. SendDialog builds the common
 * parts: the heading, the asset chips, the amount with its warning and button, and the error
 * banner, which sits under that button. It reads the asset list under a generation number, and it
 * guards each attempt against a second press. The subclass's attempt checks the form, and for a
 * withdrawal it also reads the whitelist again and shows a review. It then calls send, which runs
 * the request through a WriteFlow keyed by the source wallet's id. When a send's answer is lost,
 * send re-reads the source's balance and shows a notice that cannot be dismissed until OK.
 * WithdrawDialog adds a destination address with live checking and whitelist feedback;
 * TransferDialog picks another wallet of the same network.
 */
#include "widgets/wallets/wallet_send_dialogs.h"
#include "widgets/wallets/send_dialog_parts.h"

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
#include <limits>

#include "services/number_text.h"
#include "widgets/common/address_text.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/drop_down.h"
#include "widgets/kit/switch.h"
#include "widgets/kit/text_field.h"
#include "ui/layouts.h"
#include "ui/server_text.h"
#include "ui/theme.h"
#include "platform/clipboard.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/prefs.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/focus/after_swap.h"
#include "widgets/common/page_column.h"
#include "widgets/common/write_flow.h"
#include "widgets/common/tint_box.h"

using namespace SendDialogParts;

namespace {

// Preference key for the list of addresses already sent to, stored trimmed and in lower case;
// isKnown reads it and remember appends to it.
const QString kKnownKey = QStringLiteral("known_send_addresses");
const QString kAmountZero = QStringLiteral("Enter an amount greater than zero.");
const QString kAmountTooLarge = QStringLiteral("That amount is too large to send.");
// A number too long for any figure is named as such, not taken for a missing amount.
bool amountTooLarge(const QString& text) {
  // Asks NumberText for its tooLarge flag, with the largest double as the bound.
  return NumberText::readTyped(text, std::numeric_limits<double>::max()).tooLarge;
}
// A "," that separates no thousands ("1,5") is named as such: read without it the amount would be
// another one.
bool amountCommaSlip(const QString& text) { return !NumberText::withoutThousands(text.trimmed()); }

// The em dash that joins clauses in the warning and feedback texts.
QString dash() { return QString::fromUtf8("\u2014"); }
// The spaced middle dot that separates a wallet's name from its short address, as in "From Main ·
// " followed by the address.
QString dot() { return QString::fromUtf8(" \u00b7 "); }


// The amber box used for the send tail's warning, the review's warning and the outcome-unknown
// notice: text at alpha 0.7 and 12 px unless a caller changes them.
TintBox* warningBox(QWidget* parent) {
  auto* box = new TintBox(MI::warning, AppColors::amber(), 0.10, 0.30, parent);
  box->setTextAlpha(0.7);
  box->setTextPx(12);
  return box;
}

// An amount input: the number filter, a symbol at its right end.
TextField* amountInput(QWidget* parent, TextLabel** symbol, const QString& name) {
  auto* field = new TextField("0.0", TextFieldStyle::dialog(), parent);
  field->setObjectName(name);
  *symbol = new TextLabel({}, field);
  // The selected asset's symbol, as the asset list read it.
  (*symbol)->setServerText(true);
  (*symbol)->setFont(Fonts::ui(13, QFont::DemiBold));
  (*symbol)->setTextAlpha(0.5);
  // The symbol label is a child of the field and sits at its right end; its pointer goes back to
  // the caller through the out-parameter, so renderTail can set the selected asset's symbol later.
  field->addSuffix(*symbol);
  field->setFigures(true);
  QLineEdit* edit = field->edit();
  // Each edit is cut to its amountPrefix, so "12a" becomes "12" and "1.2.3" becomes "1.2". setText
  // runs only when the text changed, so the textChanged it fires again finds kept equal to text
  // and stops.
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
  TintBox* warning;
  Button* send;
};
// Enter in the amount and a click on the button call the same submit. Object names come from the
// prefix, for example "withdrawAmount", "withdrawWarning" and "withdrawSend".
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
  // Needs a non-empty list, because first() on an empty one has no element; _loadAssets calls it
  // only after checking isEmpty.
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
  // One view per load state, stacked: a spinner row while loading, a failure line with Retry, a
  // "none listed" text, the chips, and a line counting assets the answer could not read. set
  // decides which of them show.
  AssetSelector(std::function<void(const SendAsset&)> onSelect, std::function<void()> retry, QWidget* parent)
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
    m_failure = LoadViews::failure(this, std::nullopt, QMargins(0, 4, 0, 4), "sendAssets", std::move(retry));
    col->addWidget(m_failure.view);
    m_empty = TextLabel::server({}, 12, QFont::Normal, 0.45, this, true);
    m_empty->setObjectName("sendAssetsEmpty");
    col->addWidget(m_empty);
    m_chips = new WrapRow(8, this);
    col->addWidget(m_chips);
    m_leftOut = LoadViews::leftOutLine(this, "sendAssets");
    col->addWidget(m_leftOut.view);
  }

  void set(const LoadState<JsonRead::Rows<SendAsset>>& state, const QString& network,
           const std::optional<SendAsset>& selected) {
    m_spinner->setColor(AppColors::of(this).text(0.3));
    // A state with no value, while loading or after a failure, is drawn as an empty list.
    const JsonRead::Rows<SendAsset> assets = state.value() ? *state.value() : JsonRead::Rows<SendAsset>();
    // Checked before the failure view's visibility changes, since hiding it takes focus away from
    // its Retry.
    const bool heldFocus = FocusHandOn::holds(m_failure.view, this);
    m_loading->setVisible(state.isLoading());
    m_failure.view->setVisible(state.isFailed());
    m_failure.text->setText(state.error());
    // "None listed" only from a list read whole: an asset left out may be this network's.
    m_empty->setVisible(state.isLoaded() && assets.isEmpty() && assets.whole());
    // Assets the answer sent that could not be read; their network is not known, so the line
    // counts them whichever network they were for.
    m_leftOut.show(assets.leftOut, QStringLiteral("asset"), QStringLiteral("assets"));
    m_empty->setText("No assets are listed for " + isolatedRun(network) + ". Sends go in " +
                     isolatedRun(WalletService::nativeSymbol(network)) + ".");
    m_chips->setVisible(!assets.isEmpty());
    // Chips are rebuilt only when the number of assets changes; with the same count the existing
    // chips stay and only their selected state below is updated.
    if (m_chips->items().size() != assets.size()) {
      m_chips->clearItems();
      for (const SendAsset& a : assets) {
        auto* chip = new Chip(isolatedRun(a.symbol), Chip::choice(), nullptr);
        chip->setObjectName("assetChip_" + a.symbol);
        chip->setServerText(true);
        QObject::connect(chip, &QAbstractButton::clicked, this, [this, a] { m_onSelect(a); });
        m_chips->addItem(chip);
      }
    }
    // A chip counts as selected when its label equals the selected symbol in the same isolatedRun
    // form the chip was built with.
    for (QWidget* w : m_chips->items())
      static_cast<Chip*>(w)->setSelected(selected && static_cast<Chip*>(w)->label() == isolatedRun(selected->symbol));
    // When the failure view held focus and the state is no longer failed, focus is handed on: to
    // the chips once the list has loaded, otherwise with no target.
    if (heldFocus && !state.isFailed()) FocusHandOn::to(state.isLoaded() ? m_chips : nullptr, this);
  }

 private:
  std::function<void(const SendAsset&)> m_onSelect;
  QWidget* m_loading;
  Spinner* m_spinner;
  LoadViews::Failure m_failure;
  TextLabel* m_empty;
  WrapRow* m_chips;
  LoadViews::LeftOutLine m_leftOut;
};

// ---- the address feedback under the withdraw address

class AddressFeedback : public QWidget {
 public:
  // Two rows: the status of the typed address (an icon and a text) and the whitelist warning, each
  // shown or hidden on its own.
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
    m_text->setServerText(true);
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
    // For an empty address the status row hides and its text is cleared.
    m_row->setVisible(check.status != AddrStatus::empty);
    switch (check.status) {
      case AddrStatus::empty: m_text->setText({}); break;
      // Each case sets its own icon, text, font and colour, so the look of a previous status is
      // replaced when the status changes.
      case AddrStatus::valid:
        m_icon->set(MI::check_circle, IconButton::fixed(AppColors::up()));
        m_text->setText("Valid " + isolatedRun(network) + " address.");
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
        m_text->setText("Not a valid " + isolatedRun(network) + " address yet.");
        m_text->setFont(Fonts::ui(11.5));
        m_text->setColorFn([](const AppColors&) { return AppColors::amber(); });
        break;
    }
    // blocked is decided by WithdrawDialog::render: a valid address while a loaded and enabled
    // whitelist does not list it.
    m_warnRow->setVisible(blocked);
  }
  // Both accessors return an empty string for a hidden row; WithdrawDialog exposes them as
  // feedbackText and whitelistWarningText.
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
  // A "," stays where it is typed, so that the rule for thousands judges it: cut there, "1,5" typed
  // key by key would become 15.
  static const QRegularExpression re(QStringLiteral("\\A[\\d,]*\\.?[\\d,]*"));
  // The pattern is anchored only at the start, so it keeps the leading run of digits and commas
  // with at most one dot: "1,5x" gives "1,5". Text with no such start, such as "abc", matches the
  // empty run and gives "".
  const QRegularExpressionMatch m = re.match(text);
  return m.hasMatch() ? m.captured(0) : QString();
}

std::optional<double> readAmount(const QString& text) {
  // Thousands separators are removed first. A comma that is not one, as in "1,5", makes
  // withoutThousands give nothing, and then so does readAmount.
  const std::optional<QString> plain = NumberText::withoutThousands(text.trimmed());
  if (!plain) return std::nullopt;
  const QString t = *plain;
  // The whole text must be digits with an optional dot and more digits, or a dot and digits: "5."
  // and ".5" read, but "." and "" give nothing.
  static const QRegularExpression number(QStringLiteral("\\A(\\d+\\.?\\d*|\\.\\d+)\\z"));
  if (!number.match(t).hasMatch()) return std::nullopt;
  bool ok = false;
  const double v = t.toDouble(&ok);
  // Zero reads as 0 and is returned; the attempts reject it with kAmountZero.
  if (!ok) return std::nullopt;
  return v;
}

bool KnownAddresses::isKnown(const QString& address) {
  // Compared in the trimmed lower-case form that remember stores, so case and spacing around the
  // address do not matter.
  return Prefs::getStringList(kKnownKey).contains(address.trimmed().toLower());
}

void KnownAddresses::remember(const QString& address) {
  const QString key = address.trimmed().toLower();
  QStringList list = Prefs::getStringList(kKnownKey);
  // An empty key or one already listed leaves the preference untouched, so each address is stored
  // once.
  if (key.isEmpty() || list.contains(key)) return;
  list.append(key);
  Prefs::setStringList(kKnownKey, list);
}

namespace {
// The confirmation shown before a withdrawal goes out: Cancel dismisses the dialog with false and
// Confirm closes it with true.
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
    col->addLayout(reviewRow("Amount", amountText + " " + isolatedRun(symbol)));
    col->addSpacing(12);
    col->addLayout(reviewRow("Network", isolatedRun(network)));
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
    // An address not in KnownAddresses gets the stronger first-time wording; any other gets the
    // plain reminder.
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
  // The value's object name comes from the label, for example "reviewAmount" and "reviewNetwork".
  QHBoxLayout* reviewRow(const QString& label, const QString& value) {
    auto* row = new QHBoxLayout;
    auto* l = TextLabel::styled(label, 13, QFont::Normal, 0.5, this);
    row->addWidget(l);
    row->addStretch(1);
    auto* v = TextLabel::server(value, 13, QFont::DemiBold, 1, this);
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
  // A dialog closed with no answer counts as not confirmed.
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
  // The balance line appears only when readBalance found the asset and filled the text; otherwise
  // the notice shows the warning and OK.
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
    // OK is the only way out, because send opens this notice with dismissible off.
    connect(ok, &QAbstractButton::clicked, this, [this] { closeOverlay(this, true); });
    col->addWidget(ok);
  }
};
}  // namespace

SendDialog::SendDialog(QString network, QString prefix, QWidget* parent)
    : DialogCard(420, parent), m_network(std::move(network)), m_prefix(std::move(prefix)) {
  m_writes = new WriteFlow(this);
  // Every change in the write flow's state redraws the form, which is how the send button's busy
  // look follows a write.
  connect(m_writes, &WriteFlow::changed, this, [this] { render(); });
}

void SendDialog::addTop(const QString& title, const QString& from, int addressFrom) {
  auto* col = column();
  col->addLayout(dialogHeader(this, titleLabel(title, 18, this), m_prefix + "Close"));
  col->addSpacing(4);
  auto* fromLine = new TextLabel(from, this);
  fromLine->setObjectName(m_prefix + "From");
  // The wallet's name is the user's, kept by the server: any length, cut at the dialog's edge.
  fromLine->setServerText(true);
  // The name draws shaped (a Persian label joins); the short address after it, as held.
  fromLine->setFont(Fonts::ui(12));
  // Characters from addressFrom onward are the held tail. Withdraw passes the length of "From name
  // · " so that the short address is the tail; transfer passes -1, because its line has no
  // address.
  fromLine->setHeldTail(addressFrom);
  fromLine->setTextAlpha(0.45);
  col->addWidget(fromLine);
  col->addSpacing(20);
  // Placed under the send button (addTail): what a press brings never moves the button pressed.
  m_errorBox = errorBanner(this, m_prefix + "Error");
  m_errorGap = vspace(16, this);
}

void SendDialog::addAssetSelector() {
  addCaption(column(), "ASSET", this);
  m_assetSelector = new AssetSelector([this](const SendAsset& a) { selectAsset(a); }, [this] { _retryAssets(); }, this);
  column()->addWidget(m_assetSelector);
  column()->addSpacing(16);
}

void SendDialog::addTail(const QString& label) {
  const SendTail tail = addSendTail(column(), this, m_prefix, label, [this] { _submit(); });
  m_amount = tail.amount;
  m_amountSymbol = tail.symbol;
  m_warning = tail.warning;
  m_send = tail.send;
  // The gap and the error box go after the send button, so an error that appears does not move the
  // button just pressed.
  column()->addWidget(m_errorGap);
  column()->addWidget(m_errorBox);
}

QString SendDialog::_symbol() const {
  // With no asset selected, the network's native symbol is named, for example before the list
  // arrives or when it is empty.
  return m_selected ? m_selected->symbol : WalletService::nativeSymbol(m_network);
}

void SendDialog::selectAsset(const SendAsset& asset) {
  m_selected = asset;
  render();
}

QCoro::Task<> SendDialog::_loadAssets() {
  QPointer<SendDialog> self(this);
  // Each load takes a new generation, and an answer is used only if its generation is still
  // current, so after a Retry an earlier, slower answer is dropped.
  const int generation = m_assets.begin();
  render();  // the selector's spinner, also on Retry
  WalletResult<JsonRead::Rows<SendAsset>> answer;
  try {
    answer = co_await m_service.sendAssets(m_network);
  } catch (...) {
    // A thrown read becomes the shared unreachable text, handled like a failed answer below.
    answer.second = kUnreachable;
  }
  if (!self || !m_assets.isCurrent(generation)) co_return;
  if (answer.first) {
    m_assets.succeed(*answer.first);
    // Each successful non-empty load, Retry included, replaces the selection with the default
    // asset.
    if (!answer.first->isEmpty()) m_selected = defaultAsset(*answer.first);
  } else {
    // The server's error text if it sent one, else a generic line.
    m_assets.fail(answer.second.value_or(QStringLiteral("Could not load the assets.")));
  }
  render();
}

// Only the asset list is read again: the address and amount typed so far stay.
void SendDialog::_retryAssets() { _loadAssets(); }

void SendDialog::fail(const QString& text) {
  m_error = text;
  render();
}


void SendDialog::renderTail(const QString& warning) {
  showError(m_errorBox, m_errorGap, m_error);
  // A transfer with no other wallet has no selector, amount or button, so only the error part is
  // drawn for it.
  if (m_assetSelector) {
    m_assetSelector->set(m_assets, m_network, m_selected);
    m_amountSymbol->setText(isolatedRun(_symbol()));
    m_warning->setText(warning);
    m_send->setBusy(isSending());
  }
  // Rows appear and hide with the state, so the card is resized to fit them.
  adjustSize();
  updateGeometry();
}

bool SendDialog::isSending() const { return m_writes->isBusy(); }

void SendDialog::_submit() {
  // m_attempting blocks a second press while an attempt runs; without a send button the form has
  // nothing to submit.
  if (m_attempting || !m_send) return;
  runAttempt();
}

QCoro::Task<> SendDialog::runAttempt() {
  // The whole attempt, from the checks and the review to the acknowledged outcome, takes no
  // second press.
  m_attempting = true;
  QPointer<SendDialog> self(this);
  // The guard clears the flag when the attempt ends, including early returns, and touches the
  // member only if the dialog still exists.
  auto done = qScopeGuard([&] {
    if (self) m_attempting = false;
  });
  co_await attempt();
}

namespace {
// The source's balance of symbol, read again into `into` ("Balance now: …"); it tells nothing of
// whether the send landed.
QCoro::Task<std::optional<bool>> readBalance(QString sourceId, QString symbol, std::shared_ptr<QString> into) {
  // A failed read leaves `into` empty, and the notice then shows no balance. A matching row
  // without an amount shows NumberText::kNoFigure. The function always returns nothing, so it
  // never reports whether the write landed.
  const std::optional<QList<AssetBalance>> balances = co_await WalletService().walletBalances(sourceId);
  for (const AssetBalance& b : balances.value_or(QList<AssetBalance>()))
    if (b.symbol.compare(symbol, Qt::CaseInsensitive) == 0)
      *into = "Balance now: " + (b.amount ? NumberText::plain(*b.amount) : NumberText::kNoFigure) + " " + isolatedRun(b.symbol);
  co_return std::nullopt;
}
}  // namespace

QCoro::Task<std::optional<QJsonObject>> SendDialog::send(
    std::function<QCoro::Task<WalletResult<QJsonObject>>()> request) {
  QPointer<SendDialog> self(this);
  // A send held with its outcome unknown holds the sends from this wallet only.
  m_error = m_writes->lineOnPress(m_sourceId);
  // No read tells this send from another of the same amount, so a lost answer stays unknown; the
  // source's balance is read again within the write's hold and shown with the notice.
  auto balance = std::make_shared<QString>();
  WriteFlow::Write<WalletResult<QJsonObject>> w;
  w.item = m_sourceId;
  w.send = std::move(request);
  // The balance text is shared between this callback and the notice shown after run returns, so
  // what readBalance writes is still there to display.
  w.landed = [balance, source = m_sourceId, symbol = _symbol()] { return readBalance(source, symbol, balance); };
  w.texts = {.refused = kUnreachable, .unknown = m_outcomeUnknown, .unreachable = kUnreachable};
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await m_writes->run(std::move(w));
  // Nothing is returned when the dialog is gone or run ended with no outcome.
  if (!self || !ended) co_return std::nullopt;
  // An accepted answer returns the server's object, and the caller closes the dialog with it.
  if (const WalletResult<QJsonObject>* sent = ended->accepted()) co_return sent->first;
  m_error = ended->text;
  render();
  if (ended->outcome == WriteFlow::Outcome::Unknown) {
    // The funds may have moved: the screen behind reads again, and the form stays closed to a
    // second press until the user has acknowledged it.
    Q_EMIT outcomeUnknown();
    OverlayOptions options;
    // Not dismissible: only OK closes the notice, and until then the attempt, and with it
    // m_attempting, stays open.
    options.dismissible = false;
    co_await showAppDialog<bool>(this, new OutcomeUnknownNotice(*m_error, *balance), options);
  }
  co_return std::nullopt;
}

// ---- withdraw

WithdrawDialog::WithdrawDialog(Wallet wallet, QWidget* parent)
    : SendDialog(wallet.network, "withdraw", parent), m_wallet(std::move(wallet)) {
  setObjectName("withdrawDialog");
  // The wallet's id keys the write flow, so a held send blocks sends from this wallet only.
  m_sourceId = m_wallet.id;
  m_outcomeUnknown = kWithdrawOutcomeUnknown;
  const QString from = "From " + m_wallet.displayName() + dot();
  // The held tail starts after "From name · ": for the name "Main" that is 5 + 4 + 3 = 12
  // characters.
  addTop("Withdraw", from + m_wallet.shortAddress(), int(from.size()));
  addAssetSelector();

  auto* col = column();
  addCaption(col, "DESTINATION ADDRESS", this);
  m_address = new TextField(WalletService::isEvm(m_wallet.network) ? QString::fromUtf8("0x\u2026")
                                                                     : QString::fromUtf8("T\u2026"),
                            TextFieldStyle::dialog(), this);
  m_address->setObjectName("withdrawAddress");
  m_address->setMonospace(true);
  auto* paste = new IconButton(MI::content_paste, 16, IconButton::faint(0.4), "Paste", m_address);
  paste->setObjectName("withdrawPaste");
  connect(paste, &QAbstractButton::clicked, this, [this] {
    const QString text = Clipboard::text();
    // An empty clipboard leaves the field as it was; pasted text is trimmed.
    if (!text.isEmpty()) m_address->setText(text.trimmed());
  });
  m_address->addSuffix(paste);
  connect(m_address->edit(), &QLineEdit::textChanged, this, [this] { _onAddressChanged(); });
  col->addWidget(m_address);
  m_feedback = new AddressFeedback(this);
  col->addWidget(m_feedback);
  col->addSpacing(16);

  addTail("Withdraw");
  _loadAssets();  // draws the dialog, its selector spinning
  // Read alongside the assets, only to show the block warning while typing; attempt reads the
  // whitelist again on each press.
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
    // On a throw or a failed answer the whitelist stays unloaded, and render then shows no block
    // warning.
    co_return;
  }
  if (!self || !answer.first) co_return;
  m_whitelistLoaded = true;
  m_whitelistEnabled = answer.first->enabled;
  m_whitelist = answer.first->addresses;
  // An address typed before the answer came is judged against the list now.
  m_whitelisted = _isWhitelisted();
  render();
}

bool WithdrawDialog::_isWhitelisted() const {
  // An entry matches on the same network, compared in upper case, and the same address, compared
  // in lower case; an empty address is never listed.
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
  // When neither the check nor the listing changed, render is skipped, so most keystrokes inside
  // an invalid address draw nothing.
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
  // The address checks run first, in order: empty, hidden characters, wrong network, not valid.
  // The first one that fails sets the error and ends the attempt.
  if (address.isEmpty()) co_return fail("Enter the destination address.");
  if (hasHiddenCharacters(address)) co_return fail(kAddressHiddenCharacters);
  const AddrCheck check = checkAddress(address, m_wallet.network);
  if (check.status == AddrStatus::wrongNetwork)
    co_return fail("That looks like a " + check.family + " address, but this wallet sends on " +
                                    isolatedRun(m_wallet.network) + ". Sending would lose the funds.");
  if (check.status != AddrStatus::valid)
    co_return fail("That is not a valid " + isolatedRun(m_wallet.network) + " address.");

  WalletResult<WhitelistState> whitelist;
  try {
    // A fresh read, not the list loaded at opening, so a whitelist changed since then is applied.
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
  // The comma and size checks come before the zero check, because readAmount gives nothing for all
  // of them and each needs its own text.
  if (amountCommaSlip(amountText)) co_return fail(NumberText::kCommaNotThousands);
  if (amountTooLarge(amountText)) co_return fail(kAmountTooLarge);
  if (!amount || *amount <= 0) co_return fail(kAmountZero);

  // A send from this wallet that may have gone through asks whether to send again before the review.
  if (const std::optional<QString> line = m_writes->lineOnPress(m_sourceId)) {
    m_error = line;
    render();
  }
  // The attempt goes on only when askFirst answers true.
  const bool again = co_await m_writes->askFirst(m_sourceId);
  if (!self || !again) co_return;
  const bool firstSend = !KnownAddresses::isKnown(address);
  const bool confirmed = co_await reviewSend(this, address, amountText, firstSend, m_wallet.network, symbol);
  if (!self || !confirmed) co_return;

  // The values are copied into locals captured by value, so the request sends what was reviewed
  // even if the form changes while it is out.
  const std::optional<QString> assetSymbol = asset ? std::optional<QString>(asset->symbol) : std::nullopt;
  const QString walletId = m_wallet.id;
  const double value = *amount;
  WalletService* service = &m_service;
  const std::optional<QJsonObject> data = co_await send([=] { return service->withdraw(walletId, assetSymbol, address, value); });
  if (!self || !data) co_return;
  // The address becomes known only after an accepted answer, so a failed or unknown send keeps the
  // first-time warning.
  KnownAddresses::remember(address);
  closeOverlay(this, QVariant::fromValue(*data));
}

void WithdrawDialog::render() {
  // The block warning needs a valid address, a loaded and enabled whitelist, and the address
  // missing from it.
  const bool blocked = m_check.status == AddrStatus::valid && m_whitelistLoaded && m_whitelistEnabled && !m_whitelisted;
  m_feedback->set(m_check, m_wallet.network, blocked);
  QString warning =
      "Sends " + isolatedRun(_symbol()) + " on-chain. This is irreversible " + dash() + " double-check the address.";
  // Only a non-native asset gets the fee sentence; with nothing selected the warning names the
  // native coin alone.
  if (m_selected && !m_selected->isNative) warning += " A small native-coin balance is needed for the network fee.";
  renderTail(warning);
}

// ---- transfer

QString TransferDialog::entryText(const Wallet& w) { return w.displayName() + dot() + w.shortAddress(); }

TransferDialog::TransferDialog(Wallet source, QList<Wallet> wallets, QWidget* parent)
    : SendDialog(source.network, "transfer", parent), m_source(std::move(source)) {
  setObjectName("transferDialog");
  m_sourceId = m_source.id;
  m_outcomeUnknown = kTransferOutcomeUnknown;
  // Candidates are the other wallets whose network matches the source's in upper case.
  for (const Wallet& w : wallets)
    if (w.id != m_source.id && w.network.toUpper() == m_source.network.toUpper()) m_candidates.append(w);
  // The first candidate is preselected, so a transfer always has a target when any exists.
  if (!m_candidates.isEmpty()) m_target = m_candidates.first();

  addTop("Transfer", "From " + m_source.displayName(), -1);
  auto* col = column();
  if (m_candidates.isEmpty()) {
    auto* none = new InfoBox("You have no other " + isolatedRun(m_source.network) +
                                 " wallet to transfer to. Add or generate one first.",
                             IconButton::faint(0.04), 12, 0.55, this);
    none->setObjectName("transferNoCandidates");
    col->addWidget(none);
    // Without candidates the dialog stops here, with no selector, amount or button; render then
    // draws only the error part.
    render();
    return;
  }

  addAssetSelector();
  addCaption(col, "TO WALLET", this);
  QStringList entries;
  for (const Wallet& w : m_candidates) entries.append(entryText(w));
  m_targetField = new DropDown(entries, 46, this);
  for (int i = 0; i < m_candidates.size(); ++i)
    m_targetField->setAddressFrom(i, int(entryText(m_candidates.at(i)).size() - m_candidates.at(i).shortAddress().size()));
  m_targetField->setObjectName("transferTarget");
  connect(m_targetField, &QComboBox::activated, this, [this](int index) {
    // Indexes outside the candidates are ignored.
    if (index >= 0 && index < m_candidates.size()) setTarget(m_candidates.at(index));
  });
  col->addWidget(m_targetField);
  col->addSpacing(16);

  addTail("Transfer");
  _loadAssets();  // draws the dialog, its selector spinning
}

void TransferDialog::setTarget(const Wallet& w) {
  m_target = w;
  render();
}

QCoro::Task<> TransferDialog::attempt() {
  QPointer<TransferDialog> self(this);
  // A transfer has no review and no askFirst; send still shows the line of a held send from the
  // source wallet.
  const std::optional<double> amount = readAmount(m_amount->text());
  if (!m_target) co_return fail(QStringLiteral("Choose a destination wallet."));
  if (amountCommaSlip(m_amount->text())) co_return fail(NumberText::kCommaNotThousands);
  if (amountTooLarge(m_amount->text())) co_return fail(kAmountTooLarge);
  if (!amount || *amount <= 0) co_return fail(kAmountZero);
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
    // A target missing from the candidates gives the list's size, and markCurrent then gets -1, as
    // it does with no target.
    const qsizetype index = m_target ? std::find_if(m_candidates.begin(), m_candidates.end(),
                                                    [&](const Wallet& w) { return w.id == m_target->id; }) -
                                           m_candidates.begin()
                                     : -1;
    m_targetField->markCurrent(int(index < m_candidates.size() ? index : -1));
  }
  renderTail("Moves " + isolatedRun(_symbol()) +
             " on-chain between your wallets. A small native-coin network fee applies.");
}
