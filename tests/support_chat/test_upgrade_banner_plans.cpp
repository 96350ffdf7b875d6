// The upgrade banner on the real subscription client and back end: which current plans show it
// (and that dismissing it stores the flag), the stored dismissal that asks nothing, and "Upgrade", which opens the plan screen through the
// program's route table and, on the way back, decides nothing again.
#include <QTest>
#include <memory>

#include "app/app_routes.h"
#include "fixture.h"
#include "screens/subscription_screen.h"
#include "services/auth_service.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "ui/prefs.h"
#include "widgets/dashboard/upgrade_banner.h"

namespace {
const QString kMine = "/api/3009/subscription/me";
}

class TestUpgradeBannerPlans : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { AuthService::resetForTests(); }
  void cleanup() { AuthService::resetForTests(); }

  void decides_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("shown");
    QTest::newRow("active paid plan") << "pro:active" << false;
    QTest::newRow("pending paid plan") << "pro:pending" << true;
    QTest::newRow("free plan") << "free:active" << true;
    QTest::newRow("cancelled paid plan") << "pro:canceled" << true;
    // Nothing could be read: no invitation drawn from an unknown plan.
    QTest::newRow("signed out") << "signed out" << false;
    QTest::newRow("service down") << "down" << false;
    QTest::newRow("unreadable answer") << "garbled" << false;
  }
  void decides() {
    QFETCH(QString, situation);
    QFETCH(bool, shown);
    TempPrefs prefs;
    DevFixture dev;
    if (situation != "signed out") dev.signIn();
    if (situation == "down") dev->scriptFault("GET", kMine, DevFault{.status = 503, .body = "{}"});
    if (situation == "garbled") dev->scriptFault("GET", kMine, DevFault{.status = 200, .body = "<html>"});
    if (situation.contains(':')) {
      DevPlanSubscription& s = dev->state().planSubscriptions["u-demo"];
      s.planId = situation.section(':', 0, 0);
      s.status = situation.section(':', 1, 1);
    }
    UpgradeBanner banner;
    QTRY_VERIFY(banner.decided());
    QCOMPARE(banner.isShown(), shown);
    QCOMPARE(dev.sent(kMine), situation == "signed out" ? 0 : 1);
    if (!shown) return;
    banner._dismiss();
    QVERIFY(!banner.isShown());
    QVERIFY(Prefs::getBool(UpgradeBanner::kDismissedKey));
  }

  void dismissedStaysHidden() {
    TempPrefs prefs;
    DevFixture dev;
    dev.signIn();
    {
      UpgradeBanner banner;
      QTRY_VERIFY(banner.isShown());
      banner._dismiss();
      QVERIFY(banner.isHidden());
    }
    // The next start: hidden, and nothing asked.
    dev->clearRequests();
    UpgradeBanner again;
    QTRY_VERIFY(again.decided());
    QVERIFY(!again.isShown());
    QCOMPARE(dev.sent(kMine), 0);
  }

  void upgradeOpensPlansOnce() {
    TempPrefs prefs;
    SignedInWindow s;
    DevFixture& dev = s.dev;
    TestWindow& window = s.window;
    window.nav->setRouteFactory(&routeFor);
    auto* host = new QWidget;
    auto* banner = new UpgradeBanner(host);
    window.nav->push(host);
    QTRY_VERIFY(banner->isShown());
    QTest::mouseClick(banner->findChild<QAbstractButton*>("upgradeBannerUpgrade"), Qt::LeftButton);
    QTRY_COMPARE(window.nav->depth(), 2);
    QTRY_VERIFY(window.nav->currentPage()->findChild<SubscriptionScreen*>() ||
                qobject_cast<SubscriptionScreen*>(window.nav->currentPage()));
    QTRY_COMPARE(dev.sent("/api/3001/user/referral"), 1);  // the plan screen's reads are done
    // Upgrading there does not move the banner: it stays until the dashboard is built anew.
    dev->state().planSubscriptions["u-demo"].planId = "pro";
    dev->clearRequests();
    window.nav->pop();
    QTRY_COMPARE(window.nav->depth(), 1);
    QVERIFY(TestWait::quiet());
    QVERIFY(banner->isShown());
    QCOMPARE(dev.sent(kMine), 0);
  }
};

TAVLEN_TEST(TestUpgradeBannerPlans);

#include "test_upgrade_banner_plans.moc"
