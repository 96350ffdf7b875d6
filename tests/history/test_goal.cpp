/*
 * Checks the goal's arithmetic, its compact money text, how GoalPlannerService reads, saves and
 * clears a goal against a dev back end, and how GoalProgress turns a month of daily results into
 * pace figures. Each test function, and each data row, starts from a new DevFixture with a
 * signed-in session and ends by logging out and dropping it. Wire tests script the back end's
 * answer for the goal path, then read what the service returned and what request reached the
 * server. Month tests pass in a fixed local "now", either by an injected clock or as an argument,
 * so results do not depend on the machine's zone or date.
 */
#include <QTest>
#include <QTimeZone>
#include <memory>

#include "await_task.h"
#include "dev_fixture.h"
#include "services/auth_service.h"
#include "services/goal_planner_service.h"
#include "test_main.h"

namespace {
// The path that scripted faults replace and that lastRequest looks up; it must match what
// GoalPlannerService requests, or the scripted answers are never served.
const QString kGoalPath = "/api/3001/user/me/goal";
// Midnight in UTC, so each day's month comes from its UTC fields whatever the local zone.
QDateTime goalDay(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC); }
}  // namespace

// The goal's arithmetic, its wire form, and the month's progress.
class TestGoal : public QObject {
  Q_OBJECT

  std::unique_ptr<DevFixture> m_dev;

 private Q_SLOTS:
  // Qt runs this before every row of a data-driven test, so a fault scripted in one row never
  // reaches the next.
  void init() {
    m_dev = std::make_unique<DevFixture>();
    m_dev->signIn();
  }
  // Logs out while the fixture's server still exists, then drops it, so no session or goal carries
  // over.
  void cleanup() {
    QCoro::waitFor(AuthService::logout());
    m_dev.reset();
  }

  void arithmetic_data() {
    QTest::addColumn<double>("goal");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("gap");
    QTest::addColumn<double>("daily");
    QTest::addColumn<double>("weekly");
    QTest::addColumn<double>("multiple");
    QTest::addColumn<double>("weeklyRate");
    QTest::addColumn<double>("dailyRate");
    // Trace of the first row: gap 10000 − 1000 = 9000; daily 9000 / 30 = 300; weekly 9000 / 4.33 ≈
    // 2078.52; multiple 10000 / 1000 = 10. A goal below the start clamps gap and contributions to
    // 0, and a start of 0 gives a multiple of 0.
    QTest::newRow("10000 from 1000") << 10000.0 << 1000.0 << 9000.0 << 300.0 << 2078.52 << 10.0 << 1.7020 << 1.0798;
    QTest::newRow("goal below start") << 1000.0 << 10000.0 << 0.0 << 0.0 << 0.0 << 0.1 << 0.588 << 0.926;
    QTest::newRow("from nothing") << 5000.0 << 0.0 << 5000.0 << 166.67 << 1154.73 << 0.0 << 0.0 << 0.0;
  }
  void arithmetic() {
    QFETCH(double, goal);
    QFETCH(double, start);
    const InvestmentGoal g{goal, start};
    // Relative tolerance of 0.1% of the expected value, with a floor of 0.001 when the expected
    // value is 1 or less; for 2078.52 it allows ±2.08.
    auto near = [](double a, double b) { return std::fabs(a - b) < 0.001 * std::max(1.0, std::fabs(b)); };
    QFETCH(double, gap);
    QFETCH(double, daily);
    QFETCH(double, weekly);
    QFETCH(double, multiple);
    QFETCH(double, weeklyRate);
    QFETCH(double, dailyRate);
    QCOMPARE(g.gapUsd(), gap);
    QVERIFY(near(g.dailyContributionUsd(), daily));
    QVERIFY(near(g.weeklyContributionUsd(), weekly));
    QVERIFY(near(g.multiple(), multiple));
    QVERIFY2(near(g.weeklyGrowthRate(), weeklyRate), qPrintable(QString::number(g.weeklyGrowthRate())));
    QVERIFY2(near(g.dailyGrowthRate(), dailyRate), qPrintable(QString::number(g.dailyGrowthRate())));
  }

  // Amounts of 1000 or more read in K with one decimal, dropped when whole: 1500 → $1.5K, and
  // 1234567 → $1234.6K with no larger unit.
  void compactMoney_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("10K") << 10000.0 << "$10K";
    QTest::newRow("100K") << 100000.0 << "$100K";
    QTest::newRow("1.5K") << 1500.0 << "$1.5K";
    QTest::newRow("1234.6K") << 1234567.0 << "$1234.6K";
    QTest::newRow("500") << 500.0 << "$500";
    QTest::newRow("0") << 0.0 << "$0";
    QTest::newRow("333.33") << 333.33 << "$333.33";
    QTest::newRow("negative") << -50.0 << "$-50";
    QTest::newRow("negative zero") << -0.0 << "$0";
    // Beyond a 64-bit integer's range: the figure, not a wrapped minimum.
    QTest::newRow("23 digits") << 1e22 << "$10000000000000000000K";
    // 999999999.999K rounds to one decimal and carries into a figure that keeps its ".0".
    QTest::newRow("12 digits") << 999999999999.0 << "$1000000000.0K";
    QTest::newRow("whole beyond int64") << 1e19 + 0.0 << "$10000000000000000K";
  }
  void compactMoney() {
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(GoalMoney::compact(amount), text);
  }

  // A goal is read whether it sits under "data" or at the top level. A null or non-object "data",
  // a member of the wrong type, a non-2xx status or a body that is not JSON all give no goal. An
  // empty object gives a goal whose members are 0.
  void wire_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("has");
    QTest::addColumn<double>("goal");
    QTest::newRow("nested") << 200 << QByteArray(R"({"data":{"goalUsd":20000,"startingBalanceUsd":5000}})") << true
                            << 20000.0;
    QTest::newRow("flat") << 200 << QByteArray(R"({"goalUsd":20000,"startingBalanceUsd":5000,"id":"g"})") << true
                          << 20000.0;
    QTest::newRow("data null is no goal") << 200 << QByteArray(R"({"data":null})") << false << 0.0;
    QTest::newRow("a text member") << 200 << QByteArray(R"({"data":{"goalUsd":"20000","startingBalanceUsd":5000}})")
                                   << false << 0.0;
    QTest::newRow("data not an object") << 200 << QByteArray(R"({"data":[1]})") << false << 0.0;
    QTest::newRow("missing members read 0") << 200 << QByteArray(R"({"data":{}})") << true << 0.0;
    QTest::newRow("404") << 404 << QByteArray(R"({"message":"none"})") << false << 0.0;
    QTest::newRow("not JSON") << 200 << QByteArray("oops") << false << 0.0;
  }
  void wire() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, has);
    QFETCH(double, goal);
    m_dev->server().scriptFault("GET", kGoalPath, DevFault{.status = status, .body = body});
    const auto g = TestAwait::finish(GoalPlannerService::load());
    QCOMPARE(g.has_value(), has);
    if (has) QCOMPARE(g->goalUsd, goal);
    const DevRequest r = m_dev->server().lastRequest(kGoalPath);
    // The GET carries no content-type header and does carry a bearer token.
    QCOMPARE(r.headers.value("content-type"), QByteArray());
    QVERIFY(r.headers.value("authorization").startsWith("Bearer "));
  }

  // Runs against the dev back end's own state, with no scripted fault, so each load reads what the
  // previous save or clear left.
  void saveAndClear() {
    QVERIFY(!TestAwait::finish(GoalPlannerService::load()).has_value());  // the dev back end starts without one
    const auto saved = TestAwait::finish(GoalPlannerService::save(InvestmentGoal{10000, 1000}));
    QVERIFY(saved.has_value());
    QCOMPARE(*saved, (InvestmentGoal{10000, 1000}));
    // Numbers go out as doubles, so 10000 is written as 10000.0.
    QCOMPARE(m_dev->server().lastRequest(kGoalPath).body, QByteArray(R"({"goalUsd":10000.0,"startingBalanceUsd":1000.0})"));
    QCOMPARE(TestAwait::finish(GoalPlannerService::load())->startingBalanceUsd, 1000.0);
    QVERIFY(TestAwait::finish(GoalPlannerService::clear()));
    QCOMPARE(m_dev->server().lastRequest(kGoalPath).method, QString("DELETE"));
    QVERIFY(!TestAwait::finish(GoalPlannerService::load()).has_value());
  }

  void saveAndClearStatuses_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("ok");
    // 2xx counts as success for both save and delete, including 201 and 204; 4xx and 5xx fail.
    // save answers with an optional goal and clear with a bool.
    QTest::newRow("save 201") << "POST" << 201 << true;
    QTest::newRow("save 400") << "POST" << 400 << false;
    QTest::newRow("delete 200") << "DELETE" << 200 << true;
    QTest::newRow("delete 204") << "DELETE" << 204 << true;
    QTest::newRow("delete 500") << "DELETE" << 500 << false;
    QTest::newRow("delete 401") << "DELETE" << 401 << false;
  }
  void saveAndClearStatuses() {
    QFETCH(QString, method);
    QFETCH(int, status);
    QFETCH(bool, ok);
    m_dev->server().scriptFault(method, kGoalPath,
                                DevFault{.status = status, .body = R"({"data":{"goalUsd":3,"startingBalanceUsd":1}})"});
    if (method == "POST") QCOMPARE(TestAwait::finish(GoalPlannerService::save({3, 1})).has_value(), ok);
    else QCOMPARE(TestAwait::finish(GoalPlannerService::clear()), ok);
  }

  void noSessionSendsNothing() {
    QCoro::waitFor(AuthService::logout());
    // Cleared after the logout so that the logout's own request is not counted below.
    m_dev->server().clearRequests();
    QVERIFY(!TestAwait::finish(GoalPlannerService::load()));
    QVERIFY(!TestAwait::finish(GoalPlannerService::save({3, 1})));
    QVERIFY(!TestAwait::finish(GoalPlannerService::clear()));
    QVERIFY(m_dev->server().requests().isEmpty());
  }

  void progressFigures() {
    // Goal 10000 from 7000 gives a month gap of 3000 over 30 days, so the target is 100 a day. By
    // day 10 that is 1000 needed, and 800 made is 200 behind. daysLeft counts today, 30 − 10 + 1 =
    // 21, so (3000 − 800) / 21 is needed per day. Progress is 800 / 3000 ≈ 0.2667.
    GoalProgress p{InvestmentGoal{10000, 7000}, 800, 10, 30};
    QCOMPARE(p.dailyTarget(), 100.0);
    QCOMPARE(p.requiredSoFar(), 1000.0);
    QCOMPARE(p.ahead(), -200.0);
    QVERIFY(!p.onPace());
    QCOMPARE(p.daysLeft(), 21);
    QVERIFY(std::fabs(p.perDayToFinish() - 2200.0 / 21) < 1e-9);
    QVERIFY(std::fabs(p.progress() - 0.2667) < 0.001);
    QVERIFY(!p.isMet());
    p.day = 30;
    QCOMPARE(p.daysLeft(), 1);
    QCOMPARE(p.perDayToFinish(), 2200.0);
    // 3500 reaches the 3000 gap, so nothing more is needed each day, and progress is not capped at
    // 1.
    p.realized = 3500;
    QVERIFY(p.isMet());
    QCOMPARE(p.perDayToFinish(), 0.0);
    QVERIFY(p.progress() > 1);
    // A goal below its start has no meaningful target, so ahead is simply what was made.
    const GoalProgress none{InvestmentGoal{5000, 7000}, -20, 10, 30};
    QVERIFY(!none.isMeaningful());
    QCOMPARE(none.dailyTarget(), 0.0);
    QCOMPARE(none.ahead(), -20.0);
    QVERIFY(!none.onPace());
    QCOMPARE(none.progress(), 0.0);
    QVERIFY(!none.isMet());
  }

  // The month of a day is read from its own UTC fields; today from the local clock.
  void progressAcrossZones_data() {
    QTest::addColumn<int>("offsetMinutes");
    QTest::addColumn<QDateTime>("utcNow");
    QTest::addColumn<double>("realized");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("daysInMonth");
    QTest::newRow("UTC-5 on the 15th") << -300 << QDateTime(QDate(2025, 3, 15), QTime(18, 0), Qt::UTC) << 11.0 << 15 << 31;
    QTest::newRow("UTC+3:30 on the 15th") << 210 << QDateTime(QDate(2025, 3, 15), QTime(6, 0), Qt::UTC) << 11.0 << 15 << 31;
    // UTC 1 April 02:00 is 31 March 21:00 at UTC−5, so the month is March. Only 1 and 31 March
    // count, 5 + 6 = 11, while 28 February and 1 April are left out.
    QTest::newRow("UTC-5, evening of the last day, already April in UTC")
        << -300 << QDateTime(QDate(2025, 4, 1), QTime(2, 0), Qt::UTC) << 11.0 << 31 << 31;
    // UTC 31 March 21:00 is 1 April 00:30 at UTC+3:30, so only April's 100 counts, on day 1 of 30.
    QTest::newRow("UTC+3:30, just past midnight into April")
        << 210 << QDateTime(QDate(2025, 3, 31), QTime(21, 0), Qt::UTC) << 100.0 << 1 << 30;
    QTest::newRow("leap February") << 0 << QDateTime(QDate(2024, 2, 10), QTime(12, 0), Qt::UTC) << 0.0 << 10 << 29;
    QTest::newRow("other February") << 0 << QDateTime(QDate(2025, 2, 10), QTime(12, 0), Qt::UTC) << 1000.0 << 10 << 28;
  }
  void progressAcrossZones() {
    QFETCH(int, offsetMinutes);
    QFETCH(QDateTime, utcNow);
    QFETCH(double, realized);
    QFETCH(int, day);
    QFETCH(int, daysInMonth);
    const QList<GoalDayPnl> days{{goalDay(2025, 2, 28), 1000}, {goalDay(2025, 3, 1), 5},   {goalDay(2025, 3, 31), 6},
                                 {goalDay(2025, 4, 1), 100},   {goalDay(2025, 5, 1), 7}};
    const QDateTime localNow = utcNow.toTimeZone(QTimeZone(offsetMinutes * 60));
    // Reset right after from and before any check, since a failed QCOMPARE returns early and would
    // leave the injected clock in place for later tests.
    GoalProgress::setClockForTests([localNow] { return localNow; });
    const GoalProgress p = GoalProgress::from(InvestmentGoal{10000, 7000}, days);
    GoalProgress::setClockForTests(nullptr);
    QCOMPARE(p.realized, realized);
    QCOMPARE(p.day, day);
    QCOMPARE(p.daysInMonth, daysInMonth);
  }

  // A day of the month without its result adds nothing to what was made and is counted apart; one
  // of another month is not counted at all.
  void daysWithoutAFigure() {
    const QList<GoalDayPnl> days{{goalDay(2025, 3, 1), 5},
                                 {goalDay(2025, 3, 2), std::nullopt},
                                 {goalDay(2025, 3, 3), -2},
                                 {goalDay(2025, 3, 4), std::nullopt},
                                 {goalDay(2025, 2, 27), std::nullopt}};
    // This overload takes "now" directly, so no clock is injected.
    const GoalProgress p = GoalProgress::from(InvestmentGoal{10000, 7000}, days,
                                              QDateTime(QDate(2025, 3, 10), QTime(12, 0)));
    // 5 + (−2) = 3. The two March days without a figure are counted apart, and the February one is
    // not counted at all.
    QCOMPARE(p.realized, 3.0);
    QCOMPARE(p.daysWithoutFigure, 2);
  }
};

TAVLEN_TEST(TestGoal);
#include "test_goal.moc"
