// The upgrade banner's one decision: dismissed asks nothing; an active paid plan hides it; a
// pending or free plan, no answer or a failed read show it; dismissing stores the flag.
#include <QTest>

#include "fixture.h"
#include "services/http.h"
#include "test_main.h"
#include "ui/prefs.h"
#include "widgets/dashboard/upgrade_banner.h"

class TestUpgradeBanner : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void decide_data() {
    QTest::addColumn<QString>("answer");  // plan:status, "none" or "throw"
    QTest::addColumn<bool>("shown");
    QTest::newRow("active paid") << "pro:active" << false;
    QTest::newRow("pending paid") << "pro:pending" << true;
    QTest::newRow("free") << "free:active" << true;
    QTest::newRow("no answer") << "none" << true;
    QTest::newRow("failed") << "throw" << true;
  }
  void decide() {
    QFETCH(QString, answer);
    QFETCH(bool, shown);
    TempPrefs prefs;
    UpgradeBanner banner(nullptr, [answer]() -> QCoro::Task<std::optional<Subscription>> {
      if (answer == "throw") throw NetworkFailure("offline");
      if (answer == "none") co_return std::nullopt;
      Subscription s;
      s.planId = answer.section(':', 0, 0);
      s.status = answer.section(':', 1, 1);
      co_return s;
    });
    QTRY_VERIFY(banner.decided());
    QCOMPARE(banner.isShown(), shown);
    QCOMPARE(banner.isHidden(), !shown);
    if (shown) {
      banner._dismiss();
      QVERIFY(!banner.isShown());
      QVERIFY(Prefs::getBool(UpgradeBanner::kDismissedKey));
    }
  }

  void dismissedAsksNothing() {
    TempPrefs prefs;
    Prefs::setBool(UpgradeBanner::kDismissedKey, true);
    int asked = 0;
    UpgradeBanner banner(nullptr, [&asked]() -> QCoro::Task<std::optional<Subscription>> {
      ++asked;
      co_return std::nullopt;
    });
    QTRY_VERIFY(banner.decided());
    QCOMPARE(asked, 0);
    QVERIFY(!banner.isShown());
  }
};

TAVLEN_TEST(TestUpgradeBanner);

#include "test_upgrade_banner.moc"
