// A page pushed over another, by keyboard as a dialog is: it opens ringed on its first control,
// where the first key sends nothing, its back arrow only when it has nothing else; and the control
// that has the focus stays in view as the window shrinks.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QJsonObject>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

#include "app/app_routes.h"
#include "await_task.h"
#include "key_walk.h"
#include "screens/copy_trading_screen.h"
#include "screens/forgot_password_screen.h"
#include "screens/goal_planner_screen.h"
#include "screens/marketplace_screen.h"
#include "screens/my_strategies_screen.h"
#include "screens/notification_settings_screen.h"
#include "screens/register_screen.h"
#include "screens/strategy_builder_screen.h"
#include "screens/support_screen.h"
#include "screens/ticket_detail_screen.h"
#include "screens/trade_settings_screen.h"
#include "screens/trader_profile_screen.h"
#include "screens/verify_email_screen.h"
#include "screens/wallet_transactions_screen.h"
#include "services/exchange_service.h"
#include "services/wallet_service.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "ui/focus/reading_order.h"
#include "ui/focus/ring.h"
#include "ui/focus/on_open.h"
#include "widgets/common/page.h"
#include "widgets/history/recap_history.h"
#include "widgets/kit/button.h"

namespace {
// What the row pushes, given the demo user's first exchange account and first wallet.
struct PushContext {
  Navigator* nav;
  ExchangeConnection connection;
  Wallet wallet;
};
using PagePush = std::function<void(const PushContext&)>;

PagePush named(const QString& route) {
  return [route](const PushContext& c) { c.nav->pushNamed(route); };
}
PagePush recap(const QString& route) {
  return [route](const PushContext& c) { c.nav->pushNamed(route, RecapHistory::args(c.connection.id, c.connection.label)); };
}
template <class Make>
PagePush page(Make make) {
  return [make](const PushContext& c) { c.nav->push(make(c)); };
}

// The page the rows push from: one button, which had the focus, as a control that opens a page has.
Button* pushFrom(Navigator* nav) {
  auto* base = new Page;
  base->setObjectName("pushedFrom");
  auto* column = new QVBoxLayout(base);
  auto* opener = new Button("Open", Button::Variant::Outlined, base);
  opener->setObjectName("opener");
  column->addWidget(opener);
  column->addStretch(1);
  nav->push(base);
  opener->setFocus(Qt::TabFocusReason);
  return opener;
}

// Whether w lies whole inside every scrolling area around it and inside root.
bool wholeInView(const QWidget* w, const QWidget* root) {
  for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(p); area && area->viewport()->isAncestorOf(w))
      if (!area->viewport()->rect().contains(QRect(w->mapTo(area->viewport(), QPoint(0, 0)), w->size()))) return false;
  return root->rect().contains(QRect(w->mapTo(root, QPoint(0, 0)), w->size()));
}

bool activate(TestWindow& w) {
  QApplication::setActiveWindow(&w.root);
  return QTest::qWaitForWindowActive(&w.root);
}
}  // namespace

Q_DECLARE_METATYPE(PagePush)

class PushedPageKeysTest : public QObject {
  Q_OBJECT

  struct Opened {
    QWidget* page = nullptr;
    qsizetype requests = 0;
  };

  // Pushes the row's page over the one it is opened from and waits until it has read what it shows;
  // no page when it could not be pushed or its reads never came to rest.
  static Opened open(SignedInWindow& s, const PagePush& push) {
    s.window.nav->setRouteFactory(&routeFor);
    const auto connections = TestAwait::finish(ExchangeService().list());
    const auto wallets = TestAwait::finish(WalletService().list());
    if (!connections || connections->isEmpty() || !wallets || wallets->isEmpty()) return {};
    pushFrom(s.window.nav);
    push(PushContext{s.window.nav, connections->first(), wallets->first()});
    if (s.window.nav->depth() != 2) return {};
    QWidget* page = s.window.nav->currentPage();
    KeyWalk::settle(page);
    if (!TestWait::requestsAtRest([&s] { return s.dev->requests().size(); }, 200)) return {};
    TestWait::settled();
    return {page, s.dev->requests().size()};
  }

  static QString focusedName() {
    QWidget* w = QApplication::focusWidget();
    return w ? KeyWalk::nameOf(w) : QString("nothing");
  }

 private Q_SLOTS:
  // Every page the program pushes, as it pushes it (a named route through its sign-in gate, or the
  // page itself), and the control it opens on: the first field, else the first control that does
  // not act at once; the back arrow only where nothing else shows.
  void opensWhereTheFirstKeySendsNothing_data() {
    QTest::addColumn<PagePush>("push");
    QTest::addColumn<QString>("opensOn");
    const auto add = [](const char* name, PagePush push, const char* on) { QTest::newRow(name) << push << QString(on); };
    add("goal planner, from Set goal", named("/goal-planner"), R"(Pressable "plannerGoalPreset")");
    add("goal planner, from settings", page([](const PushContext&) { return new GoalPlannerScreen; }),
        R"(Pressable "plannerGoalPreset")");
    add("achievements", recap(RecapHistory::kAchievementsRoute), R"(Pressable "pageHeaderBack")");
    add("wrapped", recap(RecapHistory::kWrappedRoute), R"(RecapPager "recapPager")");
    add("trader card", recap(RecapHistory::kTraderCardRoute), R"(Button "traderCardSave")");
    add("subscription", named("/subscription"), R"(Pressable "intervalMonthly")");
    add("spreads", named("/spreads"), R"(Chip "tabChip")");
    add("my strategies, by its route", named("/strategies"), R"(Button "newStrategy")");
    add("position history",
        [](const PushContext& c) { c.nav->pushNamed("/position-history", QVariant::fromValue(c.connection)); },
        R"(RefreshButton "positionRefresh")");
    add("strategy marketplace", page([](const PushContext&) { return new MarketplaceScreen; }), R"(SurfaceCard "marketplaceCard")");
    add("my strategies", page([](const PushContext&) { return new MyStrategiesScreen; }), R"(Button "newStrategy")");
    add("strategy builder", page([](const PushContext&) { return new StrategyBuilderScreen; }), R"(QLineEdit "strategyName")");
    add("trader profile", page([](const PushContext&) { return new TraderProfileScreen("kian_swing", 30, false); }),
        R"(Button "traderProfileCopy")");
    add("support", page([](const PushContext&) { return new SupportScreen; }), R"(Button "supportNewTicket")");
    add("ticket", page([](const PushContext&) { return new TicketDetailScreen("6651a0d4c3b2e10000000002"); }),
        R"(CappedTextEdit "" in "ticketReply")");
    add("wallet transactions", page([](const PushContext& c) { return new WalletTransactionsScreen(c.wallet); }),
        R"(QLineEdit "tableSearchInput")");
    add("copy trading", page([](const PushContext&) { return new CopyTradingScreen; }), R"(Pressable "pageHeaderBack")");
    add("trade settings", page([](const PushContext&) { return new TradeSettingsScreen; }), R"(Pressable "pageHeaderBack")");
    add("notification settings", page([](const PushContext&) { return new NotificationSettingsScreen; }),
        R"(Pressable "pageHeaderBack")");
    add("register", page([](const PushContext&) { return new RegisterScreen; }), R"(QLineEdit "registerUsername")");
    add("forgot password", page([](const PushContext&) { return new ForgotPasswordScreen; }), R"(QLineEdit "forgotEmail")");
    add("verify email", page([](const PushContext&) { return new VerifyEmailScreen("dara@example.com"); }),
        R"(CodeField "verifyEmailCode")");
  }
  void opensWhereTheFirstKeySendsNothing() {
    QFETCH(PagePush, push);
    QFETCH(QString, opensOn);
    SignedInWindow s(1400, 900);
    QVERIFY(activate(s.window));
    const Opened opened = open(s, push);
    QVERIFY(opened.page);
    QTRY_COMPARE(focusedName(), opensOn);
    QWidget* on = QApplication::focusWidget();
    QVERIFY(opened.page->isAncestorOf(on));
    QVERIFY2(!FocusOrder::actsAtOnce(on), qPrintable("opens on " + focusedName() + ", which acts at once"));
    QVERIFY2(OpeningFocus::inFirstScreen(on) && wholeInView(on, &s.window.root),
             qPrintable("opens on " + focusedName() + ", out of sight"));
    const QString name = focusedName();
    // Looked at against the focus off the page (a page may hand its own focus on to the control).
    QVERIFY2(KeyWalk::showsFocus(on, &s.window.root), qPrintable("opens on " + name + ", not ringed"));
    on->setFocus(FocusRing::reasonFor(on, true));
    // The first keys there send no write and start no run.
    QVERIFY(KeyWalk::pressFirstKeys(on));
    const QStringList sent = s.dev.writesSince(opened.requests);
    QVERIFY2(sent.isEmpty(), qPrintable("the first keys on " + opensOn + " sent " + sent.join(", ")));
    s.window.overlays->closeAll();
  }

  // A step that replaces the page's body opens as the page did: the keys a user goes on pressing
  // after the planner's first pick (its goal) land where they send nothing, not on a balance that
  // saves the plan at once.
  void keysGoingOnThroughItsStepsSendNothing_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::newRow("Enter, Space") << QList<int>{Qt::Key_Return, Qt::Key_Space};
    QTest::newRow("Space, Space") << QList<int>{Qt::Key_Space, Qt::Key_Space};
    QTest::newRow("Enter, Enter") << QList<int>{Qt::Key_Return, Qt::Key_Return};
    QTest::newRow("Enter, Space, Space, Enter")
        << QList<int>{Qt::Key_Return, Qt::Key_Space, Qt::Key_Space, Qt::Key_Return};
  }
  void keysGoingOnThroughItsStepsSendNothing() {
    QFETCH(QList<int>, keys);
    SignedInWindow s(1400, 900);
    QVERIFY(activate(s.window));
    const Opened opened = open(s, page([](const PushContext&) { return new GoalPlannerScreen; }));
    QVERIFY(opened.page);
    auto* planner = qobject_cast<GoalPlannerScreen*>(opened.page);
    QVERIFY(planner);
    QTRY_COMPARE(focusedName(), QString(R"(Pressable "plannerGoalPreset")"));
    for (const int key : keys) {
      QWidget* on = QApplication::focusWidget();
      QVERIFY(on && opened.page->isAncestorOf(on));
      QTest::keyClick(on, Qt::Key(key));
      QVERIFY(TestWait::quiet());
      TestWait::settled();
      QWidget* now = QApplication::focusWidget();
      QVERIFY2(!now || !FocusOrder::actsAtOnce(now),
               qPrintable("the focus went on to " + focusedName() + ", which acts at once"));
    }
    const QStringList sent = s.dev.writesSince(opened.requests);
    QVERIFY2(sent.isEmpty(), qPrintable("the keys sent " + sent.join(", ")));
    QVERIFY(planner->askingBalance());
  }

  // The control that has the focus on a pushed page stays whole in sight as the window shrinks, as it
  // does on a sheet: the strategy builder's save and the goal plan's deletion, far down their pages.
  void keepsItsFocusShownAsTheWindowShrinks_data() {
    QTest::addColumn<PagePush>("push");
    QTest::addColumn<QString>("reveal");  // pressed first, to show the control; empty: none
    QTest::addColumn<QString>("control");
    QTest::addColumn<QSize>("to");
    const PagePush builder = page([](const PushContext&) { return new StrategyBuilderScreen; });
    for (const QSize to : {QSize(800, 600), QSize(640, 480)})
      QTest::addRow("strategy builder, Create strategy, %dx%d", to.width(), to.height())
          << builder << QString() << "saveStrategy" << to;
    for (const QSize to : {QSize(1000, 700), QSize(800, 600), QSize(640, 480)})
      QTest::addRow("goal plan, Delete this plan, %dx%d", to.width(), to.height())
          << named("/goal-planner") << "plannerViewPlan" << "plannerDelete" << to;
  }
  void keepsItsFocusShownAsTheWindowShrinks() {
    QFETCH(PagePush, push);
    QFETCH(QString, reveal);
    QFETCH(QString, control);
    QFETCH(QSize, to);
    SignedInWindow s(1400, 900);
    QVERIFY(activate(s.window));
    s.dev->state().goals.insert("u-demo", QJsonObject{{"id", "goal-u-demo"}, {"goalUsd", 10000.0}, {"startingBalanceUsd", 1000.0}});
    const Opened opened = open(s, push);
    QVERIFY(opened.page);
    if (!reveal.isEmpty()) {
      auto* button = opened.page->findChild<QWidget*>(reveal);
      QVERIFY(button);
      button->setFocus(Qt::TabFocusReason);
      QTest::keyClick(button, Qt::Key_Space);
    }
    const auto shown = [&] {
      auto* w = opened.page->findChild<QWidget*>(control);
      return w && w->isVisible();
    };
    QTRY_VERIFY(shown());
    QWidget* focused = opened.page->findChild<QWidget*>(control);
    focused->setFocus(Qt::TabFocusReason);
    TestWait::settled();
    QTRY_VERIFY(wholeInView(focused, &s.window.root));
    s.window.resize(to.width(), to.height());
    TestWait::settled();
    QTRY_VERIFY2(wholeInView(focused, &s.window.root),
                 qPrintable(QString("%1 at %2 in a window %3 high")
                                .arg(control)
                                .arg(focused->mapTo(&s.window.root, QPoint(0, 0)).y())
                                .arg(s.window.root.height())));
    QVERIFY(focused->hasFocus());
  }
};

TAVLEN_TEST(PushedPageKeysTest);

#include "test_pushed_page_keys.moc"
