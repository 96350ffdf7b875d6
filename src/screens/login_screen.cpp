/*
 * Signs a user in from a form beside a panel of stats, and reaches registration and password reset
 * by pushing routes. Screen state lives in m_busy and in optional strings for the error, the
 * notice and the credential-store notice, plus the asset count. Every change goes through render,
 * which copies them into the three banners, the sign-in button and the stats grid. _login
 * validates the fields, awaits AuthService::login and, when asked for, the second-factor dialog,
 * then goes home or shows an error. Each coroutine keeps a QPointer and stops if the screen is
 * gone after an await.
 */
#include "screens/login_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QVBoxLayout>

#include "services/user_text.h"
#include "ui/write_hold.h"
#include "ui/theme.h"
#include "screens/forgot_password_screen.h"
#include "screens/register_screen.h"
#include "screens/sign_in_flow.h"
#include "services/api_call.h"
#include "services/auth_service.h"
#include "services/market_service.h"
#include "services/session_store/session_store.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "widgets/auth/auth_frame.h"
#include "widgets/common/auth_widgets.h"
#include "widgets/kit/button.h"
#include "widgets/kit/text_field.h"
#include "widgets/auth/two_factor_verify_dialog.h"

namespace {
// Shown in the first stat box until a positive asset total arrives.
const QString kNoCount = QStringLiteral("\u2014");

// With no count the first box shows the dash; with 12400 it shows "12,400". The other three boxes
// never change.
QList<StatPair> loginStats(const std::optional<int>& assets) {
  return {{assets ? LoginScreen::_formatCount(*assets) : kNoCount, QStringLiteral("Assets Tracked")},
          {QStringLiteral("5"), QStringLiteral("Chains Supported")},
          {QStringLiteral("4"), QStringLiteral("Platforms")},
          {QStringLiteral("AES-256"), QStringLiteral("Key Encryption")}};
}
const QString kLoginMissing = QStringLiteral("Please enter email and password.");
}  // namespace

LoginScreen::LoginScreen(QWidget* parent) : QWidget(parent) {
  // _buildFormContent runs as an argument, before fill itself, so m_username and the other fields
  // exist by the time setFocusProxy is called.
  m_stats = AuthFrame::fill(this, "loginScreen",
                            {AuthLogo::Style::Image,
                             QStringLiteral("Your markets,"),
                             QStringLiteral("your edge."),
                             {QStringLiteral("Professional-grade trading tools with real-time"),
                              QStringLiteral("analytics, portfolio tracking, and smart alerts"),
                              QStringLiteral("\u2014 all in one place.")},
                             loginStats(std::nullopt)},
                            _buildFormContent());
  m_stats->setObjectName("loginStats");
  // Whoever gives this screen the focus puts it where the user starts typing.
  setFocusProxy(m_username->edit());

  // The one-time word that a remembered session could not be kept on this computer.
  if (SessionStore::unavailableNoticeDue()) {
    m_storeNotice = SessionStore::unavailableNoticeText();
    // Marked shown as soon as its text is read, so it is shown once even if the user never signs
    // in.
    SessionStore::markUnavailableNoticeShown();
  }
  // The first render shows the dash; _loadAssetCount replaces it later if the market read answers.
  render();
  _loadAssetCount();
}

QWidget* LoginScreen::_buildFormContent() {
  QWidget* form = nullptr;
  // formColumn creates the form widget and hands it back through the pointer as well as returning
  // its layout.
  QVBoxLayout* column = AuthFrame::formColumn(&form, "loginForm");

  auto* create = addFormHeading(column, form, QStringLiteral("Sign in"), QStringLiteral("Don't have an account? "),
                                QStringLiteral("Create one free"));
  create->setObjectName("loginRegisterLink");
  connect(create, &QAbstractButton::clicked, this, [this] { _openRegister(); });

  m_noticeBanner = new AuthBanner(AuthBanner::Kind::Notice, form);
  m_noticeBanner->setObjectName("loginNotice");
  m_errorBanner = new AuthBanner(AuthBanner::Kind::Error, form);
  m_errorBanner->setObjectName("loginError");
  // The credential store's word is a warning: drawn in the notice's green with a check mark it
  // would read as a success.
  m_storeBanner = new AuthBanner(AuthBanner::Kind::Warning, form);
  m_storeBanner->setObjectName("loginStoreNotice");
  // Banners stack in this order from the top: store warning, notice, error.
  column->addWidget(m_storeBanner);
  column->addWidget(m_noticeBanner);
  column->addWidget(m_errorBanner);

  m_username = makeAuthField(MI::mail_outline, QStringLiteral("you@example.com"), form);
  m_username->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
  m_username->edit()->setMaxLength(UserText::kSignInNameMax);
  addLabelledField(column, form, QStringLiteral("USERNAME"), m_username, "loginUsername");

  m_password = makeAuthField(MI::lock_outline, QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"), form);
  m_password->setObscured(true);
  m_password->edit()->setMaxLength(UserText::kPasswordMax);
  m_password->eye()->setObjectName("loginPasswordEye");
  // Return in the password field signs in; the username field has no such connection here.
  connect(m_password->edit(), &QLineEdit::returnPressed, this, [this] { _login(); });
  addLabelledField(column, form, QStringLiteral("PASSWORD"), m_password, "loginPassword", 10);

  auto* forgot = makeLink(QStringLiteral("Forgot password?"), form, 13);
  forgot->setObjectName("loginForgotLink");
  connect(forgot, &QAbstractButton::clicked, this, [this] { _openForgotPassword(); });
  column->addWidget(forgot, 0, Qt::AlignRight);
  column->addSpacing(6);

  m_remember = new CheckRow(QStringLiteral("Remember me for 30 days"), form);
  m_remember->setObjectName("loginRemember");
  column->addWidget(m_remember, 0, Qt::AlignLeft);
  column->addSpacing(22);

  // The primary button's click goes to _login, whose m_busy guard drops a second press.
  const FormActions actions = addFormActions(column, form, QStringLiteral("Sign in"), "login", this, [this] { _login(); });
  m_signIn = actions.primary;
  // Enter signs in from anywhere in the form, as it does in the fields; buttons and check boxes
  // would let it pass unheard (Space still ticks the box and presses the button).
  m_remember->installEventFilter(this);
  m_signIn->installEventFilter(this);
  // Google sign-in writes the same m_error and m_notice fields and calls render, so its messages
  // use the same banners.
  m_googleSignIn = new SignInFlow::GoogleSignIn(this, actions.google, false, &m_error, &m_notice, [this] { render(); });

  return form;
}

bool LoginScreen::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == m_remember || watched == m_signIn)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Masking off KeypadModifier lets keypad Enter count; Enter with Shift, Ctrl or another
    // modifier is left to the widget.
    if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      _login();
      // Consumed, so the check box and button never see this Enter.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void LoginScreen::render() {
  m_storeBanner->setMessage(m_storeNotice.value_or(QString()));
  m_noticeBanner->setMessage(m_notice.value_or(QString()));
  m_errorBanner->setMessage(m_error.value_or(QString()));
  m_signIn->setBusy(m_busy);
  // The stats grid is rebuilt on every render from m_assetCount, which keeps the dash while it is
  // unset.
  m_stats->setStats(loginStats(m_assetCount));
}

QString LoginScreen::_formatCount(int count) {
  // \B keeps a comma out of the first position, and the lookahead needs a multiple of three digits
  // up to the end: 1234567 gives "1,234,567" and 999 stays "999".
  static const QRegularExpression groups(QStringLiteral("\\B(?=(\\d{3})+(?!\\d))"));
  return QString::number(count).replace(groups, QStringLiteral(","));
}

QCoro::Task<> LoginScreen::_loadAssetCount() {
  QPointer<LoginScreen> self(this);
  try {
    MarketService markets;
    // Only the page's total is read, so the smallest page is asked for.
    const std::optional<MarketPage> page = co_await markets.list(1, 1);
    if (!self) co_return;
    // A missing page or a total of zero keeps the dash and skips the render.
    if (page && page->total >= 1) {
      m_assetCount = page->total;
      render();
    }
  } catch (...) {
    // The box keeps its dash.
  }
}

QCoro::Task<> LoginScreen::_login() {
  // One attempt at a time: Enter while a sign-in runs is ignored.
  if (m_busy) co_return;
  const QString username = m_username->text().trimmed();
  const QString password = m_password->text();
  // A password of only spaces is refused, but the password sent is the untrimmed text.
  if (username.isEmpty() || password.trimmed().isEmpty()) {
    m_error = kLoginMissing;
    render();
    co_return;
  }
  QPointer<LoginScreen> self(this);
  m_busy = true;
  m_error.reset();
  m_notice.reset();
  // The one-time store warning also goes away on the first sign-in attempt.
  m_storeNotice.reset();
  render();
  // Read before any await, so ticking the box during the request does not change what is sent or
  // passed to the dialog.
  const bool remember = m_remember->isChecked();
  try {
    AuthService auth;
    // The sign-in is sent: the page stays until it answers.
    auto hold = std::make_optional<WritingScope>(this);
    const LoginResult result = co_await auth.login(username, password, remember);
    if (!self) co_return;
    // The hold ends as soon as the answer arrives, before the second-factor dialog opens.
    hold.reset();
    if (!result.success) {
      // The server's message is preferred; the generic line is used only when none came back.
      m_error = result.message.value_or(QStringLiteral("Invalid email or password."));
    } else if (result.requiresTwoFactor && result.tempToken) {
      const bool verified = co_await showTwoFactorVerifyDialog(this, *result.tempToken, remember);
      if (!self) co_return;
      // A dialog that ends unverified leaves the user on this form, busy cleared and no error
      // shown.
      if (verified) _goHome();
    } else {
      _goHome();
    }
  } catch (...) {
    if (!self) co_return;
    // Any exception, from the request or the dialog, is reported as the server being unreachable.
    m_error = ApiCall::kUnreachable;
  }
  if (!self) co_return;
  // Also reached after _goHome, so the button leaves its busy state even when the screen stays in
  // memory.
  m_busy = false;
  render();
}

void LoginScreen::_goHome() { SignInFlow::goHome(this, false); }

QCoro::Task<> LoginScreen::_openRegister() {
  Navigator* nav = Navigator::of(this);
  if (!nav) co_return;
  QPointer<LoginScreen> self(this);
  // The future resolves with the value the register route closes with.
  Future<QVariant> closed = nav->push(new RegisterScreen, RouteSettings{QStringLiteral("/register"), {}});
  const QVariant result = co_await closed;
  // Only a string result means an account was made; that string fills the username field.
  if (!self || !result.isValid() || result.typeId() != QMetaType::QString) co_return;
  m_username->setText(result.toString());
  m_error.reset();
  m_notice = QStringLiteral("Account created successfully! Please sign in.");
  render();
}

QCoro::Task<> LoginScreen::_openForgotPassword() {
  Navigator* nav = Navigator::of(this);
  if (!nav) co_return;
  QPointer<LoginScreen> self(this);
  const QString typed = m_username->text().trimmed();
  // The typed text is passed on for prefilling only when it looks like an e-mail address.
  const std::optional<QString> email = SignInFlow::isEmailAddress(typed) ? std::optional<QString>(typed) : std::nullopt;
  Future<QVariant> closed =
      nav->push(new ForgotPasswordScreen(email), RouteSettings{QStringLiteral("/forgot-password"), {}});
  const QVariant result = co_await closed;
  // Any string result counts as a completed reset; the username field is left as it was.
  if (!self || !result.isValid() || result.typeId() != QMetaType::QString) co_return;
  m_error.reset();
  m_notice = QStringLiteral("Password reset! Sign in with your new password.");
  render();
}
