/*
 * Tests the trader profile screen against a scripted development server. TestTraderProfileRules
 * checks the pure follow-state and follower-text helpers without any window.
 * TestTraderProfileScreen builds a fresh signed-in window before each test and pushes a screen
 * onto its navigation. It scripts server answers through fault() and then checks the loaded or
 * failed state through named child widgets. The two classes share only the fixed paths and the
 * profileWith() helper, which gives a baseline profile with 4 followings.
 */
#include <QRegularExpression>
#include <QTest>
#include <memory>

#include "await_task.h"
#include "dev_fixture.h"
#include "signed_in_window.h"
#include "screens/trader_profile_screen.h"
#include "services/auth_service.h"
#include "services/request_cache.h"
#include "test_main.h"
#include "test_window.h"
#include "ui/overlay_host.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "widgets/common/elided_label.h"
#include "widgets/history/pnl_calendar.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_field.h"
#include "widgets/social/copy_trader_dialog.h"
#include "widgets/common/stat_card.h"
#include "widgets/common/toast.h"

namespace {
// Profile requests go to this prefix plus the username, so kProfilePath + "kian_swing" is the full
// path that loadsTheWindowAndLeague expects.
const QString kProfilePath = "/api/3006/exchange/leaderboard/user/";
const QString kFollowPath = "/api/3001/user/follow/";

// Builds a profile with only the follow-related fields set, so followState can show that toggling
// leaves username and followingCount untouched.
TraderProfile profileWith(qint64 followers, bool following) {
  TraderProfile p;
  p.username = "nova_quant";
  p.followersCount = followers;
  p.followingCount = 4;
  p.isFollowing = following;
  return p;
}
}  // namespace

class TestTraderProfileRules : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The count moves by one only when the follow state actually changes: 0 followed becomes 1, and
  // 2 unfollowed becomes 1. Rows whose state does not change keep 5.
  void followState_data() {
    QTest::addColumn<qint64>("followers");
    QTest::addColumn<bool>("was");
    QTest::addColumn<bool>("now");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("follow from none") << qint64(0) << false << true << qint64(1);
    QTest::newRow("unfollow of two") << qint64(2) << true << false << qint64(1);
    QTest::newRow("same state stays") << qint64(5) << true << true << qint64(5);
    QTest::newRow("same unfollowed state stays") << qint64(5) << false << false << qint64(5);
  }
  void followState() {
    QFETCH(qint64, followers);
    QFETCH(bool, was);
    QFETCH(bool, now);
    QFETCH(qint64, expected);
    const TraderProfile p = TraderProfileScreen::_withFollowState(profileWith(followers, was), now);
    QCOMPARE(p.isFollowing, now);
    QCOMPARE(p.followersCount, expected);
    QCOMPARE(p.followingCount, qint64(4));
    QCOMPARE(p.username, QString("nova_quant"));
  }

  // Only a count of exactly 1 takes the singular "follower"; 0 and 11 both take the plural. The
  // following count is fixed at 4 in every row.
  void followerPlural_data() {
    QTest::addColumn<qint64>("followers");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << qint64(0) << "0 followers · 4 following";
    QTest::newRow("exactly one") << qint64(1) << "1 follower · 4 following";
    QTest::newRow("two") << qint64(2) << "2 followers · 4 following";
    QTest::newRow("eleven") << qint64(11) << "11 followers · 4 following";
  }
  void followerPlural() {
    QFETCH(qint64, followers);
    QFETCH(QString, text);
    QCOMPARE(TraderProfileScreen::followText(followers, 4), text);
  }
};

class TestTraderProfileScreen : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<SignedInWindow> m_bench;

  // Pushes a new screen onto the bench window's navigation and returns it without waiting, so
  // callers can still see the spinner before the load finishes.
  TraderProfileScreen* open(const QString& name = "kian_swing", int days = 30, bool paper = false) {
    auto* screen = new TraderProfileScreen(name, days, paper);
    m_bench->window.nav->push(screen);
    return screen;
  }
  TraderProfileScreen* openLoaded(const QString& name = "kian_swing") {
    TraderProfileScreen* s = open(name);
    // QTRY_VERIFY returns from the enclosing function when it fails, which will not compile inside
    // a function returning a pointer. The lambda gives it a void scope.
    [&] { QTRY_VERIFY(s->profile().has_value()); }();
    return s;
  }
  // Scripts the dev server's next answer for method and path. A delay keeps the request pending so
  // busy and spinner states can be observed. Status 0 is used where the server's own answer is
  // wanted after the delay.
  void fault(const QString& method, const QString& path, int status, QByteArray body = {}, int delayMs = 0) {
    DevFault f;
    f.status = status;
    f.body = std::move(body);
    f.delayMs = delayMs;
    m_bench->dev.server().scriptFault(method, path, f);
  }
  QString followersShown(QWidget* s) { return s->findChild<TextLabel*>("traderProfileFollowers")->text(); }
  Button* followButton(QWidget* s) { return s->findChild<Button*>("traderProfileFollow"); }
  QString statValue(QWidget* s, const char* name) { return s->findChild<StatCard*>(name)->valueText(); }
  QString statSubtitle(QWidget* s, const char* name) { return s->findChild<StatCard*>(name)->fields().subtitle; }

 private Q_SLOTS:
  // Each test gets its own signed-in window, so server state and screens never carry over between
  // tests.
  void init() {
    m_bench = std::make_unique<SignedInWindow>();
  }
  // The bench is destroyed before AuthService is reset, so the window goes away before the auth
  // state it was built on is cleared.
  void cleanup() {
    m_bench.reset();
    AuthService::resetForTests();
  }

  // The spinner is checked before waiting, while the request is still out. The paper flag must
  // appear as league=paper and the 7-day window as days=7 in the query.
  void loadsTheWindowAndLeague() {
    TraderProfileScreen* s = open("kian_swing", 7, true);
    QVERIFY(s->findChild<Spinner*>()->isVisible());
    QTRY_VERIFY(s->profile().has_value());
    const DevRequest r = m_bench->dev.server().lastRequest(kProfilePath);
    QCOMPARE(r.path, kProfilePath + "kian_swing");
    QCOMPARE(r.query.query(), QString("days=7&league=paper"));
    QCOMPARE(s->findChild<PageHeader*>() != nullptr, true);
    QCOMPARE(s->findChild<ElidedLabel*>("traderProfileName")->text(), QString("kian_swing"));
    QCOMPARE(statSubtitle(s, "traderStatActive"), QString("in the last 7 days"));
    // The calendar shows the profile's days and loads nothing of its own.
    auto* calendar = s->findChild<PnlCalendar*>("traderProfileCalendar");
    QVERIFY(calendar);
    QVERIFY(!s->profile()->daily.isEmpty());
    // Once nothing is pending, the pnl-calendar endpoint must have been hit zero times, which
    // shows the calendar drew only from the profile's daily list.
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(m_bench->dev.sent("/api/3006/exchange/connections/pnl-calendar"), 0);
  }

  // The calendar spans the window the page names: its first column holds the window's first day,
  // and no column before it.
  void calendarSpansTheWindow_data() {
    QTest::addColumn<int>("days");
    QTest::newRow("7 days") << 7;
    QTest::newRow("30 days") << 30;
    QTest::newRow("90 days") << 90;
  }
  void calendarSpansTheWindow() {
    QFETCH(int, days);
    TraderProfileScreen* s = open("kian_swing", days, false);
    QTRY_VERIFY(s->profile().has_value());
    auto* calendar = s->findChild<PnlCalendar*>("traderProfileCalendar");
    QVERIFY(calendar);
    // The window starts at today + 1 - days: for 7 days that is six days back. The calendar's
    // first Monday must fall on or before that day and less than a week before it.
    const QDate today = PnlCalendar::_today();
    const QDate first = PnlCalendar::_firstMonday(today, calendar->shownWeeks());
    const QDate windowStart = today.addDays(1 - days);
    QVERIFY2(first <= windowStart && first.addDays(7) > windowStart,
             qPrintable(first.toString(Qt::ISODate) + " for " + windowStart.toString(Qt::ISODate)));
  }

  // The page's margins follow the window: 24 pixels, 16 below 700, also for a page made while the
  // window had the other width.
  void marginsFollowTheWindow() {
    // Wide first, so the page is made at 24-pixel margins. It must then narrow to 16 on both sides
    // at 650 and widen again at 900.
    m_bench->window.resize(1100, 800);
    TraderProfileScreen* s = open();
    QTRY_VERIFY(s->profile().has_value());
    QTRY_COMPARE(s->bodyMargins().left(), 24);
    m_bench->window.resize(650, 800);
    QTRY_COMPARE(s->bodyMargins().left(), 16);
    QCOMPARE(s->bodyMargins().right(), 16);
    m_bench->window.resize(900, 800);
    QTRY_COMPARE(s->bodyMargins().left(), 24);
  }

  // Weeks start on Monday. From a Wednesday, 3 days end on that Monday for one week, and 4 reach
  // the Sunday before for two. 30 days covers 3 days of this week, 3 full weeks and 5 more days,
  // giving 5.
  void weeksSpanning_data() {
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("weeks");
    // Wednesday, March 11 2026.
    QTest::newRow("today only") << 1 << 1;
    QTest::newRow("this week") << 3 << 1;
    QTest::newRow("into last week") << 4 << 2;
    QTest::newRow("7 days") << 7 << 2;
    QTest::newRow("30 days") << 30 << 5;
  }
  void weeksSpanning() {
    QFETCH(int, days);
    QTEST(PnlCalendar::_weeksSpanning(QDate(2026, 3, 11), days), "weeks");
  }

  // The sample profiles agree with themselves: the calendar's trading, winning and losing days are
  // the profile's counts, and its days add up to the result shown above it.
  void sampleDaysAddUp_data() {
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("paper");
    // Six rows, one for each window crossed with each league, named like "30D paper".
    for (const int days : {7, 30, 90})
      for (const bool paper : {false, true}) QTest::addRow("%dD %s", days, paper ? "paper" : "live") << days << paper;
  }
  void sampleDaysAddUp() {
    QFETCH(int, days);
    QFETCH(bool, paper);
    // Every sample user on the dev server is checked, not just one, so any user whose sample data
    // disagrees is named by the failure message.
    for (const DevUser& u : m_bench->dev.server().state().users) {
      const ReadPair<TraderProfile> got = TestAwait::finish(ExchangeService().traderProfile(u.username, days, paper));
      QVERIFY2(got.first, qPrintable(u.username));
      const TraderProfile& p = *got.first;
      qint64 cents = 0;
      int wins = 0, losses = 0, traded = 0;
      for (const PnlDay& d : p.daily) {
        // Amounts are summed in rounded cents rather than as doubles, so floating-point drift
        // across up to 90 days cannot break the equality with the total.
        cents += qRound64(d.pnl.value_or(0) * 100);
        wins += d.pnl > 0;
        losses += d.pnl < 0;
        traded += d.trades > 0;
      }
      // The daily list may be shorter than the window but never longer.
      QVERIFY(p.daily.size() <= days);
      QCOMPARE(cents, qRound64(p.pnl * 100));
      QCOMPARE(wins, int(p.profitDays));
      QCOMPARE(losses, int(p.lossDays));
      QCOMPARE(traded, int(p.tradedDays));
    }
  }

  // What a profile shows, from the profile the back end sends.
  void blocks_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("net");
    QTest::addColumn<QString>("netSubtitle");
    QTest::addColumn<QString>("winRate");
    QTest::addColumn<QString>("winSubtitle");
    QTest::addColumn<QString>("rank");
    QTest::addColumn<bool>("actions");
    QTest::addColumn<QString>("ideaMeta");  // empty: no ideas card
    // The sign of the net value comes from pnl, not from pnlPercent: -12.5 with 3.456 shows
    // -3.46%. The win rate is profitDays over tradedDays rounded: 2 of 3 gives 67%.
    QTest::newRow("loss with a positive percent")
        << QByteArray(R"({"data":{"username":"a","rank":2,"pnl":-12.5,"pnlPercent":3.456,"profitDays":2,
                         "tradedDays":3,"recentIdeas":[{"title":"T","category":"analysis","assetSymbol":"ETH"}]}})")
        << "-$12.50" << "-3.46% on equity" << "67%" << "2 of 3 days" << "Rank #2" << true << "ETH · analysis";
    // A missing rank shows Unranked, and missing counts show 0 of 0 days and 0%. With isSelf the
    // follow and copy buttons are absent. An empty asset symbol leaves only the category in the
    // idea line.
    QTest::newRow("no traded days, unranked, own profile")
        << QByteArray(R"({"data":{"username":"demo","pnl":0,"isSelf":true,
                         "recentIdeas":[{"title":"T","category":"education","assetSymbol":""}]}})")
        << "+$0.00" << QString::fromUtf8("\u2014 on equity") << "0%" << "0 of 0 days" << "Unranked" << false << "education";
    // With no recentIdeas the idea card is absent. pnl 5 with pnlPercent -1 shows +1.00%, again
    // signed by pnl.
    QTest::newRow("no ideas") << QByteArray(R"({"data":{"username":"b","rank":14,"pnl":5,"pnlPercent":-1,"profitDays":1,
                                              "tradedDays":2}})")
                              << "+$5.00" << "+1.00% on equity" << "50%" << "1 of 2 days" << "Rank #14" << true << "";
    // Large amounts and percents are shown with thousands separators and two decimals.
    QTest::newRow("large, grouped") << QByteArray(R"({"data":{"username":"c","rank":1,"pnl":25000.5,"pnlPercent":1250,
                                              "profitDays":1,"tradedDays":1}})")
                                    << "+$25,000.50" << "+1,250.00% on equity" << "100%" << "1 of 1 days" << "Rank #1" << true
                                    << "";
  }
  void blocks() {
    QFETCH(QByteArray, body);
    QFETCH(QString, net);
    QFETCH(QString, netSubtitle);
    QFETCH(QString, winRate);
    QFETCH(QString, winSubtitle);
    QFETCH(QString, rank);
    QFETCH(bool, actions);
    QFETCH(QString, ideaMeta);
    // Every row answers with status 200 and its own body, so the rows differ only in the JSON the
    // screen parses.
    fault("GET", kProfilePath + "someone", 200, body);
    TraderProfileScreen* s = openLoaded("someone");
    QCOMPARE(statValue(s, "traderStatNet"), net);
    QCOMPARE(statSubtitle(s, "traderStatNet"), netSubtitle);
    QCOMPARE(statValue(s, "traderStatWinRate"), winRate);
    QCOMPARE(statSubtitle(s, "traderStatWinRate"), winSubtitle);
    QCOMPARE(s->findChild<Chip*>("traderProfileRank")->label(), rank);
    QCOMPARE(followButton(s) != nullptr, actions);
    QCOMPARE(s->findChild<Button*>("traderProfileCopy") != nullptr, actions);
    auto* meta = s->findChild<ElidedLabel*>("traderIdeaMeta");
    // An empty ideaMeta column means the card must be absent, not shown with empty text.
    QCOMPARE(meta != nullptr, !ideaMeta.isEmpty());
    if (meta) QCOMPARE(meta->text(), ideaMeta);
  }

  // A recent idea's vote count of another kind (a text, an object, a flag) costs its cell: the profile
  // and the idea show, with "—" where that count stands; absent or null is 0.
  void anIdeaVoteCountOfAnotherKindIsNoFigure_data() {
    QTest::addColumn<QByteArray>("votes");
    QTest::addColumn<QString>("up");
    QTest::addColumn<QString>("down");
    // Only the count of the wrong kind turns into "—"; the other count in the same idea still
    // shows its number. A null count reads as 0.
    QTest::newRow("numbers") << QByteArray(R"("upvotes":7,"downvotes":2)") << "7"
                             << "2";
    QTest::newRow("up as text") << QByteArray(R"("upvotes":"7","downvotes":2)") << "\u2014"
                                << "2";
    QTest::newRow("down an object") << QByteArray(R"("upvotes":7,"downvotes":{"n":2})") << "7"
                                    << "\u2014";
    QTest::newRow("up a flag, down null") << QByteArray(R"("upvotes":true,"downvotes":null)") << "\u2014"
                                          << "0";
  }
  void anIdeaVoteCountOfAnotherKindIsNoFigure() {
    QFETCH(QByteArray, votes);
    QFETCH(QString, up);
    QFETCH(QString, down);
    // The vote fields are spliced into an otherwise fixed idea object, so every row differs only
    // in the votes.
    fault("GET", kProfilePath + "someone", 200,
          R"({"data":{"username":"a","rank":2,"pnl":1,"recentIdeas":[{"title":"T","category":"analysis",)" + votes +
              "}]}}");
    TraderProfileScreen* s = openLoaded("someone");
    QVERIFY(s->findChild<ElidedLabel*>("traderIdeaMeta"));
    QCOMPARE(s->findChild<TextLabel*>("traderIdeaUp")->text(), up);
    QCOMPARE(s->findChild<TextLabel*>("traderIdeaDown")->text(), down);
  }

  void cardsStackWhenNarrow_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("sideBySide");
    // At 1100 the net and win-rate cards share a row; at 560 they stack. The test reads this from
    // whether their y positions are equal.
    QTest::newRow("wide") << 1100 << true;
    QTest::newRow("narrow") << 560 << false;
  }
  void cardsStackWhenNarrow() {
    QFETCH(int, width);
    QFETCH(bool, sideBySide);
    m_bench->window.resize(width, 900);
    TraderProfileScreen* s = openLoaded();
    auto* net = s->findChild<StatCard*>("traderStatNet");
    auto* win = s->findChild<StatCard*>("traderStatWinRate");
    // Layout settles after the load, so the test waits for the card to have a real width before
    // comparing positions.
    QTRY_VERIFY(net->isVisible() && net->width() > 0);
    QTRY_COMPARE(net->y() == win->y(), sideBySide);
  }

  void loadFailures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");
    // Each failure shape has its own text. A 200 whose data is not an object is "Unexpected
    // response"; a 404 shows the server's message when there is one. An unparsable 200 falls back
    // to the generic text.
    QTest::newRow("data not an object") << 200 << QByteArray(R"({"data":[]})") << "Unexpected response. Please try again.";
    QTest::newRow("refused") << 404 << QByteArray("{}") << "Could not load this profile.";
    QTest::newRow("refused with a message") << 404 << QByteArray(R"({"message":"Trader not found"})")
                                            << "Trader not found";
    QTest::newRow("unreadable") << 200 << QByteArray("nope") << "Could not load this profile.";
  }
  void loadFailures() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    fault("GET", kProfilePath + "kian_swing", status, body);
    TraderProfileScreen* s = open();
    QTRY_VERIFY(s->error().has_value());
    QCOMPARE(s->findChild<TextLabel*>("traderProfileError")->text(), shown);
    // Retry goes back to the spinner, then shows the profile.
    fault("GET", kProfilePath + "kian_swing", 0, {}, 150);
    QTest::mouseClick(s->findChild<QWidget*>("traderProfileRetry"), Qt::LeftButton);
    QTRY_VERIFY(s->findChild<Spinner*>()->isVisible());
    QVERIFY(!s->error());
    QTRY_VERIFY(s->profile().has_value());
  }

  // Following shows at once; a refusal puts back the button and the count and says why.
  void optimisticFollow_data() {
    QTest::addColumn<bool>("startFollowing");
    QTest::addColumn<int>("status");  // 0: the back end's own answer
    QTest::addColumn<QString>("snack");
    QTest::newRow("follow") << false << 0 << "";
    QTest::newRow("follow refused") << false << 500 << "Failed to follow.";
    QTest::newRow("follow of an unknown user") << false << 404 << "User not found.";
    QTest::newRow("unfollow") << true << 0 << "";
    QTest::newRow("unfollow refused") << true << 503 << "Failed to unfollow.";
  }
  void optimisticFollow() {
    QFETCH(bool, startFollowing);
    QFETCH(int, status);
    QFETCH(QString, snack);
    const QString name = "kian_swing";
    // Seeding the server's following list for the signed-in demo user makes the profile arrive
    // already followed.
    if (startFollowing) m_bench->dev.server().state().following["u-demo"].append(name);
    TraderProfileScreen* s = openLoaded(name);
    const qint64 before = s->profile()->followersCount;
    QCOMPARE(s->profile()->isFollowing, startFollowing);
    QCOMPARE(followButton(s)->text(), startFollowing ? QString("Following") : QString("Follow"));

    // The 200 ms delay holds the request open, so the flipped button and count can be checked
    // before any answer arrives.
    fault(startFollowing ? "DELETE" : "POST", kFollowPath + name, status, "{}", 200);
    QTest::mouseClick(followButton(s), Qt::LeftButton);
    // The screen updates at once: unfollowing 5 shows 4, and following 5 shows 6, before the
    // server replies.
    const qint64 flipped = before + (startFollowing ? -1 : 1);
    QCOMPARE(followersShown(s), TraderProfileScreen::followText(flipped, s->profile()->followingCount));
    QCOMPARE(followButton(s)->text(), startFollowing ? QString("Follow") : QString("Following"));
    QVERIFY(s->isBusy());
    // A second tap while busy sends nothing more.
    QTest::mouseClick(followButton(s), Qt::LeftButton);
    QTRY_VERIFY(!s->isBusy());
    // Exactly one request reached the server despite two taps, because the second tap came while
    // the screen was busy.
    QCOMPARE(m_bench->dev.sent(kFollowPath + name), 1);

    const bool failed = !snack.isEmpty();
    // On failure the count and button go back to their state before the tap. On success the
    // flipped values stay, and the server's stored list must agree.
    const qint64 after = failed ? before : flipped;
    QCOMPARE(s->profile()->isFollowing, failed ? startFollowing : !startFollowing);
    QCOMPARE(followersShown(s), TraderProfileScreen::followText(after, s->profile()->followingCount));
    QCOMPARE(followButton(s)->text(), (failed ? startFollowing : !startFollowing) ? QString("Following") : QString("Follow"));
    QTRY_COMPARE(m_bench->window.snacks->currentText(), snack);
    QCOMPARE(m_bench->dev.server().state().following.value("u-demo").contains(name), failed ? startFollowing : !startFollowing);
  }

  // "Copy" opens the copy dialog for this trader; only a started copy says so.
  void copy_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("toast");
    QTest::newRow("started") << "start" << "Copying @orbit_macro";
    QTest::newRow("cancelled") << "cancel" << "";
    QTest::newRow("dismissed") << "dismiss" << "";
  }
  void copy() {
    QFETCH(QString, how);
    QFETCH(QString, toast);
    TraderProfileScreen* s = openLoaded("orbit_macro");
    QTest::mouseClick(s->findChild<Button*>("traderProfileCopy"), Qt::LeftButton);
    CopyTraderDialog* d = nullptr;
    // The dialog is found as the top overlay content once the click has opened it, and it must
    // carry the trader's username.
    QTRY_VERIFY((d = qobject_cast<CopyTraderDialog*>(m_bench->window.overlays->topContent())) != nullptr);
    QCOMPARE(d->username(), QString("orbit_macro"));
    if (how == "start") {
      const QRegularExpression tile("^copyConnection_");
      QTRY_VERIFY(!d->findChildren<QAbstractButton*>(tile).isEmpty());
      // A connection tile is clicked only if the dialog has not already preselected one. Clicking
      // a preselected tile again could change the selection.
      if (!d->selectedId()) QTest::mouseClick(d->findChildren<QAbstractButton*>(tile).first(), Qt::LeftButton);
      d->findChild<TextField*>("copyAmount")->setText("100");
      QTest::mouseClick(d->findChild<QAbstractButton*>("copyConsent"), Qt::LeftButton);
      d->findChild<Button*>("copyStart")->click();
    } else if (how == "cancel") {
      d->findChild<Button*>("copyCancel")->click();
    } else {
      // Dismissing the overlay directly closes the dialog without either of its buttons. Like
      // cancel, this must show no toast.
      m_bench->window.overlays->dismissTop();
    }
    QTRY_VERIFY(!m_bench->window.overlays->topContent());
    QVERIFY(TestWait::quiet());
    // No toast is read as an empty string, so the cancel and dismiss rows pass only when nothing
    // is showing.
    QCOMPARE(AppToast::isShowing() ? AppToast::currentText() : QString(), toast);
    if (!toast.isEmpty()) QVERIFY(AppToast::currentIsSuccess());
  }
};

// The rules class needs no window, while the screen class builds one in init for every test
// function.
TAVLEN_TEST(TestTraderProfileRules);
TAVLEN_TEST(TestTraderProfileScreen);

#include "test_trader_profile.moc"
