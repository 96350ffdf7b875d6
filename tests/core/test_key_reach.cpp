// The keyboard reaches what a click does: every pushed page walked by Tab alone (the tabs are walked
// with the shell's own tests), the painted grids' keys, Tab in reading order, and the keys that
// scroll a page.
#include <QApplication>
#include <QTableView>
#include <QTest>
#include <functional>

#include "await_task.h"
#include "dev_fixture.h"
#include "screens/achievements_screen.h"
#include "screens/copy_trading_screen.h"
#include "screens/goal_planner_screen.h"
#include "screens/marketplace_screen.h"
#include "screens/my_strategies_screen.h"
#include "screens/notification_settings_screen.h"
#include "screens/position_history_screen.h"
#include "screens/spreads_screen.h"
#include "screens/strategy_builder_screen.h"
#include "screens/subscription_screen.h"
#include "screens/support_screen.h"
#include "screens/trade_settings_screen.h"
#include "screens/trader_card_screen.h"
#include "screens/wrapped_screen.h"
#include "services/auth_service.h"
#include "services/exchange_service.h"
#include "services/request_cache.h"
#include "key_walk.h"
#include "test_main.h"
#include "ui/grid_keys.h"
#include "ui/navigator.h"
#include "widgets/common/page.h"
#include "widgets/history/pnl_calendar.h"
#include "widgets/markets/market_table.h"
#include "widgets/signals/strategy_stars.h"
#include "widgets/trading/open_orders_card.h"
#include "widgets/trading/order_book_card.h"
#include <QGridLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>

using TestAwait::finish;

namespace {
using PageMaker = std::function<QWidget*(const ExchangeConnection&)>;

struct SignedInDemo {
  DevFixture dev;
  SignedInDemo() {
    AuthService::resetForTests();
    RequestCache::clear();
    dev.signIn();
  }
  ~SignedInDemo() {
    AuthService::resetForTests();
    RequestCache::clear();
  }
};

// A pushed page in a 600 × 400 window: what its column holds above a scroll area whose body's
// rows the test fills.
struct ScrollBench {
  QWidget window;
  Navigator* nav;
  Page* page;
  QVBoxLayout* column;
  QScrollArea* scroll;
  QVBoxLayout* rows;
  ScrollBench() {
    window.resize(600, 400);
    nav = new Navigator(&window);
    nav->setGeometry(window.rect());
    page = new Page;
    column = new QVBoxLayout(page);
    scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* body = new QWidget;
    rows = new QVBoxLayout(body);
    scroll->setWidget(body);
  }
  bool show() {
    column->addWidget(scroll, 1);
    nav->push(page);
    window.show();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
  }
};

}  // namespace

Q_DECLARE_METATYPE(PageMaker)

// Every control a click reaches on a pushed page, a key reaches, and Tab goes down the page.
class KeyReachTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void everyPushedPage_data() {
    QTest::addColumn<PageMaker>("make");
    const QList<std::pair<const char*, PageMaker>> pages{
        {"spreads", [](const ExchangeConnection&) { return new SpreadsScreen; }},
        {"marketplace", [](const ExchangeConnection&) { return new MarketplaceScreen; }},
        {"my strategies", [](const ExchangeConnection&) { return new MyStrategiesScreen; }},
        {"strategy builder", [](const ExchangeConnection&) { return new StrategyBuilderScreen; }},
        {"subscription", [](const ExchangeConnection&) { return new SubscriptionScreen; }},
        {"goal planner", [](const ExchangeConnection&) { return new GoalPlannerScreen; }},
        {"position history", [](const ExchangeConnection& c) { return new PositionHistoryScreen(c); }},
        {"achievements", [](const ExchangeConnection& c) { return new AchievementsScreen(c.id, "Achievements"); }},
        {"recap pages", [](const ExchangeConnection& c) { return new WrappedScreen(c.id, "your account"); }},
        {"trader card", [](const ExchangeConnection& c) { return new TraderCardScreen(c.id, "Tavlen Trader"); }},
        {"copy trading", [](const ExchangeConnection&) { return new CopyTradingScreen; }},
        {"support", [](const ExchangeConnection&) { return new SupportScreen; }},
        {"trade settings", [](const ExchangeConnection&) { return new TradeSettingsScreen; }},
        {"notification settings", [](const ExchangeConnection&) { return new NotificationSettingsScreen; }},
    };
    for (const auto& [name, make] : pages) QTest::addRow("%s", name) << make;
  }
  void everyPushedPage() {
    QFETCH(PageMaker, make);
    SignedInDemo session;
    const auto list = finish(ExchangeService().list());
    QVERIFY(list && !list->isEmpty());
    QWidget window;
    window.resize(1400, 900);
    QWidget* page = make(list->first());
    page->setParent(&window);
    page->setGeometry(window.rect());
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    KeyWalk::settle(page);
    const QStringList faults = KeyWalk::faults(page);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
  }
};

TAVLEN_TEST(KeyReachTest);

// The painted grids are one Tab stop each; the arrows move the keyboard's cell, Enter and Space
// act there as a click would.
class GridKeysTest : public QObject {
  Q_OBJECT

  // A window that takes the keyboard, with a button to Tab from.
  struct Bench {
    QWidget window;
    QVBoxLayout* column;
    QPushButton* before;
    Bench() {
      column = new QVBoxLayout(&window);
      before = new QPushButton("before", &window);
      column->addWidget(before);
      window.resize(1000, 700);
    }
    bool show() {
      window.show();
      QApplication::setActiveWindow(&window);
      if (!QTest::qWaitForWindowActive(&window)) return false;
      before->setFocus(Qt::OtherFocusReason);
      QTest::keyClick(before, Qt::Key_Tab);
      return true;
    }
  };

  static QList<MarketAsset> assets() {
    QList<MarketAsset> out;
    for (const auto& [id, symbol] : QList<std::pair<QString, QString>>{{"bitcoin", "BTC"}, {"ethereum", "ETH"}, {"solana", "SOL"}}) {
      MarketAsset a;
      a.id = id;
      a.name = id;
      a.symbol = symbol;
      a.rank = int(out.size()) + 1;
      a.price = 100;
      out << a;
    }
    return out;
  }

 private Q_SLOTS:
  // Keys typed on the table after Tab reached it, and what they did: the action and the asset.
  // A grid with nothing in it yet (an order book before its first levels) is still a Tab stop,
  // so the ring goes round the whole of it: the focus is never somewhere unseen.
  void anEmptyGridShowsItsFocus() {
    Bench bench;
    auto* grid = new QWidget(&bench.window);
    grid->setMinimumSize(200, 80);
    auto* keys = new GridKeys(grid, {[] { return 0; }, [] { return 1; }, [](GridKeys::Cell) { return false; },
                                     [](GridKeys::Cell) { return QRect(); }, [](GridKeys::Cell) {}});
    bench.column->addWidget(grid);
    QVERIFY(bench.show());
    QCOMPARE(QApplication::focusWidget(), grid);
    QVERIFY(keys->ringShown());
    QCOMPARE(keys->ringRect(), grid->rect());
    bench.before->setFocus(Qt::OtherFocusReason);
    QVERIFY(keys->ringRect().isEmpty());
  }

  // An order book's levels that came in deep in a page: the column keeps its empty height until
  // the new one has climbed every card up to the page's scroll area and come back down, one
  // layout per pass, and a ring put on its first level meanwhile falls outside it. A picture taken
  // for the focus waits for every layout (the walk of the tabs takes its pictures this way).
  void levelsDeepInAPageShowTheRingOnceLaidOut() {
    Bench bench;
    auto* scroll = new QScrollArea(&bench.window);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    bench.column->addWidget(scroll);
    auto* holder = new QWidget;
    scroll->setWidget(holder);
    // Cards in cards, each as tall as what it holds.
    for (int depth = 0; depth < 12; ++depth) {
      auto* nested = new QWidget(holder);
      auto* into = new QVBoxLayout(holder);
      into->addWidget(nested);
      into->addStretch(1);
      holder = nested;
    }
    auto* book = new OrderBookColumn(true, holder);
    (new QVBoxLayout(holder))->addWidget(book);
    QVERIFY(bench.show());
    QCOMPARE(QApplication::focusWidget(), book);
    QCOMPARE(book->height(), OrderBookColumn::kTitleH + OrderBookColumn::kHeaderH);
    book->setLevels({DepthLevel{60500, 1, 1}, DepthLevel{60400, 2, 3}, DepthLevel{60300, 1, 4}}, 2, 6);
    TestWait::laidOut();
    QCOMPARE(book->height(), book->sizeHint().height());
    QVERIFY(book->rect().contains(book->keys()->ringRect()));
    const QImage focused = book->grab().toImage();
    bench.before->setFocus(Qt::OtherFocusReason);
    QVERIFY(book->grab().toImage() != focused);
  }

  void marketTable_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("done");
    using K = QList<int>;
    QTest::addRow("Enter opens the first row") << K{Qt::Key_Return} << "open bitcoin";
    QTest::addRow("Space opens it too") << K{Qt::Key_Space} << "open bitcoin";
    QTest::addRow("down a row") << K{Qt::Key_Down, Qt::Key_Enter} << "open ethereum";
    QTest::addRow("right to the star") << K{Qt::Key_Right, Qt::Key_Space} << "watch bitcoin";
    QTest::addRow("the bell after the star") << K{Qt::Key_Right, Qt::Key_Right, Qt::Key_Return} << "alert bitcoin";
    QTest::addRow("the badge of a row with a signal") << K{Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Return}
                                                      << "signal solana";
    QTest::addRow("a star stays a star down the rows") << K{Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Space}
                                                       << "watch solana";
    QTest::addRow("left goes back to the row") << K{Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Left, Qt::Key_Return}
                                               << "open bitcoin";
  }
  void marketTable() {
    QFETCH(QList<int>, keys);
    QFETCH(QString, done);
    Bench bench;
    QStringList log;
    const auto note = [&log](const char* what) {
      return [&log, what](const MarketAsset& a) { log << QString(what) + " " + a.id; };
    };
    auto* table = new MarketTable({[](const QString&) {}, note("open"), note("watch"), note("alert"), note("signal")},
                                  &bench.window);
    bench.column->addWidget(table);
    table->setAssets(assets());
    table->setWatchedIds(QSet<QString>{"ethereum"});
    table->setSignalSymbols({"SOL"});
    // The sort headers come first; Tab goes on from them to the rows.
    QVERIFY(bench.show());
    for (int i = 0; i < 12 && QApplication::focusWidget() != table->view(); ++i)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), table->view());
    QVERIFY(table->keys()->ringShown());
    for (int key : keys) QTest::keyClick(table->view(), Qt::Key(key));
    QCOMPARE(log, QStringList{done});
    // Tab leaves the table: its cells are not Tab stops of their own.
    QTest::keyClick(table->view(), Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != table->view());
  }

  // The rows of a grid reorder or go under the ring (a refresh of the markets, a poll of the open
  // orders, a book that moves): the keyboard's cell stays on its item, and acts on it. Where the
  // item left, the ring goes to the nearest row and the next Enter or Space only shows it there.
  // Each grid holds items a, b, c (b under the ring, on its second row), then takes `after`; the
  // keys then pressed, and what they did.
  void cellFollowsItsItem_data() {
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("done");
    using K = QList<int>;
    using L = QStringList;
    for (const QString grid : {"markets", "orders", "book"}) {
      const QByteArray g = grid.toLatin1();
      QTest::addRow("%s: reordered, Space acts on its item", g.data()) << grid << L{"c", "a", "b"} << K{Qt::Key_Space}
                                                                     << L{"b"};
      QTest::addRow("%s: moved up, Enter acts on its item", g.data()) << grid << L{"b", "c", "a"} << K{Qt::Key_Return}
                                                                    << L{"b"};
      QTest::addRow("%s: a new row above, the ring moves down with it", g.data())
          << grid << L{"d", "a", "b", "c"} << K{Qt::Key_Space, Qt::Key_Down, Qt::Key_Space} << L{"b", "c"};
      QTest::addRow("%s: gone, the first Space only shows the ring", g.data()) << grid << L{"a", "c"} << K{Qt::Key_Space}
                                                                             << L{};
      QTest::addRow("%s: gone, the next Space acts where the ring is", g.data())
          << grid << L{"c", "a"} << K{Qt::Key_Space, Qt::Key_Space} << L{"a"};
      QTest::addRow("%s: gone, an arrow moves on from where the ring is", g.data())
          << grid << L{"a", "c", "d"} << K{Qt::Key_Down, Qt::Key_Return} << L{"d"};
      QTest::addRow("%s: unchanged, Space acts at once", g.data()) << grid << L{"a", "b", "c"} << K{Qt::Key_Space}
                                                                 << L{"b"};
    }
  }
  void cellFollowsItsItem() {
    QFETCH(QString, grid);
    QFETCH(QStringList, after);
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, done);
    Bench bench;
    QStringList log;
    QWidget* target = nullptr;
    std::function<void(const QStringList&)> show;
    // The star of a coin, the cancel mark of an order, a level's price: each the item's own act.
    if (grid == "markets") {
      const auto note = [&log](const MarketAsset& a) { log << a.id; };
      auto* table = new MarketTable({[](const QString&) {}, [](const MarketAsset&) {}, note, [](const MarketAsset&) {},
                                     [](const MarketAsset&) {}},
                                    &bench.window);
      bench.column->addWidget(table);
      table->setWatchedIds(QSet<QString>{});
      show = [table](const QStringList& ids) {
        QList<MarketAsset> rows;
        for (const QString& id : ids) {
          MarketAsset a;
          a.id = id;
          a.name = id;
          a.symbol = id.toUpper();
          a.rank = int(rows.size()) + 1;
          a.price = 100;
          rows << a;
        }
        table->setAssets(rows);
      };
      target = table->view();
    } else if (grid == "orders") {
      auto* list = new OpenOrdersList(&bench.window);
      bench.column->addWidget(list);
      QObject::connect(list, &OpenOrdersList::cancelTapped, list, [&log](const ExchangeOrder& o) { log << o.orderId; });
      show = [list](const QStringList& ids) {
        QList<ExchangeOrder> rows;
        for (const QString& id : ids) {
          ExchangeOrder o;
          o.orderId = id;
          rows << o;
        }
        list->setOrders(rows);
      };
      target = list;
    } else {
      auto* book = new OrderBookColumn(true, &bench.window);
      bench.column->addWidget(book);
      // Level a at 101, b at 102, …: the price names the level.
      QObject::connect(book, &OrderBookColumn::levelTapped, book,
                       [&log](double price) { log << QString(QChar('a' + int(price) - 101)); });
      show = [book](const QStringList& ids) {
        QList<DepthLevel> rows;
        for (const QString& id : ids) rows << DepthLevel{101.0 + (id[0].unicode() - 'a'), 1, 1};
        book->setLevels(rows, 2, 6);
      };
      target = book;
    }
    show({"a", "b", "c"});
    QVERIFY(bench.show());
    for (int i = 0; i < 12 && QApplication::focusWidget() != target; ++i)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), target);
    // On the markets, the star of the second coin; elsewhere the second row.
    QTest::keyClick(target, Qt::Key_Down);
    if (grid == "markets") QTest::keyClick(target, Qt::Key_Right);
    show(after);
    for (int key : keys) QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(log, done);
  }

  // The calendar starts on today; Left and Right go by weeks, Up and Down by days; Enter opens the day.
  void calendarDays() {
    Bench bench;
    auto* map = new PnlHeatMap({}, 8, std::nullopt, true, &bench.window);
    bench.column->addWidget(map);
    QVERIFY(bench.show());
    QCOMPARE(QApplication::focusWidget(), map);
    QSignalSpy opened(map, &PnlHeatMap::dayTapped);
    const QDate today = PnlCalendar::_today();
    QTest::keyClick(map, Qt::Key_Return);
    QTest::keyClick(map, Qt::Key_Left);
    QTest::keyClick(map, Qt::Key_Space);
    QTest::keyClick(map, Qt::Key_Right);  // back to this week
    QTest::keyClick(map, Qt::Key_Right);  // no later week: nothing
    QTest::keyClick(map, Qt::Key_Down);   // the days after today hold no square
    // The day before (a week back and a day on, on a Monday).
    const bool monday = today.dayOfWeek() == 1;
    if (monday) {
      QTest::keyClick(map, Qt::Key_Left);
      QTest::keyClick(map, Qt::Key_Down);
    } else {
      QTest::keyClick(map, Qt::Key_Up);
    }
    QTest::keyClick(map, Qt::Key_Enter);
    QCOMPARE(opened.count(), 3);
    QCOMPARE(opened[0].first().toString(), PnlCalendar::_key(today));
    QCOMPARE(opened[1].first().toString(), PnlCalendar::_key(today.addDays(-7)));
    QCOMPARE(opened[2].first().toString(), PnlCalendar::_key(today.addDays(monday ? -6 : -1)));
    // A read-only calendar is no Tab stop.
    PnlHeatMap readOnly({}, 8, std::nullopt, false);
    QCOMPARE(readOnly.focusPolicy(), Qt::NoFocus);
  }

  void ratingStars() {
    Bench bench;
    QList<int> rated;
    auto* stars = new StrategyStars(3.0, 18, [&rated](int n) { rated << n; }, &bench.window);
    bench.column->addWidget(stars);
    QVERIFY(bench.show());
    QCOMPARE(QApplication::focusWidget(), stars);
    QTest::keyClick(stars, Qt::Key_Space);  // on the rating given
    QTest::keyClick(stars, Qt::Key_Right);
    QTest::keyClick(stars, Qt::Key_Right);
    QTest::keyClick(stars, Qt::Key_Return);
    QTest::keyClick(stars, Qt::Key_Left);
    QTest::keyClick(stars, Qt::Key_Left);
    QTest::keyClick(stars, Qt::Key_Left);
    QTest::keyClick(stars, Qt::Key_Left);
    QTest::keyClick(stars, Qt::Key_Left);  // past the first star: nothing
    QTest::keyClick(stars, Qt::Key_Space);
    QCOMPARE(rated, (QList<int>{3, 5, 1}));
    // Stars that only show a rating take no keys.
    StrategyStars shown(3.5, 14);
    QCOMPARE(shown.focusPolicy(), Qt::NoFocus);
  }
};

// Tab follows the page as its layouts place it, whatever order the code built it in.
class FocusOrderTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void tabFollowsThePage() {
    QWidget window;
    auto* page = new Page(&window);
    auto* column = new QVBoxLayout(page);
    // Built bottom first: the order Qt would follow.
    auto* bottom = new QPushButton("bottom", page);
    auto* grid = new QGridLayout;
    auto* right = new QPushButton("right", page);
    auto* left = new QPushButton("left", page);
    auto* top = new QPushButton("top", page);
    column->addWidget(top);
    grid->addWidget(right, 0, 1);
    grid->addWidget(left, 0, 0);
    column->addLayout(grid);
    column->addWidget(bottom);
    page->resize(400, 300);
    window.resize(400, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    page->setFocus(Qt::OtherFocusReason);
    QList<QWidget*> walked;
    for (int i = 0; i < 5; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      walked << QApplication::focusWidget();
    }
    QCOMPARE(walked, (QList<QWidget*>{top, left, right, bottom, top}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), bottom);
    // A hidden control is passed over.
    left->hide();
    top->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(top, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), right);
  }
};

// A page that scrolls scrolls by Page Up and Down, Home and End and the arrows when no control
// takes them: from a header above the list, from a button in it, and from the page itself (a
// button takes the arrows to move the focus).
class ScrollKeysTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void keysScrollThePage_data() {
    QTest::addColumn<QString>("from");
    QTest::addRow("a header button") << "header";
    QTest::addRow("a button in the list") << "inside";
    QTest::addRow("the page") << "page";
  }
  void keysScrollThePage() {
    QFETCH(QString, from);
    ScrollBench bench;
    auto* header = new QPushButton("back", bench.page);
    bench.column->addWidget(header);
    QPushButton* first = nullptr;
    for (int i = 0; i < 40; ++i) {
      auto* b = new QPushButton(QString("row %1").arg(i));
      b->setFocusPolicy(Qt::TabFocus);
      if (!first) first = b;
      bench.rows->addWidget(b);
    }
    bench.scroll->setFocusPolicy(Qt::ClickFocus);
    QVERIFY(bench.show());
    Page* page = bench.page;
    QScrollArea* scroll = bench.scroll;
    QWidget* target = from == "header" ? header : from == "inside" ? static_cast<QWidget*>(first) : page;
    target->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), target);
    QScrollBar* bar = scroll->verticalScrollBar();
    QVERIFY(bar->maximum() > bar->pageStep());
    QCOMPARE(bar->value(), 0);
    QTest::keyClick(target, Qt::Key_PageDown);
    QCOMPARE(bar->value(), bar->pageStep());
    // The arrows on a button move the focus (the button takes them); on the page they scroll.
    if (target == page) {
      QTest::keyClick(target, Qt::Key_Down);
      QCOMPARE(bar->value(), bar->pageStep() + bar->singleStep());
      QTest::keyClick(target, Qt::Key_Up);
      QCOMPARE(bar->value(), bar->pageStep());
    }
    QTest::keyClick(target, Qt::Key_End);
    QCOMPARE(bar->value(), bar->maximum());
    QTest::keyClick(target, Qt::Key_PageUp);
    QCOMPARE(bar->value(), bar->maximum() - bar->pageStep());
    QTest::keyClick(target, Qt::Key_Home);
    QCOMPARE(bar->value(), 0);
  }
};

// The cell the keyboard is on stays in view as it moves down a grid taller than the page.
class GridInViewTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void currentCellKeptInView() {
    ScrollBench bench;
    auto* list = new OpenOrdersList;
    bench.rows->addWidget(list);
    QList<ExchangeOrder> orders;
    for (int i = 0; i < 30; ++i) {
      ExchangeOrder o;
      o.orderId = QString::number(i);
      o.symbol = "BTCUSDT";
      o.side = "buy";
      orders << o;
    }
    list->setOrders(orders);
    QVERIFY(bench.show());
    QScrollArea* scroll = bench.scroll;
    list->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), list);
    for (int i = 0; i < 20; ++i) QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->keys()->current().row, 20);
    const QRect cell(list->mapTo(scroll->viewport(), list->cancelRect(20).topLeft()), list->cancelRect(20).size());
    QVERIFY2(scroll->viewport()->rect().contains(cell), qPrintable(QString("the cell is at %1").arg(cell.y())));
  }
};

TAVLEN_TEST(GridKeysTest);
TAVLEN_TEST(GridInViewTest);
TAVLEN_TEST(FocusOrderTest);
TAVLEN_TEST(ScrollKeysTest);
#include "test_key_reach.moc"
