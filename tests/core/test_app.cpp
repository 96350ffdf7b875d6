// Start-up pieces: the route table, the theme choice, the gate and the end of a session.
#include <QStackedLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

#include "app/app_routes.h"
#include "app/start_up.h"
#include "ui/theme.h"
#include "app/trading_app.h"
#include "await_task.h"
#include "dev_fixture.h"
#include "fixture.h"
#include "screens/home_shell.h"
#include "screens/login_screen.h"
#include "screens/my_strategies_screen.h"
#include "screens/spreads_screen.h"
#include "services/auth_service.h"
#include "services/biometric_lock.h"
#include "services/session_store/session_store.h"
#include "services/currency.h"
#include "test_main.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/prefs.h"
#include "ui/shown_timer.h"
#include "ui/snack_bar.h"

namespace {
// Shows the app, active, on the sign-in page with its user name field holding the keyboard: that
// field, or null when it never got there.
QLineEdit* loginFieldWithKeyboard(TradingApp& app) {
  app.resize(1000, 700);
  app.show();
  QApplication::setActiveWindow(&app);
  if (!QTest::qWaitForWindowActive(&app)) return nullptr;
  if (!QTest::qWaitFor([&app] { return app.navigator()->routeNames() == QStringList{"/login"}; })) return nullptr;
  auto* field = app.findChild<QLineEdit*>("loginUsername");
  if (!field) return nullptr;
  field->setFocus();
  return QTest::qWaitFor([field] { return field->hasFocus(); }) ? field : nullptr;
}

// The page a gate shows once it has decided (the gate keeps it in a stacked layout).
QWidget* gateScreen(QWidget* gate) {
  auto* stack = gate ? qobject_cast<QStackedLayout*>(gate->layout()) : nullptr;
  return stack ? stack->currentWidget() : nullptr;
}

// A readable access token that stays valid for the whole run (the client never checks signatures).
QString longLivedToken() {
  const QByteArray claims = QJsonDocument(QJsonObject{{"exp", 4102444800LL}, {"session_state", "test"}})
                                .toJson(QJsonDocument::Compact)
                                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  return QString::fromLatin1("e30." + claims + ".sig");
}
void signIn() { AuthService::_storeSession(longLivedToken(), "refresh"); }
void signOut() {
  auto t = AuthService::logout();
  Q_UNUSED(t);
}
}  // namespace

class RoutesTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void cleanup() { signOut(); }

  void tabFor_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isNull");
    QTest::addColumn<int>("tab");
    QTest::newRow("dashboard") << "/dashboard" << false << 0;
    QTest::newRow("news") << "/news" << false << 8;
    QTest::newRow("query") << "/wallets?tab=2" << false << 1;
    QTest::newRow("trailing slash") << "/markets/" << false << 2;
    QTest::newRow("slash and query") << "/settings/?x=1" << false << 7;
    QTest::newRow("two slashes keep one") << "/hub//" << true << -1;
    QTest::newRow("case matters") << "/Wallets" << true << -1;
    QTest::newRow("empty") << "" << true << -1;
    QTest::newRow("root") << "/" << true << -1;
    QTest::newRow("not a tab") << "/login" << true << -1;
    QTest::newRow("query only") << "?/news" << true << -1;
  }
  void tabFor() {
    QFETCH(QString, name);
    QFETCH(bool, isNull);
    QFETCH(int, tab);
    const auto got = AppRoutes::tabFor(name);
    QCOMPARE(!got.has_value(), isNull);
    if (got) QCOMPARE(*got, tab);
  }

  void tabForNothing() { QVERIFY(!AppRoutes::tabFor(std::nullopt)); }

  void normalise_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("plain") << "/wallets" << "/wallets";
    QTest::newRow("query") << "/wallets?x=1" << "/wallets";
    QTest::newRow("trailing") << "/markets/" << "/markets";
    QTest::newRow("root stays") << "/" << "/";
    QTest::newRow("root with query") << "/?a" << "/";
    QTest::newRow("empty") << "" << "";
  }
  void normalise() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(AppRoutes::_normalise(in), out);
  }

  // What each name builds once the gate (where there is one) has let a signed-in user through.
  void table_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("builds");  // class name of the screen, or "" for no route
    QTest::addColumn<bool>("gated");
    QTest::addColumn<int>("tab");
    const QStringList tabs = AppRoutes::names();
    for (int i = 0; i < tabs.size(); ++i)
      QTest::newRow(qPrintable(tabs[i])) << tabs[i] << "HomeShell" << true << i;
    QTest::newRow("tab with query") << "/wallets?tab=2" << "HomeShell" << true << 1;
    QTest::newRow("login") << "/login" << "LoginScreen" << false << -1;
    QTest::newRow("register") << "/register" << "RegisterScreen" << false << -1;
    QTest::newRow("forgot") << "/forgot-password" << "ForgotPasswordScreen" << false << -1;
    QTest::newRow("spreads") << "/spreads" << "SpreadsScreen" << true << -1;
    QTest::newRow("strategies") << "/strategies" << "MyStrategiesScreen" << true << -1;
    QTest::newRow("login query is exact") << "/login?next=x" << "" << false << -1;
    QTest::newRow("unknown") << "/nowhere" << "" << false << -1;
    QTest::newRow("spreads slash is exact") << "/spreads/" << "" << false << -1;
  }
  void table() {
    QFETCH(QString, name);
    QFETCH(QString, builds);
    QFETCH(bool, gated);
    QFETCH(int, tab);
    signIn();
    std::unique_ptr<QWidget> page(routeFor(RouteSettings{name, {}}));
    if (builds.isEmpty()) {
      QVERIFY(!page);
      return;
    }
    QVERIFY(page);
    QWidget* screen = page.get();
    if (gated) {
      QCOMPARE(page->objectName(), QString("authGate"));
      QTRY_VERIFY(gateScreen(page.get()) && gateScreen(page.get())->objectName() != "spinnerPage");
      screen = gateScreen(page.get());
    }
    QCOMPARE(QString(screen->metaObject()->className()), builds);
    if (tab >= 0) QCOMPARE(qobject_cast<HomeShell*>(screen)->tab(), tab);
  }

  void gateWithoutSessionShowsSignIn() {
    std::unique_ptr<QWidget> gate(routeFor(RouteSettings{"/markets", {}}));
    QTRY_VERIFY(qobject_cast<LoginScreen*>(gateScreen(gate.get())));
    QVERIFY(!gate->findChild<HomeShell*>());
  }

  // The gate keeps the guarded screen across theme changes and rebuilds it only when the
  // session changes.
  void gateKeepsScreenUntilSessionChanges() {
    signIn();
    std::unique_ptr<QWidget> gate(routeFor(RouteSettings{"/dashboard", {}}));
    QTRY_VERIFY(qobject_cast<HomeShell*>(gateScreen(gate.get())));
    QPointer<QWidget> shell = gateScreen(gate.get());
    ThemeController::setDark(false);
    ThemeController::setDark(true);
    QCoreApplication::processEvents();
    QCOMPARE(gateScreen(gate.get()), shell.data());
    signOut();
    QTRY_VERIFY(qobject_cast<LoginScreen*>(gateScreen(gate.get())));
    QTRY_VERIFY(!shell);
    signIn();
    QTRY_VERIFY(qobject_cast<HomeShell*>(gateScreen(gate.get())));
  }
};

class ThemeTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void load_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("dark");
    QTest::newRow("none") << QVariant() << true;
    QTest::newRow("light") << QVariant("light") << false;
    QTest::newRow("dark") << QVariant("dark") << true;
    QTest::newRow("capitals") << QVariant("LIGHT") << true;
    QTest::newRow("padded") << QVariant(" light") << true;
    QTest::newRow("garbage") << QVariant("blue") << true;
  }
  void load() {
    QFETCH(QVariant, stored);
    QFETCH(bool, dark);
    Prefs::remove("theme_mode");
    if (stored.isValid()) Prefs::setString("theme_mode", stored.toString());
    ThemeController::mode().setValue(dark ? ThemeMode::Light : ThemeMode::Dark);  // the opposite first
    ThemeController::load();
    QCOMPARE(ThemeController::isDark(), dark);
  }

  void setDarkSavesAndNotifiesOnce() {
    ThemeController::setDark(true);
    int heard = 0;
    QObject ctx;
    ThemeController::mode().listen(&ctx, [&] { ++heard; });
    ThemeController::setDark(false);
    QCOMPARE(Prefs::getString("theme_mode"), QString("light"));
    ThemeController::setDark(false);
    QCOMPARE(heard, 1);
    ThemeController::setDark(true);
    QCOMPARE(Prefs::getString("theme_mode"), QString("dark"));
    QCOMPARE(heard, 2);
  }

  void overrideWinsOverMode() {
    ThemeController::setDark(true);
    QWidget outer;
    auto* lightPanel = new QWidget(&outer);
    auto* inner = new QWidget(lightPanel);
    AppColors::setOverride(lightPanel, ThemeMode::Light);
    QVERIFY(AppColors::of(&outer).isDark);
    QVERIFY(!AppColors::of(inner).isDark);
    QCOMPARE(AppColors::of(inner).background(), QColor(0xFFF3F5F9u));
    QCOMPARE(AppColors::of(&outer).background(), QColor(0xFF0D1117u));
    AppColors::clearOverride(lightPanel);
    QVERIFY(AppColors::of(inner).isDark);
  }
};

class AppShellTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init() {
    signOut();
    BiometricLock::locked().setValue(false);
    ThemeController::setDark(true);
  }

  // The first window fits the display it opens on, so no control starts off screen.
  void firstWindowSize_data() {
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("size");
    QTest::newRow("large display") << QSize(2560, 1400) << QSize(1400, 900);
    QTest::newRow("laptop") << QSize(1366, 738) << QSize(1366, 738);
    QTest::newRow("small display") << QSize(800, 600) << QSize(800, 600);
    QTest::newRow("smallest display") << QSize(640, 480) << QSize(640, 480);
    QTest::newRow("below the minimum") << QSize(600, 400) << QSize(640, 480);
    QTest::newRow("no display known") << QSize() << QSize(1400, 900);
  }
  void firstWindowSize() {
    QFETCH(QSize, available);
    QFETCH(QSize, size);
    QCOMPARE(StartUp::windowSize(available), size);
  }

  // The window is up before the rates are asked for: once, after its first frame.
  void startUpAsksForRatesAfterTheFirstFrame() {
    const auto expired = AuthService::onSessionExpired;
    const auto persist = BiometricLock::persistSession;
    int asked = 0;
    Currency::setRatesLoaderForTests([&asked]() -> QCoro::Task<QMap<QString, double>> {
      ++asked;
      co_return QMap<QString, double>{};
    });
    std::unique_ptr<TradingApp> app(StartUp::open());
    QVERIFY(app->isVisible());
    // Its content shows with it, and what starts hidden stays hidden.
    QVERIFY(app->navigator()->isVisible());
    QVERIFY(app->navigator()->currentPage() && app->navigator()->currentPage()->isVisible());
    QVERIFY(OverlayHost::root() && !OverlayHost::root()->isVisible());
    QCOMPARE(asked, 0);
    QTRY_COMPARE(asked, 1);
    // Its fallback for a frame never painted goes with it: nothing asks again.
    QTRY_VERIFY(!app->findChild<QObject*>("startUpFirstFrame", Qt::FindDirectChildrenOnly));
    QCOMPARE(asked, 1);
    app.reset();
    Currency::setRatesLoaderForTests(nullptr);
    AuthService::onSessionExpired = expired;
    BiometricLock::persistSession = persist;
  }

  // Without a session to look for, the sign-in form is the very first route and the credential
  // store is never asked; a remembered session is looked for behind the splash, which then decides.
  void firstRoute_data() {
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("storeAsked");
    QTest::newRow("none") << "none" << "/login" << "/login" << false;
    QTest::newRow("of this run") << "this run" << "/" << "/dashboard" << false;
    QTest::newRow("remembered") << "remembered" << "/" << "/dashboard" << true;
    QTest::newRow("remembered, then lost from the store") << "lost" << "/" << "/login" << true;
  }
  void firstRoute() {
    QFETCH(QString, session);
    QFETCH(QString, first);
    QFETCH(QString, then);
    QFETCH(bool, storeAsked);
    const auto expired = AuthService::onSessionExpired;
    const auto restore = qScopeGuard([expired] {
      AuthService::onSessionExpired = expired;
      SessionStore::useMemoryBackend();
    });
    MemorySecretBackend& store = SessionStore::useMemoryBackend();
    if (session == "this run") signIn();
    if (session == "remembered" || session == "lost") {
      QVERIFY(TestAwait::finish(SessionStore::writeRemembered(longLivedToken(), "refresh")));
      if (session == "lost") QCOMPARE(TestAwait::finish(store.remove("access_token")), SecretBackend::Status::Ok);
      // A new run: nothing held in memory, only what the store and the preferences keep.
      AuthService::resetForTests();
      AuthService::onSessionExpired = expired;
    }
    const int callsBefore = store.calls();
    TradingApp app;
    QCOMPARE(app.navigator()->routeNames(), QStringList{first});
    if (first == "/login") QVERIFY(qobject_cast<LoginScreen*>(app.navigator()->currentPage()));
    QTRY_COMPARE(app.navigator()->routeNames(), QStringList{then});
    QCOMPARE(store.calls() > callsBefore, storeAsked);
  }

  void splashGoesToDashboardWithSession() {
    signIn();
    TradingApp app;
    QTRY_COMPARE(app.navigator()->routeNames(), QStringList{"/dashboard"});
  }

  void themeChangeKeepsTheStack() {
    signIn();
    TradingApp app;
    app.resize(1000, 700);
    app.show();
    QTRY_COMPARE(app.navigator()->routeNames(), QStringList{"/dashboard"});
    app.navigator()->pushNamed("/spreads");
    QPointer<QWidget> spreads = app.navigator()->currentPage();
    ThemeController::setDark(false);
    QCOMPARE(app.navigator()->routeNames(), (QStringList{"/dashboard", "/spreads"}));
    QCOMPARE(app.navigator()->currentPage(), spreads.data());
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0xFFF3F5F9u));
  }

  void sessionEndWithDialogOpenLeavesSignInAndSnackBar() {
    signIn();
    TradingApp app;
    app.resize(1000, 700);
    app.show();
    QTRY_COMPARE(app.navigator()->routeNames(), QStringList{"/dashboard"});
    app.navigator()->pushNamed("/spreads");
    auto* dialog = new QLabel("dialog");
    auto shown = app.overlays()->show(dialog, OverlayOptions{false});
    QCOMPARE(app.overlays()->count(), 1);
    signOut();
    sessionExpiredAction();
    QCOMPARE(app.overlays()->count(), 0);
    QVERIFY(shown.isReady());
    QCOMPARE(app.navigator()->depth(), 1);
    QVERIFY(qobject_cast<LoginScreen*>(app.navigator()->currentPage()));
    QCOMPARE(app.snackBars()->currentText(), QString("Your session expired. Please sign in again."));
  }

  // A remembered session refused at start while the user is on a signed-out page ends without a
  // word: the page, what was typed into it and the stack stay.
  void refusedSessionOnSignedOutPageEndsQuietly_data() {
    QTest::addColumn<QString>("pushed");
    QTest::newRow("sign-in") << QString();
    QTest::newRow("sign-up") << QString("/register");
    QTest::newRow("password reset") << QString("/forgot-password");
  }
  void refusedSessionOnSignedOutPageEndsQuietly() {
    QFETCH(QString, pushed);
    TradingApp app;
    app.resize(1000, 700);
    app.show();
    QTRY_COMPARE(app.navigator()->routeNames(), QStringList{"/login"});
    auto* user = app.navigator()->currentPage()->findChild<QLineEdit*>("loginUsername");
    QVERIFY(user);
    user->setText("half typed");
    if (!pushed.isEmpty()) app.navigator()->pushNamed(pushed);
    QPointer<QWidget> page = app.navigator()->currentPage();
    sessionExpiredAction();
    QCOMPARE(app.navigator()->currentPage(), page.data());
    QCOMPARE(app.navigator()->depth(), pushed.isEmpty() ? 1 : 2);
    QCOMPARE(user->text(), QString("half typed"));
    QCOMPARE(app.snackBars()->currentText(), QString());
  }

  // The sign-in screen takes the focus into its user-name field, also behind a guarded route.
  void signInFocusesTheUserName() {
    TradingApp app;
    app.resize(1000, 700);
    app.show();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    QTRY_COMPARE(app.navigator()->routeNames(), QStringList{"/login"});
    QTRY_COMPARE(QApplication::focusWidget(), app.navigator()->currentPage()->findChild<QWidget*>("loginUsername"));
    app.navigator()->pushNamed("/dashboard");  // the gate shows the sign-in screen in place
    QTRY_VERIFY(app.navigator()->currentPage()->findChild<LoginScreen*>());
    QTRY_COMPARE(QApplication::focusWidget(), app.navigator()->currentPage()->findChild<QWidget*>("loginUsername"));
  }

  // A silent refresh of the token is not a new session: the gate behind an open dialog checks
  // nothing again, so the keyboard stays in the dialog and keys never reach the shell under it.
  void refreshLeavesTheFocusInAnOpenDialog() {
    DevFixture dev;
    Prefs::setBool("app_tutorial_seen_u-demo", true);  // no tour to take the keyboard
    const DevTokens t = dev.tokensFor("u-demo");
    TestAwait::finish(AuthService::_storeSession(t.accessToken, t.refreshToken));
    TradingApp app;
    app.resize(1000, 700);
    app.show();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    QTRY_COMPARE(app.navigator()->routeNames(), QStringList{"/dashboard"});
    QTRY_VERIFY(qobject_cast<HomeShell*>(gateScreen(app.navigator()->currentPage())));
    QTRY_VERIFY(app.navigator()->currentPage()->isAncestorOf(QApplication::focusWidget()));
    QTest::qWait(100);  // the shell's own first focus has landed
    auto* card = new QWidget;
    auto* field = new QLineEdit(card);
    field->setObjectName("dialogField");
    auto shown = app.overlays()->show(card, OverlayOptions{});
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);

    // The clock reaches the last 30 seconds of the token: the next request refreshes it.
    const qint64 exp = QJsonDocument::fromJson(QByteArray::fromBase64(t.accessToken.split('.').value(1).toLatin1(),
                                                                      QByteArray::Base64UrlEncoding))
                           .object()
                           .value("exp")
                           .toInteger();
    const int refreshes = dev.sent("/api/3001/auth/refresh");
    AuthService::setClockForTests([exp] { return (exp - 10) * 1000; });
    const QString fresh = TestAwait::finish(AuthService::getValidToken());
    AuthService::setClockForTests(nullptr);
    QVERIFY(!fresh.isEmpty());
    QCOMPARE(dev.sent("/api/3001/auth/refresh"), refreshes + 1);
    QVERIFY(TestWait::quiet());
    QCOMPARE(QApplication::focusWidget(), field);
    QTest::keyClicks(QApplication::focusWidget(), "ok");
    QCOMPARE(field->text(), QString("ok"));
    QCOMPARE(app.overlays()->count(), 1);
  }

  void sessionExpiredWithoutWindowDoesNothing() {
    QVERIFY(!Navigator::root());
    sessionExpiredAction();  // must not crash
  }

  // What the lock covers sleeps: a poll of the page beneath stops while locked and catches up
  // once when the lock opens, and the field that had the keyboard has it again.
  void lockPutsWhatItCoversToSleep() {
    TradingApp app;
    QLineEdit* field = loginFieldWithKeyboard(app);
    QVERIFY(field);
    auto* poll = new ShownTimer(app.navigator()->currentPage(), 40);
    int ticks = 0;
    connect(poll, &ShownTimer::timeout, [&ticks] { ++ticks; });
    poll->start();
    QTRY_VERIFY(ticks > 0);

    BiometricLock::locked().setValue(true);
    QVERIFY(app.lockCover() && app.lockCover()->isVisible());
    ticks = 0;
    QTest::qWait(200);
    QCOMPARE(ticks, 0);

    BiometricLock::locked().setValue(false);
    QTRY_COMPARE(ticks, 1);
    QTRY_VERIFY(ticks > 1);
    QVERIFY(field->hasFocus());
  }

  void lockCoversRoutesAndDialogs() {
    TradingApp app;
    app.resize(1000, 700);
    app.show();
    QTRY_COMPARE(app.navigator()->routeNames(), QStringList{"/login"});
    auto* dialog = new QLabel("dialog");
    auto shown = app.overlays()->show(dialog, OverlayOptions{});
    QPointer<QWidget> page = app.navigator()->currentPage();
    BiometricLock::locked().setValue(true);
    QVERIFY(app.lockCover());
    QVERIFY(app.lockCover()->isVisible());
    // Nothing sits above the lock cover, and what it covers keeps its state.
    const QPoint centre = app.rect().center();
    QWidget* hit = app.childAt(centre);
    QVERIFY(hit == app.lockCover() || app.lockCover()->isAncestorOf(hit));
    QCOMPARE(app.overlays()->count(), 1);
    QVERIFY(page);
    BiometricLock::locked().setValue(false);
    QTRY_VERIFY(!app.lockCover());
    QCOMPARE(app.overlays()->count(), 1);
    QCOMPARE(app.navigator()->currentPage(), page.data());
  }

  // A dialog that a background task opens while the app is locked waits under the lock, asleep,
  // and leaves the keyboard to it; when the lock opens, the keyboard goes to that dialog, not to
  // the field beneath its barrier that had it before the lock.
  void dialogOpenedUnderTheLockWaitsThere() {
    TradingApp app;
    QLineEdit* field = loginFieldWithKeyboard(app);
    QVERIFY(field);

    BiometricLock::locked().setValue(true);
    QVERIFY(app.lockCover());
    auto* unlock = app.lockCover()->findChild<QWidget*>("lockUnlockButton");
    QVERIFY(unlock);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), unlock);

    auto* dialog = new QLineEdit;
    dialog->setObjectName("openedUnderTheLock");
    auto shown = app.overlays()->show(dialog, OverlayOptions{});
    QCOMPARE(app.overlays()->count(), 1);
    QVERIFY(!app.overlays()->isVisible());
    QCOMPARE(QApplication::focusWidget(), unlock);

    BiometricLock::locked().setValue(false);
    QTRY_VERIFY(!app.lockCover());
    QVERIFY(app.overlays()->isVisible());
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus && !app.overlays()->covers(focus));
    QVERIFY(app.overlays()->isAncestorOf(focus));
    closeOverlay(dialog);
    QTRY_COMPARE(app.overlays()->count(), 0);
  }
};

TAVLEN_TEST(RoutesTest);
TAVLEN_TEST(ThemeTest);
TAVLEN_TEST(AppShellTest);
#include "test_app.moc"
