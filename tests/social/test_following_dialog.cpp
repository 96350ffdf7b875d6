#include <QScopeGuard>
#include <QTest>
#include <memory>

#include "await_task.h"
#include "dev_fixture.h"
#include "signed_in_window.h"
#include "screens/following_dialog.h"
#include "screens/settings_screen.h"
#include "screens/trader_profile_screen.h"
#include "services/auth_service.h"
#include "services/request_cache.h"
#include "test_main.h"
#include "test_window.h"
#include "ui/anim.h"
#include "ui/overlay_host.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "widgets/account/settings_row.h"
#include "widgets/common/empty_message.h"
#include "widgets/kit/button.h"
#include "widgets/common/profile_avatar.h"
#include "widgets/common/write_flow.h"
#include "test_timing.h"
#include <QJsonValue>

namespace {
const QString kFollowingPath = "/api/3001/user/me/following";
const QString kUnfollowPath = "/api/3001/user/follow/";
}  // namespace

class TestFollowingDialog : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<SignedInWindow> m_bench;
  QWidget* m_page = nullptr;

  FollowingDialog* open() {
    TestAwait::start(TestAwait::asInt(showFollowingDialog(m_page)));
    FollowingDialog* d = nullptr;
    [&] { QTRY_VERIFY((d = qobject_cast<FollowingDialog*>(m_bench->window.overlays->topContent())) != nullptr); }();
    return d;
  }
  FollowingDialog* openLoaded() {
    FollowingDialog* d = open();
    [&] { QTRY_VERIFY(!d->isLoading()); }();
    return d;
  }
  QWidget* rowOf(FollowingDialog* d, const QString& name) {
    for (QWidget* row : d->findChildren<QWidget*>("followingRow"))
      if (row->accessibleName() == name && row->isVisible()) return row;
    return nullptr;
  }
  QStringList shownNames(FollowingDialog* d) {
    QStringList out;
    for (const FollowedTrader& t : d->traders()) out << t.username;
    return out;
  }
  // held: the answer waits until release lets it go.
  void fault(const QString& method, const QString& path, int status, bool held = false) {
    m_bench->dev.server().scriptFault(method, path, DevFault{.status = status, .body = "{}", .gated = held});
  }
  // Lets the held answer go, once its request has come.
  bool release(const QString& method, const QString& path) {
    return TestWait::until([&] { return m_bench->dev.server().heldAt(method, path) >= 1; }, 5000) &&
           m_bench->dev.server().release(method, path) == 1;
  }
  // Whether the row shows its spinner instead of its button.
  bool marked(FollowingDialog* d, const QString& name) {
    QWidget* row = rowOf(d, name);
    return row && row->findChild<Spinner*>("followingSpinner")->isVisible() &&
           !row->findChild<Button*>("followingUnfollow")->isVisible();
  }

 private Q_SLOTS:
  void init() {
    m_bench = std::make_unique<SignedInWindow>();
    m_page = new QWidget;
    m_bench->window.nav->push(m_page);
  }
  void cleanup() {
    m_bench.reset();
    AuthService::resetForTests();
  }

  void listsWhoYouFollow() {
    FollowingDialog* d = openLoaded();
    QCOMPARE(shownNames(d), QStringList({"nova_quant", "mira_scalps", "tara_dca"}));
    QVERIFY(rowOf(d, "mira_scalps"));
    QCOMPARE(rowOf(d, "mira_scalps")->findChild<TraderAvatar*>()->fallbackLetter(), QString("M"));
  }

  void avatarLetter_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("letter");
    QTest::newRow("lower case") << "nova" << "N";
    QTest::newRow("accented") << "émile" << "É";
    QTest::newRow("empty") << "" << "?";
    QTest::newRow("outside the basic plane") << QString::fromUtf8("𝒜bc") << QString::fromUtf8("𝒜");
    QTest::newRow("a hidden override first") << QString::fromUtf8("\u202E\u2068nova") << "N";
    QTest::newRow("only hidden characters") << QString::fromUtf8("\u202E\u200F") << "?";
  }
  void avatarLetter() {
    QFETCH(QString, name);
    QFETCH(QString, letter);
    QCOMPARE(TraderAvatar::letterFor(name), letter);
  }

  // One mark at a time: a second unfollow moves the spinner, the first answer clears it, and each
  // answer removes its own row or shows its own error.
  void unfollowMark_data() {
    QTest::addColumn<int>("firstStatus");   // 0: the back end answers
    QTest::addColumn<int>("secondStatus");  // -1: no second unfollow
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QString>("snack");
    QTest::newRow("one unfollow") << 0 << -1 << QStringList{"nova_quant", "tara_dca"} << "";
    QTest::newRow("one refused") << 500 << -1 << QStringList{"nova_quant", "mira_scalps", "tara_dca"}
                                 << "Failed to unfollow.";
    QTest::newRow("unknown user") << 404 << -1 << QStringList{"nova_quant", "mira_scalps", "tara_dca"}
                                  << "User not found.";
    QTest::newRow("two, both answered") << 0 << 0 << QStringList{"nova_quant"} << "";
    QTest::newRow("two, the second refused") << 0 << 500 << QStringList{"nova_quant", "tara_dca"}
                                             << "Failed to unfollow.";
  }
  void unfollowMark() {
    QFETCH(int, firstStatus);
    QFETCH(int, secondStatus);
    QFETCH(QStringList, left);
    QFETCH(QString, snack);
    FollowingDialog* d = openLoaded();
    fault("DELETE", kUnfollowPath + "mira_scalps", firstStatus, true);
    QTest::mouseClick(rowOf(d, "mira_scalps")->findChild<Button*>("followingUnfollow"), Qt::LeftButton);
    QVERIFY(marked(d, "mira_scalps"));
    if (secondStatus >= 0) {
      fault("DELETE", kUnfollowPath + "tara_dca", secondStatus, true);
      QTest::mouseClick(rowOf(d, "tara_dca")->findChild<Button*>("followingUnfollow"), Qt::LeftButton);
      QCOMPARE(d->unfollowing(), std::optional<QString>("tara_dca"));
      QVERIFY(!marked(d, "mira_scalps"));
      QVERIFY(marked(d, "tara_dca"));
      // The first row's button is back while its unfollow is still out: a press sends nothing more.
      QTest::mouseClick(rowOf(d, "mira_scalps")->findChild<Button*>("followingUnfollow"), Qt::LeftButton);
      QVERIFY(marked(d, "tara_dca"));
      // The first answer clears the mark while the second request still runs: its row is back to
      // its button.
      QVERIFY(release("DELETE", kUnfollowPath + "mira_scalps"));
      QTRY_VERIFY(!shownNames(d).contains("mira_scalps"));
      QVERIFY(!d->unfollowing());
      QVERIFY(rowOf(d, "tara_dca"));
      QVERIFY(!marked(d, "tara_dca"));
      QVERIFY(rowOf(d, "tara_dca")->findChild<Button*>("followingUnfollow")->isVisible());
      QCOMPARE(m_bench->dev.sent(kUnfollowPath + "tara_dca", "DELETE"), 1);
      QCOMPARE(m_bench->dev.sent(kUnfollowPath + "mira_scalps", "DELETE"), 1);
      QVERIFY(release("DELETE", kUnfollowPath + "tara_dca"));
    } else {
      QVERIFY(release("DELETE", kUnfollowPath + "mira_scalps"));
    }
    QTRY_COMPARE(shownNames(d), left);
    QTRY_COMPARE(m_bench->window.snacks->currentText(), snack);
    for (const QString& name : left) QVERIFY2(rowOf(d, name), qPrintable(name));
    // A kept row's button works again.
    if (left.contains("mira_scalps")) QVERIFY(rowOf(d, "mira_scalps")->findChild<Button*>("followingUnfollow")->isVisible());
    QCOMPARE(m_bench->dev.sent(kFollowingPath), 1);
  }

  void unfollowingTheLastShowsEmpty() {
    m_bench->dev.server().state().following["u-demo"] = QStringList{"kian_swing"};
    FollowingDialog* d = openLoaded();
    QTest::mouseClick(rowOf(d, "kian_swing")->findChild<Button*>("followingUnfollow"), Qt::LeftButton);
    QTRY_VERIFY(d->traders().isEmpty());
    auto* empty = d->findChild<EmptyMessage*>("followingEmpty");
    QTRY_VERIFY(empty->isVisible());
    QCOMPARE(empty->title(), QString("You're not following anyone yet"));
    QCOMPARE(empty->text(), QString("Follow traders from the leaderboard or Hub"));
    QCOMPARE(m_bench->dev.sent(kFollowingPath), 1);
  }

  // A trader the list cannot read (no name, a name of another kind, not a record) is left out and
  // counted: the others stay and a line says how many could not be read; a list of only such traders
  // is not "not following anyone".
  void aTraderThatCannotBeReadIsLeftOutAndCounted_data() {
    QTest::addColumn<QString>("member");    // empty: the whole row
    QTest::addColumn<QJsonValue>("value");  // undefined: the member is left out
    QTest::addColumn<bool>("only");         // the only trader followed
    QTest::newRow("no name") << "username" << QJsonValue(QJsonValue::Undefined) << false;
    QTest::newRow("a name of another kind") << "username" << QJsonValue(5) << false;
    QTest::newRow("not a record") << "" << QJsonValue(5) << false;
    QTest::newRow("the only one, not a record") << "" << QJsonValue(5) << true;
  }
  void aTraderThatCannotBeReadIsLeftOutAndCounted() {
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    QFETCH(bool, only);
    if (only) m_bench->dev.server().state().following["u-demo"] = QStringList{"mira_scalps"};
    m_bench->dev.server().changeRow({kFollowingPath, "username", "mira_scalps", member, value});
    FollowingDialog* d = openLoaded();
    QVERIFY(!d->error());
    QCOMPARE(shownNames(d), only ? QStringList{} : QStringList({"nova_quant", "tara_dca"}));
    QVERIFY(!rowOf(d, "mira_scalps"));
    QTRY_VERIFY(d->findChild<QWidget*>("followingLeftOut")->isVisible());
    QCOMPARE(d->findChild<TextLabel*>("followingLeftOutText")->text(), QString("1 trader could not be read."));
    QVERIFY(!d->findChild<EmptyMessage*>("followingEmpty")->isVisible());
  }

  // An unfollow whose answer is lost, checked against a list with a trader left out: the one
  // unfollowed may be that one, so the unfollow is not taken as done and its row stays.
  void aLostUnfollowIsNotSettledByAListWithTradersLeftOut() {
    FollowingDialog* d = openLoaded();
    // The check gives up soon, so the row does not sit out the program's limit.
    WriteFlow::setConfirmTimeLimitForTests(TestTiming::held(400));
    const auto restore = qScopeGuard([] { WriteFlow::setConfirmTimeLimitForTests(0); });
    m_bench->dev.server().scriptFault("DELETE", kUnfollowPath + "mira_scalps", DevFault{.status = 503, .drop = true});
    m_bench->dev.server().changeRow({kFollowingPath, "username", "mira_scalps", "username", QJsonValue(5)});
    QTest::mouseClick(rowOf(d, "mira_scalps")->findChild<Button*>("followingUnfollow"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_bench->window.snacks->currentText(), FollowingDialog::kMayHaveUnfollowed, 10000);
    QVERIFY(shownNames(d).contains("mira_scalps"));
    QVERIFY(rowOf(d, "mira_scalps"));
  }

  void failedLoadRetries() {
    fault("GET", kFollowingPath, 500);
    FollowingDialog* d = openLoaded();
    QCOMPARE(d->error(), std::optional<QString>("Could not load who you follow."));
    QVERIFY(d->findChild<TextLabel*>("followingError")->isVisible());
    fault("GET", kFollowingPath, 0, true);
    QTest::mouseClick(d->findChild<Button*>("followingRetry"), Qt::LeftButton);
    QVERIFY(d->isLoading());
    QVERIFY(release("GET", kFollowingPath));
    QTRY_VERIFY(!d->isLoading());
    QVERIFY(!d->error());
    QCOMPARE(d->traders().size(), 3);
  }

  // A tap on a row closes the dialog, then opens the profile; Unfollow never does.
  void rowOpensProfile() {
    FollowingDialog* d = openLoaded();
    QTest::mouseClick(rowOf(d, "nova_quant")->findChild<Button*>("followingUnfollow"), Qt::LeftButton);
    QTRY_VERIFY(!d->unfollowing());
    QCOMPARE(m_bench->window.nav->depth(), 1);
    QWidget* row = rowOf(d, "tara_dca");
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 3, row->height() / 2));
    QTRY_VERIFY(!m_bench->window.overlays->topContent());
    QTRY_COMPARE(m_bench->window.nav->depth(), 2);
    auto* profile = qobject_cast<TraderProfileScreen*>(m_bench->window.nav->currentPage());
    QVERIFY(profile);
    QCOMPARE(profile->username, QString("tara_dca"));
    QCOMPARE(profile->days, 30);
    QCOMPARE(profile->paper, false);
  }

  // With entrances on, a list that arrives while the card is still entering gets the room it needs.
  void cardFitsTheLoadedList() {
    Anim::setEnabled(true);
    const auto off = qScopeGuard([] { Anim::setEnabled(false); });
    // Answered while the card is still entering: let go as soon as it has come.
    fault("GET", kFollowingPath, 0, true);
    FollowingDialog* d = open();
    QVERIFY(release("GET", kFollowingPath));
    QTRY_VERIFY(!d->isLoading());
    QWidget* body = d->parentWidget();
    while (body && body->objectName() != "dialogBody") body = body->parentWidget();
    QVERIFY(body);
    QTRY_VERIFY2(body->height() >= d->sizeHint().height(),
                 qPrintable(QString("%1 < %2").arg(body->height()).arg(d->sizeHint().height())));
  }

  void settingsRowOpensIt() {
    auto* settings = new SettingsScreen;
    m_bench->window.nav->push(settings);
    QTest::mouseClick(settings->findChild<SettingsRow*>("settingsFollowing"), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<FollowingDialog*>(m_bench->window.overlays->topContent()));
  }
};

TAVLEN_TEST(TestFollowingDialog);


#include "test_following_dialog.moc"
