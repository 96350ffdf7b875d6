/*
 * Runs the account sign-up form: the constructor builds the form inside the shared auth frame,
 * `_register` checks the fields with `_validate` and sends the request through a `WriteFlow`, and
 * a success opens the e-mail verification screen through `_verify`. `render` copies the screen's
 * state (the error line, the lost sign-up in `m_lost`, whether the referral field was asked for,
 * and busyness) onto the widgets, and runs after every change of that state. `isBusy` joins the
 * write flow's busyness with `m_verifying`, and it blocks new sign-ups, "Sign in" and the
 * lost-answer links alike.
 */
#include "screens/register_screen.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "ui/theme.h"
#include "screens/sign_in_flow.h"
#include "screens/verify_email_screen.h"
#include "services/api_call.h"
#include "services/auth_service.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "widgets/auth/auth_frame.h"
#include "widgets/common/auth_widgets.h"
#include "widgets/common/write_flow.h"
#include "widgets/kit/button.h"
#include "widgets/kit/text_field.h"

namespace {
// The messages `_validate` returns, one per rule it checks, in the order it checks them.
const QString kRegisterEmpty = QStringLiteral("Please fill in all fields.");
const QString kRegisterNameLength = QStringLiteral("Username must be between 3 and 30 characters.");
const QString kRegisterNameChars = QStringLiteral("Username can only contain letters, numbers, and underscores.");
const QString kRegisterBadEmail = QStringLiteral("Please enter a valid email address.");
const QString kRegisterShortPassword = QStringLiteral("Password must be at least 8 characters.");
const QString kRegisterLongPassword = QStringLiteral("Password must be at most 128 characters.");
const QString kRegisterMismatch = QStringLiteral("Passwords do not match.");
}  // namespace

namespace {
// A fresh `AuthService` is made for each send, and the request's answer is handed back unchanged
// to the write flow.
QCoro::Task<std::optional<QString>> signUp(QString username, QString email, QString password,
                                           std::optional<QString> referral) {
  AuthService auth;
  co_return co_await auth.register_(username, email, password, referral);
}
}  // namespace

RegisterScreen::RegisterScreen(QWidget* parent) : QWidget(parent) {
  m_writes = new WriteFlow(this);
  // Every change of the write flow's state, such as a send starting or ending, redraws the screen,
  // so the Create button's busy look follows it.
  connect(m_writes, &WriteFlow::changed, this, [this] { render(); });
  AuthFrame::fill(this, "registerScreen",
                  {AuthLogo::Style::Tile,
                   QStringLiteral("Start trading"),
                   QStringLiteral("in minutes."),
                   {QStringLiteral("Create a free account and get instant access"),
                    QStringLiteral("to real-time analytics, portfolio tracking, and"),
                    QStringLiteral("smart alerts \u2014 all in one place.")},
                   {{QStringLiteral("12,400+"), QStringLiteral("Assets Tracked")},
                    {QStringLiteral("$2.4B"), QStringLiteral("Daily Volume")},
                    {QStringLiteral("84,000+"), QStringLiteral("Active Traders")},
                    {QStringLiteral("99.99%"), QStringLiteral("Uptime")}}},
                  _buildFormContent());
  // The first draw hides the referral field and the lost-answer links, because `m_referralShown`
  // starts false and `m_lost` starts empty.
  render();
}

QWidget* RegisterScreen::_buildFormContent() {
  QWidget* form = nullptr;
  QVBoxLayout* column = AuthFrame::formColumn(&form, "registerForm");

  auto* signIn = addFormHeading(column, form, QStringLiteral("Create account"),
                                QStringLiteral("Already have an account? "), QStringLiteral("Sign in"));
  signIn->setObjectName("registerSignInLink");
  connect(signIn, &QAbstractButton::clicked, this, [this] { _back(); });

  m_errorBanner = new AuthBanner(AuthBanner::Kind::Error, form);
  m_errorBanner->setObjectName("registerError");
  column->addWidget(m_errorBanner);
  // The row offered after a lost answer; `render` shows it only while `m_lost` is set and the
  // error line is exactly `kMayHaveRegistered`.
  m_lostActions = new QWidget(form);
  auto* lostRow = new QHBoxLayout(m_lostActions);
  lostRow->setContentsMargins(0, 0, 0, 12);
  lostRow->setSpacing(16);
  auto* lostSignIn = makeLink(QStringLiteral("Sign in"), m_lostActions, 13);
  lostSignIn->setObjectName("registerLostSignIn");
  connect(lostSignIn, &QAbstractButton::clicked, this, [this] {
    if (!m_lost || isBusy()) return;
    // Pops with the lost sign-up's user name, and only while this screen is on top, so the screen
    // below receives that name.
    if (Navigator* nav = Navigator::of(this); nav && nav->isCurrent(this)) nav->pop(m_lost->first);
  });
  auto* lostVerify = makeLink(QStringLiteral("Enter the e-mail code"), m_lostActions, 13);
  lostVerify->setObjectName("registerLostVerify");
  connect(lostVerify, &QAbstractButton::clicked, this, [this] {
    // Note the argument order: `_verify` takes the e-mail address first, while `m_lost` holds the
    // user name first.
    if (m_lost && !isBusy()) _verify(m_lost->second, m_lost->first);
  });
  lostRow->addWidget(lostSignIn);
  lostRow->addWidget(lostVerify);
  lostRow->addStretch(1);
  column->addWidget(m_lostActions);

  const auto addField = [&](const QString& label, TextField* field, const QString& name) {
    addLabelledField(column, form, label, field, name);
  };
  const QString dots = QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
  m_username = makeAuthField(MI::person_outline, QStringLiteral("satoshi_n"), form);
  addField(QStringLiteral("USERNAME"), m_username, "registerUsername");
  m_email = makeAuthField(MI::mail_outline, QStringLiteral("you@example.com"), form);
  m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
  addField(QStringLiteral("EMAIL"), m_email, "registerEmail");
  m_password = makeAuthField(MI::lock_outline, QStringLiteral("At least 8 characters"), form);
  m_password->setObscured(true);
  m_password->eye()->setObjectName("registerPasswordEye");
  addField(QStringLiteral("PASSWORD"), m_password, "registerPassword");
  m_confirm = makeAuthField(MI::lock_outline, dots, form);
  m_confirm->setObscured(true);
  m_confirm->eye()->setObjectName("registerConfirmEye");
  connect(m_confirm->edit(), &QLineEdit::returnPressed, this, [this] { _register(); });
  addField(QStringLiteral("CONFIRM PASSWORD"), m_confirm, "registerConfirm");

  // The referral part: a link until asked for, then the field for the rest of the screen's life.
  m_referralLink = makeLink(QStringLiteral("Have a referral code?"), form, 13);
  m_referralLink->setObjectName("registerReferralLink");
  m_referralLink->setIcon(MI::card_giftcard);
  // Nothing in the shown code sets `m_referralShown` back to false, so once pressed the link stays
  // hidden and the field stays shown.
  connect(m_referralLink, &QAbstractButton::clicked, this, [this] {
    m_referralShown = true;
    render();
    m_referral->edit()->setFocus();
  });
  column->addWidget(m_referralLink, 0, Qt::AlignLeft);
  m_referralPart = new QWidget(form);
  auto* referralColumn = new QVBoxLayout(m_referralPart);
  referralColumn->setContentsMargins(0, 0, 0, 0);
  referralColumn->setSpacing(0);
  m_referral = makeAuthField(MI::card_giftcard, QStringLiteral("FRIEND-2025"), m_referralPart);
  m_referral->edit()->setInputMethodHints(Qt::ImhUppercaseOnly);
  addLabelledField(referralColumn, m_referralPart, QStringLiteral("REFERRAL CODE (OPTIONAL)"), m_referral,
                   "registerReferral", 8);
  auto* note = TextLabel::styled(QStringLiteral("You and your friend each get a free month of Pro."), 12, QFont::Normal,
                                 0.4, m_referralPart);
  referralColumn->addWidget(note);
  column->addWidget(m_referralPart);
  column->addSpacing(24);

  const FormActions actions =
      addFormActions(column, form, QStringLiteral("Create account"), "register", this, [this] { _register(); });
  m_create = actions.primary;
  // The Google sign-in gets a pointer to `m_error` and a callback that redraws, so its failures
  // appear on the same banner line.
  m_googleSignIn = new SignInFlow::GoogleSignIn(this, actions.google, true, &m_error, nullptr, [this] { render(); });
  return form;
}

// `m_verifying` is set only when a navigator exists, because without one no screen is pushed and
// there is nothing for `isBusy` to wait on.
QCoro::Task<> RegisterScreen::_verify(QString email, QString username) {
  QPointer<RegisterScreen> self(this);
  Navigator* nav = Navigator::of(this);
  m_verifying = nav != nullptr;
  render();
  if (!nav) co_return;
  Future<QVariant> verified = nav->push(new VerifyEmailScreen(email));
  co_await verified;
  // The screen may have been destroyed while the verification screen was open; `self` catches that
  // before any member is touched.
  if (!self) co_return;
  // Whatever the verification screen gave, the user name goes back to the sign-in screen.
  if (nav->isCurrent(this)) {
    nav->pop(username);
    co_return;
  }
  // If another page now sits above this one, the screen stays where it is and simply stops
  // counting as busy.
  m_verifying = false;
  render();
}

void RegisterScreen::render() {
  m_errorBanner->setMessage(m_error.value_or(QString()));
  // Because the text must match exactly, a later validation error hides the two links even though
  // `m_lost` still holds the lost sign-up.
  m_lostActions->setVisible(m_lost.has_value() && m_error == kMayHaveRegistered);
  m_referralLink->setVisible(!m_referralShown);
  m_referralPart->setVisible(m_referralShown);
  m_create->setBusy(isBusy());
}

void RegisterScreen::_back() {
  // A sign-up in flight decides where the user goes: on to the verification, or back here with
  // its error. Leaving now would drop that answer (and an account made by it).
  if (isBusy()) return;
  if (Navigator* nav = Navigator::of(this); nav && nav->isCurrent(this)) nav->pop();
}

// The rules are checked in a fixed order and the first one broken wins. For example, username "ab"
// gives the length message; "a b c" is 5 long and passes the length rule, then fails the character
// rule; password "abc" with confirm "abd" gives the too-short message before any mismatch is
// checked.
std::optional<QString> RegisterScreen::_validate(const QString& usernameTyped, const QString& emailTyped,
                                                 const QString& password, const QString& confirm) {
  const QString username = usernameTyped.trimmed();
  const QString email = emailTyped.trimmed();
  if (username.isEmpty() || email.isEmpty() || password.isEmpty() || confirm.isEmpty())
    return kRegisterEmpty;
  if (username.size() < 3 || username.size() > 30)
    return kRegisterNameLength;
  // The pattern accepts ASCII letters, digits and underscores only, so any accented letter or
  // space fails here, even when the length rule passed.
  static const QRegularExpression nameChars(QStringLiteral("^[a-zA-Z0-9_]+$"));
  if (!nameChars.match(username).hasMatch())
    return kRegisterNameChars;
  if (!SignInFlow::isEmailAddress(email)) return kRegisterBadEmail;
  if (password.size() < 8) return kRegisterShortPassword;
  if (password.size() > 128) return kRegisterLongPassword;
  // Because this check comes after the two length checks, its message can only appear for
  // passwords of 8 to 128 characters.
  if (const auto problem = AuthService::newPasswordProblem(password)) return problem;
  if (password != confirm) return kRegisterMismatch;
  return std::nullopt;
}

bool RegisterScreen::isBusy() const { return m_verifying || m_writes->isBusy(); }

QCoro::Task<> RegisterScreen::_register() {
  // One sign-up at a time: Enter while one runs (or while the verification screen is open) is ignored.
  if (isBusy()) co_return;
  if (const auto problem = _validate(m_username->text(), m_email->text(), m_password->text(), m_confirm->text())) {
    m_error = *problem;
    render();
    co_return;
  }
  QPointer<RegisterScreen> self(this);
  // The same trimmed values that `_validate` checked are the ones sent.
  const QString username = m_username->text().trimmed();
  const QString email = m_email->text().trimmed();
  const QString referral = m_referral->text().trimmed();
  // A held sign-up keeps its words and its way to sign in while the press asks whether to send again.
  m_error = m_writes->lineOnPress({});
  // `m_lost` is cleared only when `lineOnPress` gave no text, so a held sign-up keeps its name and
  // address for the lost-answer links.
  if (!m_error) m_lost.reset();
  WriteFlow::Write<std::optional<QString>> w;
  // The send captures copies of the values taken now and sends the password untrimmed, so every
  // send, including a resend, repeats the same request whatever the fields hold later. An empty
  // referral code becomes no code at all.
  w.send = [username, email, password = m_password->text(),
            code = referral.isEmpty() ? std::nullopt : std::optional<QString>(referral)] {
    return signUp(username, email, password, code);
  };
  // No read tells whether the account exists: the account may exist, and a second sign-up would be
  // told the name is taken. Sign-in and the e-mail check are offered instead.
  w.texts = {.refused = ApiCall::kUnreachable, .unknown = kMayHaveRegistered, .unreachable = ApiCall::kUnreachable};
  w.tell = WriteFlow::Tell::Caller;
  const auto ended = co_await m_writes->run(std::move(w));
  // Nothing is drawn when the screen is gone or the run gave no ending.
  if (!self || !ended) co_return;
  if (ended->done()) {
    co_await _verify(email, username);
    co_return;
  }
  // Only an unknown outcome records the lost sign-up; with the `unknown` text set above, the error
  // line becomes `kMayHaveRegistered`, and `render` then shows the links.
  if (ended->outcome == WriteFlow::Outcome::Unknown) m_lost = std::make_pair(username, email);
  m_error = ended->text;
  render();
}
