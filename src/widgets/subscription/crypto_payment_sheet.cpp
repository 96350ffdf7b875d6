/*
 * Shows a crypto invoice as a modal sheet: a pay view with the amount, the address, a QR code and
 * a countdown, or an expired view, and exactly one of the two is visible after each render. The
 * constructor builds both views, then starts the poll and tick timers only for an awaiting
 * invoice. Each poll runs _refresh, which stores the answer for this invoice and calls render.
 * When the invoice completes, it calls onPaid once and closes with true. Every close goes through
 * closeWith, which stops both timers, so nothing polls after the sheet is gone.
 */
#include "widgets/subscription/crypto_payment_sheet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "platform/clipboard.h"
#include "services/address_check.h"
#include "services/number_text.h"
#include "ui/server_text.h"
#include "ui/detach.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/common/glyph_view.h"
#include "widgets/kit/button.h"
#include "widgets/common/qr_code.h"
#include "widgets/common/toast.h"
#include "widgets/common/dialog_controls.h"
#include "widgets/common/tint_box.h"

namespace {
constexpr int kSheetWidth = 480;
constexpr int kQrMargin = 8;

// A function-local static shared by every sheet. It is empty until setClockForTests fills it.
std::function<QDateTime()>& clockFn() {
  static std::function<QDateTime()> now;
  return now;
}
// Uses the injected clock when one is set and the system's local time otherwise.
QDateTime now() { return clockFn() ? clockFn()() : QDateTime::currentDateTime(); }

// The object name is set only when one is given; unnamed texts stay anonymous.
TextLabel* sheetText(const QString& text, double px, int weight, double alpha, QWidget* parent, const char* name = nullptr) {
  auto* label = TextLabel::styled(text, px, weight, alpha, parent, true);
  if (name) label->setObjectName(name);
  return label;
}
}  // namespace

// Both views and their labels must exist before the first render, which the constructor calls at
// its end.
CryptoPaymentSheet::CryptoPaymentSheet(CryptoInvoice invoice, QString planName, std::function<void()> onPaid,
                                       QWidget* parent, QString billing)
    : SurfaceCard(parent, 18), m_invoice(std::move(invoice)), m_planName(isolatedRun(planName)),
      m_billing(std::move(billing)), m_onPaid(std::move(onPaid)) {
  setObjectName("cryptoPaymentSheet");
  setMinimumWidth(kSheetWidth);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(22, 26, 22, 20);
  // One view at a time, the other hidden rather than stacked: the sheet takes the height of the
  // view it shows, so the short expired view leaves no empty card under its Close.
  m_pay = _payBody();
  m_expired = _expiredBody();
  outer->addWidget(m_pay);
  outer->addWidget(m_expired);

  m_poll.setInterval(kPollMs);
  m_tick.setInterval(kTickMs);
  // Each timeout starts a detached _refresh tied to this sheet. A slow answer can still be out
  // when the next poll starts, which is why _refresh numbers its requests.
  connect(&m_poll, &ShownTimer::timeout, this,
          [this] { detachTask(this, [](CryptoPaymentSheet* s) { return s->_refresh(); }); });
  // The tick only redraws the countdown, and stops redrawing once the sheet is no longer shown.
  connect(&m_tick, &ShownTimer::timeout, this, [this] {
    if (stillShown()) render();
  });
  // Only an invoice still waiting for its money is watched.
  if (m_invoice.status == InvoiceStatus::awaiting) {
    m_poll.start();
    m_tick.start();
  }
  // A paid or expired invoice gets no timers, so this single render is what shows its view.
  render();
}

CryptoPaymentSheet::~CryptoPaymentSheet() { stopTimers(); }

// Replaces the clock for every sheet at once. Passing an empty function returns now() to the
// system time.
void CryptoPaymentSheet::setClockForTests(std::function<QDateTime()> now) { clockFn() = std::move(now); }

// The sheet is created without a parent and handed to showAppSheet, which shows it over context's
// window.
QCoro::Task<bool> CryptoPaymentSheet::show(QWidget* context, CryptoInvoice invoice, std::function<void()> onPaid,
                                           QString planName, QString billing) {
  OverlayOptions o;
  o.barrierAlpha = 0.54;
  // At its own height: a fixed share of a tall window left a band of empty card under the Close.
  auto* sheet = new CryptoPaymentSheet(std::move(invoice), std::move(planName), std::move(onPaid), nullptr,
                                       std::move(billing));
  // When the overlay closes without a value, value_or(false) reports it as not paid. The caller
  // sees true only after closeWith(true).
  const std::optional<bool> answer = co_await showAppSheet<bool>(context, sheet, o);
  co_return answer.value_or(false);
}

// An invoice without an expiry counts as zero seconds left, and a past expiry is clamped to zero.
// For example, an expiry 90 s ahead gives 90, and one 30 s ago gives 0.
qint64 CryptoPaymentSheet::_timeLeft() const {
  if (!m_invoice.expiresAt) return 0;
  return std::max<qint64>(0, now().secsTo(*m_invoice.expiresAt));
}

// Worked examples: 3723 s gives hours 1 and tail "02:03", so "1:02:03". 125 s gives "02:05", and 0
// s gives "00:00".
QString CryptoPaymentSheet::_countdown(qint64 seconds) {
  const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QChar('0')); };
  const qint64 hours = seconds / 3600;
  const QString tail = two(seconds / 60 % 60) + ":" + two(seconds % 60);
  // Minutes alone would wrap at the hour and show an invoice of 1:02:03 as 02:03.
  return hours > 0 ? QString::number(hours) + ":" + tail : tail;
}

// Every amount the sheet shows, copies or compares against the link goes through this one
// formatter. This keeps the QR check tied to the exact text the user reads.
QString CryptoPaymentSheet::_amount(double value) {
  return NumberText::fixedTrimmed(value, 6);
}

// A paid invoice never shows the expired view, even after its expiry time. An awaiting invoice
// with no expiry does show it, because _timeLeft returns 0.
bool CryptoPaymentSheet::showsExpired() const {
  return m_invoice.status == InvoiceStatus::expired ||
         (m_invoice.status == InvoiceStatus::awaiting && _timeLeft() == 0);
}

// The link prefills only if all of these hold. It must be a strict URI with a scheme and no host,
// and its decoded path must equal the address. It must carry an amount of plain digits with an
// optional fraction, so "1e3", "1,5" or a missing amount fail. Any token it names must be the
// invoice's symbol, ignoring case. If any check fails, the QR falls back to the bare address.
bool CryptoPaymentSheet::qrPrefills() const {
  const CryptoInvoice& i = m_invoice;
  if (i.paymentUri.isEmpty() || i.address.isEmpty() || hasHiddenCharacters(i.paymentUri)) return false;
  const QUrl uri(i.paymentUri, QUrl::StrictMode);
  if (!uri.isValid() || uri.scheme().isEmpty() || !uri.host().isEmpty()) return false;
  if (uri.path(QUrl::FullyDecoded) != i.address) return false;
  const QUrlQuery query(uri);
  static const QRegularExpression decimal(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
  const QString amount = query.queryItemValue(QStringLiteral("amount"), QUrl::FullyDecoded);
  if (!decimal.match(amount).hasMatch()) return false;
  // The amount the link asks for, to the last digit, must be the one the sheet shows.
  if (!i.amountToken || amount.toDouble() != _amount(*i.amountToken).toDouble()) return false;
  // The token item is optional; it is checked only when the link carries one.
  if (query.hasQueryItem(QStringLiteral("token")) &&
      query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).compare(i.tokenSymbol, Qt::CaseInsensitive) != 0)
    return false;
  return true;
}

QString CryptoPaymentSheet::qrText() const {
  // What a wallet reads must be what the user sees: a link that says otherwise is not encoded, and
  // hidden characters are shown, not passed on.
  return qrPrefills() ? m_invoice.paymentUri : visibleAddress(m_invoice.address);
}

// Returns silently for an address with hidden characters. render also disables this button, so
// this check is a second guard.
void CryptoPaymentSheet::_copyAddress() {
  if (hasHiddenCharacters(m_invoice.address)) return;
  Clipboard::copySensitive(m_invoice.address);
  AppToast::success("Payment address copied");
}

void CryptoPaymentSheet::_copyAmount() {
  // With no amount known, nothing is copied; render disables this button in that case too.
  if (!m_invoice.amountToken) return;
  Clipboard::copy(_amount(*m_invoice.amountToken));
  AppToast::success("Amount copied");
}

QCoro::Task<> CryptoPaymentSheet::_refresh() {
  // The co_await can outlive the sheet, so self is checked before any member is touched
  // afterwards.
  QPointer<CryptoPaymentSheet> self(this);
  const QString id = m_invoice.invoiceId;
  // A poll slower than its period overlaps the next: an answer older than the status shown would
  // take it back.
  const int asked = m_answers.ask();
  std::optional<CryptoInvoice> fresh;
  try {
    fresh = co_await SubscriptionService().cryptoInvoice(id);
  } catch (...) {
    fresh.reset();  // a failed poll changes nothing; the next one runs on time
  }
  // Closed (by its button, a drag or Esc) while the poll was out: the late answer is dropped.
  if (!self || !stillShown() || !fresh) co_return;
  // Only an answer about this invoice counts: another invoice's "paid" would greet a plan nobody
  // paid for. Polling goes on as after a failed read.
  if (!answersFor(*fresh, id)) co_return;
  if (!m_answers.take(asked)) co_return;
  m_invoice = *fresh;
  render();
  // Timers stop before the callback runs, so no further poll starts. m_handled makes onPaid and
  // the toast run at most once for this sheet.
  if (m_invoice.isComplete()) {
    if (m_handled) co_return;
    m_handled = true;
    stopTimers();
    if (m_onPaid) m_onPaid();
    AppToast::success(QString::fromUtf8("Payment received \u2014 ") + m_planName +
                      QString::fromUtf8(" is active \U0001F389"));
    // self and stillShown are checked again because the callback and the toast run code outside
    // this sheet.
    if (self && stillShown()) closeWith(true);
  } else if (m_invoice.status == InvoiceStatus::expired) {
    // render has already switched to the expired view; stopping the timers ends polling and the
    // countdown.
    stopTimers();
  }
}

void CryptoPaymentSheet::stopTimers() {
  m_poll.stop();
  m_tick.stop();
}

// m_closed makes any later call a no-op, for example a Close click after a poll already closed the
// sheet with true.
void CryptoPaymentSheet::closeWith(bool paid) {
  if (m_closed) return;
  m_closed = true;
  stopTimers();
  closeOverlay(this, paid);
}

// Palettes are reapplied on show and on every palette or style change, so the plain labels follow
// the current theme.
bool CryptoPaymentSheet::event(QEvent* e) {
  if (e->type() == QEvent::Show || e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange)
    applyTheme();
  return SurfaceCard::event(e);
}

// The amount and address values are plain QLabels, so they take the text colour and a 35% accent
// selection highlight from here. Labels not yet built are skipped.
void CryptoPaymentSheet::applyTheme() {
  const AppColors c = AppColors::of(this);
  for (QLabel* l : {m_amountValue, m_addressValue}) {
    if (!l) continue;
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, c.text());
    pal.setColor(QPalette::Text, c.text());
    pal.setColor(QPalette::Highlight, AppColors::withAlpha(AppColors::accent(), 0.35));
    l->setPalette(pal);
  }
}

// The label created here is returned through value. The caption is kept only for the address row,
// because render rewrites that caption with the network on each pass.
QWidget* CryptoPaymentSheet::_copyRow(const QString& caption, QLabel** value, const QString& name,
                                      std::function<void()> copy) {
  auto* box = new FramedBox(12, FramedBox::background(), this);
  box->setObjectName(name);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(14, 10, 8, 10);
  row->setSpacing(8);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* cap = TextLabel::styled(caption, 11, QFont::DemiBold, 0.5, box);
  cap->setObjectName(name + "Caption");
  texts->addWidget(cap);
  if (name == "paymentAddressRow") m_addressCaption = cap;
  auto* label = new QLabel(box);
  label->setObjectName(name + "Value");
  label->setTextFormat(Qt::PlainText);
  // Selectable by mouse, so part of the value can still be selected while its Copy button is
  // disabled.
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setWordWrap(true);
  label->setCursor(Qt::IBeamCursor);
  texts->addWidget(label);
  row->addLayout(texts, 1);
  auto* button = new IconButton(MI::content_copy, 18, IconButton::faint(0.6), "Copy", box);
  button->setObjectName(name + "Copy");
  connect(button, &QAbstractButton::clicked, this, [copy] { copy(); });
  row->addWidget(button, 0, Qt::AlignVCenter);
  *value = label;
  return box;
}

QWidget* CryptoPaymentSheet::_payBody() {
  auto* body = new QWidget(this);
  body->setObjectName("paymentView");
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  col->addWidget(sheetText("Pay for " + m_planName + (m_billing.isEmpty() ? QString() : " · " + m_billing), 18,
                           QFont::Bold, 1.0, body, "paymentTitle"));
  m_sendLine = sheetText(QString(), 13, QFont::Normal, 0.65, body, "paymentInstruction");
  col->addWidget(m_sendLine);
  m_qrSlot = new QVBoxLayout;
  m_qrSlot->setSpacing(8);
  m_qrNote = sheetText(QStringLiteral("This code holds only the address; nothing is prefilled. Enter the amount "
                                      "below yourself."),
                       12, QFont::Normal, 0.65, body, "paymentQrNote");
  m_qrNote->setAlignment(Qt::AlignHCenter);
  m_qrSlot->addWidget(m_qrNote);
  col->addLayout(m_qrSlot);
  col->addWidget(_copyRow("AMOUNT", &m_amountValue, "paymentAmountRow", [this] { _copyAmount(); }));
  col->addWidget(_copyRow(QString(), &m_addressValue, "paymentAddressRow", [this] { _copyAddress(); }));
  // These lookups depend on the object names _copyRow gives its buttons; render enables and
  // disables the buttons through these pointers.
  m_addressCopy = m_addressValue->parentWidget()->findChild<QAbstractButton*>("paymentAddressRowCopy");
  m_amountCopy = m_amountValue->parentWidget()->findChild<QAbstractButton*>("paymentAmountRowCopy");
  m_addressValue->setFont(Fonts::mono(13));
  m_amountValue->setFont(Fonts::ui(15, QFont::DemiBold));
  for (QLabel* l : {m_amountValue, m_addressValue})
    l->setMaximumHeight(QFontMetrics(l->font()).lineSpacing() * 2 + 2);  // at most two lines
  m_notice = new TintBox(MI::info_outline, AppColors::accent(), 0.12, 0.35, body);
  m_notice->setObjectName("paymentPartialNotice");
  m_notice->setTextPx(12.5);
  col->addWidget(m_notice);
  auto* waitRow = new QHBoxLayout;
  waitRow->setSpacing(8);
  waitRow->addWidget(new Spinner(body, 14, 2.0), 0, Qt::AlignVCenter);
  m_waiting = sheetText(QString(), 12.5, QFont::Medium, 0.7, body, "paymentCountdown");
  waitRow->addWidget(m_waiting, 1);
  col->addLayout(waitRow);
  col->addWidget(sheetText(QString::fromUtf8("You can close this \u2014 the plan activates on its own once the transfer "
                                             "confirms."),
                           12, QFont::Normal, 0.5, body, "paymentCloseHint"));
  auto* close = Button::dialogAction("Close", false, body);
  close->setObjectName("paymentClose");
  connect(close, &QAbstractButton::clicked, this, [this] { closeWith(false); });
  col->addWidget(close);
  col->addStretch(1);  // a tall sheet keeps its rows together at the top
  return body;
}

// Reached only through render, when showsExpired is true. Its Close returns false, just like the
// pay view's.
QWidget* CryptoPaymentSheet::_expiredBody() {
  auto* body = new QWidget(this);
  body->setObjectName("expiredView");
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 12, 0, 0);
  col->setSpacing(12);
  col->addWidget(new GlyphView(MI::timer_off, 44, [](const AppColors& c) { return c.downText(); }, body), 0,
                 Qt::AlignHCenter);
  auto* title = sheetText("This invoice expired", 18, QFont::Bold, 1.0, body, "expiredTitle");
  title->setAlignment(Qt::AlignHCenter);
  col->addWidget(title);
  auto* text = sheetText(QString::fromUtf8("Nothing was charged. Anything sent to that address after expiry is still "
                                           "credited once we see it \u2014 start a new payment for a fresh address "
                                           "and amount."),
                         13, QFont::Normal, 0.65, body, "expiredText");
  text->setAlignment(Qt::AlignHCenter);
  col->addWidget(text);
  auto* close = Button::filled("Close", AppColors::accent(), 44, body);
  close->setObjectName("expiredClose");
  connect(close, &QAbstractButton::clicked, this, [this] { closeWith(false); });
  col->addWidget(close);
  col->addStretch(1);
  return body;
}

// Runs from the constructor, from every tick and from every accepted poll answer. It toggles the
// views and rewrites every text from m_invoice.
void CryptoPaymentSheet::render() {
  const CryptoInvoice& i = m_invoice;
  const bool expired = showsExpired();
  m_pay->setHidden(expired);
  m_expired->setHidden(!expired);
  m_sendLine->setServerText(true);
  m_sendLine->setText("Send exactly this amount in " + isolatedRun(i.tokenSymbol) + " on " + isolatedRun(i.network) +
                      ". Any other coin or network will not arrive.");
  // The QR is rebuilt only when its text changes, for example after a poll brings a new link.
  // Otherwise it is kept across the one-per-tick renders. It is inserted above the note.
  if (!m_qr || m_qr->code()->text() != qrText()) {
    delete m_qr;
    m_qr = new QrTile(qrText(), kQrSide, kQrMargin, 8, 14, m_pay);
    m_qr->setObjectName("paymentQr");
    m_qr->code()->setObjectName("paymentQrCode");
    m_qrSlot->insertWidget(0, m_qr, 0, Qt::AlignHCenter);
  }
  // The note is shown exactly when the code holds only the address.
  m_qrNote->setVisible(!qrPrefills());
  const QString amount = i.amountToken ? _amount(*i.amountToken) : NumberText::kNoFigure;
  m_amountValue->setText(amount + " " + isolatedRun(i.tokenSymbol));
  m_amountCopy->setEnabled(i.amountToken.has_value());
  m_addressCaption->setServerText(true);
  m_addressCaption->setText("ADDRESS (" + isolatedRun(i.network) + ")");
  m_addressValue->setText(visibleAddress(i.address));
  // An address with hidden characters is shown with them marked and is not copied: what reaches the
  // wallet must be what the user saw.
  m_addressCopy->setEnabled(!hasHiddenCharacters(i.address));
  // A partial payment means something was received but the invoice is not complete. For example,
  // amount 10 and received 4 give a remaining 6. If more than the amount was received, the
  // remaining amount is clamped to 0.
  const bool partial = i.receivedToken > 0 && !i.isComplete();
  if (partial) {
    const std::optional<double> rest =
        i.amountToken ? std::optional<double>(std::max(0.0, *i.amountToken - i.receivedToken)) : std::nullopt;
    m_notice->setText("Received " + _amount(i.receivedToken) + " of " + amount + " " + isolatedRun(i.tokenSymbol) +
                      ". Send the remaining " + (rest ? _amount(*rest) : NumberText::kNoFigure) + " to the same address.");
  }
  m_notice->setVisible(partial);
  // Recomputed on every tick from now(), so the countdown follows the injected clock in tests.
  m_waiting->setText(QString::fromUtf8("Waiting for payment \u00B7 expires in ") + _countdown(_timeLeft()));
}
