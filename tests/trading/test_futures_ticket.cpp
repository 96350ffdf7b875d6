// The futures ticket: unit price, margin and shortfall, which positions it lists, the close it
// sends, and an accepted order whose figures fail to reload.
#include <QApplication>
#include <QAbstractButton>
#include <QGuiApplication>
#include <QStyleHints>
#include <QClipboard>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <memory>

#include <QCoro/QCoroTask>

#include "await_task.h"
#include "fixture.h"
#include "services/api_config.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "widgets/kit/button.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/toast.h"
#include "widgets/trading/futures_ticket.h"
#include "widgets/trading/trade_panel.h"
#include "screens/dashboard_screen.h"
#include "screens/exchange_overview.h"
#include "test_wait.h"
#include "ui/overlay_host.h"
#include "widgets/trading/trade_card.h"
#include "widgets/common/write_flow.h"

namespace {
Market ftMarket(const QString& symbol = "BTCUSDT", double price = 60000) {
  Market m;
  m.symbol = symbol;
  m.baseAsset = symbol.left(symbol.size() - 4);
  m.quoteAsset = "USDT";
  m.price = price;
  return m;
}

OrderBook ftBook(double buy) {
  OrderBook b;
  b.symbol = "BTCUSDT";
  b.buyPrice = buy;
  b.sellPrice = buy;
  return b;
}

ExchangePosition ftPosition(const QString& symbol, const QString& side, double size) {
  ExchangePosition p;
  p.id = symbol + side;
  p.symbol = symbol;
  p.side = side;
  p.size = size;
  p.entryPrice = 100;
  p.markPrice = 101;
  p.leverage = 5;
  p.unrealizedPnl = -1.5;
  return p;
}

ExchangeConnection ftConnection(bool paper) {
  ExchangeConnection c;
  c.id = paper ? "cx-paper-3" : "cx-1";
  c.exchange = paper ? "paper" : "kavosh";
  c.capabilities.futures = true;
  return c;
}
}  // namespace

class TestFuturesTicket : public QObject {
  Q_OBJECT

  std::unique_ptr<SignedInWindow> m_s;
  int m_changed = 0;

  FuturesTicket* makeTicket(bool paper) {
    auto* t = new FuturesTicket(ftConnection(paper), [this] { ++m_changed; }, &m_s->window.root);
    t->setGeometry(0, 0, 700, 900);
    t->show();
    return t;
  }

 private Q_SLOTS:
  void init() {
    m_s = std::make_unique<SignedInWindow>(900, 900);
    m_changed = 0;
  }
  void cleanup() {
    m_s.reset();
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(-1);
    WriteFlow::forgetHoldsForTests();
  }

  // The account's Trade tab at 800 × 600 with Futures just chosen, as the user reaches it: the ticket
  // of the exchange account, or none.
  FuturesTicket* futuresOnTheTradeTab(DashboardScreen*& screen, QString& id) {
    m_s.reset();
    m_s = std::make_unique<SignedInWindow>(800, 600);
    QApplication::setActiveWindow(&m_s->window.root);
    if (!QTest::qWaitForWindowActive(&m_s->window.root)) return nullptr;
    screen = new DashboardScreen;
    m_s->window.nav->push(screen);
    if (!TestWait::until([screen] { return !screen->connections().isEmpty(); })) return nullptr;
    for (const ExchangeConnection& c : screen->connections())
      if (c.exchange == "kavosh") id = c.id;
    if (id.isEmpty()) return nullptr;
    screen->_onSourceSelected(id);
    if (!TestWait::until([screen] { return screen->overview() && !screen->overview()->isLoading(); })) return nullptr;
    screen->selectTab(int(screen->_tabs().indexOf("Trade")));
    auto* panel = screen->findChild<TradePanel*>();
    if (!panel || !TestWait::until([panel] { return panel->market() && panel->book(); })) return nullptr;
    panel->setFutures(true);
    return panel->futuresTicket();
  }

  // LONG focused by the keyboard the moment the ticket shows, while the ticket's entrance still
  // grows it to its height: it ends whole in view, not cut by the window's bottom edge, and the page
  // never scrolls back up past where it was.
  void longFocusedAsTheTicketShowsEndsWholeInView() {
    DashboardScreen* screen = nullptr;
    QString id;
    FuturesTicket* t = futuresOnTheTradeTab(screen, id);
    QVERIFY(t);
    Button* buy = t->directionButton(true);
    buy->setFocus(Qt::TabFocusReason);
    const auto top = [&] { return buy->mapTo(&m_s->window.root, QPoint()).y(); };
    // The entrance ends at LONG's full height; a loaded machine can leave it a while at a height
    // between, which a wait for stillness alone would take for its end.
    QTRY_COMPARE(buy->height(), 44);
    QVERIFY(TestWait::atRest([&] { return std::optional<std::pair<int, int>>({top(), buy->height()}); }, 300));
    QVERIFY(buy->hasFocus());
    QCOMPARE(buy->height(), 44);
    QVERIFY2(top() >= 0 && top() + buy->height() <= 600,
             qPrintable(QString("LONG at %1, %2 high").arg(top()).arg(buy->height())));
  }

  // On the account's Trade tab at 800 × 600, LONG pressed by keyboard: the positions read after the
  // open fails, and the Overview's line about figures from before appears above the ticket. LONG
  // stays where it was pressed.
  void theOverviewsLineLeavesLongWhereItWasPressed() {
    DashboardScreen* screen = nullptr;
    QString id;
    FuturesTicket* t = futuresOnTheTradeTab(screen, id);
    QVERIFY(t);
    QTest::keyClicks(t->quantityField()->edit(), "0.001");
    Button* buy = t->directionButton(true);
    // The ticket opens with its entrance, which grows LONG to its height: a user reaches it once it
    // stands, and a control brought into view while it is still growing ends past the view's edge.
    QTRY_COMPARE(buy->height(), 44);
    buy->setFocus(Qt::TabFocusReason);
    const auto top = [&] { return buy->mapTo(&m_s->window.root, QPoint()).y(); };
    // The focus brings it into view, which a busy machine may do a few frames later.
    QTRY_VERIFY(top() > 0 && top() + buy->height() < 600);
    TestWait::settled();
    auto* line = screen->overview()->findChild<QWidget*>("overviewStale");
    QVERIFY(line && !line->isVisible());
    const int before = top();
    QVERIFY(before > 0 && before + buy->height() < 600);
    const QString orders = "/api/3006/exchange/connections/" + id + "/futures/orders";
    const auto sent = [&] {
      int n = 0;
      for (const DevRequest& r : m_s->dev->requests()) n += r.method == "POST" && r.path == orders;
      return n;
    };
    QCOMPARE(sent(), 0);
    m_s->dev->scriptFault("GET", "/api/3006/exchange/connections/" + id + "/positions",
                          DevFault{.status = 500, .times = -1});
    QTest::keyClick(buy, Qt::Key_Space);
    QTRY_VERIFY(line->isVisible());
    QVERIFY(TestWait::noRequestOut());
    TestWait::settled();
    QCOMPARE(sent(), 1);
    QVERIFY(buy->hasFocus());
    QTRY_COMPARE(top(), before);
    QVERIFY(TestWait::atRest([&] { return std::optional<int>(top()); }, 300));
    QCOMPARE(top(), before);
  }

  // An open whose answer was lost while the positions cannot be read: its line says it may have
  // gone through, with Check again under LONG and SHORT, which stay where they were pressed.
  // Pressed again, it asks first; Cancel leaves the line and the hold as they were.
  void aHeldOpenKeepsItsLineThroughTheQuestion() {
    FuturesTicket* t = makeTicket(false);
    const QString orders = "/api/3006/exchange/connections/cx-1/futures/orders";
    const QString positions = "/api/3006/exchange/connections/cx-1/positions";
    t->setInputs(ftMarket(), ftBook(60000), {});
    t->quantityField()->setText("0.01");
    auto* check = t->findChild<CheckAgainRow*>();
    QVERIFY(check);
    QVERIFY(!check->isVisibleTo(t));
    const auto place = [&] {
      TestWait::laidOut();
      t->resize(700, t->hasHeightForWidth() ? t->heightForWidth(700) : t->sizeHint().height());
      TestWait::laidOut();
      return t->directionButton(true)->mapTo(t, QPoint(0, 0));
    };
    const QPoint before = place();
    DevServer& dev = m_s->dev.server();
    dev.scriptFault("POST", orders, DevFault{.times = -1, .drop = true, .gated = true});
    QTest::mouseClick(t->directionButton(true), Qt::LeftButton);
    QTRY_COMPARE(dev.heldAt("POST", orders), 1);
    dev.scriptFault("GET", positions, DevFault{.status = 500, .times = -1});
    QCOMPARE(dev.release("POST", orders), 1);
    QTRY_COMPARE(t->error().value_or(QString()), kOrderOutcomeUnknown);
    QVERIFY(!t->busy());
    QTRY_VERIFY(check->isVisibleTo(t));
    QCOMPARE(place(), before);
    // Presses of their own, not the second of a double press.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    // A press without a quantity says so; the next one with it asks again under the held words.
    t->quantityField()->setText({});
    QTest::mouseClick(t->directionButton(true), Qt::LeftButton);
    QTRY_COMPARE(t->error().value_or(QString()), QString("Enter a quantity."));
    t->quantityField()->setText("0.01");
    QTest::mouseClick(t->directionButton(true), Qt::LeftButton);
    QTRY_VERIFY(sendAgainAsked(m_s->window.overlays));
    QCOMPARE(t->error().value_or(QString()), kOrderOutcomeUnknown);
    QTest::mouseClick(sendAgainAsked(m_s->window.overlays)->findChild<QAbstractButton*>("sendAgainCancel"),
                      Qt::LeftButton);
    QTRY_VERIFY(!sendAgainAsked(m_s->window.overlays));
    QCOMPARE(t->error().value_or(QString()), kOrderOutcomeUnknown);
    QCOMPARE(m_s->dev.sent(orders, "POST"), 1);
    QCOMPARE(WriteFlow::heldCount(), 1);
  }

  void unitPrice_data() {
    QTest::addColumn<bool>("limit");
    QTest::addColumn<QString>("limitText");
    QTest::addColumn<bool>("hasBook");
    QTest::addColumn<double>("bookBuy");
    QTest::addColumn<bool>("hasMarket");
    QTest::addColumn<double>("expected");
    QTest::newRow("limit price wins over the book") << true << "61000" << true << 60000.0 << true << 61000.0;
    QTest::newRow("limit without a number: the book") << true << "abc" << true << 60000.0 << true << 60000.0;
    QTest::newRow("market: the book") << false << "61000" << true << 60500.0 << true << 60500.0;
    QTest::newRow("book at 0 is taken") << false << "" << true << 0.0 << true << 0.0;
    QTest::newRow("no book: the market") << false << "" << false << 0.0 << true << 60000.0;
    QTest::newRow("nothing") << false << "" << false << 0.0 << false << 0.0;
  }
  void unitPrice() {
    QFETCH(bool, limit);
    QFETCH(QString, limitText);
    QFETCH(bool, hasBook);
    QFETCH(double, bookBuy);
    QFETCH(bool, hasMarket);
    QFETCH(double, expected);
    const std::optional<OrderBook> book = hasBook ? std::optional(ftBook(bookBuy)) : std::nullopt;
    const std::optional<Market> market = hasMarket ? std::optional(ftMarket()) : std::nullopt;
    QCOMPARE(FuturesTicket::unitPrice(limit, limitText, book, market), expected);
  }

  // Size, margin and shortfall as the ticket shows them.
  void figures_data() {
    QTest::addColumn<bool>("paper");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<int>("leverage");
    QTest::addColumn<double>("freeMargin");  // < 0: no figures
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("margin");
    QTest::addColumn<QString>("shortfall");
    QTest::newRow("20x") << false << "0.5" << 20 << -1.0 << "≈ 30000.00 USDT" << "1500.00 USDT" << "";
    QTest::newRow("1x equals the size") << false << "0.5" << 1 << -1.0 << "≈ 30000.00 USDT" << "30000.00 USDT" << "";
    QTest::newRow("paper short by 500") << true << "0.5" << 20 << 1000.0 << "≈ 30000.00 USDT" << "1500.00 USDT"
                                        << "Short by 500.00 USDT — move more margin across, lower the quantity, or "
                                           "raise the leverage.";
    QTest::newRow("paper enough") << true << "0.5" << 20 << 2000.0 << "≈ 30000.00 USDT" << "1500.00 USDT" << "";
    // Figures that could not be read are not an empty wallet: no shortfall is made up from them.
    QTest::newRow("paper, figures unread: no shortfall")
        << true << "0.1" << 5 << -1.0 << "≈ 6000.00 USDT" << "1200.00 USDT" << "";
    QTest::newRow("no quantity") << true << "" << 5 << -1.0 << "≈ 0.00 USDT" << "0.00 USDT" << "";
  }
  void figures() {
    QFETCH(bool, paper);
    QFETCH(QString, qty);
    QFETCH(int, leverage);
    QFETCH(double, freeMargin);
    QFETCH(QString, size);
    QFETCH(QString, margin);
    QFETCH(QString, shortfall);
    if (paper) {
      const QJsonObject stats{{"equityUsd", 10000}, {"futuresUsdt", std::max(0.0, freeMargin)}, {"futuresMargin", 50}};
      m_s->dev.server().scriptFault("GET", "/api/3006/exchange/connections/cx-paper-3/paper/stats",
                                  freeMargin < 0 ? DevFault{.status = 500, .body = R"({"message":"x"})", .times = -1}
                                                 : DevFault{.status = 200, .body = QJsonDocument(QJsonObject{{"data", stats}}).toJson(), .times = -1});
    }
    FuturesTicket* t = makeTicket(paper);
    // The figures' read has ended (read, or failed and said so) before anything is checked.
    if (paper && freeMargin >= 0) QVERIFY(TestWait::until([&] { return t->paperStats().has_value(); }, 3000));
    if (paper && freeMargin < 0)
      QVERIFY(TestWait::until([&] { return t->marginText() == FuturesTicket::kFiguresFailed; }, 3000));
    t->setInputs(ftMarket(), ftBook(60000), {});
    t->setLeverage(leverage);
    t->quantityField()->setText(qty);
    QCOMPARE(t->sizeText(), size);
    QCOMPARE(t->marginNeededText(), margin);
    QCOMPARE(t->shortfallText(), shortfall);
    QCOMPARE(t->marginBarShown(), paper);
    if (paper && freeMargin < 0) QCOMPARE(t->marginText(), FuturesTicket::kFiguresFailed);
    if (paper && freeMargin >= 0)
      QCOMPARE(t->marginText(), "$" + QString::number(freeMargin, 'f', 2) + " free · $50.00 used");
    QVERIFY(t->directionButton(true)->isEnabled());  // a shortfall never blocks
  }

  // A failed read of the paper margin says so with Retry; Retry reads again and shows the wallet,
  // and an empty wallet then reads as empty.
  void failedMarginReadRetries() {
    const QString stats = "/api/3006/exchange/connections/cx-paper-3/paper/stats";
    m_s->dev.server().scriptFault("GET", stats, DevFault{.status = 500, .body = R"({"message":"x"})", .times = -1});
    FuturesTicket* t = makeTicket(true);
    auto* retry = child<QWidget>(t, "futuresMarginRetry");
    QTRY_VERIFY(retry->isVisibleTo(t));
    QCOMPARE(t->marginText(), FuturesTicket::kFiguresFailed);
    QVERIFY(!t->paperStats());
    m_s->dev.server().clearFaults();
    m_s->dev.server().scriptFault("GET", stats,
                                DevFault{.status = 200, .body = R"({"data":{"equityUsd":10000,"futuresUsdt":0,"futuresMargin":0}})", .times = -1});
    QTest::mouseClick(retry, Qt::LeftButton);
    QTRY_COMPARE(t->marginText(), QString("empty — fund it on Wallets"));
    QVERIFY(!retry->isVisibleTo(t));
    t->setInputs(ftMarket(), ftBook(60000), {});
    t->quantityField()->setText("0.1");
    QVERIFY(t->shortfallText().startsWith("Short by 1200.00 USDT"));
  }

  // A refresh of the margin that fails (here on the ticket's next show) keeps the figures shown, says
  // they are from before with Retry, and ends its read: Retry reads again and the mark goes.
  void aFailedMarginRefreshSaysItsFiguresAreFromBefore() {
    const QString stats = "/api/3006/exchange/connections/cx-paper-3/paper/stats";
    m_s->dev.server().scriptFault(
        "GET", stats,
        DevFault{.status = 200,
                 .body = R"({"data":{"equityUsd":10000,"futuresUsdt":950,"futuresMargin":50}})",
                 .times = -1});
    FuturesTicket* t = makeTicket(true);
    auto* retry = child<QWidget>(t, "futuresMarginRetry");
    QTRY_COMPARE(t->marginText(), QString("$950.00 free · $50.00 used"));
    m_s->dev.server().clearFaults();
    m_s->dev.server().scriptFault("GET", stats, DevFault{.status = 500, .body = R"({"message":"x"})", .times = -1});
    t->hide();
    t->show();
    QTRY_COMPARE(t->marginText(), QString("$950.00 free · $50.00 used · from before"));
    QVERIFY(retry->isVisibleTo(t));
    // Retry keeps the keyboard through the book's ticks, which draw the ticket again.
    retry->setFocus(Qt::TabFocusReason);
    QVERIFY(retry->hasFocus());
    t->setInputs(ftMarket(), ftBook(60000), {});
    t->setInputs(ftMarket(), ftBook(60010), {});
    QVERIFY(retry->hasFocus());
    m_s->dev.server().clearFaults();
    m_s->dev.server().scriptFault(
        "GET", stats,
        DevFault{.status = 200,
                 .body = R"({"data":{"equityUsd":10000,"futuresUsdt":900,"futuresMargin":100}})",
                 .times = -1});
    QTest::mouseClick(retry, Qt::LeftButton);
    QTRY_COMPARE(t->marginText(), QString("$900.00 free · $100.00 used"));
    QVERIFY(!retry->isVisibleTo(t));
  }

  void listingRule() {
    const QList<ExchangePosition> positions{ftPosition("BTCUSDT", "buy", 1), ftPosition("btcusdt", "short", 2),
                                            ftPosition("BTCUSDT", "long", 0.015), ftPosition("ETHUSDT", "long", 1)};
    QVERIFY(!FuturesTicket::positionFor(std::nullopt, positions, "long"));
    QCOMPARE(FuturesTicket::positionFor(ftMarket(), positions, "long")->size, 0.015);
    QCOMPARE(FuturesTicket::positionFor(ftMarket(), positions, "short")->size, 2.0);
    QVERIFY(!FuturesTicket::positionFor(ftMarket(), {ftPosition("BTCUSDT", "sell", 1)}, "short"));
    FuturesTicket* t = makeTicket(false);
    t->setInputs(ftMarket(), std::nullopt, positions);
    const QStringList rows = t->positionRowTexts();
    QCOMPARE(rows.size(), 2);
    QVERIFY(rows[0].startsWith("LONG 0.015 BTCUSDT 5× -$1.50"));
    QVERIFY(rows[1].startsWith("SHORT 2.0 btcusdt"));
  }

  void checks_data() {
    QTest::addColumn<bool>("hasMarket");
    QTest::addColumn<bool>("limit");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("error");
    QTest::newRow("no market") << false << false << "1" << "" << "Select a market.";
    QTest::newRow("empty quantity") << true << false << "" << "" << "Enter a quantity.";
    QTest::newRow("zero quantity") << true << false << "0" << "" << "Enter a quantity.";
    QTest::newRow("not a number") << true << false << "abc" << "" << "Enter a quantity.";
    QTest::newRow("limit without price") << true << true << "1" << "" << "Enter a limit price.";
  }
  void checks() {
    QFETCH(bool, hasMarket);
    QFETCH(bool, limit);
    QFETCH(QString, qty);
    QFETCH(QString, price);
    QFETCH(QString, error);
    FuturesTicket* t = makeTicket(false);
    t->setInputs(hasMarket ? std::optional(ftMarket()) : std::nullopt, std::nullopt, {});
    t->setLimit(limit);
    t->quantityField()->setText(qty);
    t->priceField()->setText(price);
    // The outcome is written on a line kept for it: LONG and SHORT stay where the pointer is. The
    // ticket is as tall as its content, as in the trade panel.
    auto* longButton = t->findChild<QWidget*>("futuresLong");
    const auto place = [&] {
      TestWait::laidOut();
      t->resize(700, t->hasHeightForWidth() ? t->heightForWidth(700) : t->sizeHint().height());
      TestWait::laidOut();
      return longButton->mapTo(t, QPoint(0, 0));
    };
    const QPoint before = place();
    TestAwait::finish(t->_open(true));
    QCOMPARE(t->error(), std::optional<QString>(error));
    QCOMPARE(place(), before);
    QVERIFY(m_s->dev.server().lastRequest("/api/3006/exchange/connections/cx-1/futures").path.isEmpty());
  }

  // A pasted figure is taken whole, without its sign and separators; a paste that is more than a
  // number is refused and the field keeps what it had.
  void pasteKeepsTheNumber() {
    FuturesTicket* t = makeTicket(false);
    t->setInputs(ftMarket(), ftBook(60000), {});
    t->setLimit(true);
    QApplication::clipboard()->setText("$1,234.56");
    QTest::keySequence(t->priceField()->edit(), QKeySequence::Paste);
    QCOMPARE(t->priceField()->text(), QString("1234.56"));
    const QString quantity = t->quantityField()->text();
    QApplication::clipboard()->setText(" 0.5 BTC");
    QTest::keySequence(t->quantityField()->edit(), QKeySequence::Paste);
    QCOMPARE(t->quantityField()->text(), quantity);
  }

  // Opens at 5×, then closes it with the size written back in the plain number text.
  void openAndClose() {
    FuturesTicket* t = makeTicket(false);
    t->setInputs(ftMarket(), ftBook(60000), {});
    t->quantityField()->setText(" 0.01 ");
    TestAwait::finish(t->_open(true));
    const QJsonObject open = m_s->dev.server().lastRequest("/api/3006/exchange/connections/cx-1/futures").jsonObject();
    QCOMPARE(open.value("qty").toString(), QString("0.01"));
    QCOMPARE(open.value("side").toString(), QString("BUY"));
    QCOMPARE(open.value("tradeSide").toString(), QString("OPEN"));
    QCOMPARE(open.value("type").toString(), QString("MARKET"));
    QCOMPARE(open.value("leverage").toInt(), 5);
    QVERIFY(!open.contains("price"));
    QCOMPARE(AppToast::currentText(), QString("Long BTCUSDT · 5×"));
    QVERIFY(t->quantityField()->text().isEmpty());
    QCOMPARE(m_changed, 1);

    ExchangePosition pos = ftPosition("BTCUSDT", "long", 0.01);
    TestAwait::finish(t->_close(pos));
    const QJsonObject close = m_s->dev.server().lastRequest("/api/3006/exchange/connections/cx-1/futures").jsonObject();
    QCOMPARE(close.value("qty").toString(), QString("0.01"));
    QCOMPARE(close.value("side").toString(), QString("SELL"));
    QCOMPARE(close.value("tradeSide").toString(), QString("CLOSE"));
    QCOMPARE(close.value("type").toString(), QString("MARKET"));
    QVERIFY(!close.contains("leverage"));
    QCOMPARE(AppToast::currentText(), QString("Closed BTCUSDT"));
    QCOMPARE(m_changed, 2);

    // A whole size is sent with its ".0"; a refusal stays in the ticket.
    ExchangePosition whole = ftPosition("SOLUSDT", "short", 2);  // no such position there
    TestAwait::finish(t->_close(whole));
    const QJsonObject body = m_s->dev.server().lastRequest("/api/3006/exchange/connections/cx-1/futures").jsonObject();
    QCOMPARE(body.value("qty").toString(), QString("2.0"));
    QCOMPARE(body.value("side").toString(), QString("BUY"));
    QVERIFY(t->error().has_value());
    QCOMPARE(m_changed, 2);
  }

  // The figures are read on every show: the first of two reads is held and answers last,
  // with older figures, which are dropped.
  void anOlderFiguresAnswerIsDropped() {
    const QString path = "/api/3006/exchange/connections/cx-paper-3/paper/stats";
    const auto figures = [](double free) {
      return QJsonDocument(QJsonObject{{"data", QJsonObject{{"equityUsd", 10000}, {"futuresUsdt", free}, {"futuresMargin", 50}}}}).toJson();
    };
    FuturesTicket* t = makeTicket(true);
    QVERIFY(TestWait::until([&] { return t->paperStats().has_value(); }, 3000));
    m_s->dev.server().scriptFault("GET", path, DevFault{.status = 200, .body = figures(111), .gated = true});
    m_s->dev.server().scriptFault("GET", path, DevFault{.status = 200, .body = figures(2222)});
    t->hide();
    t->show();
    QTRY_COMPARE(m_s->dev.sent(path, "GET"), 2);
    t->hide();
    t->show();
    QTRY_COMPARE(t->paperStats()->futuresUsdt, 2222.0);
    QCOMPARE(m_s->dev.server().release("GET", path), 1);
    QVERIFY(TestWait::noRequestOut());  // the held answer has come
    QCOMPARE(m_s->dev.sent(path, "GET"), 3);
    QCOMPARE(t->paperStats()->futuresUsdt, 2222.0);
  }

  // The order stands although the figures fail to reload: no error, and the overview reloads.
  void acceptedWithFailingReload() {
    FuturesTicket* t = makeTicket(true);
    QVERIFY(TestWait::until([&] { return t->paperStats().has_value(); }, 3000));
    m_s->dev.server().scriptFault("POST", "/api/3006/exchange/connections/cx-paper-3/futures/orders",
                                DevFault{.status = 201, .body = R"({"data":{"positionId":"p"}})"});
    t->setInputs(ftMarket(), ftBook(60000), {});
    t->setLeverage(10);
    t->quantityField()->setText("0.01");
    // The figures' reload fails.
    m_s->dev.server().scriptFault("GET", "/api/3006/exchange/connections/cx-paper-3/paper/stats",
                                DevFault{.status = 500, .times = -1});
    auto run = TestAwait::start(TestAwait::asInt(t->_open(false)));
    QVERIFY(TestWait::until([&] { return run->done; }, 5000));
    QVERIFY(m_s->dev.sent("/api/3006/exchange/connections/cx-paper-3/paper/stats", "GET") >= 2);
    QVERIFY(!t->error());
    QCOMPARE(m_changed, 1);
    QVERIFY(!t->busy());
  }

  void oneActionAtATime() {
    FuturesTicket* t = makeTicket(false);
    const QString orders = "/api/3006/exchange/connections/cx-1/futures/orders";
    m_s->dev.server().scriptFault("POST", orders, DevFault{.gated = true});
    t->setInputs(ftMarket(), ftBook(60000), {ftPosition("BTCUSDT", "long", 0.01)});
    t->quantityField()->setText("0.01");
    auto first = TestAwait::start(TestAwait::asInt(t->_open(true)));
    QCOMPARE(t->busy(), std::optional<QString>("LONG"));
    QVERIFY(t->directionButton(true)->isBusy());
    QVERIFY(!t->directionButton(false)->isEnabled());
    QVERIFY(!t->closeButtons().first()->isEnabled());
    TestAwait::finish(t->_open(false));
    TestAwait::finish(t->_close(ftPosition("BTCUSDT", "long", 0.01)));
    QTRY_COMPARE(m_s->dev.server().heldAt("POST", orders), 1);
    QCOMPARE(t->busy(), std::optional<QString>("LONG"));
    QCOMPARE(m_s->dev.server().release("POST", orders), 1);
    QVERIFY(TestWait::until([&] { return first->done; }, 3000));
    int posts = 0;
    for (const DevRequest& r : m_s->dev.server().requests())
      if (r.method == "POST" && r.path.endsWith("/futures/orders")) ++posts;
    QCOMPARE(posts, 1);
  }

  // The positions poll moves the figures every few seconds: the rows change in place, so the
  // Close button under the pointer or the keyboard stays the same button, and it closes the
  // position as it stands then.
  void positionRowsChangeInPlace() {
    m_s->window.root.show();
    QApplication::setActiveWindow(&m_s->window.root);
    QVERIFY(QTest::qWaitForWindowActive(&m_s->window.root));
    FuturesTicket* t = makeTicket(false);
    ExchangePosition pos = ftPosition("BTCUSDT", "long", 0.01);
    t->setInputs(ftMarket(), ftBook(60000), {pos});
    QCOMPARE(t->closeButtons().size(), 1);
    QPointer<Button> close = t->closeButtons().first();
    close->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), close.data());

    pos.size = 0.02;
    pos.markPrice = 104;
    pos.unrealizedPnl = 2.25;
    pos.liqPrice = 80;
    t->setInputs(ftMarket(), ftBook(60100), {pos});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(close);
    QCOMPARE(t->closeButtons(), QList<Button*>{close.data()});
    QCOMPARE(QApplication::focusWidget(), close.data());
    QVERIFY(t->positionRowTexts().first().startsWith("LONG 0.02 BTCUSDT 5× +$2.25 | Entry 100.0000 | Mark 104.0000 | Liq. 80.0000"));
    // No mark known: a dash, never a price of 0.
    pos.markPrice = 0;
    t->setInputs(ftMarket(), ftBook(60100), {pos});
    QVERIFY(t->positionRowTexts().first().contains(QString::fromUtf8("| Mark \u2014 |")));
    pos.markPrice = 104;
    t->setInputs(ftMarket(), ftBook(60100), {pos});

    m_s->dev.server().clearRequests();
    QTest::keyClick(close, Qt::Key_Space);
    QTRY_VERIFY(!t->busy());
    const DevRequest sent = m_s->dev.server().lastRequest("/api/3006/exchange/connections/cx-1/futures/orders");
    QCOMPARE(sent.jsonObject().value("qty").toString(), QString("0.02"));

    // A short opened beside it gets a row of its own; the long one closed loses its row.
    t->setInputs(ftMarket(), ftBook(60100), {pos, ftPosition("BTCUSDT", "short", 0.5)});
    QCOMPARE(t->closeButtons().size(), 2);
    QCOMPARE(t->closeButtons().first(), close.data());
    QPointer<Button> shortClose = t->closeButtons().last();
    t->setInputs(ftMarket(), ftBook(60100), {ftPosition("BTCUSDT", "short", 0.5)});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!close);
    QCOMPARE(t->closeButtons(), QList<Button*>{shortClose.data()});
    QVERIFY(t->positionRowTexts().first().startsWith("SHORT 0.5 BTCUSDT"));
  }

  void entriesSurviveNewInputs() {
    FuturesTicket* t = makeTicket(false);
    t->setInputs(ftMarket(), ftBook(60000), {});
    t->setLimit(true);
    t->setLeverage(20);
    t->quantityField()->setText("0.3");
    t->priceField()->setText("59000");
    t->setInputs(ftMarket("ETHUSDT", 3000), std::nullopt, {});
    QCOMPARE(t->quantityField()->text(), QString("0.3"));
    QCOMPARE(t->priceField()->text(), QString("59000"));
    QCOMPARE(t->leverage(), 20);
    QVERIFY(t->isLimit());
    QCOMPARE(t->directionButton(true)->label(), QString("LONG ETH"));
  }
};

TAVLEN_TEST(TestFuturesTicket);
#include "test_futures_ticket.moc"
