/*
 * Runs the signed-out screen where a newly registered address is confirmed with a six-digit code,
 * and drives two asynchronous requests through AuthService: checking the code and sending a new
 * one. Each action sets a busy flag, clears the error and calls render. render derives every
 * widget's enabled state, text and busy look from m_verifying, m_resending, m_error and
 * m_cooldown. A one-second timer counts m_cooldown down and re-renders on each tick; the
 * constructor starts it, so resending is blocked right after the first code is mailed. Both
 * coroutines hold a QPointer and stop touching the screen if it was destroyed during the await.
 */
#include "screens/verify_email_screen.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/write_hold.h"
#include "ui/theme.h"
#include "services/auth_service.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "widgets/common/auth_widgets.h"
#include "widgets/kit/button.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/page_header.h"
#include "widgets/common/toast.h"
#include "widgets/common/tint_badge.h"

namespace {
constexpr int kColumnWidth = 420;
// The resend link stays disabled this many seconds after the screen opens and after each resend
// that returns an answer, so its text counts from "Resend code in 60s" down to "in 1s".
constexpr int kCooldownSeconds = 60;
const QString kConnectionError = QStringLiteral("Connection error. Try again.");

}  // namespace

VerifyEmailScreen::VerifyEmailScreen(QString email, QWidget* parent) : Page(parent), m_email(std::move(email)) {
  setObjectName("verifyEmailScreen");
  Navigator::markSignedOutPage(this);
  const FormScroll scroll = addFormScroll(columnUnder(new PageHeader(QStringLiteral("Verify your email"), {}, this)),
                                         kColumnWidth, 0, 1);
  QWidget* holder = scroll.form;
  QVBoxLayout* column = scroll.column;
  column->addWidget(new TintBadge(72, 20, AppColors::accent(), 0.12, MI::mark_email_unread, 36, holder), 0, Qt::AlignHCenter);
  column->addSpacing(24);
  auto* title = TextLabel::styled(QStringLiteral("Check your email"), 22, QFont::Bold, 1, holder);
  title->setAlignment(Qt::AlignHCenter);
  column->addWidget(title);
  column->addSpacing(10);
  auto* line = TextLabel::styled(
      QStringLiteral("We sent a 6-digit code to ") + m_email + QStringLiteral(". It expires in 10 minutes."), 14,
      QFont::Normal, 0.55, holder, true);
  line->setObjectName("verifyEmailLine");
  line->setAlignment(Qt::AlignHCenter);
  column->addWidget(line);
  column->addSpacing(28);

  // The first callback re-renders on every edit, so the verify button turns on as soon as the
  // field holds six characters; the second callback submits the code.
  const CodeEntry entry = addCodeEntry(column, holder, true, this, [this] { render(); }, [this] { _verify(); });
  m_code = entry.code;
  m_code->setObjectName("verifyEmailCode");
  m_errorRow = entry.error;
  m_errorRow->setObjectName("verifyEmailError");
  m_verifyButton = entry.verify;
  m_verifyButton->setObjectName("verifyEmailButton");
  column->addSpacing(16);

  m_resendButton = makeLink(QStringLiteral("Resend code"), holder, 14);
  m_resendButton->setObjectName("verifyEmailResend");
  // The color is recomputed from m_cooldown on each paint, so the link stays grey while counting
  // down and turns accent at zero.
  m_resendButton->setColorFn([this](const AppColors& c) { return m_cooldown == 0 ? AppColors::accent() : c.text(0.35); });
  connect(m_resendButton, &QAbstractButton::clicked, this, [this] { _resend(); });
  column->addWidget(m_resendButton, 0, Qt::AlignHCenter);
  column->addSpacing(8);

  m_laterButton = makeLink(QStringLiteral("I'll verify later"), holder, 14, QFont::Medium);
  m_laterButton->setObjectName("verifyEmailLater");
  m_laterButton->setColorFn([](const AppColors& c) { return c.text(0.55); });
  connect(m_laterButton, &QAbstractButton::clicked, this, [this] {
    // Popping with false tells the caller the address is still unverified; the isCurrent check
    // keeps the link from popping some other page when this one is no longer on top.
    if (Navigator* nav = Navigator::of(this); nav && nav->isCurrent(this)) nav->pop(false);
  });
  column->addWidget(m_laterButton, 0, Qt::AlignHCenter);

  // Owned by the screen: it stops with it.
  m_cooldownTimer = new QTimer(this);
  m_cooldownTimer->setObjectName("verifyEmailCooldown");
  m_cooldownTimer->setInterval(1000);
  connect(m_cooldownTimer, &QTimer::timeout, this, [this] {
    // std::max keeps the count at zero if a tick arrives after it has already reached zero.
    m_cooldown = std::max(0, m_cooldown - 1);
    if (m_cooldown == 0) m_cooldownTimer->stop();
    render();
  });

  // The code field has the keyboard as soon as the screen shows (the navigator focuses the page).
  setFocusProxy(m_code);
  _startCooldown();
}

void VerifyEmailScreen::showEvent(QShowEvent*) {
  // Focus is taken only while the field is enabled, so showing the screen during a verification
  // leaves focus where it is.
  if (m_code->isEnabled() && !m_code->hasFocus()) m_code->setFocus();
}

VerifyEmailScreen::~VerifyEmailScreen() { m_cooldownTimer->stop(); }

void VerifyEmailScreen::render() {
  static_cast<InlineError*>(m_errorRow)->setMessage(m_error.value_or(QString()));
  m_code->setEnabled(!m_verifying);
  m_verifyButton->setBusy(m_verifying);
  // The six-character test uses the raw text, and _verify repeats it on the trimmed text.
  m_verifyButton->setEnabled(!m_verifying && m_code->text().size() == 6);
  // The countdown text wins over "Sending…", so the label never shows both states at once.
  if (m_cooldown > 0)
    m_resendButton->setText(QStringLiteral("Resend code in %1s").arg(m_cooldown));
  else if (m_resending)
    m_resendButton->setText(QStringLiteral("Sending\u2026"));
  else
    m_resendButton->setText(QStringLiteral("Resend code"));
  m_resendButton->setEnabled(!m_resending && m_cooldown == 0);
  // The label's width changes every second, so the layout is asked to measure it again.
  m_resendButton->updateGeometry();
  m_resendButton->update();
  m_laterButton->setEnabled(!m_verifying);
}

void VerifyEmailScreen::_startCooldown() {
  // Stopping first restarts the interval from now, so the first tick after a resend comes a full
  // second later.
  m_cooldownTimer->stop();
  m_cooldown = kCooldownSeconds;
  render();
  m_cooldownTimer->start();
}

QCoro::Task<> VerifyEmailScreen::_verify() {
  const QString code = m_code->text().trimmed();
  // The m_verifying test drops a second submit, such as Enter pressed twice, while a check is
  // already out.
  if (code.size() != 6 || m_verifying) co_return;
  QPointer<VerifyEmailScreen> self(this);
  m_verifying = true;
  m_error.reset();
  render();
  try {
    AuthService auth;
    // The page stays while the code is checked, so the answer is told where it was asked.
    auto hold = std::make_optional<WritingScope>(this);
    const std::optional<QString> error = co_await auth.verifyEmail(m_email, code);
    if (!self) co_return;
    hold.reset();
    if (!error) {
      AppToast::success(QStringLiteral("Email verified \u2014 you can sign in now."));
      m_verifying = false;
      // When this page is no longer on top, nothing is popped and the code falls through to
      // re-enable the field below.
      if (Navigator* nav = Navigator::of(this); nav && nav->isCurrent(this)) {
        nav->pop(true);
        co_return;
      }
    } else {
      m_error = *error;
      // Emptied for the next code; set before the flag drops so the empty text starts nothing.
      m_code->clear();
    }
  } catch (...) {
    if (!self) co_return;
    // An exception keeps the typed code and shows the generic connection message.
    m_error = kConnectionError;
  }
  if (!self) co_return;
  m_verifying = false;
  render();
  m_code->setFocus();
}

QCoro::Task<> VerifyEmailScreen::_resend() {
  // Both guards must pass: the button is also disabled in these states, but this coroutine can
  // still be reached directly.
  if (m_resending || m_cooldown > 0) co_return;
  QPointer<VerifyEmailScreen> self(this);
  m_resending = true;
  m_error.reset();
  render();
  try {
    AuthService auth;
    const auto [sent, error] = co_await auth.resendVerification(m_email);
    if (!self) co_return;
    if (sent)
      AppToast::success(QStringLiteral("A new code is on its way."));
    else
      m_error = error.value_or(QStringLiteral("Could not send a new code."));
    // The countdown restarts whether the server sent a code or refused, so a refusal cannot be
    // retried at once. An exception skips this line, so the link becomes usable again as soon as
    // m_resending drops.
    _startCooldown();
  } catch (...) {
    if (!self) co_return;
    m_error = kConnectionError;
  }
  if (!self) co_return;
  m_resending = false;
  render();
}
