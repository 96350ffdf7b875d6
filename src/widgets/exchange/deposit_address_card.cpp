/*
 * Shows where to deposit into one connection: the base card chooses an asset and a network, and
 * render() builds an address panel for that pair and keeps it until the pair changes. The panel
 * puts the QR tile beside the details or above them, depending on its own width, with the warning
 * box underneath. qrText folds a memo into a payment link only for networks whose link form has a
 * field for it. An address or memo with hidden characters disables both copy buttons and keeps the
 * memo out of the code.
 */
#include "widgets/exchange/deposit_address_card.h"

#include <QRegularExpression>
#include <QUrl>

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "platform/clipboard.h"
#include "services/address_check.h"
#include "services/number_text.h"
#include "ui/card_paint.h"
#include "ui/icons.h"
#include "ui/server_text.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/address_text.h"
#include "widgets/common/fade_slide_in.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/qr_code.h"
#include "widgets/common/toast.h"
#include "widgets/common/dialog_controls.h"
#include "widgets/common/tint_box.h"

namespace {
// Side and margin of the QR code, passed to the QrTile built in _addressPanel.
constexpr int kDepositQrSide = 132;
constexpr int kDepositQrMargin = 10;

}  // namespace

// ---- the address panel

DepositAddressPanel::DepositAddressPanel(QWidget* qr, QWidget* details, QWidget* warning, QWidget* parent)
    : QWidget(parent), m_qr(qr) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(14);
  // A QBoxLayout, not a fixed horizontal one, so that place() can switch its direction between
  // beside and stacked.
  m_top = new QBoxLayout(QBoxLayout::LeftToRight);
  m_top->setSpacing(16);
  // The three widgets are made without a parent in _addressPanel; from here on the panel owns them
  // and deletes them with itself.
  qr->setParent(this);
  details->setParent(this);
  warning->setParent(this);
  m_top->addWidget(qr, 0, Qt::AlignTop);
  m_top->addWidget(details, 1);
  col->addLayout(m_top);
  col->addWidget(warning);
}

bool DepositAddressPanel::qrBeside() const { return m_top->direction() == QBoxLayout::LeftToRight; }

void DepositAddressPanel::place(int width) {
  const QMargins m = layout()->contentsMargins();
  // The test uses the content width: with margins of 16 on each side, a width of 512 leaves 480
  // and goes beside, while 511 leaves 479 and stacks.
  const bool beside = width - m.left() - m.right() >= kSideBySideWidth;
  m_top->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  // Beside the details, the QR keeps to the top left; stacked above them, it is centred
  // horizontally.
  m_top->setAlignment(m_qr, beside ? Qt::AlignTop | Qt::AlignLeft : Qt::AlignHCenter);
}

void DepositAddressPanel::resizeEvent(QResizeEvent* e) {
  // The direction is set for the new width before the base handler runs.
  place(width());
  QWidget::resizeEvent(e);
}

void DepositAddressPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const AppColors c = AppColors::of(this);
  paintCard(p, rect(), 12, c.background(), c.text(0.06));
}

// ---- the card

DepositAddressCard::DepositAddressCard(const QString& connectionId, QWidget* parent)
    : FundingSelectorCard(connectionId, FundingUse::Deposit, parent) {
  setObjectName("depositAddressCard");
  // The host exists before the first render(), which returns early while m_panelHost is still
  // null.
  m_panelHost = new QWidget(this);
  auto* host = new QVBoxLayout(m_panelHost);
  host->setContentsMargins(0, 14, 0, 0);
  column()->addWidget(m_panelHost);
  m_panelHost->hide();
  render();
  _loadAssets();
}

QString DepositAddressCard::warningText(const QString& asset, const DepositNetwork& network) {
  // A disabled network gets a warning not to send at all, in place of the wrong-asset warning.
  if (!network.depositEnabled)
    return "Deposits on " + isolatedRun(network.network) +
           " are currently disabled by the exchange. Do not send funds to this address.";
  return "Send only " + isolatedRun(asset) + " on the " + isolatedRun(network.network) +
         QString::fromUtf8(" network to this address \u2014 other assets may be lost.");
}

QString DepositAddressCard::qrText(const DepositNetwork& network) {
  const QString address = visibleAddress(network.address);
  const QString memo = network.memo;
  // Hidden characters are never encoded; the memo then stays beside the code only.
  if (memo.isEmpty() || hasHiddenCharacters(memo) || hasHiddenCharacters(network.address)) return address;
  // Trimmed and upper-cased, so "ripple " and "xrp" both match.
  const QString name = network.network.trimmed().toUpper();
  const QByteArray encodedMemo = QUrl::toPercentEncoding(memo);
  // XRP tags are accepted only as 1 to 10 digits, so they go into the link unencoded. With network
  // "Ripple" and memo "12345", the result is "ripple:ADDR?dt=12345"; with memo "abc", it is the
  // address alone.
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
  // Networks whose payment links have a field for the memo or tag; elsewhere the code holds the
  // address alone and the memo shown beside it is the one to type.
  if ((name == QLatin1String("XRP") || name == QLatin1String("RIPPLE")) && digits.match(memo).hasMatch())
    return "ripple:" + address + "?dt=" + memo;
  if (name == QLatin1String("XLM") || name == QLatin1String("STELLAR"))
    return "web+stellar:pay?destination=" + address + "&memo=" + QString::fromLatin1(encodedMemo) + "&memo_type=MEMO_TEXT";
  if (name == QLatin1String("TON"))
    return "ton://transfer/" + address + "?text=" + QString::fromLatin1(encodedMemo);
  return address;
}

void DepositAddressCard::_copy(const QString& address) {
  Clipboard::copySensitive(address);
  AppToast::success("Deposit address copied");
}

QWidget* DepositAddressCard::_addressPanel(const DepositAddressInfo& info, const DepositNetwork& network) {
  // With no address, a red note stands in for the whole panel: no QR, no copy buttons, no warning.
  if (network.address.isEmpty()) {
    auto* none = new TextLabel("No address available on this network.");
    none->setObjectName("depositNoAddress");
    none->setFont(Fonts::ui(13));
    none->setColorFn([](const AppColors&) { return AppColors::down(); });
    return none;
  }
  // An address with hidden characters is drawn with them marked, and neither copied nor encoded
  // as it is: what reaches another program must be what the user saw.
  const bool hidden = hasHiddenCharacters(network.address) || hasHiddenCharacters(network.memo);
  auto* qr = new QrTile(qrText(network), kDepositQrSide, kDepositQrMargin, 6, 12);
  qr->code()->setObjectName("depositQr");

  auto* details = new QWidget;
  auto* col = new QVBoxLayout(details);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  // The address, and the memo where the network needs one: without its memo a deposit is credited
  // to nobody, so it stands beside the address as plainly and is copied the same way.
  const auto addCopyable = [&](const char* caption, const char* name, const QString& value, const QString& action,
                               const char* buttonName, std::function<void()> copyIt) {
    col->addWidget(fieldCaption(caption, details));
    auto* label = new TextLabel({}, details);
    label->setObjectName(name);
    showAddress(label, value, 13);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    col->addWidget(label);
    auto* copy = Button::filled(action, AppColors::accent(), 38, details);
    copy->setObjectName(buttonName);
    copy->setIcon(MI::content_copy);
    connect(copy, &QAbstractButton::clicked, this, std::move(copyIt));
    copy->setEnabled(!hidden);
    col->addWidget(copy, 0, Qt::AlignLeft);
  };
  // Copied by value into the click handler, so the handler never refers back to network.
  const QString text = network.address;
  addCopyable("DEPOSIT ADDRESS", "depositAddress", text, "Copy address", "depositCopy", [this, text] { _copy(text); });
  if (!network.memo.isEmpty()) {
    col->addSpacing(4);
    const QString memo = network.memo;
    addCopyable("MEMO (REQUIRED)", "depositMemo", memo, "Copy memo", "depositCopyMemo", [memo] {
      Clipboard::copySensitive(memo);
      AppToast::success("Memo copied");
    });
  }
  auto* facts = new WrapRow(8, details);
  facts->setObjectName("depositFacts");
  facts->addItem(Chip::fact(MI::lan, isolatedRun(network.network)));
  // The minimum chip appears only for a positive minimum.
  if (network.minDeposit > 0)
    facts->addItem(
        Chip::fact(MI::arrow_downward, "Min " + NumberText::plain(network.minDeposit) + " " + isolatedRun(info.asset)));
  col->addWidget(facts);
  col->addStretch(1);

  // Made without a parent; DepositAddressPanel takes ownership.
  auto* warning = new TintBox(MI::warning, AppColors::amber(), 0.10, 0.35, nullptr);
  warning->setObjectName("depositWarning");
  warning->setText(warningText(info.asset, network));
  warning->setTextAlpha(0.8);
  warning->setTextPx(12);
  return new DepositAddressPanel(qr, details, warning);
}

void DepositAddressCard::render() {
  FundingSelectorCard::render();
  // Guards against a call made before the host exists.
  if (!m_panelHost) return;
  const std::optional<DepositNetwork> network = _selectedNetwork();
  const std::optional<DepositAddressInfo>& info = addressInfo();
  // For asset "USDT" on network "TRC20", the key is "USDT-TRC20". It is empty when either the
  // network or the address info is missing.
  const QString key = network && info ? info->asset + "-" + network->network : QString();
  // Nothing is rebuilt for the same pair, unless the presence of a panel does not match the key,
  // for example a key set with no panel yet built.
  if (key == m_panelKey && (m_panel != nullptr) == !key.isEmpty()) return;
  m_panelKey = key;
  m_panelHost->setVisible(!key.isEmpty());
  if (m_panel) {
    // m_panel's parent is the FadeSlideIn wrapper added below. That wrapper is hidden, taken out
    // of the host's layout and deleted later, together with the panel.
    QWidget* old = m_panel->parentWidget();
    old->hide();
    m_panelHost->layout()->removeWidget(old);
    old->deleteLater();
    m_panel = nullptr;
  }
  if (key.isEmpty()) return;
  // Both optionals hold values here, because the key is non-empty only when both are present.
  m_panel = _addressPanel(*info, *network);
  // The entrance plays again whenever the asset or the network changes.
  auto* entrance = new FadeSlideIn(m_panel, 0, 380, 10, m_panelHost);
  m_panelHost->layout()->addWidget(entrance);
  entrance->show();
}
