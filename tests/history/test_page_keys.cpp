#include <QApplication>
#include <QTest>
#include <functional>
#include <memory>

#include "await_task.h"
#include "dev_fixture.h"
#include "screens/achievements_screen.h"
#include "screens/goal_planner_screen.h"
#include "screens/marketplace_screen.h"
#include "screens/my_strategies_screen.h"
#include "screens/position_history_screen.h"
#include "screens/strategy_builder_screen.h"
#include "screens/trader_card_screen.h"
#include "screens/wrapped_screen.h"
#include "services/exchange_service.h"
#include "test_main.h"
#include "signed_in_window.h"
#include "ui/overlay_host.h"
#include "widgets/kit/button.h"
#include "widgets/common/page.h"

namespace {
using PageMaker = std::function<QWidget*(const ExchangeConnection&)>;

// Where a key the user presses lands: the focused widget, else the page.
QWidget* keyTarget(QWidget* page) {
  QWidget* f = QApplication::focusWidget();
  return f && page->isAncestorOf(f) ? f : page;
}
}  // namespace

Q_DECLARE_METATYPE(PageMaker)

// Esc goes back from every page pushed over the home shell, as its back arrow does.
class PageKeysTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SignedInWindow> m_s;
  ExchangeConnection m_connection;

 private Q_SLOTS:
  void init() {
    m_s = std::make_unique<SignedInWindow>(1100, 800);
    const auto connections = TestAwait::finish(ExchangeService().list());
    QVERIFY(connections && !connections->isEmpty());
    m_connection = connections->first();
    m_s->window.nav->push(new Page);
  }
  void cleanup() {
    m_s.reset();
  }

  void escapeGoesBack_data() {
    QTest::addColumn<PageMaker>("make");
    QTest::addColumn<int>("tabs");
    const QList<std::pair<const char*, PageMaker>> pages{
        {"position history", [](const ExchangeConnection& c) { return new PositionHistoryScreen(c); }},
        {"goal planner", [](const ExchangeConnection&) { return new GoalPlannerScreen; }},
        {"achievements", [](const ExchangeConnection& c) { return new AchievementsScreen(c.id, "Achievements"); }},
        {"recap pages", [](const ExchangeConnection& c) { return new WrappedScreen(c.id, "your account"); }},
        {"trader card", [](const ExchangeConnection& c) { return new TraderCardScreen(c.id, "Tavlen Trader"); }},
        {"my strategies", [](const ExchangeConnection&) { return new MyStrategiesScreen; }},
        {"strategy builder", [](const ExchangeConnection&) { return new StrategyBuilderScreen; }},
        {"marketplace", [](const ExchangeConnection&) { return new MarketplaceScreen; }},
    };
    // From where the page put the focus, and from a control a few Tab presses in.
    for (const auto& [name, make] : pages) {
      QTest::addRow("%s", name) << make << 0;
      QTest::addRow("%s, from a control", name) << make << 3;
    }
  }
  void escapeGoesBack() {
    QFETCH(PageMaker, make);
    QFETCH(int, tabs);
    Navigator* nav = m_s->window.nav;
    QWidget* page = make(m_connection);
    nav->push(page);
    QCOMPARE(nav->depth(), 2);
    // Let the page load and place its focus as a user would find it.
    QTest::qWait(400);
    for (int i = 0; i < tabs; ++i) QTest::keyClick(keyTarget(page), Qt::Key_Tab);
    QTest::keyClick(keyTarget(page), Qt::Key_Escape);
    QCOMPARE(nav->depth(), 1);
  }

  // The planner's result replaces the step whose preset had the focus: the first Esc, pressed where
  // the keys now go, still goes back.
  void plannerResultGoesBackAtTheFirstEscape() {
    Navigator* nav = m_s->window.nav;
    auto* planner = new GoalPlannerScreen;
    nav->push(planner);
    QVERIFY(QTest::qWaitForWindowActive(&m_s->window.root));
    QTest::qWait(400);
    // A preset has the focus, as after Tab; picking it replaces what holds the focus.
    auto* preset = planner->findChild<QAbstractButton*>("plannerGoalPreset");
    QVERIFY(preset);
    preset->setFocus(Qt::TabFocusReason);
    planner->_pickGoal(10000);
    TestAwait::finish(planner->_pickBalance(1000));
    QVERIFY(planner->plan());
    QVERIFY(!planner->askingBalance());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget* keys = QApplication::focusWidget();
    QVERIFY2(keys && (keys == planner || planner->isAncestorOf(keys)), "the keys no longer reach the page");
    QTest::keyClick(keys, Qt::Key_Escape);
    QCOMPARE(nav->depth(), 1);
  }

  // The first route has nowhere to go back to; an open dialog takes Esc for itself.
  void escapeLeavesTheRestAlone() {
    Navigator* nav = m_s->window.nav;
    auto* base = nav->currentPage();
    QTest::keyClick(base, Qt::Key_Escape);
    QCOMPARE(nav->depth(), 1);

    auto* page = new Page;
    auto* field = new Button("Focus me", Button::Variant::Outlined, page);
    nav->push(page);
    field->setFocus();
    auto* card = new QWidget;
    card->setFocusPolicy(Qt::StrongFocus);
    card->resize(200, 100);
    auto shown = m_s->window.overlays->show(card, {});
    QTRY_COMPARE(m_s->window.overlays->count(), 1);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : card, Qt::Key_Escape);
    QTRY_COMPARE(m_s->window.overlays->count(), 0);
    QCOMPARE(nav->depth(), 2);
    QTest::keyClick(keyTarget(page), Qt::Key_Escape);
    QCOMPARE(nav->depth(), 1);
  }
};

TAVLEN_TEST(PageKeysTest);
#include "test_page_keys.moc"
