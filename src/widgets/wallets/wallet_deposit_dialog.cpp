/*
 * Builds a card that shows where to send funds into one generated wallet, and it makes no request.
 * The card holds a heading with a close icon, the address as a QR tile with a drop shadow, the
 * same address as read-only text in a box that grows as it wraps, two fact chips, a copy button
 * and an amber notice of what may be sent. The shadow colour and the address palette do not follow
 * the theme by themselves, so applyTheme sets them once from the constructor and again on every
 * show and palette change.
 */
#include "widgets/wallets/wallet_deposit_dialog.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QAbstractTextDocumentLayout>
#include <cmath>
#include <QTextEdit>
#include <QVBoxLayout>

#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_field.h"
#include "ui/focus/reading_order.h"
#include "ui/server_text.h"
#include "ui/theme.h"
#include "platform/clipboard.h"
#include "services/address_check.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "widgets/common/badge_heading.h"
#include "widgets/common/qr_code.h"
#include "widgets/common/toast.h"
#include "widgets/common/tint_box.h"

namespace {
constexpr int kQrSide = 184;
constexpr int kQrMargin = 10;



}  // namespace

QWidget* WalletDepositDialog::_factChip(char16_t icon, const QString& text, QWidget* parent) {
  return Chip::fact(icon, text, parent);
}

// The network code is compared in upper case, so "trc20" and "TRC20" both get the token clause;
// any other network is named by its native coin alone.
QString WalletDepositDialog::notice(const Wallet& wallet) {
  // Tron and BNB Chain wallets mostly receive tokens (USDT above all), not only the native coin:
  // a notice naming the coin alone would warn the user off the very deposit they came for.
  QString what = WalletService::nativeSymbol(wallet.network);
  const QString code = wallet.network.toUpper();
  if (code == QLatin1String("TRC20")) what += QStringLiteral(" or TRC20 tokens (such as USDT)");
  if (code == QLatin1String("BSC")) what += QStringLiteral(" or BEP20 tokens (such as USDT)");
  // For a wallet on "BSC", the text reads "Send only " plus the native symbol, then " or BEP20
  // tokens (such as USDT) on the BSC network to this address — other assets may be lost."
  return "Send only " + what + " on the " + isolatedRun(wallet.network) +
         QString::fromUtf8(" network to this address \u2014 other assets may be lost.");
}

WalletDepositDialog::WalletDepositDialog(Wallet wallet, QWidget* parent)
    : DialogCard(460, parent), m_wallet(std::move(wallet)) {
  setObjectName("walletDepositDialog");
  auto* col = column();

  auto* badge = new TintBadge(38, 11, AppColors::up(), 0.12, MI::south_west, 19, this);
  QHBoxLayout* header = badgeHeading(badge, "Deposit", 17, m_wallet.displayName(), 0.45, this).row;
  auto* close = new IconButton(MI::close, 20, IconButton::faint(0.4), "Close", this);
  close->setObjectName("walletDepositClose");
  FocusOrder::setCloseMark(close);
  // The close icon ends the overlay with no answer, so whoever opened the dialog gets nothing
  // back.
  connect(close, &QAbstractButton::clicked, this, [this] { dismissOverlay(this); });
  header->addWidget(close, 0, Qt::AlignTop);
  col->addLayout(header);
  col->addSpacing(20);

  // An address with hidden characters is drawn with them marked, and neither copied nor encoded
  // as it is: what reaches another program must be what the user saw.
  auto* tile = new QrTile(visibleAddress(m_wallet.address), kQrSide, kQrMargin, 12, 16, this);
  tile->code()->setObjectName("walletDepositQr");
  // Kept so that applyTheme can reach the tile's shadow effect and recolour it.
  m_qrCard = tile;
  // Parented to the tile; only offset and blur are set here, because its colour depends on the
  // theme and is set in applyTheme.
  auto* shadow = new QGraphicsDropShadowEffect(m_qrCard);
  shadow->setOffset(0, 6);
  shadow->setBlurRadius(16);
  m_qrCard->setGraphicsEffect(shadow);
  col->addWidget(m_qrCard, 0, Qt::AlignHCenter);
  col->addSpacing(18);

  col->addWidget(fieldCaption("DEPOSIT ADDRESS", this));
  col->addSpacing(8);
  auto* box = new FramedBox(9, FramedBox::background(), this);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(12, 10, 12, 10);
  m_address = new QTextEdit(box);
  m_address->setObjectName("walletDepositAddress");
  m_address->setReadOnly(true);
  // Selected with the pointer; the keyboard takes the address with "Copy address".
  m_address->setFocusPolicy(Qt::ClickFocus);
  m_address->setFrameShape(QFrame::NoFrame);
  m_address->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_address->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_address->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  m_address->setFont(Fonts::mono(13));
  // Its own left-to-right paragraph, whatever the direction around it.
  m_address->setLayoutDirection(Qt::LeftToRight);
  QTextOption direction = m_address->document()->defaultTextOption();
  direction.setTextDirection(Qt::LeftToRight);
  m_address->document()->setDefaultTextOption(direction);
  m_address->setPlainText(visibleAddress(m_wallet.address));
  m_address->setStyleSheet("QTextEdit { background: transparent; }");
  m_address->document()->setDocumentMargin(0);
  // This is the height for a single line, set before the document has laid out: for example, a
  // line spacing of 17 gives 17*14/10 = 23 in integer maths, plus 4, for 27 pixels.
  m_address->setFixedHeight(QFontMetrics(m_address->font()).lineSpacing() * 14 / 10 + 4);
  // The box grows with the lines a long address wraps into, so that it always shows whole.
  connect(m_address->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, m_address,
          [edit = m_address](const QSizeF& size) {
            // Each layout change takes the larger of the one-line floor and the document height
            // rounded up plus 4: a wrapped address 40.2 high becomes 41 + 4 = 45. The connection's
            // context is the edit, so it ends with the edit.
            const int lineHeight = QFontMetrics(edit->font()).lineSpacing() * 14 / 10 + 4;
            edit->setFixedHeight(std::max(lineHeight, int(std::ceil(size.height())) + 4));
          });
  boxLayout->addWidget(m_address);
  col->addWidget(box);
  col->addSpacing(12);

  auto* facts = new WrapRow(8, this);
  facts->addItem(_factChip(MI::lan, WalletService::networkLabel(m_wallet.network)));
  facts->addItem(_factChip(MI::account_balance_wallet, "Generated wallet"));
  col->addWidget(facts);
  col->addSpacing(14);

  auto* copy = Button::filled("Copy address", AppColors::accent(), 44, this);
  copy->setObjectName("walletDepositCopy");
  copy->setIcon(MI::content_copy);
  connect(copy, &QAbstractButton::clicked, this, [this] { _copy(); });
  // _copy puts the raw m_wallet.address on the clipboard, not the marked form that is shown, so
  // disabling the button is what keeps an address with hidden characters from being copied.
  copy->setEnabled(!hasHiddenCharacters(m_wallet.address));
  col->addWidget(copy);
  col->addSpacing(14);

  auto* warning = new TintBox(MI::warning, AppColors::amber(), 0.10, 0.35, this);
  warning->setObjectName("walletDepositNotice");
  warning->setText(notice(m_wallet));
  warning->setTextAlpha(0.75);
  warning->setTextPx(12);
  col->addWidget(warning);
  applyTheme();
}

void WalletDepositDialog::_copy() {
  Clipboard::copySensitive(m_wallet.address);
  AppToast::success("Deposit address copied");
}

void WalletDepositDialog::applyTheme() {
  const AppColors c = AppColors::of(this);
  // qobject_cast returns null if the tile's effect is not a drop shadow, and then only the palette
  // below is set.
  if (auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(m_qrCard->graphicsEffect()))
    shadow->setColor(AppColors::withAlpha(Qt::black, c.isDark ? 0.35 : 0.08));
  QPalette pal = m_address->palette();
  pal.setColor(QPalette::Text, c.text());
  // A transparent Base, together with the transparent stylesheet background, lets the framed box's
  // fill show behind the text.
  pal.setColor(QPalette::Base, Qt::transparent);
  m_address->setPalette(pal);
}

bool WalletDepositDialog::event(QEvent* e) {
  // Show and PaletteChange both reapply the theme, so a theme switch while the dialog is open
  // recolours the shadow and the address too.
  if (e->type() == QEvent::Show || e->type() == QEvent::PaletteChange) applyTheme();
  return DialogCard::event(e);
}
