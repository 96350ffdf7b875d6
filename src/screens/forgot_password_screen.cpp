/*
 * Walks a password reset through three steps, email, code and new password, whose widgets are all
 * built up front and kept; render only shows the current step's box, sets the titles and banners,
 * and marks the buttons busy. Every request goes through runStep onto one WriteFlow, so while any
 * request is out no other step can start and Back does nothing. A sent code moves to the code
 * step, an accepted code stores the reset token and moves to the password step, and a done reset
 * pops the page with the trimmed email. A refused reset returns to the email step.
 */
#include "screens/forgot_password_screen.h"

#include <QPointer>
#include <QVBoxLayout>

#include "services/user_text.h"
#include "ui/focus/reading_order.h"
#include "ui/theme.h"
#include "screens/sign_in_flow.h"
#include "services/api_call.h"
#include "services/auth_service.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "widgets/common/auth_widgets.h"
#include "widgets/kit/button.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/write_flow.h"

namespace {
const QString kForgotBadEmail = QStringLiteral("Please enter a valid email address.");
const QString kForgotBadCode = QStringLiteral("Enter the 6-digit code from your email.");
const QString kForgotShortPassword = QStringLiteral("Password must be at least 8 characters.");
const QString kForgotMismatch = QStringLiteral("Passwords do not match.");
const QString kDots = QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");

// Step values index m_steps, m_buttons and the titles in render, so the slots follow the enum's
// order: email 0, otp 1, password 2.
int index(ForgotPasswordScreen::Step s) { return int(s); }

// "← Back".
Button* backControl(QWidget* parent) {
  Button* back = makeLink(QStringLiteral("Back"), parent, 14, QFont::Medium);
  back->setIcon(MI::arrow_back);
  back->setColorFn([](const AppColors& c) { return c.text(0.7); });
  FocusOrder::setCloseMark(back);
  return back;
}
}  // namespace

ForgotPasswordScreen::ForgotPasswordScreen(std::optional<QString> email, QWidget* parent) : Page(parent) {
  setObjectName("forgotPasswordScreen");
  Navigator::markSignedOutPage(this);
  setAutoFillBackground(false);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  const FormScroll scroll = addFormScroll(outer, AuthStyle::kFormMaxWidth, 1, 2);
  QWidget* holder = scroll.form;
  QVBoxLayout* column = scroll.column;
  auto* back = backControl(holder);
  back->setObjectName("forgotBack");
  connect(back, &QAbstractButton::clicked, this, [this] { _back(); });
  column->addWidget(back, 0, Qt::AlignLeft);
  column->addSpacing(28);

  m_title = TextLabel::styled({}, 30, QFont::Bold, 1, holder);
  m_title->setObjectName("forgotTitle");
  column->addWidget(m_title);
  column->addSpacing(8);
  m_subtitle = TextLabel::styled({}, 14, QFont::Normal, 0.55, holder, true);
  m_subtitle->setObjectName("forgotSubtitle");
  column->addWidget(m_subtitle);
  column->addSpacing(28);

  m_errorBanner = new AuthBanner(AuthBanner::Kind::Error, holder);
  m_errorBanner->setObjectName("forgotError");
  m_infoBanner = new AuthBanner(AuthBanner::Kind::Info, holder);
  m_infoBanner->setObjectName("forgotInfo");
  column->addWidget(m_errorBanner);
  column->addWidget(m_infoBanner);

  // Each step is built once and only hidden later, so text typed in an earlier step survives going
  // back. _stepContent also fills m_email and the other fields, so this loop has to run before
  // m_email is read below.
  for (Step s : {Step::email, Step::otp, Step::password}) {
    m_steps[index(s)] = _stepContent(s);
    // _stepContent creates the box without a parent; the form holder takes ownership here.
    m_steps[index(s)]->setParent(holder);
    column->addWidget(m_steps[index(s)]);
  }
  if (email) m_email->setText(*email);
  // The WriteFlow is created after the steps, and the first render comes after it, because render
  // reads isBusy and touches every step's button.
  m_writes = new WriteFlow(this);
  // Each change in the write's state redraws, so the busy spinners and the resend link follow the
  // request.
  connect(m_writes, &WriteFlow::changed, this, [this] { render(); });
  render();
}

QWidget* ForgotPasswordScreen::_stepContent(Step step) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Every case below calls this exactly once, so all three slots of m_buttons are filled before
  // render loops over them.
  const auto primary = [&](const QString& label, const char* name, auto action) {
    auto* button = makePrimaryButton(label, false, AuthStyle::kButtonHeight, box);
    button->setObjectName(name);
    // The action may be a coroutine; its task is dropped here and it runs on by itself.
    connect(button, &QAbstractButton::clicked, this, action);
    column->addSpacing(24);
    column->addWidget(button);
    m_buttons[index(step)] = button;
  };
  switch (step) {
    case Step::email:
      m_email = makeAuthField(MI::mail_outline, QStringLiteral("you@example.com"), box);
      m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
      m_email->edit()->setMaxLength(UserText::kSignInNameMax);
      connect(m_email->edit(), &QLineEdit::returnPressed, this, [this] { _sendCode(); });
      addLabelledField(column, box, QStringLiteral("EMAIL"), m_email, "forgotEmail", 0);
      primary(QStringLiteral("Send code"), "forgotSendCode", [this] { _sendCode(); });
      break;
    case Step::otp: {
      m_code = makeAuthField(MI::pin, QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022"), box);
      addLabelledField(column, box, QStringLiteral("6-DIGIT CODE"), m_code, "forgotCode", 0);
      QLineEdit* edit = m_code->edit();
      // The filter takes the same length, 6, that _verifyCode checks before sending.
      m_code->setInputFilter(InputFilter::code(6));
      edit->setInputMethodHints(Qt::ImhDigitsOnly);
      QFont spaced = edit->font();
      // An absolute 8 px gap between characters spreads the six code characters apart.
      spaced.setLetterSpacing(QFont::AbsoluteSpacing, 8);
      edit->setFont(spaced);
      connect(edit, &QLineEdit::returnPressed, this, [this] { _verifyCode(); });
      primary(QStringLiteral("Verify code"), "forgotVerifyCode", [this] { _verifyCode(); });
      column->addSpacing(16);
      m_resend = makeLink(QStringLiteral("Didn't get it? Resend code"), box, 13);
      m_resend->setObjectName("forgotResend");
      connect(m_resend, &QAbstractButton::clicked, this, [this] { _resendCode(); });
      column->addWidget(m_resend, 0, Qt::AlignHCenter);
      break;
    }
    case Step::password:
      m_newPassword = makeAuthField(MI::lock_outline, QStringLiteral("At least 8 characters"), box);
      m_newPassword->setObscured(true);
      addLabelledField(column, box, QStringLiteral("NEW PASSWORD"), m_newPassword, "forgotNewPassword");
      m_confirm = makeAuthField(MI::lock_outline, kDots, box);
      m_confirm->setObscured(true);
      // Only the confirm field submits on Return; Return in the new password field does nothing.
      connect(m_confirm->edit(), &QLineEdit::returnPressed, this, [this] { _resetPassword(); });
      addLabelledField(column, box, QStringLiteral("CONFIRM PASSWORD"), m_confirm, "forgotConfirm", 0);
      primary(QStringLiteral("Reset password"), "forgotResetPassword", [this] { _resetPassword(); });
      break;
  }
  return box;
}

void ForgotPasswordScreen::render() {
  static const QString titles[] = {QStringLiteral("Forgot password?"), QStringLiteral("Enter the code"),
                                   QStringLiteral("Set a new password")};
  m_title->setText(titles[index(m_step)]);
  switch (m_step) {
    case Step::email:
      m_subtitle->setText(QStringLiteral("Enter your account email and we'll send you a 6-digit code to reset it."));
      break;
    case Step::otp:
      // The address shown is the field's trimmed text, the same form that _sendCode sends.
      m_subtitle->setText(QStringLiteral("We sent a 6-digit code to ") + m_email->text().trimmed() +
                          QStringLiteral(". It expires in 10 minutes."));
      break;
    case Step::password:
      m_subtitle->setText(QStringLiteral("Choose a strong password you haven't used before."));
      break;
  }
  m_errorBanner->setMessage(m_error.value_or(QString()));
  m_infoBanner->setMessage(m_info.value_or(QString()));
  // Busy marks all three buttons, the hidden ones too, so a step returned to after Back still
  // matches the write's state.
  const bool busy = m_writes->isBusy();
  for (int i = 0; i < 3; ++i) {
    m_steps[i]->setVisible(i == index(m_step));
    m_buttons[i]->setBusy(busy);
  }
  // The resend link is disabled rather than shown busy, so a second code cannot be asked for while
  // a request is out.
  m_resend->setEnabled(!busy);
}

template <class R>
QCoro::Task<std::optional<WriteFlow::Ended<R>>> ForgotPasswordScreen::runStep(WriteFlow::Write<R> w) {
  // The screen can be deleted while the request is awaited; self turns null then and nothing is
  // touched.
  QPointer<ForgotPasswordScreen> self(this);
  // A press while busy yields nullopt, which every caller treats as "nothing happened".
  if (m_writes->isBusy()) co_return std::nullopt;
  // The previous error is replaced by whatever line WriteFlow gives for pressing this item, and
  // the old info message goes.
  m_error = m_writes->lineOnPress(w.item);
  m_info.reset();
  render();
  // The outcome comes back here instead of being shown by WriteFlow; this method puts a failed
  // outcome's text in the error banner.
  w.tell = WriteFlow::Tell::Caller;
  auto ended = co_await m_writes->run(std::move(w));
  if (!self || !ended) co_return std::nullopt;
  // Only an outcome that did not end done sets the error; a done one keeps the line from the
  // press.
  if (!ended->done()) m_error = ended->text;
  render();
  co_return ended;
}

namespace {
// A code mailed to the address; sending it again mails a newer one.
WriteFlow::Write<std::optional<QString>> codeSend(const QString& email) {
  WriteFlow::Write<std::optional<QString>> w;
  // Each step is its own write: a step held with its outcome unknown asks before that step only.
  w.item = QStringLiteral("code");
  // The address is captured by value, so editing the field while the request is out does not
  // change what was sent.
  w.send = [email]() -> QCoro::Task<std::optional<QString>> {
    AuthService auth;
    co_return co_await auth.forgotPassword(email);
  };
  w.texts = {
      .refused = ApiCall::kUnreachable,
      .unknown = ForgotPasswordScreen::kMayHaveSentCode,
      .unreachable = ApiCall::kUnreachable,
  };
  return w;
}
}  // namespace

// The address is checked before any request; a bad one only sets the error and leaves the info
// banner as it was.
QCoro::Task<> ForgotPasswordScreen::_sendCode() {
  if (m_writes->isBusy()) co_return;
  const QString email = m_email->text().trimmed();
  if (!SignInFlow::isEmailAddress(email)) {
    m_error = kForgotBadEmail;
    render();
    co_return;
  }
  QPointer<ForgotPasswordScreen> self(this);
  const auto ended = co_await runStep(codeSend(email));
  // A destroyed screen, a press while busy, or a send that did not end done all leave the step
  // unchanged.
  if (!self || !ended || !ended->done()) co_return;
  m_step = Step::otp;
  m_info = QStringLiteral("If an account exists for ") + email + QStringLiteral(", a 6-digit code is on its way.");
  render();
  m_code->edit()->setFocus();
}

QCoro::Task<> ForgotPasswordScreen::_verifyCode() {
  if (m_writes->isBusy()) co_return;
  const QString code = m_code->text().trimmed();
  // Only the length of the trimmed text is checked here; the filter on the field limits what can
  // be typed.
  if (code.size() != 6) {
    m_error = kForgotBadCode;
    render();
    co_return;
  }
  QPointer<ForgotPasswordScreen> self(this);
  const QString email = m_email->text().trimmed();
  WriteFlow::Write<ResetOtpResult> w;
  w.item = QStringLiteral("verify");
  w.send = [email, code]() -> QCoro::Task<ResetOtpResult> {
    AuthService auth;
    co_return co_await auth.verifyResetOtp(email, code);
  };
  // An answer without a token counts as refused, with the server's error text or a default line,
  // so a token is guaranteed for an accepted result.
  w.refusal = [](const ResetOtpResult& result) -> std::optional<QString> {
    if (result.token) return std::nullopt;
    return result.error.value_or(QStringLiteral("The code is invalid or has expired."));
  };
  w.texts = {.refused = ApiCall::kUnreachable, .unknown = kCodeNotChecked, .unreachable = ApiCall::kUnreachable};
  const auto ended = co_await runStep(std::move(w));
  if (!self || !ended) co_return;
  const ResetOtpResult* checked = ended->accepted();
  if (!checked || !checked->token) co_return;
  // The token is kept for the password step, whose request captures it.
  m_resetToken = *checked->token;
  m_step = Step::password;
  render();
  m_newPassword->edit()->setFocus();
}

QCoro::Task<> ForgotPasswordScreen::_resendCode() {
  if (m_writes->isBusy()) co_return;
  QPointer<ForgotPasswordScreen> self(this);
  // Resend uses the field's current trimmed text without checking it again.
  const auto ended = co_await runStep(codeSend(m_email->text().trimmed()));
  if (!self || !ended || !ended->done()) co_return;
  m_info = QStringLiteral("A new code has been sent.");
  render();
}

QCoro::Task<> ForgotPasswordScreen::_resetPassword() {
  if (m_writes->isBusy()) co_return;
  const QString password = m_newPassword->text();
  // The length is counted in QString units on the raw text, which is not trimmed; the service's
  // own rules come next.
  if (password.size() < 8) {
    m_error = kForgotShortPassword;
    render();
    co_return;
  }
  if (const auto problem = AuthService::newPasswordProblem(password)) {
    m_error = *problem;
    render();
    co_return;
  }
  // The confirmation must match exactly, with no trimming on either side.
  if (password != m_confirm->text()) {
    m_error = kForgotMismatch;
    render();
    co_return;
  }
  QPointer<ForgotPasswordScreen> self(this);
  WriteFlow::Write<std::optional<QString>> w;
  w.item = QStringLiteral("reset");
  // The token and password are captured at press time.
  w.send = [token = m_resetToken, password]() -> QCoro::Task<std::optional<QString>> {
    AuthService auth;
    co_return co_await auth.resetPassword(token, password);
  };
  // No read tells whether the password changed: a lost answer says it may have, and the step stays.
  w.texts = {.refused = ApiCall::kUnreachable, .unknown = kMayHaveReset, .unreachable = ApiCall::kUnreachable};
  const auto ended = co_await runStep(std::move(w));
  if (!self || !ended) co_return;
  if (ended->done()) {
    // The pop carries the address back, and only while this page is the navigator's current one.
    if (Navigator* nav = Navigator::of(this); nav && nav->isCurrent(this)) nav->pop(m_email->text().trimmed());
    co_return;
  }
  // Refused: the reset token is spent or stale, so it starts again with a new code.
  if (ended->answer) {
    m_step = Step::email;
    render();
  }
}

void ForgotPasswordScreen::_back() {
  // A request in flight answers for the step it was sent from: the page waits for it, as Esc does.
  if (m_writes->isBusy()) return;
  // On the first step Back leaves the page with no result.
  if (m_step == Step::email) {
    if (Navigator* nav = Navigator::of(this); nav && nav->isCurrent(this)) nav->pop();
    return;
  }
  // Back steps one place: password to otp, otp to email.
  m_step = m_step == Step::otp ? Step::email : Step::otp;
  // Messages belong to the step that raised them, so both are cleared on the way back.
  m_error.reset();
  m_info.reset();
  render();
}
