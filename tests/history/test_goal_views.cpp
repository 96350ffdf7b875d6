#include <QLineEdit>
#include <cmath>
#include <QJsonObject>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <memory>

#include "await_task.h"
#include "key_walk.h"
#include "screens/goal_planner_screen.h"
#include "services/number_text.h"
#include "services/auth_service.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "widgets/common/page.h"
#include "ui/prefs.h"
#include "ui/pressable.h"
#include <QApplication>
#include "ui/text_label.h"
#include "ui/theme.h"
#include "widgets/history/goal_banner.h"
#include "widgets/history/goal_progress_card.h"
#include <QAbstractButton>
#include "widgets/kit/chip.h"
#include "widgets/kit/input_filter.h"
#include "widgets/kit/text_field.h"

namespace {
const QString kGoalViewsPath = "/api/3001/user/me/goal";
int goalPosts(DevServer& s) {
  int n = 0;
  for (const DevRequest& r : s.requests()) n += r.method == "POST" && r.path == kGoalViewsPath;
  return n;
}
QString plannerVerdictText(QWidget* s) {
  Chip* v = s->findChild<Chip*>("plannerVerdict");
  return v ? v->label() : QString();
}
}  // namespace

// The planner's steps and plan, the banner's decisions and the progress card's sentences.
class TestGoalViews : public QObject {
  Q_OBJECT

  std::unique_ptr<SignedInWindow> m_s;

  GoalPlannerScreen* openPlanner() {
    auto* screen = new GoalPlannerScreen;
    // Pushed over the page it was opened from, as the program pushes it.
    m_s->window.nav->push(new Page);
    m_s->window.nav->push(screen);
    // The first load has answered, and the progress read it starts with it.
    TestWait::until([&] { return screen->existingState().isLoaded() || screen->existingState().isFailed(); });
    TestWait::noRequestOut();
    return screen;
  }

 private Q_SLOTS:
  void init() {
    m_s = std::make_unique<SignedInWindow>(1000, 800);
    Prefs::setBool(GoalBanner::kDismissedKey, false);
  }
  void cleanup() { m_s.reset(); }

  void percent_data() {
    QTest::addColumn<double>("fraction");
    QTest::addColumn<QString>("text");
    QTest::newRow("900%") << 9.0 << "900%";
    QTest::newRow("70.2%") << 0.702 << "70.2%";
    QTest::newRow("7.98%") << 0.0798 << "7.98%";
    QTest::newRow("1900%") << 19.0 << "1900%";
    QTest::newRow("25.0%") << 0.25 << "25.0%";
    QTest::newRow("99.7%") << std::pow(20.0, 1 / 4.33) - 1 << "99.7%";
    QTest::newRow("10.5%") << std::pow(20.0, 1 / 30.0) - 1 << "10.5%";
    QTest::newRow("half rounds away") << 2.125 << "213%";
    QTest::newRow("zero") << 0.0 << "0.00%";
  }
  void percent() {
    QFETCH(double, fraction);
    QFETCH(QString, text);
    QCOMPARE(GoalPlannerScreen::_percent(fraction), text);
  }

  void parseCustom_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("amount");  // 0: nothing happens
    QTest::newRow("commas") << "10,000" << 10000.0;
    QTest::newRow("plain") << "10000" << 10000.0;
    QTest::newRow("blanks") << " 1,500 " << 1500.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("zero") << "0" << 0.0;
    QTest::newRow("only commas") << ",,," << 0.0;
  }
  void parseCustom() {
    QFETCH(QString, typed);
    QFETCH(double, amount);
    QCOMPARE(GoalPlannerScreen::_parseCustom(typed).value_or(0), amount);
  }

  void stepsToAPlanAndBack() {
    GoalPlannerScreen* s = openPlanner();
    QVERIFY(!s->existing());
    s->_pickGoal(20000);
    QVERIFY(s->askingBalance());
    TestAwait::finish(s->_pickBalance(1000));
    QVERIFY(!s->askingBalance());
    QCOMPARE(*s->plan(), (InvestmentGoal{20000, 1000}));
    QCOMPARE(*s->existing(), (InvestmentGoal{20000, 1000}));
    QVERIFY(s->findChild<QWidget*>("plannerVerdict"));
    QStringList growth;
    for (auto* l : s->findChildren<TextLabel*>("plannerGrowth")) growth.append(l->text());
    QCOMPARE(growth, QStringList({"+1900% growth", "+99.7% growth", "+10.5% growth"}));
    QStringList contributions;
    for (auto* l : s->findChildren<TextLabel*>("plannerContribution")) contributions.append(l->text());
    // Each line says the period its amount is for, all in one number style.
    QCOMPARE(contributions, QStringList({"$633 a day", "$4,388 a week", "$19,000 a month"}));
    QCOMPARE(s->findChild<TextLabel*>("plannerContributionsCaption")->text(),
             QString("Any one of these adds the month's $19,000 by its end."));
    s->_startOver();
    QVERIFY(!s->plan());
    QVERIFY(s->existing());  // the card shows the plan just chosen
    QTRY_VERIFY(s->findChild<QWidget*>("plannerExisting"));
  }

  // The planner opened by keyboard starts on the first step's first choice, ringed.
  void firstStepByKeyboard() {
    QApplication::setActiveWindow(&m_s->window.root);
    QVERIFY(QTest::qWaitForWindowActive(&m_s->window.root));
    QTest::keyClick(&m_s->window.root, Qt::Key_Return);  // what opened it: a key
    GoalPlannerScreen* s = openPlanner();
    QVERIFY(!s->existing());
    auto* first = qobject_cast<Pressable*>(QApplication::focusWidget());
    QVERIFY2(first, QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "nothing");
    QCOMPARE(first, s->findChildren<Pressable*>("plannerGoalPreset").first());
    QVERIFY(first->showsFocusRing());
  }

  // A goal chosen by keyboard: the second step opens as the page did, ringed where the next key
  // saves nothing (its balance presets save at once): on the custom balance, where a balance typed
  // and Enter go on to the plan.
  void secondStepByKeyboard() {
    QApplication::setActiveWindow(&m_s->window.root);
    QVERIFY(QTest::qWaitForWindowActive(&m_s->window.root));
    GoalPlannerScreen* s = openPlanner();
    QVERIFY(!s->existing());
    auto* goal = s->findChild<Pressable*>("plannerGoalPreset");
    QVERIFY(goal);
    goal->setFocus(Qt::TabFocusReason);
    QTest::keyClick(goal, Qt::Key_Return);
    QVERIFY(s->askingBalance());
    QWidget* first = QApplication::focusWidget();
    QVERIFY2(first == s->balanceField()->edit(), first ? qPrintable(first->objectName()) : "nothing");
    QVERIFY(KeyWalk::showsFocus(first, s));
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(first, "5000");
    QTest::keyClick(first, Qt::Key_Return);
    QTRY_VERIFY(s->plan().has_value() && !s->askingBalance());
    QCOMPARE(s->plan()->startingBalanceUsd, 5000.0);
  }

  // A balance at or above the goal is reachable: its plan asks for no growth (a figure that shrinks
  // reads as the loss it is) and its contributions are 0; a plan from nothing reads -100%.
  void goalAtOrBelowTheBalance_data() {
    QTest::addColumn<double>("goal");
    QTest::addColumn<double>("balance");
    QTest::addColumn<QStringList>("growth");
    QTest::addColumn<QStringList>("contributions");
    QTest::addColumn<QString>("caption");
    const QStringList none{"$0 a day", "$0 a week", "$0 a month"};
    QTest::newRow("below") << 10000.0 << 20000.0 << QStringList{"-50.00% growth", "-14.79% growth", "-2.28% growth"}
                           << none << GoalPlannerScreen::kNothingToAdd;
    QTest::newRow("equal") << 10000.0 << 10000.0 << QStringList{"+0.00% growth", "+0.00% growth", "+0.00% growth"}
                           << none << GoalPlannerScreen::kNothingToAdd;
    QTest::newRow("just above") << 10001.0 << 10000.0
                                << QStringList{"+0.01% growth", "+0.00% growth", "+0.00% growth"}
                                << QStringList{"$0 a day", "$0 a week", "$1 a month"}
                                << "Any one of these adds the month's $1 by its end.";
    // A stored goal may start from nothing: no multiple, every figure -100%.
    QTest::newRow("from nothing") << 10000.0 << 0.0
                                  << QStringList{"-100.00% growth", "-100.00% growth", "-100.00% growth"}
                                  << QStringList{"$333 a day", "$2,309 a week", "$10,000 a month"}
                                  << "Any one of these adds the month's $10,000 by its end.";
  }
  void goalAtOrBelowTheBalance() {
    QFETCH(double, goal);
    QFETCH(double, balance);
    QFETCH(QStringList, growth);
    QFETCH(QStringList, contributions);
    GoalPlannerScreen* s = openPlanner();
    s->_pickGoal(goal);
    TestAwait::finish(s->_pickBalance(balance));
    QVERIFY(s->plan());
    QStringList shown;
    for (auto* l : s->findChildren<TextLabel*>("plannerGrowth")) {
      shown.append(l->text());
      const bool shrinks = l->text().startsWith('-');
      QCOMPARE(l->currentColor(), shrinks ? AppColors::down() : AppColors::up());
    }
    QCOMPARE(shown, growth);
    QStringList added;
    for (auto* l : s->findChildren<TextLabel*>("plannerContribution")) added.append(l->text());
    QCOMPARE(added, contributions);
    QTEST(s->findChild<TextLabel*>("plannerContributionsCaption")->text(), "caption");
    QCOMPARE(plannerVerdictText(s), QString("Reachable with consistent growth"));
  }

  // The verdict stands on the headline's dark gradient in either theme and reads there.
  void verdictReadsOnTheHeadline_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<double>("goal");
    QTest::newRow("light, reachable") << false << 11000.0;
    QTest::newRow("light, aggressive") << false << 1000000.0;
    QTest::newRow("dark, reachable") << true << 11000.0;
    QTest::newRow("dark, aggressive") << true << 1000000.0;
  }
  void verdictReadsOnTheHeadline() {
    QFETCH(bool, dark);
    QFETCH(double, goal);
    ThemeController::setDark(dark);
    auto restore = qScopeGuard([] { ThemeController::setDark(true); });
    GoalPlannerScreen* s = openPlanner();
    s->_pickGoal(goal);
    TestAwait::finish(s->_pickBalance(10000));
    Chip* verdict = s->findChild<Chip*>("plannerVerdict");
    QVERIFY(verdict);
    QWidget* head = s->findChild<QWidget*>("plannerHeadline");
    QVERIFY(head);
    // The pill as drawn over the gradient: its ground beside the text, and the text's strongest pixel.
    for (const int width : {420, 900}) {
      head->setFixedWidth(width);
      QCoreApplication::processEvents();
      const QImage img = head->grab(verdict->geometry()).toImage();
      const QColor ground = img.pixelColor(6, img.height() / 2);
      double best = 1;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 12; x < img.width() - 12; ++x) best = std::max(best, AppColors::contrast(img.pixelColor(x, y), ground));
      QVERIFY2(best >= 4.5, qPrintable(QString("%1 at %2 px: %3").arg(plannerVerdictText(s)).arg(width).arg(best)));
    }
  }

  // An amount beyond the plan's reach (more than twelve digits, however many separators come with
  // them) is refused in words under its field and kept as typed, never cut to its first digits;
  // twelve digits are taken. So is one whose "," separates no thousands, typed key by key: read
  // without it, "1,5" would be a goal of 15. The balance's field reads the same way.
  void customAmountIsReadOrRefused_data() {
    QTest::addColumn<bool>("balance");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("taken");  // 0: refused with `error`
    QTest::addColumn<QString>("error");
    const QString tooLarge = GoalPlannerScreen::kTooLarge;
    const QString comma = NumberText::kCommaNotThousands;
    QTest::newRow("23 digits") << false << "12345678901234567890123" << 0.0 << tooLarge;
    QTest::newRow("grouped") << false << "999,999,999,999,999" << 0.0 << tooLarge;
    QTest::newRow("commas out of place") << false << "1,2345678901234" << 0.0 << comma;
    QTest::newRow("twelve") << false << "999,999,999,999" << 999999999999.0 << QString();
    QTest::newRow("a paste of 100,000 digits") << false << QString(100000, u'1') << 0.0 << tooLarge;
    QTest::newRow("balance, 13 digits") << true << "1000000000000" << 0.0 << tooLarge;
    QTest::newRow("balance, twelve") << true << "100000000000" << 100000000000.0 << QString();
    for (const bool balance : {false, true}) {
      const char* field = balance ? "balance" : "goal";
      QTest::addRow("%s, a decimal comma", field) << balance << "0,55" << 0.0 << comma;
      QTest::addRow("%s, a comma after a digit", field) << balance << "1,5" << 0.0 << comma;
      // The field takes no point: what stays of it is still a comma out of place.
      QTest::addRow("%s, points for thousands", field) << balance << "1.234,5" << 0.0 << comma;
      QTest::addRow("%s, thousands", field) << balance << "70,000" << 70000.0 << QString();
    }
  }
  void customAmountIsReadOrRefused() {
    QFETCH(bool, balance);
    QFETCH(QString, typed);
    QFETCH(double, taken);
    QFETCH(QString, error);
    GoalPlannerScreen* s = openPlanner();
    if (balance) s->_pickGoal(999999999999);
    TextField* field = balance ? s->balanceField() : s->goalField();
    QLineEdit* edit = field->edit();
    edit->setFocus();
    if (typed.size() > 1000)
      InputFilter::paste(edit, typed);
    else
      QTest::keyClicks(edit, typed);
    const QString shown = edit->text();
    QVERIFY(typed.size() > 1000 || shown == QString(typed).remove(u'.'));
    QTest::keyClick(edit, Qt::Key_Return);
    if (taken > 0) {
      QCOMPARE(field->error(), QString());
      if (balance) {
        QTRY_VERIFY(!s->askingBalance());
        QCOMPARE(s->plan()->startingBalanceUsd, taken);
        QCOMPARE(goalPosts(m_s->dev.server()), 1);
      } else {
        QVERIFY(s->askingBalance());
        QCOMPARE(s->plan()->goalUsd, taken);
      }
      return;
    }
    QCOMPARE(field->error(), error);
    QCOMPARE(edit->text(), shown);
    QCOMPARE(s->askingBalance(), balance);
    if (!balance) QVERIFY(!s->plan());
    if (balance) QCOMPARE(s->plan()->goalUsd, 999999999999.0);
    QCOMPARE(goalPosts(m_s->dev.server()), 0);
  }

  void customInputAndEnter() {
    GoalPlannerScreen* s = openPlanner();
    s->goalField()->edit()->setText("1,500");
    QTest::keyClick(s->goalField()->edit(), Qt::Key_Return);
    QVERIFY(s->askingBalance());
    s->balanceField()->edit()->setText(",,");
    QTest::keyClick(s->balanceField()->edit(), Qt::Key_Return);
    QVERIFY(TestWait::quiet());
    QVERIFY(s->askingBalance());
    QCOMPARE(goalPosts(m_s->dev.server()), 0);
    s->balanceField()->edit()->setText("1,000");
    QTest::keyClick(s->balanceField()->edit(), Qt::Key_Return);
    QTRY_VERIFY(!s->askingBalance());
    QCOMPARE(*s->plan(), (InvestmentGoal{1500, 1000}));
    QCOMPARE(s->findChild<TextLabel*>("plannerGoalAmount")->text(), QString("$1.5K"));
    QCOMPARE(s->findChild<TextLabel*>("plannerFrom")->text(), QString("from a starting balance of $1K"));
  }

  void failedSaveKeepsStepTwo() {
    GoalPlannerScreen* s = openPlanner();
    s->_pickGoal(10000);
    s->balanceField()->edit()->setText("2,000");
    m_s->dev.server().scriptFault("POST", kGoalViewsPath, DevFault{.status = 500, .body = R"({"message":"down"})", .gated = true});
    s->_submitCustomBalance();
    QVERIFY(s->isBusy());
    s->_submitCustomBalance();  // ignored while the first runs
    s->_pickGoal(100000);       // ignored too
    QTRY_COMPARE(m_s->dev.server().heldAt("POST", kGoalViewsPath), 1);
    QVERIFY(s->isBusy());
    s->_submitCustomBalance();
    QCOMPARE(m_s->dev.server().release("POST", kGoalViewsPath), 1);
    QTRY_VERIFY(!s->isBusy());
    QCOMPARE(goalPosts(m_s->dev.server()), 1);
    QCOMPARE(AppToast::currentText(), QString("Could not save your goal."));
    QVERIFY(s->askingBalance());
    QCOMPARE(s->plan()->goalUsd, 10000.0);
    QVERIFY(!s->existing());
    QCOMPARE(s->balanceField()->text(), QString("2,000"));
  }

  void deleteFailsThenSucceeds() {
    QVERIFY(TestAwait::finish(GoalPlannerService::save({10000, 7000})));
    GoalPlannerScreen* s = openPlanner();
    QTRY_VERIFY(s->existing());
    s->_viewExisting();
    QVERIFY(s->plan());
    m_s->dev.server().scriptFault("DELETE", kGoalViewsPath, DevFault{.status = 500, .body = R"({"message":"down"})"});
    TestAwait::finish(s->_delete());
    QCOMPARE(AppToast::currentText(), QString("Could not delete your goal."));
    QVERIFY(s->plan());
    QVERIFY(s->existing());
    TestAwait::finish(s->_delete());
    QVERIFY(!s->plan());
    QVERIFY(!s->existing());
    QVERIFY(!TestAwait::finish(GoalPlannerService::load()));
  }

  // A goal set and deleted while the first load is still held: its answer (from before) does not
  // bring the deleted goal back.
  void lateFirstLoadAfterADelete() {
    QVERIFY(TestAwait::finish(GoalPlannerService::save({10000, 7000})));
    m_s->dev.server().scriptFault(
        "GET", kGoalViewsPath,
        DevFault{.status = 200, .body = R"({"data":{"goalUsd":10000,"startingBalanceUsd":7000}})", .gated = true});
    auto* s = new GoalPlannerScreen;
    m_s->window.nav->push(s);
    s->_pickGoal(20000);
    TestAwait::finish(s->_pickBalance(1000));
    TestAwait::finish(s->_delete());
    QVERIFY(!s->existing());
    QTRY_COMPARE(m_s->dev.server().heldAt("GET", kGoalViewsPath), 1);
    QCOMPARE(m_s->dev.server().release("GET", kGoalViewsPath), 1);
    QVERIFY(TestWait::noRequestOut());  // the first load has answered
    QTest::qWait(0);
    QVERIFY(!s->existing());
    QVERIFY(!s->findChild<QWidget*>("plannerExisting"));
  }

  void existingGoalWithProgress() {
    QVERIFY(TestAwait::finish(GoalPlannerService::save({10000, 7000})));
    GoalPlannerScreen* s = openPlanner();
    QTRY_VERIFY(s->progressShown().has_value());
    QCOMPARE(s->findChild<TextLabel*>("plannerExistingText")->text(), QString("$10K/mo from $7K"));
    QVERIFY(s->findChild<GoalProgressCard*>());
  }

  void bannerDecisions() {
    // No goal: the banner shows; a goal set through its planner hides it on return.
    auto* banner = new GoalBanner(&m_s->window.root);
    QTRY_VERIFY(banner->isShown());
    QVERIFY(TestAwait::finish(GoalPlannerService::save({10000, 7000})));
    TestAwait::finish(banner->_decide());
    QVERIFY(!banner->isShown());
    // A goal present from the start: never shown.
    auto* second = new GoalBanner(&m_s->window.root);
    QVERIFY(TestWait::quiet());
    QVERIFY(!second->isShown());
    // Dismissed: hidden at once and for good.
    QVERIFY(TestAwait::finish(GoalPlannerService::clear()));
    auto* third = new GoalBanner(&m_s->window.root);
    QTRY_VERIFY(third->isShown());
    third->_dismiss();
    QVERIFY(!third->isShown());
    QVERIFY(Prefs::getBool(GoalBanner::kDismissedKey));
    auto* fourth = new GoalBanner(&m_s->window.root);
    QVERIFY(TestWait::quiet());
    QVERIFY(!fourth->isShown());
  }

  // Closing the banner while it is deciding again (back from the planner) keeps it closed.
  void bannerDismissedDuringDecisionStaysHidden() {
    auto* banner = new GoalBanner(&m_s->window.root);
    QTRY_VERIFY(banner->isShown());
    m_s->dev.server().scriptFault("GET", kGoalViewsPath, DevFault{.status = 200, .body = R"({"data":null})", .gated = true});
    QCoro::Task<> deciding = banner->_decide();
    QTRY_COMPARE(m_s->dev.server().heldAt("GET", kGoalViewsPath), 1);
    banner->_dismiss();
    QCOMPARE(m_s->dev.server().release("GET", kGoalViewsPath), 1);
    TestAwait::finish(std::move(deciding));
    QVERIFY(!banner->isShown());
  }

  // Back from the planner the banner opened, it asks again: a goal set there hides it.
  void backFromThePlannerDecidesAgain() {
    m_s->window.nav->setRouteFactory([](const RouteSettings& r) -> QWidget* {
      return r.name == GoalBanner::kPlannerRoute ? new GoalPlannerScreen : nullptr;
    });
    auto* page = new QWidget;
    auto* banner = new GoalBanner(page);
    m_s->window.nav->push(page);
    QTRY_VERIFY(banner->isShown());
    banner->_open();
    QTRY_VERIFY(qobject_cast<GoalPlannerScreen*>(m_s->window.nav->currentPage()));
    m_s->dev.server().state().goals["u-demo"] =
        QJsonObject{{"id", "g-1"}, {"goalUsd", 5000}, {"startingBalanceUsd", 1000}};
    m_s->window.nav->pop();
    QTRY_VERIFY(!banner->isShown());
  }

  // The window goes while the planner the banner opened is on top: the route ends as the
  // navigator is destroyed, with the banner's page still inside it.
  void closingTheWindowOnThePlanner() {
    auto window = std::make_unique<TestWindow>(1000, 800);
    window->nav->setRouteFactory([](const RouteSettings& r) -> QWidget* {
      return r.name == GoalBanner::kPlannerRoute ? new GoalPlannerScreen : nullptr;
    });
    auto* page = new QWidget;
    QPointer<GoalBanner> banner = new GoalBanner(page);
    window->nav->push(page);
    QTRY_VERIFY(banner->isShown());
    banner->_open();
    QTRY_VERIFY(qobject_cast<GoalPlannerScreen*>(window->nav->currentPage()));
    QVERIFY(TestWait::noRequestOut());  // the planner's own reads are done
    m_s->dev->clearRequests();
    window.reset();
    QVERIFY(!banner);
    QVERIFY(TestWait::noRequestOut());  // anything started by the closing window has answered
    // The banner being destroyed decides nothing again: no read of the goal goes out for it.
    QCOMPARE(m_s->dev.sent(kGoalViewsPath, "GET"), 0);
  }

  // Without a session, or with the read refused, the goal is unknown: no invitation to set one.
  void bannerHiddenWhenTheGoalIsUnknown() {
    QCoro::waitFor(AuthService::logout());
    auto* banner = new GoalBanner(&m_s->window.root);
    TestAwait::finish(banner->_decide());
    QVERIFY(!banner->isShown());
  }

  void paceSentences_data() {
    QTest::addColumn<double>("realized");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("unread");  // days of the month without a figure
    QTest::addColumn<QString>("sentence");
    const QString dash = QString::fromUtf8(" \u2014 ");
    QTest::newRow("behind") << 800.0 << 10 << 0
                            << "Behind pace by $200 on day 10 of 30" + dash +
                                   "$105 a day over each of the 21 days left gets back on target.";
    QTest::newRow("ahead") << 1500.0 << 10 << 0
                           << "Ahead of pace by $500 on day 10 of 30" + dash +
                                  "$71 a day over each of the 21 days left keeps it there.";
    QTest::newRow("met") << 3000.0 << 10 << 0 << "The month's goal is made, on day 10 of 30.";
    QTest::newRow("last day") << 2900.0 << 30 << 0
                              << "Behind pace by $100 on day 30 of 30" + dash +
                                     "$100 a day over the last day gets back on target.";
    // Days without their result are not counted, and the sentence says how many there were.
    QTest::newRow("a day without a figure") << 800.0 << 10 << 1
                                            << "Behind pace by $200 on day 10 of 30" + dash +
                                                   "$105 a day over each of the 21 days left gets back on target. "
                                                   "1 day of the month came without a figure and is not counted.";
    QTest::newRow("days without a figure, goal made") << 3000.0 << 10 << 3
                                                      << "The month's goal is made, on day 10 of 30. 3 days of the "
                                                         "month came without a figure and are not counted.";
  }
  void paceSentences() {
    QFETCH(double, realized);
    QFETCH(int, day);
    QFETCH(int, unread);
    QFETCH(QString, sentence);
    QCOMPARE(GoalProgressCard::_paceSentence(GoalProgress{InvestmentGoal{10000, 7000}, realized, day, 30, unread}),
             sentence);
  }

  void progressCardLooks() {
    GoalProgressCard card(GoalProgress{InvestmentGoal{10000, 7000}, -50, 10, 30});
    QCOMPARE(card.findChild<TextLabel*>("goalMade")->text(), QString("-$50.00"));
    QCOMPARE(card.findChild<TextLabel*>("goalNeeded")->text(), QString("of $3K needed"));
    QCOMPARE(card.findChild<GoalProgressBar*>("goalBar")->fraction(), 0.0);
    GoalProgressCard met(GoalProgress{InvestmentGoal{10000, 7000}, 4000, 10, 30});
    QCOMPARE(met.findChild<GoalProgressBar*>("goalBar")->fraction(), 1.0);
  }

  // "of … needed" stands beside the amount on its bottom line, and under it when there is no room.
  void progressNeededWrapsUnderTheAmount_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("beside");
    QTest::newRow("wide") << 420 << true;
    QTest::newRow("narrow") << 150 << false;
  }
  void progressNeededWrapsUnderTheAmount() {
    QFETCH(int, width);
    QFETCH(bool, beside);
    GoalProgressCard card(GoalProgress{InvestmentGoal{1000000, 7000}, 123456.78, 10, 30});
    card.resize(width, card.heightForWidth(width) > 0 ? card.heightForWidth(width) : 300);
    card.show();
    QTest::qWait(10);
    auto* made = card.findChild<TextLabel*>("goalMade");
    auto* needed = card.findChild<TextLabel*>("goalNeeded");
    if (beside) {
      QCOMPARE(needed->geometry().bottom(), made->geometry().bottom());
      QVERIFY(needed->x() > made->geometry().right());
    } else {
      QVERIFY(needed->y() > made->geometry().bottom());
      QCOMPARE(needed->x(), made->x());
    }
    QCOMPARE(needed->width(), needed->sizeHint().width());  // whole, not elided
  }
};

TAVLEN_TEST(TestGoalViews);
#include "test_goal_views.moc"
