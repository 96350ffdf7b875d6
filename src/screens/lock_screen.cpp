/*
 * Shows a locked page with a tinted fingerprint badge, a title, a message line and an unlock
 * button, and runs the biometric prompt that opens it. Two flags carry the state: m_attempting
 * while a prompt is out and m_failed after one is refused. render is the one place that turns them
 * into the message text, the message colour and the button's busy look. _tryUnlock is the single
 * entry point, reached from the first show, a click and Return or Enter; it sets the flags,
 * renders, awaits BiometricLock::unlock and renders the outcome.
 */
#include "screens/lock_screen.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/theme.h"
#include "services/biometric_lock.h"
#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/focus/after_disabled.h"
#include "widgets/common/tint_badge.h"

namespace {
// render picks between the prompt and the failure line by m_failed alone.
const QString kPrompt = QStringLiteral("Unlock with Touch ID to continue");
const QString kFailed = QStringLiteral("Authentication failed. Try again.");
const QString kUnlock = QStringLiteral("Unlock");
const QString kAuthenticating = QStringLiteral("Authenticating\u2026");

// Sizes in pixels, shared by the width sum in the constructor, the centring in paintEvent and the
// spinner placement, so all three agree only if they change together.
constexpr int kBadge = 84;
constexpr double kBadgeIcon = 44;
constexpr int kButtonHeight = 44;
constexpr double kButtonRadius = 10;
constexpr int kButtonPadding = 24;
constexpr double kButtonIcon = 20;
constexpr int kIconGap = 8;
constexpr int kSpinner = 16;
constexpr int kSpinnerGap = 10;

QFont buttonFont() { return Fonts::ui(15, QFont::DemiBold); }
}  // namespace

// The filled accent button: "Unlock" with a fingerprint, or "Authenticating…" with a spinner.
// Its width fits the longer of the two, so it does not jump between them.
class LockScreen::UnlockButton : public QAbstractButton {
 public:
  explicit UnlockButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName("lockUnlockButton");
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFont(buttonFont());
    setText(kUnlock);
    const QFontMetrics fm(font());
    // The idle content is icon, gap and "Unlock"; the busy content is spinner, gap and the longer
    // label. If "Unlock" measures 50 and the busy text 110, idle is 78 and busy 136, so the fixed
    // width is 136 + 48 = 184.
    const int idle = int(kButtonIcon) + kIconGap + fm.horizontalAdvance(kUnlock);
    const int busy = kSpinner + kSpinnerGap + fm.horizontalAdvance(kAuthenticating);
    setFixedSize(std::max(idle, busy) + 2 * kButtonPadding, kButtonHeight);
    // The spinner's visibility doubles as the busy flag that paintEvent reads, so it has to start
    // hidden to match the idle text.
    m_spinner = new Spinner(this, kSpinner, 2.0);
    m_spinner->setColor(Qt::white);
    m_spinner->hide();
  }

  void setBusy(bool busy) {
    setText(busy ? kAuthenticating : kUnlock);
    // Disabling while busy stops a second click, and it also turns off the hover and press tint in
    // paintEvent.
    setEnabled(!busy);
    m_spinner->setVisible(busy);
    // The spinner is placed only here, after setText, because its position is computed from the
    // width and the busy label.
    layoutSpinner();
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor fill = AppColors::labelFill(AppColors::accent());
    // lighter(110) brightens the fill by 10% on hover; lighter(95) darkens it slightly while
    // pressed.
    if (isEnabled() && (isDown() || underMouse())) fill = fill.lighter(isDown() ? 95 : 110);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), kButtonRadius, kButtonRadius);

    const QFontMetrics fm(font());
    const bool busy = m_spinner->isVisible();
    const int lead = busy ? kSpinner + kSpinnerGap : int(kButtonIcon) + kIconGap;
    // Centres lead plus label: with width 184, lead 28 and a label measuring 50, left is (184 - 28
    // - 50) / 2 = 53.
    const int left = (width() - lead - fm.horizontalAdvance(text())) / 2;
    if (!busy)
      Icons::paint(p, QRectF(left, (height() - kButtonIcon) / 2.0, kButtonIcon, kButtonIcon), MI::fingerprint,
                   Qt::white, kButtonIcon);
    p.setFont(font());
    p.setPen(AppColors::onFill(AppColors::labelFill(AppColors::accent())));
    // The text box starts right after the icon or spinner, so the label sits where the width sum
    // expects it.
    p.drawText(QRect(left + lead, 0, width() - left - lead, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  }

  // Hover changes the fill, and Qt does not repaint a button on enter or leave by itself.
  void enterEvent(QEnterEvent* e) override {
    QAbstractButton::enterEvent(e);
    update();
  }
  void leaveEvent(QEvent* e) override {
    QAbstractButton::leaveEvent(e);
    update();
  }

 private:
  void layoutSpinner() {
    const QFontMetrics fm(font());
    // Matches paintEvent's left in the busy state, where text() is the authenticating label.
    const int left = (width() - kSpinner - kSpinnerGap - fm.horizontalAdvance(kAuthenticating)) / 2;
    m_spinner->move(left, (height() - kSpinner) / 2);
  }

  Spinner* m_spinner;
};

LockScreen::LockScreen(QWidget* parent) : Page(parent) {
  setObjectName("lockScreen");
  // Tells Qt that paintEvent covers every pixel, so no background is erased before painting.
  setAttribute(Qt::WA_OpaquePaintEvent);

  // The accent circle with the fingerprint.
  auto* badge = new TintBadge(kBadge, -1, AppColors::accent(), 0.12, MI::fingerprint, kBadgeIcon, this);

  auto* title = TextLabel::styled(QStringLiteral("Tavlen is locked"), 20, QFont::Bold, 1, this);
  title->setAlignment(Qt::AlignCenter);

  m_message = TextLabel::styled(kPrompt, 13, QFont::Normal, 1, this);
  m_message->setObjectName("lockMessage");
  m_message->setAlignment(Qt::AlignCenter);

  m_button = new UnlockButton(this);
  // A click while a prompt is out is already blocked twice, by the disabled button and by the
  // guard in _tryUnlock.
  connect(m_button, &QAbstractButton::clicked, this, [this] { _tryUnlock(); });

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(0);
  column->addStretch(1);
  column->addWidget(badge, 0, Qt::AlignHCenter);
  column->addSpacing(24);
  column->addWidget(title, 0, Qt::AlignHCenter);
  column->addSpacing(8);
  column->addWidget(m_message, 0, Qt::AlignHCenter);
  column->addSpacing(28);
  column->addWidget(m_button, 0, Qt::AlignHCenter);
  column->addStretch(1);

  // Both flags start false, so the first render shows the prompt and the idle button.
  render();
}

void LockScreen::render() {
  m_message->setText(m_failed ? kFailed : kPrompt);
  if (m_failed)
    m_message->setColorFn([](const AppColors&) { return AppColors::down(); });
  else
    m_message->setTextAlpha(0.5);
  m_button->setBusy(m_attempting);
}

void LockScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Only the first show starts a prompt on its own; a later hide and show waits for the user.
  if (!m_firstShow) return;
  m_firstShow = false;
  // The prompt comes after the first frame, so the user sees what it is for.
  QTimer::singleShot(0, this, [this] { _tryUnlock(); });
}

void LockScreen::keyPressEvent(QKeyEvent* e) {
  // Return works even while the button is disabled or lacks focus; _tryUnlock's guard drops it
  // during an attempt.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    _tryUnlock();
    return;
  }
  QWidget::keyPressEvent(e);
}

// Tab must not reach the routes underneath.
bool LockScreen::focusNextPrevChild(bool) {
  // The button, busy while the prompt is out, has the focus back once it is enabled again.
  if (FocusWhileDisabled::holdInsteadOfTab()) return true;
  // While the prompt is out the screen itself takes the focus, so it never passes to a widget
  // outside the screen.
  if (m_button->isEnabled())
    m_button->setFocus(Qt::TabFocusReason);
  else
    setFocus(Qt::TabFocusReason);
  // Returning true reports the move as handled, so Qt does not search further.
  return true;
}

QCoro::Task<> LockScreen::_tryUnlock() {
  // Ignores the automatic attempt, clicks and Enter while a prompt is already out.
  if (m_attempting) co_return;
  m_attempting = true;
  m_failed = false;
  render();
  // The screen can be destroyed while the prompt is open; self goes null then, and no member is
  // touched after resuming.
  QPointer<LockScreen> self(this);
  bool passed = false;
  try {
    passed = co_await BiometricLock::unlock();
  } catch (...) {
    passed = false;
  }
  if (!self) co_return;
  m_attempting = false;
  // A refusal keeps the lock and shows the failure line with the button enabled for another try.
  m_failed = !passed;
  render();
}
