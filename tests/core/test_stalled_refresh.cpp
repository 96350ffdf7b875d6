// A token refresh that hangs holds no read past its limit: every call waiting on it ends at the
// call's own limit, unsent, and every tab of the shell and each Settings section shows its failure
// with Retry, from the first read after sign-in.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <functional>

#include "await_task.h"
#include "screens/home_shell.h"
#include "screens/settings_screen.h"
#include "services/api_call.h"
#include "services/auth_service.h"
#include "services/exchange_service.h"
#include "services/notification_service.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "test_timing.h"
#include "ui/prefs.h"
#include "ui/spinner.h"

namespace {

const QString kRefresh = "/api/3001/auth/refresh";
// Short limits keep the test quick; the refresh is held until the row ends, and its own limit is
// far longer than any of them.
const int kReadLimit = TestTiming::held(1200);
const int kWriteLimit = TestTiming::held(1500);
const int kRefreshLimit = 120000;

// The session of the demo user with an access token that has run out, so every request first
// waits for a refresh, which the back end holds.
struct StalledSession {
  SignedInWindow s;
  StalledSession() {
    AuthService::resetForTests();
    ApiCall::setReadTimeLimitForTests(kReadLimit);
    ApiCall::setWriteTimeLimitForTests(kWriteLimit);
    AuthService::setRefreshLimitForTests(kRefreshLimit);
    const DevTokens t = s.dev.tokensFor("u-demo", -60);
    QCoro::waitFor(AuthService::_storeSession(t.accessToken, t.refreshToken));
    s.dev->scriptFault("POST", kRefresh, DevFault{.times = -1, .gated = true});
  }
  ~StalledSession() {
    s.dev->clearFaults();
    s.dev->releaseHeld();
    ApiCall::setReadTimeLimitForTests(0);
    ApiCall::setWriteTimeLimitForTests(0);
    AuthService::setRefreshLimitForTests(std::nullopt);
  }
  // Requests that reached the back end other than the refresh.
  int sentBeyondRefresh() {
    int n = 0;
    for (const DevRequest& r : s.dev->requests())
      if (r.path != kRefresh) ++n;
    return n;
  }
};

// Whether the call came back with a value.
QCoro::Task<bool> answeredBy(QString call) {
  if (call == "exchange list") co_return (co_await ExchangeService().list()).has_value();
  if (call == "two-factor status") co_return (co_await AuthService::twoFactorStatus()).has_value();
  co_return co_await NotificationService().markAllRead();
}

bool anyShown(QWidget* root, const std::function<bool(QWidget*)>& match) {
  for (QWidget* w : root->findChildren<QWidget*>())
    if (w->isVisible() && match(w)) return true;
  return false;
}
bool spinnerShown(QWidget* page) {
  return anyShown(page, [](QWidget* w) { return qobject_cast<Spinner*>(w) != nullptr; });
}
bool retryShown(QWidget* page) {
  return anyShown(page, [](QWidget* w) {
    auto* b = qobject_cast<QAbstractButton*>(w);
    return b && w->objectName().endsWith("Retry");
  });
}

}  // namespace

class StalledRefreshTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { Prefs::setBool("app_tutorial_seen_u-demo", true); }

  // Each call waits for the refresh and would send its request after it; at its limit it ends
  // instead, as a failure the screen offers Retry for, and nothing was sent.
  void callsEndAtTheirLimit_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("limit");
    QTest::newRow("a read through the shared frame") << "exchange list" << kReadLimit;
    QTest::newRow("the two-factor status") << "two-factor status" << kReadLimit;
    QTest::newRow("a write: not sent, so not lost") << "mark all read" << kWriteLimit;
  }
  void callsEndAtTheirLimit() {
    QFETCH(QString, call);
    QFETCH(int, limit);
    StalledSession stalled;
    QElapsedTimer clock;
    clock.start();
    // Shared with the call, which may outlive a row that failed.
    const auto outcome = TestAwait::start(answeredBy(call));
    QTRY_VERIFY_WITH_TIMEOUT(outcome->done, limit + 8000);
    // A limit is a coarse timer, which may fire up to 5% of its interval early.
    QVERIFY2(clock.elapsed() >= limit - limit / 20 - 50, qPrintable(QString::number(clock.elapsed())));
    // A value, which a call that sent nothing cannot have, or a lost answer, which it cannot be.
    QVERIFY(!outcome->value.value_or(false));
    bool lost = false;
    bool failedAsUnreachable = false;
    try {
      if (outcome->error) std::rethrow_exception(outcome->error);
    } catch (const ApiCall::AnswerLost&) {
      lost = true;
    } catch (const NetworkFailure&) {
      failedAsUnreachable = true;
    }
    QVERIFY(!lost);
    if (call == "mark all read") QVERIFY(failedAsUnreachable);
    QCOMPARE(stalled.sentBeyondRefresh(), 0);
  }

  // From sign-in, every tab ends its waits at the limit: no spinner left, and Retry where a read
  // failed. Markets and News read their rows without the session, so they show them; the reads of
  // the session there (the stars, the signal badges) fail quietly.
  void everyTabEndsWithRetry_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("retry");
    QTest::newRow("dashboard") << 0 << true;
    QTest::newRow("wallets") << 1 << true;
    QTest::newRow("markets") << 2 << false;
    QTest::newRow("leaderboard") << 3 << true;
    QTest::newRow("signals") << 4 << true;
    QTest::newRow("hub") << 5 << true;
    QTest::newRow("notifications") << 6 << true;
    QTest::newRow("settings: general") << 7 << true;
    QTest::newRow("news") << 8 << false;
  }
  void everyTabEndsWithRetry() {
    QFETCH(int, tab);
    QFETCH(bool, retry);
    StalledSession stalled;
    auto* shell = new HomeShell(tab);
    stalled.s.window.nav->push(shell);
    QWidget* page = shell->page(tab);
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(!spinnerShown(page) && (!retry || retryShown(page)), kReadLimit * 3 + 8000);
  }

  // Both Settings sections, and the two-factor row coming back after its read ran out: a visit
  // after the limit reads afresh and ends at the limit again, never "Checking…" for good.
  void settingsSectionsEndWithRetry() {
    StalledSession stalled;
    auto* shell = new HomeShell(7);
    stalled.s.window.nav->push(shell);
    auto* settings = qobject_cast<SettingsScreen*>(shell->page(7));
    QVERIFY(settings);
    QTRY_VERIFY_WITH_TIMEOUT(settings->twoFactor().isFailed(), kReadLimit * 3 + 8000);
    QVERIFY(retryShown(settings));
    settings->selectTab(1);
    QTRY_VERIFY_WITH_TIMEOUT(!spinnerShown(settings) && retryShown(settings), kReadLimit * 3 + 8000);

    // Back to General on a later visit: the status is read again and ends the same way.
    settings->selectTab(0);
    shell->select(2);
    shell->select(7);
    QTRY_VERIFY_WITH_TIMEOUT(settings->twoFactor().isFailed() && retryShown(settings) && !spinnerShown(settings),
                             kReadLimit * 3 + 8000);
  }
};

TAVLEN_TEST(StalledRefreshTest);
#include "test_stalled_refresh.moc"
