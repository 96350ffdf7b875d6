// The sign-in, sign-up, e-mail verification and password reset screens and the second-factor
// dialog, used as a person would: in the application window, against the development back end.
#include <QLayout>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <functional>

#include "ui/theme.h"
#include "ui/text_label.h"
#include "app/trading_app.h"
#include "browser_client.h"
#include "dev_fixture.h"
#include "fixture.h"
#include "await_task.h"
#include "paint_counter.h"
#include "screens/forgot_password_screen.h"
#include "screens/home_shell.h"
#include "screens/login_screen.h"
#include "screens/register_screen.h"
#include "screens/verify_email_screen.h"
#include "services/api_call.h"
#include "services/api_config.h"
#include "services/auth_service.h"
#include "services/browser_sign_in.h"
#include "services/market_service.h"
#include "services/open_url/open_url.h"
#include "services/session_store/session_store.h"
#include "services/user_text.h"
#include "test_main.h"
#include "widgets/account/change_password_dialog.h"
#include "test_timing.h"
#include "ui/navigator.h"
#include "ui/anim.h"
#include "ui/overlay_host.h"
#include "ui/snack_bar.h"
#include "widgets/auth/auth_frame.h"
#include "widgets/common/auth_widgets.h"
#include "widgets/auth/account_confirm_dialog.h"
#include "widgets/common/elided_label.h"
#include "widgets/kit/button.h"
#include "widgets/kit/input_filter.h"
#include "widgets/kit/text_field.h"
#include "widgets/auth/two_factor_verify_dialog.h"
#include "widgets/common/toast.h"

using TestAwait::finish;

namespace {

QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

void type(QWidget* root, const QString& name, const QString& text) {
  auto* edit = root->findChild<QLineEdit*>(name);
  QVERIFY2(edit, qPrintable("no field " + name));
  edit->setFocus();
  edit->clear();
  QTest::keyClicks(edit, text);
}

void click(QWidget* root, const QString& name) {
  auto* button = root->findChild<QAbstractButton*>(name);
  QVERIFY2(button, qPrintable("no button " + name));
  // A page just pushed may not be laid out yet, and a press outside a button does nothing.
  QTRY_VERIFY(button->isVisible() && !button->rect().isEmpty());
  QTest::mouseClick(button, Qt::LeftButton);
}

QString fieldText(QWidget* root, const QString& name) {
  auto* edit = root->findChild<QLineEdit*>(name);
  return edit ? edit->text() : QStringLiteral("<none>");
}

template <class B>
QString bannerText(QWidget* root, const QString& name) {
  auto* b = root->findChild<B*>(name);
  return b ? b->message() : QStringLiteral("<none>");
}

// The same through a guard, for a screen that may have gone meanwhile.
template <class B, class W>
QString bannerIfShown(const QPointer<W>& on, const QString& name) {
  return on ? bannerText<B>(on.data(), name) : QStringLiteral("<screen gone>");
}

// The share of a picture's pixels that stand well apart from its mean lightness (mean): text,
// marks and fills drawn on the page. A blank page, or one left unpainted, has next to none.
double inkShare(const QImage& image, int mean) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  qint64 ink = 0;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) ink += std::abs(qGray(line[x]) - mean) > 64;
  }
  return double(ink) / (qint64(rgb.width()) * rgb.height());
}

// Whether the whole of a widget is in its window's view: no parent or scroll area clips it.
bool wholeInWindow(QWidget* w) {
  const QRect inWindow(w->mapTo(w->window(), QPoint()), w->size());
  return w->visibleRegion().boundingRect() == w->rect() && w->window()->rect().contains(inWindow);
}

}  // namespace

class SignInScreensTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<DevFixture> m_dev;
  std::unique_ptr<TradingApp> m_app;
  MemorySecretBackend* m_store = nullptr;
  std::unique_ptr<TestBrowser::OpenedUrls> m_opened;

  DevServer& srv() { return m_dev->server(); }
  Navigator* nav() { return m_app->navigator(); }
  QWidget* top() { return nav()->currentPage(); }
  bool remembered() const { return m_store->values().contains("access_token"); }
  int requestsTo(const QString& path) {
    int n = 0;
    for (const DevRequest& r : srv().requests()) n += r.path == path;
    return n;
  }

  // Presses a button of the "Continue as …?" prompt once it shows.
  void answerAccountPrompt(const QString& button) {
    QTRY_VERIFY(m_app->overlays()->count() == 1 &&
                m_app->overlays()->topContent()->objectName() == QLatin1String("accountConfirmDialog"));
    click(m_app->overlays()->topContent(), button);
  }

  // The window with the sign-in screen on top, as after start-up without a session.
  LoginScreen* openApp(int width = 1280, int height = 860) {
    m_app = std::make_unique<TradingApp>();
    AppToast::setNavigator(m_app->navigator());
    m_app->resize(width, height);
    m_app->show();
    QApplication::setActiveWindow(m_app.get());
    if (!QTest::qWaitForWindowActive(m_app.get())) return nullptr;
    if (!TestWait::until([&] { return qobject_cast<LoginScreen*>(top()) != nullptr; }, 5000)) return nullptr;
    return qobject_cast<LoginScreen*>(top());
  }

 private Q_SLOTS:
  void init() {
    m_dev = std::make_unique<DevFixture>();
    m_store = &SessionStore::useMemoryBackend();
    AuthService::resetForTests();
    m_opened = std::make_unique<TestBrowser::OpenedUrls>();
  }
  void cleanup() {
    ApiCall::setWriteTimeLimitForTests(0);
    ApiCall::setReadTimeLimitForTests(0);
    SessionStore::setTimeLimitForTests(0);
    SessionStore::setPromptLimitForTests(0);
    AppToast::setNavigator(nullptr);
    m_app.reset();
    m_opened.reset();
    // The back end goes before the session (ending what the closed window still has out): a load
    // that goes on to its next read meets this row's session, not the next row's fresh one.
    m_dev.reset();
    AuthService::resetForTests();
  }

  // ---- sign-in screen

  // A screen before sign-in left alone, animations on and the text cursor still, draws nothing:
  // no animation, timer or spinner wakes it. The second factor keeps the sign-in button busy
  // beneath its dialog, and that spinner, under the barrier, must hold still.
  void idleScreensDrawNothing_data() {
    QTest::addColumn<std::function<void(SignInScreensTest*, LoginScreen*)>>("reach");
    using Reach = std::function<void(SignInScreensTest*, LoginScreen*)>;
    QTest::newRow("sign-in") << Reach([](SignInScreensTest*, LoginScreen*) {});
    QTest::newRow("sign-up") << Reach([](SignInScreensTest* t, LoginScreen* login) {
      click(login, "loginRegisterLink");
      QTRY_VERIFY(qobject_cast<RegisterScreen*>(t->top()));
    });
    QTest::newRow("password reset") << Reach([](SignInScreensTest* t, LoginScreen*) {
      t->nav()->push(new ForgotPasswordScreen(QString("demo@tavlen.dev")));
    });
    QTest::newRow("second factor") << Reach([](SignInScreensTest* t, LoginScreen* login) {
      type(login, "loginUsername", "demo2fa");
      type(login, "loginPassword", "demo1234");
      click(login, "loginButton");
      QTRY_COMPARE(t->m_app->overlays()->count(), 1);
      QVERIFY(login->findChild<Button*>("loginButton")->isBusy());
    });
  }
  void idleScreensDrawNothing() {
    QFETCH(std::function<void(SignInScreensTest*, LoginScreen*)>, reach);
    const int flash = QApplication::cursorFlashTime();
    Anim::setEnabled(true);
    QApplication::setCursorFlashTime(0);
    const auto restore = qScopeGuard([flash] {
      Anim::setEnabled(false);
      QApplication::setCursorFlashTime(flash);
    });
    LoginScreen* login = openApp();
    QVERIFY(login);
    reach(this, login);
    if (QTest::currentTestFailed()) return;
    PaintCounter paints(m_app.get());
    QVERIFY2(paints.idlePaints() == 0, qPrintable(paints.painted()));
  }

  void formatCount_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("small") << 999 << "999";
    QTest::newRow("thousands") << 12400 << "12,400";
    QTest::newRow("millions") << 1234567 << "1,234,567";
    QTest::newRow("exact group") << 100000 << "100,000";
    QTest::newRow("zero") << 0 << "0";
  }
  void formatCount() {
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(LoginScreen::_formatCount(count), text);
  }

  void layoutFollowsTheWindowWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<int>("padding");
    QTest::newRow("1200 wide margins") << 1200 << true << 56;
    QTest::newRow("1199") << 1199 << true << 32;
    QTest::newRow("900 two panels") << 900 << true << 32;
    QTest::newRow("899 one column") << 899 << false << -1;
    QTest::newRow("phone") << 340 << false << -1;
  }
  void layoutFollowsTheWindowWidth() {
    QFETCH(int, width);
    QFETCH(bool, desktop);
    QFETCH(int, padding);
    LoginScreen screen;
    screen.resize(width, 800);
    screen.show();
    auto* frame = screen.findChild<AuthFrame*>();
    QTRY_COMPARE(frame->isDesktop(), desktop);
    QWidget* left = screen.findChild<QWidget*>("authLeftPanel");
    QCOMPARE(left != nullptr, desktop);
    if (left) QCOMPARE(left->layout()->contentsMargins().left(), padding);
    // Typed text survives the change of layout.
    type(&screen, "loginUsername", "kept");
    screen.resize(desktop ? 600 : 1300, 800);
    QTRY_COMPARE(frame->isDesktop(), !desktop);
    QCOMPARE(fieldText(&screen, "loginUsername"), QString("kept"));
  }

  // The sign-in fields hold what an account can have, like every other single-line field: a long
  // paste keeps its start and sends no more.
  void signInFieldsAreCapped_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("cap");
    QTest::newRow("user name or e-mail") << "loginUsername" << UserText::kSignInNameMax;
    QTest::newRow("password") << "loginPassword" << UserText::kPasswordMax;
  }
  void signInFieldsAreCapped() {
    QFETCH(QString, field);
    QFETCH(int, cap);
    LoginScreen screen;
    screen.resize(1300, 800);
    screen.show();
    auto* edit = screen.findChild<QLineEdit*>(field);
    QVERIFY(edit);
    edit->setFocus();
    edit->insert(QString(32767, u'a'));
    QCOMPARE(edit->text(), QString(cap, u'a'));
  }

  void statsBoxesKeepTheirRatio_data() {
    QTest::addColumn<int>("gridWidth");
    QTest::addColumn<double>("boxHeight");
    QTest::newRow("84 high in the middle") << 312 << 84.0;
    QTest::newRow("wide boxes clamp at 2.4") << 612 << 300 / 2.4;
    QTest::newRow("narrow boxes clamp at 1.3") << 212 << 100 / 1.3;
  }
  void statsBoxesKeepTheirRatio() {
    QFETCH(int, gridWidth);
    QFETCH(double, boxHeight);
    QCOMPARE(StatsGrid::boxHeight(gridWidth), boxHeight);
  }

  void assetCount() {
    LoginScreen* login = openApp();
    QVERIFY(login);
    auto* stats = login->findChild<StatsGrid*>("loginStats");
    const int total = finish(MarketService().list(1, 1))->total;
    QVERIFY(total > 0);
    QTRY_COMPARE(stats->stats().first().value, LoginScreen::_formatCount(total));
    QCOMPARE(srv().lastRequest("/api/3004/assets").query.queryItemValue("limit"), QString("1"));

    // A total of 0 keeps the dash.
    srv().scriptFault("GET", "/api/3004/assets", DevFault{.status = 200, .body = json({{"data", QJsonArray()}, {"total", 0}, {"page", 1}, {"pages", 1}})});
    LoginScreen second;
    QVERIFY(TestWait::noRequestOut());  // the total has come
    QTest::qWait(0);
    QCOMPARE(second.findChild<StatsGrid*>("loginStats")->stats().first().value, QString("\u2014"));
  }

  void emptyFieldsAreRefusedWithoutARequest_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("both empty") << "" << "";
    QTest::newRow("blank user") << "   " << "demo1234";
    QTest::newRow("blank password") << "demo" << "   ";
  }
  void emptyFieldsAreRefusedWithoutARequest() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    LoginScreen* login = openApp();
    type(login, "loginUsername", user);
    type(login, "loginPassword", password);
    click(login, "loginButton");
    QCOMPARE(bannerText<AuthBanner>(login, "loginError"), QString("Please enter email and password."));
    QCOMPARE(requestsTo("/api/3001/auth/login"), 0);
    QCOMPARE(fieldText(login, "loginPassword"), password);
  }

  // Enter signs in from the password field, the remember box and the button; in the user-name
  // field it does nothing. Space keeps its own work on a box or a button.
  void enterSignsInFromAnywhereInTheForm_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("signsIn");
    QTest::addColumn<bool>("ticked");
    for (const char* name : {"loginUsername", "loginPassword", "loginRemember", "loginButton"}) {
      const bool signsIn = QLatin1String(name) != QLatin1String("loginUsername");
      QTest::addRow("%s, Return", name) << QString(name) << int(Qt::Key_Return) << signsIn << false;
      QTest::addRow("%s, keypad Enter", name) << QString(name) << int(Qt::Key_Enter) << signsIn << false;
    }
    QTest::newRow("box, Space") << "loginRemember" << int(Qt::Key_Space) << false << true;
    QTest::newRow("button, Space") << "loginButton" << int(Qt::Key_Space) << true << false;
  }
  void enterSignsInFromAnywhereInTheForm() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(bool, signsIn);
    QFETCH(bool, ticked);
    LoginScreen* login = openApp();
    type(login, "loginUsername", "demo");
    type(login, "loginPassword", "wrong-one");
    QWidget* target = login->findChild<QLineEdit*>(focus);
    if (!target) target = login->findChild<QAbstractButton*>(focus);
    QVERIFY(target);
    target->setFocus(Qt::TabFocusReason);
    QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    // A sign-in turns the button busy before its first wait.
    QCOMPARE(login->findChild<QAbstractButton*>("loginButton")->isEnabled(), !signsIn);
    if (signsIn) QTRY_COMPARE(bannerText<AuthBanner>(login, "loginError"), QString("Invalid email or password."));
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(requestsTo("/api/3001/auth/login"), signsIn ? 1 : 0);
    if (!signsIn) QCOMPARE(bannerText<AuthBanner>(login, "loginError"), QString());
    QCOMPARE(login->findChild<QAbstractButton*>("loginRemember")->isChecked(), ticked);
  }

  void refusedSignInKeepsTheForm() {
    LoginScreen* login = openApp();
    type(login, "loginUsername", "demo");
    type(login, "loginPassword", "wrong-one");
    QTest::keyClick(login->findChild<QLineEdit*>("loginPassword"), Qt::Key_Return);
    QTRY_COMPARE(bannerText<AuthBanner>(login, "loginError"), QString("Invalid email or password."));
    QCOMPARE(top(), login);
    QCOMPARE(fieldText(login, "loginUsername"), QString("demo"));
    QVERIFY(login->findChild<Button*>("loginButton")->isEnabled());
  }

  void serverUnreachable() {
    LoginScreen* login = openApp();
    srv().scriptFault("POST", "/api/3001/auth/login", DevFault{.status = 200, .body = QByteArray("not json")});
    type(login, "loginUsername", "demo");
    type(login, "loginPassword", "demo1234");
    click(login, "loginButton");
    QTRY_COMPARE(bannerText<AuthBanner>(login, "loginError"), QString("Connection error. Check your server."));
  }

  void oneSignInAtATime() {
    LoginScreen* login = openApp();
    srv().scriptFault("POST", "/api/3001/auth/login", DevFault{.gated = true});
    type(login, "loginUsername", "demo");
    type(login, "loginPassword", "demo1234");
    auto* field = login->findChild<QLineEdit*>("loginPassword");
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(!login->findChild<Button*>("loginButton")->isEnabled());
    QTRY_COMPARE(srv().heldAt("POST", "/api/3001/auth/login"), 1);
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(!login->findChild<Button*>("loginButton")->isEnabled());
    QCOMPARE(srv().release("POST", "/api/3001/auth/login"), 1);
    QTRY_VERIFY(qobject_cast<HomeShell*>(top()));
    QCOMPARE(requestsTo("/api/3001/auth/login"), 1);
  }

  void signInGoesHome_data() {
    QTest::addColumn<bool>("remember");
    QTest::newRow("remembered") << true;
    QTest::newRow("not remembered") << false;
  }
  void signInGoesHome() {
    QFETCH(bool, remember);
    LoginScreen* login = openApp();
    type(login, "loginUsername", "  demo  ");
    type(login, "loginPassword", "demo1234");
    if (remember) click(login, "loginRemember");
    click(login, "loginButton");
    QTRY_VERIFY(qobject_cast<HomeShell*>(top()));
    QCOMPARE(qobject_cast<HomeShell*>(top())->tab(), 0);
    QCOMPARE(nav()->routeNames().last(), QString("/dashboard"));
    QCOMPARE(nav()->depth(), 1);
    QCOMPARE(srv().lastRequest("/api/3001/auth/login").jsonObject().value("username").toString(), QString("demo"));
    QCOMPARE(remembered(), remember);
  }

  void secondFactorDialog() {
    LoginScreen* login = openApp();
    type(login, "loginUsername", "demo2fa");
    type(login, "loginPassword", "demo1234");
    click(login, "loginButton");
    QTRY_VERIFY(m_app->overlays()->count() == 1);
    QWidget* dialog = m_app->overlays()->topContent();
    QCOMPARE(dialog->objectName(), QString("twoFactorDialog"));
    auto* code = dialog->findChild<QLineEdit*>("twoFactorCode");
    auto* verify = dialog->findChild<Button*>("twoFactorVerify");
    QTRY_VERIFY2(code->hasFocus(), QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");

    // Neither Esc nor a click on the barrier closes it.
    QTest::keyClick(code, Qt::Key_Escape);
    QTest::mouseClick(m_app->overlays()->findChild<QWidget*>(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(m_app->overlays()->count(), 1);

    QTest::keyClicks(code, "00000");
    QVERIFY(!verify->isEnabled());
    QCOMPARE(requestsTo("/api/3001/auth/2fa/verify"), 0);
    QTest::keyClicks(code, "0");
    QTRY_COMPARE(bannerText<InlineError>(dialog, "twoFactorError"), QString("Invalid code. Please try again."));
    QCOMPARE(requestsTo("/api/3001/auth/2fa/verify"), 1);
    QCOMPARE(code->text(), QString("000000"));

    // Mending the last digit checks again at once; the box was not ticked, so the session is not
    // remembered and the credential store is never asked.
    code->setText("123450");
    QTRY_VERIFY(!dialog->findChild<Button*>("twoFactorVerify")->isBusy());
    // A paste longer than six keeps its first six characters; with a blank among them the trimmed
    // code is short, so no check runs, and Verify (on for six characters) sends nothing either. A
    // reversing mark is neither shown nor sent.
    code->clear();
    InputFilter::paste(code, QString::fromUtf8("\u202E12345 678"));
    QCOMPARE(code->text(), QString("12345 "));
    QVERIFY(verify->isEnabled());
    verify->click();
    QVERIFY(TestWait::quiet());
    QCOMPARE(requestsTo("/api/3001/auth/2fa/verify"), 2);
    code->backspace();
    const int storeCalls = m_store->calls();  // the start's read of a remembered session
    QTest::keyClicks(code, "6");
    QTRY_VERIFY(qobject_cast<HomeShell*>(top()));
    QCOMPARE(srv().lastRequest("/api/3001/auth/2fa/verify").jsonObject().value("code").toString(), QString("123456"));
    QCOMPARE(m_app->overlays()->count(), 0);
    QVERIFY(!remembered());
    QCOMPARE(m_store->calls(), storeCalls);
  }

  void secondFactorClosedLeavesTheScreen() {
    LoginScreen* login = openApp();
    type(login, "loginUsername", "demo2fa");
    type(login, "loginPassword", "demo1234");
    click(login, "loginButton");
    QTRY_VERIFY(m_app->overlays()->count() == 1);
    click(m_app->overlays()->topContent(), "twoFactorClose");
    QTRY_COMPARE(m_app->overlays()->count(), 0);
    QTRY_VERIFY(login->findChild<Button*>("loginButton")->isEnabled());
    QCOMPARE(top(), login);
    QCOMPARE(bannerText<AuthBanner>(login, "loginError"), QString());
    QCOMPARE(fieldText(login, "loginPassword"), QString("demo1234"));
    QVERIFY(finish(AuthService::getToken()).isEmpty());
  }

  void googleSignInIsAlwaysRemembered() {
    LoginScreen* login = openApp();
    click(login, "loginGoogle");
    QTRY_COMPARE(m_opened->size(), 1);
    QVERIFY(login->findChild<SocialButton*>("loginGoogle")->isBusy());
    // The password button stays usable meanwhile.
    QVERIFY(login->findChild<Button*>("loginButton")->isEnabled());
    QCOMPARE(TestBrowser::completeSignIn(m_opened->first()).status, 200);
    answerAccountPrompt("accountConfirmContinue");
    QTRY_VERIFY(qobject_cast<HomeShell*>(top()));
    QVERIFY(remembered());
  }

  // Tokens from the browser may be anyone's: the account is read and shown before it becomes the
  // session, and nothing is kept until the user says it is theirs.
  void googleSignInAsksWhoseAccountItIs_data() {
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("error");
    QTest::newRow("continue") << "continue" << QString() << QString();
    QTest::newRow("not me") << "not me" << QString() << "Sign-in cancelled.";
    QTest::newRow("read fails") << "500" << QString() << "Could not confirm the account. Try again.";
    QTest::newRow("read unreadable") << "malformed" << QString() << "Could not confirm the account. Try again.";
    // A stalled back end: the read ends at its limit, and the button cancels while it waits.
    QTest::newRow("read held past its limit") << "held" << QString() << "Could not confirm the account. Try again.";
    QTest::newRow("cancelled while the read waits") << "cancel" << QString() << QString();
  }
  void googleSignInAsksWhoseAccountItIs() {
    QFETCH(QString, outcome);
    QFETCH(QString, notice);
    QFETCH(QString, error);
    if (outcome == "500") srv().scriptFault("GET", "/api/3001/user/me", DevFault{.status = 500, .body = "{}"});
    if (outcome == "malformed") srv().scriptFault("GET", "/api/3001/user/me", DevFault{.status = 200, .body = "{\"data\": [1"});
    if (outcome == "held" || outcome == "cancel") srv().scriptFault("GET", "/api/3001/user/me", DevFault{.gated = true});
    if (outcome == "held") ApiCall::setReadTimeLimitForTests(TestTiming::held(300));
    LoginScreen* login = openApp();
    int changes = 0;
    QObject::connect(&AuthService::sessionChanged(), &NotifierBase::changed, login, [&changes] { ++changes; });
    click(login, "loginGoogle");
    QTRY_COMPARE(m_opened->size(), 1);
    QCOMPARE(TestBrowser::completeSignIn(m_opened->first()).status, 200);
    QTRY_VERIFY(requestsTo("/api/3001/user/me") == 1);
    if (outcome == "cancel") {
      QVERIFY(login->findChild<SocialButton*>("loginGoogle")->isBusy());
      click(login, "loginGoogle");
    }

    if (outcome == "continue" || outcome == "not me") {
      QTRY_COMPARE(m_app->overlays()->count(), 1);
      QWidget* prompt = m_app->overlays()->topContent();
      QCOMPARE(prompt->findChild<TextLabel*>("accountConfirmQuestion")->text(), QString("Continue as this account?"));
      QCOMPARE(prompt->findChild<TextLabel*>("accountConfirmEmail")->text(), QString("demo@tavlen.dev"));
      QCOMPARE(prompt->findChild<ElidedLabel*>("accountConfirmName")->text(), QString("Dara Niknam"));
      // Neither a stray key nor a default passes the prompt: only a deliberate choice does.
      QTRY_VERIFY(QApplication::focusWidget() != nullptr);
      QVERIFY(QApplication::focusWidget() != prompt->findChild<QWidget*>("accountConfirmContinue"));
      for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(QApplication::focusWidget(), key);
        QTest::keyClick(prompt, key);
      }
      QVERIFY(TestWait::quiet());
      QCOMPARE(m_app->overlays()->count(), 1);
      QCOMPARE(m_app->overlays()->topContent(), prompt);
      // Until the answer nobody hears of the session and nothing is stored.
      QCOMPARE(top(), login);
      QCOMPARE(changes, 0);
      QVERIFY(!remembered());
      answerAccountPrompt(outcome == "continue" ? "accountConfirmContinue" : "accountConfirmNotMe");
    }
    if (outcome == "continue") {
      QTRY_VERIFY(qobject_cast<HomeShell*>(top()));
      QVERIFY(remembered());
      return;
    }
    QTRY_COMPARE(bannerText<AuthBanner>(login, "loginNotice"), notice);
    QTRY_COMPARE(bannerText<AuthBanner>(login, "loginError"), error);
    QCOMPARE(top(), login);
    QCOMPARE(m_app->overlays()->count(), 0);
    QTRY_VERIFY(!login->findChild<SocialButton*>("loginGoogle")->isBusy());
    QVERIFY(finish(AuthService::getToken()).isEmpty());
    QVERIFY(!remembered());
    // The back end is told to end the session the browser opened.
    QTRY_COMPARE(requestsTo("/api/3001/auth/logout"), 1);
    // An account read that answers after all asks nobody.
    srv().releaseHeld();
    QVERIFY(TestWait::noRequestOut());
    QTest::qWait(0);
    QCOMPARE(m_app->overlays()->count(), 0);
    QVERIFY(finish(AuthService::getToken()).isEmpty());
  }

  // Whoever delivers the tokens chooses the name: it can neither hide characters nor reorder
  // itself, and comes after the address.
  void accountPromptShowsTheNameAsItIs_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("shown");
    const QString mark(QChar::ReplacementCharacter);
    QTest::newRow("plain") << "Dara" << "Niknam" << "dara" << "Dara Niknam";
    QTest::newRow("user name only") << "" << "" << "dara" << "dara";
    QTest::newRow("override") << QString("Dara") + QChar(0x202E) + "moc.live@" << "" << "x"
                              << "Dara" + mark + "moc.live@";
    QTest::newRow("zero width and isolates") << QString("A") + QChar(0x200B) + QChar(0x2067) << "B" << "x"
                                             << "A" + mark + mark + " B";
    QTest::newRow("line break") << "Dara\nroot@tavlen.dev" << "" << "x" << "Dara" + mark + "root@tavlen.dev";
  }
  void accountPromptShowsTheNameAsItIs() {
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, username);
    QFETCH(QString, shown);
    UserProfile profile;
    profile.firstName = first;
    profile.lastName = last;
    profile.username = username;
    profile.email = "demo@tavlen.dev";
    QCOMPARE(accountConfirmName(profile), shown);

    LoginScreen* login = openApp();
    QVERIFY(login);
    auto answer = TestAwait::start(showAccountConfirmDialog(login, profile));
    QTRY_COMPARE(m_app->overlays()->count(), 1);
    QWidget* prompt = m_app->overlays()->topContent();
    auto* email = prompt->findChild<TextLabel*>("accountConfirmEmail");
    auto* name = prompt->findChild<ElidedLabel*>("accountConfirmName");
    QTRY_VERIFY(email->isVisible() && name->isVisible());
    QCOMPARE(name->maxLines(), 1);
    QVERIFY(email->mapTo(prompt, QPoint(0, email->height())).y() <= name->mapTo(prompt, QPoint(0, 0)).y());
    QCOMPARE(email->paintedText(email->text()), QChar(0x2066) + QString("demo@tavlen.dev") + QChar(0x2069));
    click(prompt, "accountConfirmNotMe");
    QTRY_VERIFY(answer->done);
    QVERIFY(!*answer->value);
  }

  void googleSignInFailures_data() {
    QTest::addColumn<bool>("portTaken");
    QTest::addColumn<QString>("error");
    QTest::newRow("cannot start") << true << "Google sign-in failed. Please try again.";
    QTest::newRow("timed out") << false << "Google sign-in timed out. Please try again.";
  }
  void googleSignInFailures() {
    QFETCH(bool, portTaken);
    QFETCH(QString, error);
    QTcpServer holder;
    if (portTaken) QVERIFY(holder.listen(QHostAddress::LocalHost, BrowserSignInListener::port()));
    AuthService::setBrowserSignInTimeoutForTests(200);
    LoginScreen* login = openApp();
    click(login, "loginGoogle");
    QTRY_COMPARE(bannerText<AuthBanner>(login, "loginError"), error);
    QVERIFY(!login->findChild<SocialButton*>("loginGoogle")->isBusy());
    AuthService::setBrowserSignInTimeoutForTests(std::nullopt);
  }

  void sessionStoreNoticeDueBeforeTheScreenShowsThere() {
    SessionStore::useMemoryBackend(false);
    QVERIFY(!finish(SessionStore::writeRemembered("access", "refresh")));
    QVERIFY(SessionStore::unavailableNoticeDue());
    LoginScreen first;
    QCOMPARE(bannerText<AuthBanner>(&first, "loginStoreNotice"), SessionStore::unavailableNoticeText());
    QCOMPARE(bannerText<AuthBanner>(&first, "loginNotice"), QString());
    LoginScreen second;
    QCOMPARE(bannerText<AuthBanner>(&second, "loginStoreNotice"), QString());
  }

  void sessionStoreNoticeShowsOnce() {
    SessionStore::useMemoryBackend(false);
    LoginScreen* login = openApp();
    QCOMPARE(bannerText<AuthBanner>(login, "loginStoreNotice"), QString());
    type(login, "loginUsername", "demo");
    type(login, "loginPassword", "demo1234");
    click(login, "loginRemember");
    click(login, "loginButton");
    QTRY_VERIFY(qobject_cast<HomeShell*>(top()));
    QTRY_COMPARE(m_app->snackBars()->currentText(), SessionStore::unavailableNoticeText());
    QVERIFY(!SessionStore::unavailableNoticeDue());
    LoginScreen again;
    QCOMPARE(bannerText<AuthBanner>(&again, "loginStoreNotice"), QString());
  }

  // A credential store that never answers (a locked keyring whose prompt nobody answers) holds no
  // screen. A session not to be remembered never asks it, at sign-in (with the second factor too) or
  // at a refresh, and nothing is said about it; one to be remembered gives up at the store's limit
  // and says so; a start gives up on a remembered session the same way and shows the sign-in. The
  // removal of a session remembered earlier, and the write of a refreshed remembered one, go on
  // alone: the store's limit is then set far past what the sign-in or the refresh may take.
  void hangingCredentialStore_data() {
    QTest::addColumn<QString>("user");     // empty: no sign-in, a start with a remembered session
    QTest::addColumn<bool>("remember");    // at a start: false when the user signed out of it since
    QTest::addColumn<bool>("refresh");     // then a silent refresh of the session
    QTest::addColumn<bool>("earlier");     // a session remembered on an earlier run is in the store
    QTest::addColumn<bool>("asksStore");
    QTest::addColumn<QString>("notice");
    const QString notKept = "Your session can't be remembered on this computer: no credential store is available.";
    const QString notAnswered =
        "Your remembered session couldn't be restored: the credential store did not answer in time. It will be asked "
        "again at your next sign-in.";
    QTest::newRow("sign-in") << "demo" << false << false << false << false << "";
    QTest::newRow("sign-in, remembered") << "demo" << true << false << false << true << notKept;
    QTest::newRow("second factor") << "demo2fa" << false << false << false << false << "";
    QTest::newRow("second factor, remembered") << "demo2fa" << true << false << false << true << notKept;
    QTest::newRow("refresh") << "demo" << false << true << false << false << "";
    QTest::newRow("refresh, remembered") << "demo" << true << true << false << true << notKept;
    QTest::newRow("start with a remembered session") << "" << true << false << true << true << notAnswered;
    // Signed out while the store did not answer: the removal it missed waits for the next start.
    QTest::newRow("start with a sign-out the store missed") << "" << false << false << true << true << "";
    QTest::newRow("sign-in over an earlier remembered session") << "demo" << false << false << true << true << "";
    QTest::newRow("second factor over an earlier remembered session")
        << "demo2fa" << false << false << true << true << "";
  }
  void hangingCredentialStore() {
    QFETCH(QString, user);
    QFETCH(bool, remember);
    QFETCH(bool, refresh);
    QFETCH(bool, earlier);
    QFETCH(bool, asksStore);
    QFETCH(QString, notice);
    SessionStore::setTimeLimitForTests(TestTiming::held(300));
    // The word that a session is not kept waits for the store's own prompt, here as short.
    SessionStore::setPromptLimitForTests(TestTiming::held(300));
    // The calls left waiting answer at the end, so nothing of them outlives the test.
    const auto answer = qScopeGuard([store = m_store] { store->setHanging(false); });
    const int withinLimit = TestTiming::held(3000);  // far below the store's own limit
    const int pastAnyWait = TestTiming::held(60000);
    if (earlier) {
      QVERIFY(finish(SessionStore::writeRemembered("access", "refresh")));
      m_store->setHanging(true);
      if (user.isEmpty() && !remember) finish(SessionStore::clearRemembered());
    }
    QElapsedTimer started;
    started.start();
    LoginScreen* login = openApp();
    QVERIFY(login);
    QVERIFY(started.elapsed() < withinLimit);
    if (user.isEmpty()) {
      QCOMPARE(bannerText<AuthBanner>(login, "loginStoreNotice"), notice);
      QVERIFY(m_store->calls() > 0);
      if (!remember) return;
      // The store only did not answer in time: the next sign-in asks it again, and keeps the session
      // there once it answers.
      m_store->setHanging(false);
      type(login, "loginUsername", "demo");
      type(login, "loginPassword", "demo1234");
      click(login, "loginRemember");
      click(login, "loginButton");
      QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<HomeShell*>(top()), withinLimit);
      QTRY_VERIFY(srv().isValidAccess(m_store->values().value("access_token")));
      QCOMPARE(m_app->snackBars()->currentText(), QString());
      return;
    }
    // Only what is done from here on is timed against a store that no longer gives up soon.
    if (earlier) SessionStore::setTimeLimitForTests(pastAnyWait);
    m_store->setHanging(true);
    const int callsBefore = m_store->calls();
    type(login, "loginUsername", user);
    type(login, "loginPassword", "demo1234");
    if (remember) click(login, "loginRemember");
    click(login, "loginButton");
    if (user == "demo2fa") {
      QTRY_COMPARE(m_app->overlays()->count(), 1);
      QTest::keyClicks(m_app->overlays()->topContent()->findChild<QLineEdit*>("twoFactorCode"), "123456");
    }
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<HomeShell*>(top()), withinLimit);
    QTRY_COMPARE_WITH_TIMEOUT(m_app->snackBars()->currentText(), notice, withinLimit);
    if (refresh) {
      SessionStore::setTimeLimitForTests(pastAnyWait);
      const qint64 later = QDateTime::currentMSecsSinceEpoch() + 3600 * 1000;
      AuthService::setClockForTests([later] { return later; });
      const int callsAtRefresh = m_store->calls();
      const auto token = TestAwait::start(AuthService::getValidToken());
      QTRY_VERIFY_WITH_TIMEOUT(token->done, withinLimit);
      QVERIFY(srv().isValidAccess(token->value.value_or(QString())));
      QCOMPARE(requestsTo("/api/3001/auth/refresh"), 1);
      // Not to be remembered, or kept for this run only since the store gave up at the sign-in (and
      // the user was told): the refresh does not ask the store again. Its write would have started
      // by now, as the store's turn was free.
      QCOMPARE(m_store->calls(), callsAtRefresh);
    }
    QCOMPARE(m_store->calls() > callsBefore, asksStore);
  }

  // "Remember me" on a desktop whose keyring asks, in a prompt of its own, for a password to create
  // or unlock it: the write waits on that prompt past the store's limit. The sign-in goes on, and
  // nothing is said while the prompt may still be open. A password given keeps the session after
  // all, whole, with no word; a refusal, or no answer within the prompt's time, is told then, once.
  void keyringPromptIsNotContradicted_data() {
    QTest::addColumn<QString>("answer");  // stored, refused, none
    QTest::addColumn<QString>("notice");
    const QString notKept = "Your session can't be remembered on this computer: no credential store is available.";
    QTest::newRow("a password given") << "stored" << "";
    QTest::newRow("the prompt refused") << "refused" << notKept;
    QTest::newRow("no answer") << "none" << notKept;
  }
  void keyringPromptIsNotContradicted() {
    QFETCH(QString, answer);
    QFETCH(QString, notice);
    SessionStore::setTimeLimitForTests(TestTiming::held(200));
    const int prompt = TestTiming::held(answer == "none" ? 1500 : 60000);
    SessionStore::setPromptLimitForTests(prompt);
    const auto release = qScopeGuard([store = m_store] { store->setHanging(false); });
    LoginScreen* login = openApp();
    QVERIFY(login);
    m_store->setHanging(true);
    type(login, "loginUsername", "demo");
    type(login, "loginPassword", "demo1234");
    click(login, "loginRemember");
    click(login, "loginButton");
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<HomeShell*>(top()), TestTiming::held(5000));
    // The sign-in went on once the store's limit ran out; its prompt is still open: no word yet.
    QCOMPARE(m_app->snackBars()->currentText(), QString());
    QVERIFY(!SessionStore::unavailableNoticeDue());
    if (answer == "refused") m_store->setAvailable(false);
    if (answer != "none") m_store->setHanging(false);
    if (notice.isEmpty()) {
      QTRY_VERIFY(m_store->values().contains("refresh_token"));
      QVERIFY(srv().isValidAccess(m_store->values().value("access_token")));
      QVERIFY(SessionStore::mayHoldSession());
      QCOMPARE(m_app->snackBars()->currentText(), QString());
      QVERIFY(!SessionStore::unavailableNoticeDue());
      return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_app->snackBars()->currentText(), notice, prompt + TestTiming::held(3000));
    QVERIFY(!m_store->values().contains("refresh_token"));
  }

  // A start that cannot reach the credential store says why a remembered session did not come
  // back, and only where one was remembered; what the store holds stays for when it returns.
  void storeGoneSinceASessionWasRemembered_data() {
    QTest::addColumn<bool>("remembered");
    QTest::addColumn<bool>("signedOut");
    QTest::addColumn<QString>("notice");
    QTest::newRow("remembered") << true << false
                                << "Your remembered session couldn't be restored: no credential store is available.";
    QTest::newRow("never remembered") << false << false << "";
    QTest::newRow("remembered, then signed out") << true << true << "";
  }
  void storeGoneSinceASessionWasRemembered() {
    QFETCH(bool, remembered);
    QFETCH(bool, signedOut);
    QFETCH(QString, notice);
    if (remembered) QVERIFY(finish(SessionStore::writeRemembered("access", "refresh")));
    if (signedOut) finish(SessionStore::clearRemembered());
    m_store->setAvailable(false);
    LoginScreen* login = openApp();
    QVERIFY(login);
    QCOMPARE(bannerText<AuthBanner>(login, "loginStoreNotice"), notice);
    // A failure is never drawn as the green notice of a success.
    QCOMPARE(bannerText<AuthBanner>(login, "loginNotice"), QString());
    QCOMPARE(m_store->values().contains("access_token"), remembered && !signedOut);
    QVERIFY(!SessionStore::unavailableNoticeDue());
  }

  // ---- sign-up and e-mail verification

  void registerValidation_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("message");
    const QString ok = "password";
    QTest::newRow("empty") << "" << "a@b.io" << ok << ok << "Please fill in all fields.";
    QTest::newRow("blank user") << "   " << "a@b.io" << ok << ok << "Please fill in all fields.";
    QTest::newRow("no confirmation") << "abc" << "a@b.io" << ok << "" << "Please fill in all fields.";
    QTest::newRow("2 chars beat bad chars") << "a-" << "a@b.io" << ok << ok << "Username must be between 3 and 30 characters.";
    QTest::newRow("31 chars") << QString(31, 'a') << "a@b.io" << ok << ok << "Username must be between 3 and 30 characters.";
    QTest::newRow("30 chars") << QString(30, 'a') << "a@b.io" << ok << ok << "";
    QTest::newRow("3 chars trimmed") << " abc " << "a@b.io" << ok << ok << "";
    QTest::newRow("hyphen") << "ab-c" << "a@b.io" << ok << ok
                            << "Username can only contain letters, numbers, and underscores.";
    QTest::newRow("inner blank") << "ab c" << "a@b.io" << ok << ok
                                 << "Username can only contain letters, numbers, and underscores.";
    QTest::newRow("no dot") << "abc" << "a@b" << ok << ok << "Please enter a valid email address.";
    QTest::newRow("7 chars") << "abc" << "a@b.io" << "1234567" << "1234567" << "Password must be at least 8 characters.";
    QTest::newRow("8 blanks") << "abc" << "a@b.io" << "        " << "        " << AuthService::kPasswordOnlyBlanks;
    QTest::newRow("129 chars") << "abc" << "a@b.io" << QString(129, 'x') << QString(129, 'x')
                               << "Password must be at most 128 characters.";
    QTest::newRow("mismatch") << "abc" << "a@b.io" << "password" << "password " << "Passwords do not match.";
  }
  void registerValidation() {
    QFETCH(QString, user);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(QString, message);
    QCOMPARE(RegisterScreen::_validate(user, email, password, confirm).value_or(""), message);
  }

  // A new password that could never be typed at sign-in is refused with a clear text wherever one
  // is chosen: signing up and changing it (a reset is driven through its screen below).
  void newPasswordThatCannotBeTyped_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");  // empty: accepted
    QTest::newRow("ten spaces") << QString(10, ' ') << AuthService::kPasswordOnlyBlanks;
    QTest::newRow("tabs and spaces") << QString("\t \t \t \t ") << AuthService::kPasswordControl;
    QTest::newRow("line break") << QString("pass\nword1") << AuthService::kPasswordControl;
    QTest::newRow("carriage return") << QString("password1\r") << AuthService::kPasswordControl;
    QTest::newRow("bell") << QString("pass\u0007word") << AuthService::kPasswordControl;
    QTest::newRow("line separator") << QString::fromUtf8("pass\u2028word") << AuthService::kPasswordControl;
    QTest::newRow("blanks around") << QString(" brand new ") << QString();
    QTest::newRow("inner blanks") << QString("a b c d e") << QString();
    QTest::newRow("right-to-left text") << QString::fromUtf8("\u0631\u0645\u0632\u0639\u0628\u0648\u0631\u0661\u0662") << QString();
  }
  void newPasswordThatCannotBeTyped() {
    QFETCH(QString, password);
    QFETCH(QString, message);
    QCOMPARE(RegisterScreen::_validate("abc", "a@b.io", password, password).value_or(""), message);
    QCOMPARE(ChangePasswordDialog::validate("current1", password, password).value_or(""), message);
  }

  void signUpVerifyAndReturnWithTheUserName_data() {
    QTest::addColumn<QString>("leave");  // how the verification screen closes
    QTest::newRow("verified") << "verify";
    QTest::newRow("later") << "later";
    QTest::newRow("back arrow") << "back";
  }
  void signUpVerifyAndReturnWithTheUserName() {
    QFETCH(QString, leave);
    LoginScreen* login = openApp();
    type(login, "loginUsername", "something else");
    click(login, "loginRegisterLink");
    QTRY_VERIFY(qobject_cast<RegisterScreen*>(top()));
    QWidget* reg = top();
    type(reg, "registerUsername", " new_trader ");
    type(reg, "registerEmail", "new@tavlen.dev ");
    type(reg, "registerPassword", " spaced pw ");
    type(reg, "registerConfirm", " spaced pw ");
    click(reg, "registerReferralLink");
    type(reg, "registerReferral", "   ");
    QTest::keyClick(reg->findChild<QLineEdit*>("registerReferral"), Qt::Key_Tab);
    QTest::keyClick(reg->findChild<QLineEdit*>("registerConfirm"), Qt::Key_Return);
    QTRY_VERIFY(qobject_cast<VerifyEmailScreen*>(top()));
    const QJsonObject sent = srv().lastRequest("/api/3001/auth/register").jsonObject();
    QCOMPARE(sent, QJsonObject({{"username", "new_trader"}, {"email", "new@tavlen.dev"}, {"password", " spaced pw "}}));

    QWidget* verify = top();
    QTRY_VERIFY2(verify->findChild<QLineEdit*>("verifyEmailCode")->hasFocus(), QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    if (leave == "verify") {
      // Letters are not accepted; the sixth digit verifies by itself.
      QTest::keyClicks(verify->findChild<QLineEdit*>("verifyEmailCode"), "ab");
      QCOMPARE(fieldText(verify, "verifyEmailCode"), QString());
      QTest::keyClicks(verify->findChild<QLineEdit*>("verifyEmailCode"), "000000");
      QTRY_COMPARE(bannerText<InlineError>(verify, "verifyEmailError"), QString("Invalid or expired verification code"));
      QCOMPARE(fieldText(verify, "verifyEmailCode"), QString());
      QTest::keyClicks(verify->findChild<QLineEdit*>("verifyEmailCode"),
                       srv().state().verificationCodes.value("new@tavlen.dev").value);
      QTRY_COMPARE(AppToast::currentText(), QString("Email verified \u2014 you can sign in now."));
    } else if (leave == "later") {
      click(verify, "verifyEmailLater");
    } else {
      QVERIFY(nav()->pop());
    }
    QTRY_COMPARE(top(), static_cast<QWidget*>(login));
    QCOMPARE(fieldText(login, "loginUsername"), QString("new_trader"));
    QCOMPARE(bannerText<AuthBanner>(login, "loginNotice"), QString("Account created successfully! Please sign in."));
    QCOMPARE(srv().state().userByLogin("new_trader")->emailVerified, leave == "verify");
  }

  void signUpRefusedShowsTheServerText() {
    LoginScreen* login = openApp();
    click(login, "loginRegisterLink");
    QTRY_VERIFY(qobject_cast<RegisterScreen*>(top()));
    QWidget* reg = top();
    type(reg, "registerUsername", "demo");
    type(reg, "registerEmail", "other@tavlen.dev");
    type(reg, "registerPassword", "password1");
    type(reg, "registerConfirm", "password1");
    click(reg, "registerButton");
    QTRY_COMPARE(bannerText<AuthBanner>(reg, "registerError"), QString("Username is already taken"));
    QCOMPARE(fieldText(reg, "registerUsername"), QString("demo"));
    // "Sign in" goes back without a result: the sign-in screen is as it was.
    click(reg, "registerSignInLink");
    QTRY_COMPARE(top(), static_cast<QWidget*>(login));
    QCOMPARE(bannerText<AuthBanner>(login, "loginNotice"), QString());
  }

  void googleFromSignUpLeavesNothingBeneath() {
    LoginScreen* login = openApp();
    click(login, "loginRegisterLink");
    QTRY_VERIFY(qobject_cast<RegisterScreen*>(top()));
    click(top(), "registerGoogle");
    QTRY_COMPARE(m_opened->size(), 1);
    QCOMPARE(TestBrowser::completeSignIn(m_opened->first()).status, 200);
    answerAccountPrompt("accountConfirmContinue");
    QTRY_VERIFY(qobject_cast<HomeShell*>(top()));
    QCOMPARE(nav()->depth(), 1);
  }

  void resendCooldown() {
    VerifyEmailScreen late("late@tavlen.dev");
    late.resize(500, 800);
    late.show();
    auto* resend = late.findChild<QAbstractButton*>("verifyEmailResend");
    QCOMPARE(resend->text(), QString("Resend code in 60s"));
    QVERIFY(!resend->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(resend->text(), QString("Resend code in 59s"), 1500);
    QCOMPARE(late.cooldown(), 59);
    // Run the clock out.
    for (int i = 0; i < 59; ++i) QMetaObject::invokeMethod(late.findChild<QTimer*>("verifyEmailCooldown"), "timeout");
    QCOMPARE(resend->text(), QString("Resend code"));
    QVERIFY(resend->isEnabled());

    // A refused resend still waits again; a failed one does not.
    srv().scriptFault("POST", "/api/3001/auth/resend-verification",
                      DevFault{.status = 200, .body = json({{"data", QJsonObject{{"sent", false}, {"retryAfterSeconds", 12}}}})});
    QTest::mouseClick(resend, Qt::LeftButton);
    QTRY_COMPARE(bannerText<InlineError>(&late, "verifyEmailError"), QString("Please wait 12s before asking for another code."));
    QCOMPARE(late.cooldown(), 60);
    for (int i = 0; i < 60; ++i) QMetaObject::invokeMethod(late.findChild<QTimer*>("verifyEmailCooldown"), "timeout");
    ApiConfig::setApiBase(unreachableApiBase());
    QTest::mouseClick(resend, Qt::LeftButton);
    QTRY_COMPARE(bannerText<InlineError>(&late, "verifyEmailError"), QString("Connection error. Please try again."));
    QCOMPARE(late.cooldown(), 60);
  }

  // Every request of the sign-in screens has the time limit writes have: an answer the back end
  // holds past it ends in the screen's failure text, and the screen (or the dialog) can be used,
  // or closed, again.
  void signInRequestsEndAtTheWriteLimit_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::newRow("sign-in") << "login" << "/api/3001/auth/login" << "Connection error. Check your server.";
    QTest::newRow("second factor") << "twoFactor" << "/api/3001/auth/2fa/verify" << "Connection error. Please try again.";
    // A sign-up held past the limit may have created the account.
    QTest::newRow("sign-up") << "register" << "/api/3001/auth/register" << RegisterScreen::kMayHaveRegistered;
    // A code send held past the limit may have mailed a code; a new one can be asked for.
    QTest::newRow("reset: send the code") << "forgot" << "/api/3001/auth/forgot-password"
                                          << ForgotPasswordScreen::kMayHaveSentCode;
    QTest::newRow("e-mail verification") << "verify" << "/api/3001/auth/verify-email"
                                         << "Connection error. Please try again.";
  }
  void signInRequestsEndAtTheWriteLimit() {
    QFETCH(QString, screen);
    QFETCH(QString, path);
    QFETCH(QString, text);
    ApiCall::setWriteTimeLimitForTests(TestTiming::held(300));
    // Held until the row ends: without a limit, the screen would wait for this answer for ever.
    const int limitWait = TestTiming::held(4000);
    QPointer<LoginScreen> login = openApp();
    QVERIFY(login);
    if (screen == "login") {
      type(login, "loginUsername", "demo");
      type(login, "loginPassword", "demo1234");
      srv().scriptFault("POST", path, DevFault{.gated = true});
      click(login, "loginButton");
      auto* button = login->findChild<Button*>("loginButton");
      QVERIFY(button->isBusy());
      QTRY_COMPARE_WITH_TIMEOUT(bannerIfShown<AuthBanner>(login, "loginError"), text, limitWait);
      QVERIFY(!button->isBusy());
    } else if (screen == "twoFactor") {
      type(login, "loginUsername", "demo2fa");
      type(login, "loginPassword", "demo1234");
      click(login, "loginButton");
      QTRY_VERIFY(m_app->overlays()->count() == 1);
      QPointer<QWidget> dialog = m_app->overlays()->topContent();
      srv().scriptFault("POST", path, DevFault{.gated = true});
      QTest::keyClicks(dialog->findChild<QLineEdit*>("twoFactorCode"), "123456");
      auto* verify = dialog->findChild<Button*>("twoFactorVerify");
      QVERIFY(verify->isBusy());
      QVERIFY(!dialog->findChild<QAbstractButton*>("twoFactorClose")->isEnabled());
      QTRY_COMPARE_WITH_TIMEOUT(bannerIfShown<InlineError>(dialog, "twoFactorError"), text, limitWait);
      QVERIFY(!verify->isBusy());
      // The dialog closes again, and the sign-in screen is usable under it.
      click(dialog, "twoFactorClose");
      QTRY_COMPARE(m_app->overlays()->count(), 0);
      QTRY_VERIFY(login->findChild<Button*>("loginButton")->isEnabled());
      QVERIFY(finish(AuthService::getToken()).isEmpty());
    } else if (screen == "register") {
      click(login, "loginRegisterLink");
      QTRY_VERIFY(qobject_cast<RegisterScreen*>(top()));
      QPointer<QWidget> reg = top();
      type(reg, "registerUsername", "slow_trader");
      type(reg, "registerEmail", "slow@tavlen.dev");
      type(reg, "registerPassword", "password1");
      type(reg, "registerConfirm", "password1");
      srv().scriptFault("POST", path, DevFault{.gated = true});
      click(reg, "registerButton");
      auto* button = reg->findChild<Button*>("registerButton");
      QVERIFY(button->isBusy());
      QTRY_COMPARE_WITH_TIMEOUT(bannerIfShown<AuthBanner>(reg, "registerError"), text, limitWait);
      QVERIFY(!button->isBusy());
    } else if (screen == "forgot") {
      click(login, "loginForgotLink");
      QTRY_VERIFY(qobject_cast<ForgotPasswordScreen*>(top()));
      QPointer<ForgotPasswordScreen> reset = qobject_cast<ForgotPasswordScreen*>(top());
      type(reset, "forgotEmail", "demo@tavlen.dev");
      srv().scriptFault("POST", path, DevFault{.gated = true});
      click(reset, "forgotSendCode");
      auto* button = reset->findChild<Button*>("forgotSendCode");
      QVERIFY(button->isBusy());
      QTRY_COMPARE_WITH_TIMEOUT(bannerIfShown<AuthBanner>(reset, "forgotError"), text, limitWait);
      QVERIFY(!button->isBusy());
      QCOMPARE(reset->step(), ForgotPasswordScreen::Step::email);
    } else {
      QPointer<QWidget> verify = new VerifyEmailScreen("demo@tavlen.dev");
      nav()->push(verify);
      QTRY_COMPARE(top(), static_cast<QWidget*>(verify));
      srv().scriptFault("POST", path, DevFault{.gated = true});
      auto* code = verify->findChild<QLineEdit*>("verifyEmailCode");
      code->setFocus();
      QTest::keyClicks(code, "123456");
      QVERIFY(!code->isEnabled());
      QTRY_COMPARE_WITH_TIMEOUT(bannerIfShown<InlineError>(verify, "verifyEmailError"), text, limitWait);
      QVERIFY(code->isEnabled());
      QVERIFY(verify->findChild<QAbstractButton*>("verifyEmailLater")->isEnabled());
    }
    QCOMPARE(requestsTo(path), 1);
  }

  // Esc on the sign-up and reset screens does what their back control does: a step back before
  // the page closes, and nothing while a request is out (its answer decides where the user goes).
  void escGoesThroughThePagesBackRules_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("state");
    QTest::newRow("reset, first step: closes") << "forgot" << "email";
    QTest::newRow("reset, code step: back to the address") << "forgot" << "otp";
    QTest::newRow("reset, new password step: back to the code") << "forgot" << "password";
    QTest::newRow("reset, code check out: stays") << "forgot" << "busy";
    QTest::newRow("sign-up, idle: closes") << "register" << "idle";
    QTest::newRow("sign-up, request out: its result lands") << "register" << "busy";
  }
  void escGoesThroughThePagesBackRules() {
    QFETCH(QString, screen);
    QFETCH(QString, state);
    LoginScreen* login = openApp();
    QVERIFY(login);
    const auto esc = [] {
      QWidget* focus = QApplication::focusWidget();
      QVERIFY(focus);
      QTest::keyClick(focus, Qt::Key_Escape);
    };
    if (screen == "forgot") {
      type(login, "loginUsername", "demo@tavlen.dev");
      click(login, "loginForgotLink");
      QTRY_VERIFY(qobject_cast<ForgotPasswordScreen*>(top()));
      auto* reset = qobject_cast<ForgotPasswordScreen*>(top());
      using Step = ForgotPasswordScreen::Step;
      QString mailed;
      if (state != "email") {
        click(reset, "forgotSendCode");
        QTRY_COMPARE(reset->step(), Step::otp);
        mailed = srv().state().resetCodes.value("demo@tavlen.dev").value;
        type(reset, "forgotCode", mailed);
      }
      if (state == "password") {
        click(reset, "forgotVerifyCode");
        QTRY_COMPARE(reset->step(), Step::password);
        type(reset, "forgotNewPassword", "password1");
      }
      if (state == "busy") {
        srv().scriptFault("POST", "/api/3001/auth/verify-otp", DevFault{.gated = true});
        click(reset, "forgotVerifyCode");
        QVERIFY(reset->findChild<Button*>("forgotVerifyCode")->isBusy());
      }
      esc();
      if (state == "email") {
        QTRY_COMPARE(top(), static_cast<QWidget*>(login));
        QCOMPARE(bannerText<AuthBanner>(login, "loginNotice"), QString());
        return;
      }
      QCOMPARE(top(), static_cast<QWidget*>(reset));
      if (state == "busy") {
        // The answer lands on the step it was asked from.
        QCOMPARE(reset->step(), Step::otp);
        QTRY_COMPARE(srv().heldAt("POST", "/api/3001/auth/verify-otp"), 1);
        esc();
        QCOMPARE(top(), static_cast<QWidget*>(reset));
        QCOMPARE(reset->step(), Step::otp);
        QCOMPARE(srv().release("POST", "/api/3001/auth/verify-otp"), 1);
        QTRY_COMPARE(reset->step(), Step::password);
        QCOMPARE(top(), static_cast<QWidget*>(reset));
        return;
      }
      QCOMPARE(reset->step(), state == "otp" ? Step::email : Step::otp);
      // The typed code stays for the way forward again.
      QCOMPARE(fieldText(reset, "forgotCode"), mailed);
      return;
    }
    click(login, "loginRegisterLink");
    QTRY_VERIFY(qobject_cast<RegisterScreen*>(top()));
    QWidget* reg = top();
    type(reg, "registerUsername", "esc_trader");
    type(reg, "registerEmail", "esc@tavlen.dev");
    type(reg, "registerPassword", "password1");
    type(reg, "registerConfirm", "password1");
    if (state == "idle") {
      esc();
      QTRY_COMPARE(top(), static_cast<QWidget*>(login));
      QCOMPARE(fieldText(login, "loginUsername"), QString());
      return;
    }
    srv().scriptFault("POST", "/api/3001/auth/register", DevFault{.gated = true});
    click(reg, "registerButton");
    QVERIFY(reg->findChild<Button*>("registerButton")->isBusy());
    esc();
    QCOMPARE(top(), reg);
    QTRY_COMPARE(srv().heldAt("POST", "/api/3001/auth/register"), 1);
    esc();
    QCOMPARE(top(), reg);
    QCOMPARE(srv().release("POST", "/api/3001/auth/register"), 1);
    // The account made by the request goes on to its verification, then back with its name.
    QTRY_VERIFY(qobject_cast<VerifyEmailScreen*>(top()));
    click(top(), "verifyEmailLater");
    QTRY_COMPARE(top(), static_cast<QWidget*>(login));
    QCOMPARE(fieldText(login, "loginUsername"), QString("esc_trader"));
    QCOMPARE(bannerText<AuthBanner>(login, "loginNotice"), QString("Account created successfully! Please sign in."));
  }

  // The mailed-code fields keep the digits of a pasted text, the first six of them.
  void codeFieldsKeepThePastedDigits_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");
    QTest::newRow("reset: a sentence") << "forgot" << "Your code: 482913" << "482913";
    QTest::newRow("reset: more than six") << "forgot" << "4829 1377" << "482913";
    QTest::newRow("e-mail: a sentence") << "verify" << "Your code: 482913" << "482913";
    QTest::newRow("e-mail: more than six") << "verify" << "code 48-29-13-77" << "482913";
  }
  void codeFieldsKeepThePastedDigits() {
    QFETCH(QString, screen);
    QFETCH(QString, pasted);
    QFETCH(QString, kept);
    std::unique_ptr<QWidget> page;
    QLineEdit* code = nullptr;
    if (screen == "forgot") {
      auto* reset = new ForgotPasswordScreen(QString("demo@tavlen.dev"));
      page.reset(reset);
      reset->resize(500, 800);
      reset->show();
      click(reset, "forgotSendCode");
      QTRY_COMPARE(reset->step(), ForgotPasswordScreen::Step::otp);
      code = reset->findChild<QLineEdit*>("forgotCode");
    } else {
      page = std::make_unique<VerifyEmailScreen>("demo@tavlen.dev");
      page->resize(500, 800);
      page->show();
      code = page->findChild<QLineEdit*>("verifyEmailCode");
    }
    QVERIFY(code);
    code->setFocus();
    QApplication::clipboard()->setText(pasted);
    QTest::keySequence(code, QKeySequence::Paste);
    QCOMPARE(code->text(), kept);
    // Six digits pasted into the e-mail code verify at once, as six typed digits do.
    if (screen == "verify") {
      QTRY_COMPARE(requestsTo("/api/3001/auth/verify-email"), 1);
      QCOMPARE(srv().lastRequest("/api/3001/auth/verify-email").jsonObject().value("otp").toString(), kept);
    }
  }

  // ---- password reset

  void resetPasswordFromTheSignInScreen() {
    LoginScreen* login = openApp();
    type(login, "loginUsername", "  demo@tavlen.dev ");
    click(login, "loginForgotLink");
    QTRY_VERIFY(qobject_cast<ForgotPasswordScreen*>(top()));
    auto* reset = qobject_cast<ForgotPasswordScreen*>(top());
    QCOMPARE(fieldText(reset, "forgotEmail"), QString("demo@tavlen.dev"));
    click(reset, "forgotSendCode");
    QTRY_COMPARE(reset->step(), ForgotPasswordScreen::Step::otp);
    QCOMPARE(bannerText<AuthBanner>(reset, "forgotInfo"),
             QString("If an account exists for demo@tavlen.dev, a 6-digit code is on its way."));

    // Letters and a seventh digit are not accepted; five digits are not enough.
    type(reset, "forgotCode", "12a3456789");
    QCOMPARE(fieldText(reset, "forgotCode"), QString("123456"));
    type(reset, "forgotCode", "12345");
    click(reset, "forgotVerifyCode");
    QCOMPARE(bannerText<AuthBanner>(reset, "forgotError"), QString("Enter the 6-digit code from your email."));
    type(reset, "forgotCode", srv().state().resetCodes.value("demo@tavlen.dev").value);
    click(reset, "forgotVerifyCode");
    QTRY_COMPARE(reset->step(), ForgotPasswordScreen::Step::password);
    QCOMPARE(bannerText<AuthBanner>(reset, "forgotInfo"), QString());

    type(reset, "forgotNewPassword", "1234567");
    type(reset, "forgotConfirm", "different");
    click(reset, "forgotResetPassword");
    QCOMPARE(bannerText<AuthBanner>(reset, "forgotError"), QString("Password must be at least 8 characters."));
    type(reset, "forgotNewPassword", QString(10, ' '));
    type(reset, "forgotConfirm", QString(10, ' '));
    click(reset, "forgotResetPassword");
    QCOMPARE(bannerText<AuthBanner>(reset, "forgotError"), AuthService::kPasswordOnlyBlanks);
    type(reset, "forgotConfirm", "different");
    type(reset, "forgotNewPassword", " brand new ");
    click(reset, "forgotResetPassword");
    QCOMPARE(bannerText<AuthBanner>(reset, "forgotError"), QString("Passwords do not match."));
    type(reset, "forgotConfirm", " brand new ");
    QTest::keyClick(reset->findChild<QLineEdit*>("forgotConfirm"), Qt::Key_Return);
    QTRY_COMPARE(top(), static_cast<QWidget*>(login));
    QCOMPARE(bannerText<AuthBanner>(login, "loginNotice"), QString("Password reset! Sign in with your new password."));
    QCOMPARE(fieldText(login, "loginUsername"), QString("  demo@tavlen.dev "));
    AuthService auth;
    QVERIFY(finish(auth.login("demo", " brand new ", false)).success);
  }

  // Crossing 900 pixels re-arranges the screen; the field being typed into keeps the keyboard.
  void rearrangingKeepsTheFocusedField() {
    LoginScreen login;
    login.resize(1400, 900);
    login.show();
    QApplication::setActiveWindow(&login);
    QVERIFY(QTest::qWaitForWindowActive(&login));
    auto* password = child<QWidget>(&login, "loginPassword");
    password->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), password);
    login.resize(820, 640);
    QTRY_VERIFY(!login.findChild<QWidget*>("authLeftPanel"));
    QCOMPARE(QApplication::focusWidget(), password);
    login.resize(1400, 900);
    QTRY_VERIFY(login.findChild<QWidget*>("authLeftPanel"));
    QCOMPARE(QApplication::focusWidget(), password);
  }

  // "Back" waits while a request runs: the answer belongs to the step it was sent from.
  void resetBackIgnoredWhileBusy() {
    ForgotPasswordScreen reset;
    reset.resize(500, 800);
    reset.show();
    type(&reset, "forgotEmail", "demo@tavlen.dev");
    click(&reset, "forgotSendCode");
    QTRY_COMPARE(reset.step(), ForgotPasswordScreen::Step::otp);
    srv().scriptFault("POST", "/api/3001/auth/verify-otp", DevFault{.gated = true});
    type(&reset, "forgotCode", "123456");
    click(&reset, "forgotVerifyCode");
    QMetaObject::invokeMethod(child<QAbstractButton>(&reset, "forgotBack"), "click");
    QCOMPARE(reset.step(), ForgotPasswordScreen::Step::otp);
    QTRY_COMPARE(srv().heldAt("POST", "/api/3001/auth/verify-otp"), 1);
    QMetaObject::invokeMethod(child<QAbstractButton>(&reset, "forgotBack"), "click");
    QCOMPARE(reset.step(), ForgotPasswordScreen::Step::otp);
    QCOMPARE(srv().release("POST", "/api/3001/auth/verify-otp"), 1);
    QTRY_VERIFY(!bannerText<AuthBanner>(&reset, "forgotError").isEmpty());
    QCOMPARE(reset.step(), ForgotPasswordScreen::Step::otp);
  }

  void resetStepsAndRefusals() {
    ForgotPasswordScreen reset;
    reset.resize(500, 800);
    reset.show();
    QCOMPARE(fieldText(&reset, "forgotEmail"), QString());
    type(&reset, "forgotEmail", "a@b");
    click(&reset, "forgotSendCode");
    QCOMPARE(bannerText<AuthBanner>(&reset, "forgotError"), QString("Please enter a valid email address."));
    type(&reset, "forgotEmail", "demo@tavlen.dev");
    click(&reset, "forgotSendCode");
    QTRY_COMPARE(reset.step(), ForgotPasswordScreen::Step::otp);
    type(&reset, "forgotCode", "000000");
    // Back keeps the typed code; going forward again needs a new send.
    click(&reset, "forgotBack");
    QCOMPARE(reset.step(), ForgotPasswordScreen::Step::email);
    QCOMPARE(fieldText(&reset, "forgotCode"), QString("000000"));
    click(&reset, "forgotSendCode");
    QTRY_COMPARE(reset.step(), ForgotPasswordScreen::Step::otp);
    type(&reset, "forgotCode", srv().state().resetCodes.value("demo@tavlen.dev").value);
    click(&reset, "forgotVerifyCode");
    QTRY_COMPARE(reset.step(), ForgotPasswordScreen::Step::password);
    // A refused reset starts again from the address, which stays filled in.
    srv().scriptFault("POST", "/api/3001/auth/reset-password", DevFault{.status = 400, .body = json({{"message", ""}})});
    type(&reset, "forgotNewPassword", "password1");
    type(&reset, "forgotConfirm", "password1");
    click(&reset, "forgotResetPassword");
    QTRY_COMPARE(reset.step(), ForgotPasswordScreen::Step::email);
    QCOMPARE(bannerText<AuthBanner>(&reset, "forgotError"), QString("Could not reset the password. Please try again."));
    QCOMPARE(fieldText(&reset, "forgotEmail"), QString("demo@tavlen.dev"));
  }

  void resendCodeWithoutAServer() {
    ForgotPasswordScreen reset(QString("demo@tavlen.dev"));
    reset.resize(500, 800);
    reset.show();
    click(&reset, "forgotSendCode");
    QTRY_COMPARE(reset.step(), ForgotPasswordScreen::Step::otp);
    click(&reset, "forgotResend");
    QTRY_COMPARE(bannerText<AuthBanner>(&reset, "forgotInfo"), QString("A new code has been sent."));
    ApiConfig::setApiBase(unreachableApiBase());
    click(&reset, "forgotResend");
    QTRY_COMPARE(bannerText<AuthBanner>(&reset, "forgotError"), QString("Connection error. Check your server."));
    QCOMPARE(bannerText<AuthBanner>(&reset, "forgotInfo"), QString());
  }

  // The screens as drawn, in both themes, wide and narrow (kept as pictures when TAVLEN_SHOTS names
  // a folder): each in its theme's colours, with text on it, and what the step is about wholly in
  // the window; every field and button in view is seen whole across the width.
  void shots() {
    const auto darkAgain = qScopeGuard([] { ThemeController::setDark(true); });
    for (bool dark : {true, false}) {
      ThemeController::setDark(dark);
      for (QSize size : {QSize(1400, 900), QSize(420, 900)}) {
        const QString tag = QString(dark ? "dark" : "light") + (size.width() > 900 ? "-wide" : "-narrow");
        LoginScreen* login = openApp(size.width(), size.height());
        QVERIFY(login);
        QImage previous;
        // The picture of what the window shows now, checked once what must be seen in it is wholly in
        // view (a card grows, a focused button scrolls into view, a pass or two of the event loop after
        // what changed them). The theme's colours are read where the step draws: on surface (a card
        // over a barrier that dims the rest), else the whole window.
        const auto check = [&](const QString& name, QWidget* in, const QStringList& whole, QWidget* surface = nullptr) {
          const QString where = name + "-" + tag;
          for (const QString& w : whole) {
            auto* widget = in->findChild<QWidget*>(w);
            QVERIFY2(widget, qPrintable(where + ": no " + w));
            QTRY_VERIFY2(widget->isVisible() && wholeInWindow(widget), qPrintable(where + ": " + w + " is cut"));
          }
          const QImage shot = takeShot(m_app.get(), where + ".png");
          // Still so as drawn, after the layout passes the picture waited for.
          if (surface) QVERIFY2(wholeInWindow(surface), qPrintable(where + ": the card is cut"));
          for (const QString& w : whole)
            QVERIFY2(wholeInWindow(in->findChild<QWidget*>(w)), qPrintable(where + ": " + w + " is cut as drawn"));
          QVERIFY2(!shot.isNull(), qPrintable(where));
          QCOMPARE(shot.size(), size * shot.devicePixelRatio());
          const QRect drawn = surface ? QRect(surface->mapTo(m_app.get(), QPoint()), surface->size()) : m_app->rect();
          const QRect inShot(drawn.topLeft() * shot.devicePixelRatio(), drawn.size() * shot.devicePixelRatio());
          const int lightness = meanLightness(shot.copy(inShot));
          QVERIFY2(dark ? lightness >= 0 && lightness < 96 : lightness > 160,
                   qPrintable(where + QString(": lightness %1").arg(lightness)));
          QVERIFY2(inkShare(shot, surface ? meanLightness(shot) : lightness) > 0.005, qPrintable(where + ": nothing drawn on the page"));
          QVERIFY2(shot != previous, qPrintable(where + ": the same picture as the step before"));
          previous = shot;
          // Nothing in view is cut at a side: the page fits the window's width.
          const auto cutAcross = [&](QWidget* control) {
            const QRect seen = control->visibleRegion().boundingRect();
            return control->isVisible() && !seen.isEmpty() && seen.width() < control->width();
          };
          for (QWidget* control : in->findChildren<QLineEdit*>())
            QVERIFY2(!cutAcross(control), qPrintable(where + ": " + control->objectName() + " is cut at a side"));
          for (QWidget* control : in->findChildren<QAbstractButton*>())
            QVERIFY2(!cutAcross(control), qPrintable(where + ": " + control->objectName() + " is cut at a side"));
        };
        check("login", login, {"loginUsername", "loginPassword", "loginButton"});
        if (QTest::currentTestFailed()) return;
        const int signInLightness = meanLightness(previous);

        type(login, "loginUsername", "demo2fa");
        type(login, "loginPassword", "demo1234");
        click(login, "loginButton");
        QTRY_VERIFY(m_app->overlays()->count() == 1);
        QWidget* dialog = m_app->overlays()->topContent();
        QTest::keyClicks(dialog->findChild<QLineEdit*>("twoFactorCode"), "111111");
        QTRY_COMPARE(bannerText<InlineError>(dialog, "twoFactorError"), QString("Invalid code. Please try again."));
        check("twofactor", dialog, {"twoFactorCode", "twoFactorError", "twoFactorVerify", "twoFactorClose"}, dialog);
        if (QTest::currentTestFailed()) return;
        // The barrier dims the sign-in beneath the card.
        QVERIFY2(meanLightness(previous) < signInLightness, qPrintable(tag));
        click(dialog, "twoFactorClose");
        QTRY_COMPARE(m_app->overlays()->count(), 0);

        click(login, "loginRegisterLink");
        QTRY_VERIFY(qobject_cast<RegisterScreen*>(top()));
        click(top(), "registerReferralLink");
        click(top(), "registerButton");
        QCOMPARE(bannerText<AuthBanner>(top(), "registerError"), QString("Please fill in all fields."));
        check("register", top(), {"registerError", "registerButton"});
        if (QTest::currentTestFailed()) return;

        nav()->push(new VerifyEmailScreen("new@tavlen.dev"));
        QTRY_VERIFY(qobject_cast<VerifyEmailScreen*>(top()));
        check("verify", top(), {"verifyEmailCode", "verifyEmailButton", "verifyEmailLater"});
        if (QTest::currentTestFailed()) return;

        nav()->push(new ForgotPasswordScreen(QString("demo@tavlen.dev")));
        QTRY_VERIFY(qobject_cast<ForgotPasswordScreen*>(top()));
        auto* reset = static_cast<ForgotPasswordScreen*>(top());
        click(reset, "forgotSendCode");
        QTRY_COMPARE(reset->step(), ForgotPasswordScreen::Step::otp);
        check("forgot", reset, {"forgotInfo", "forgotCode", "forgotVerifyCode", "forgotResend"});
        if (QTest::currentTestFailed()) return;
        m_app.reset();
      }
    }
  }
};

TAVLEN_TEST(SignInScreensTest);

#include "test_sign_in_screens.moc"
