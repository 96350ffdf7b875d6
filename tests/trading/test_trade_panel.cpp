// The trade panel against the development back end: market selection, what a switch clears and
// writes, the layouts by width, stale answers, the spot tickets, cancelling and the history.
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QSignalSpy>
#include "widgets/kit/slider.h"
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>
#include <memory>

#include <QCoro/QCoroTask>

#include "await_task.h"
#include "drawn_texts.h"
#include "fixture.h"
#include "paint_counter.h"
#include "services/api_config.h"
#include "services/http.h"
#include "services/number_text.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "test_timing.h"
#include "test_window.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "screens/exchange_overview.h"
#include "widgets/common/color_dot.h"
#include "widgets/common/elided_label.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/table_controls.h"
#include "widgets/common/toast.h"
#include "widgets/common/write_flow.h"
#include "widgets/trading/market_picker_dialog.h"
#include "widgets/trading/open_orders_card.h"
#include "widgets/trading/order_book_card.h"
#include "widgets/trading/futures_ticket.h"
#include "widgets/trading/spot_ticket.h"
#include "widgets/trading/trade_history_card.h"
#include "widgets/trading/trade_panel.h"

namespace {
const QString kTpConn = "/api/3006/exchange/connections/cx-1";

ExchangeConnection tpConnection(const QString& exchange = "kavosh", bool futures = true) {
  ExchangeConnection c;
  c.id = "cx-1";
  c.exchange = exchange;
  c.exchangeName = "Kavosh";
  c.label = "Main";
  c.capabilities.futures = futures;
  return c;
}

ExchangeHolding tpHolding(const QString& asset, double free) {
  ExchangeHolding h;
  h.asset = asset;
  h.free = free;
  h.total = free;
  return h;
}

QJsonObject tpMarket(const QString& symbol, double price, int amountDecimals = 6, int priceDecimals = 2) {
  return {{"symbol", symbol}, {"baseAsset", symbol.left(symbol.size() - 4)}, {"quoteAsset", "USDT"},
          {"price", price},   {"change24h", 1.5},                            {"amountPrecision", amountDecimals},
          {"pricePrecision", priceDecimals}};
}

QByteArray tpData(const QJsonObject& data) { return QJsonDocument(QJsonObject{{"data", data}}).toJson(); }

QByteArray tpMarkets(const QJsonArray& markets) { return tpData({{"markets", markets}}); }

QByteArray tpBook(const QString& symbol, double buy, double sell) {
  QJsonArray asks, bids;
  for (int i = 0; i < 3; ++i) {
    asks.append(QJsonObject{{"price", buy + i}, {"quantity", 0.5}, {"total", 100.0 * (i + 1)}});
    bids.append(QJsonObject{{"price", sell - i}, {"quantity", 0.5}, {"total", 100.0 * (i + 1)}});
  }
  return tpData({{"symbol", symbol}, {"buyPrice", buy}, {"sellPrice", sell}, {"asks", asks}, {"bids", bids}});
}

QJsonObject tpTrade(int i, const QString& symbol, const QString& type, const QString& status, double price,
                    double avg, double qty, double filled) {
  return {{"orderId", QString("t%1").arg(i)},
          {"symbol", symbol},
          {"side", i % 2 ? "sell" : "buy"},
          {"type", type},
          {"price", price},
          {"avgPrice", avg},
          {"qty", qty},
          {"filledQty", filled},
          {"status", status},
          {"fee", 0.1},
          {"feeAsset", "USDT"},
          {"time", QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + qint64(i) * 60000, Qt::UTC).toString(Qt::ISODateWithMs)}};
}
}  // namespace

class TestTradePanel : public QObject {
  Q_OBJECT

  std::unique_ptr<SignedInWindow> m_s;
  int m_changed = 0;

  DevServer& server() { return m_s->dev.server(); }
  void fault(const QString& method, const QString& rest, DevFault f) { server().scriptFault(method, kTpConn + rest, f); }
  void keepAnswering(const QString& rest, const QByteArray& body) { fault("GET", rest, DevFault{.status = 200, .body = body, .times = -1}); }

  TradePanel* makePanel(ExchangeConnection c = tpConnection(), QList<ExchangeHolding> holdings = {},
                        int width = 1000) {
    auto* panel = new TradePanel(c, std::move(holdings), {}, [this] { ++m_changed; }, &m_s->window.root);
    panel->setGeometry(0, 0, width, 2400);
    panel->show();
    return panel;
  }
  TradePanel* readyPanel(QList<ExchangeHolding> holdings = {tpHolding("USDT", 1000), tpHolding("btc", 0.5)},
                         ExchangeConnection c = tpConnection()) {
    TradePanel* panel = makePanel(c, std::move(holdings));
    [&] { QVERIFY(TestWait::until([&] { return panel->book().has_value() && panel->orders().has_value(); }, 5000)); }();
    return panel;
  }
  QList<DevRequest> requestsTo(const QString& method, const QString& rest) {
    QList<DevRequest> out;
    for (const DevRequest& r : server().requests())
      if (r.method == method && r.path == kTpConn + rest) out << r;
    return out;
  }
  // Chooses a market as the user does: the selector, its symbol typed in the picker's search, Enter.
  void chooseMarket(TradePanel* panel, const QString& symbol) {
    QTest::mouseClick(panel->findChild<QWidget*>("tradeMarketSelector"), Qt::LeftButton);
    MarketPickerDialog* dialog = nullptr;
    QVERIFY(
        TestWait::until([&] { return (dialog = m_s->window.root.findChild<MarketPickerDialog*>()) != nullptr; }, 3000));
    QTest::keyClicks(dialog->search()->edit(), symbol);
    QTest::keyClick(dialog->search()->edit(), Qt::Key_Return);
    QTRY_VERIFY(!m_s->window.root.findChild<MarketPickerDialog*>());
    QTRY_COMPARE(panel->market()->symbol, symbol);
  }
  QWidget* sendAgainQuestion() const { return sendAgainAsked(m_s->window.overlays); }
  // One side of an order ticket, spot or futures, on a ready panel: its quantity, its press, its
  // line and its Check again.
  struct TicketSide {
    QWidget* ticket = nullptr;
    QLineEdit* amount = nullptr;
    QAbstractButton* press = nullptr;
    CheckAgainRow* check = nullptr;
    std::function<QString()> line;
    QString orders;     // where its order goes
    QStringList reads;  // what tells whether it went through
    void type() const {
      amount->clear();
      QTest::keyClicks(amount, "0.002");
    }
    bool checkShown() const { return check->isVisibleTo(ticket); }
  };
  TicketSide sideOf(TradePanel* panel, bool futures, bool first) {
    TicketSide t;
    if (futures) {
      QTest::mouseClick(panel->findChild<QWidget*>("tradeFuturesTab"), Qt::LeftButton);
      FuturesTicket* f = panel->futuresTicket();
      t = {f,
           f->quantityField()->edit(),
           f->directionButton(first),
           f->findChild<CheckAgainRow*>(),
           [f] { return f->error().value_or(QString()); },
           "/futures/orders",
           {"/positions"}};
    } else {
      QTest::mouseClick(panel->findChild<QWidget*>("tradeMarketChip"), Qt::LeftButton);
      SpotTicket* s = panel->ticket(first);
      t = {s,
           s->amountEdit(),
           s->placeButton(),
           s->findChild<CheckAgainRow*>(),
           [s] { return s->error().value_or(QString()); },
           "/orders",
           {"/orders", "/order-history"}};
    }
    return t;
  }
  // The side's order on BTCUSDT with its answer lost and the reads that would tell failing: held.
  void holdOnBtc(const TicketSide& t) {
    QVERIFY(t.check);
    fault("POST", t.orders, DevFault{.drop = true, .gated = true});
    t.type();
    QTest::mouseClick(t.press, Qt::LeftButton);
    QTRY_COMPARE(server().heldAt("POST", kTpConn + t.orders), 1);
    for (const QString& read : t.reads) fault("GET", read, DevFault{.status = 500, .times = -1});
    QCOMPARE(server().release("POST", kTpConn + t.orders), 1);
    QTRY_COMPARE_WITH_TIMEOUT(t.line(), kOrderOutcomeUnknown, 10000);
    QTRY_VERIFY(t.checkShown());
    QCOMPARE(WriteFlow::heldCount(), 1);
  }

 private Q_SLOTS:
  void init() {
    m_s = std::make_unique<SignedInWindow>(1100, 900);
    m_changed = 0;
  }
  void cleanup() {
    m_s.reset();
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(-1);
    WriteFlow::forgetHoldsForTests();
  }

  void firstMarket_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("selected");
    QTest::newRow("BTCUSDT though not first")
        << 200 << tpMarkets({tpMarket("ETHUSDT", 3000), tpMarket("BTCUSDT", 60000)}) << "BTCUSDT";
    QTest::newRow("no BTCUSDT: the first") << 200 << tpMarkets({tpMarket("SOLUSDT", 150), tpMarket("ETHUSDT", 3000)})
                                           << "SOLUSDT";
    QTest::newRow("exact case only") << 200 << tpMarkets({tpMarket("btcusdt", 60000), tpMarket("ETHUSDT", 3000)})
                                     << "btcusdt";
    QTest::newRow("no markets") << 200 << tpMarkets({}) << "";
    QTest::newRow("refused") << 500 << QByteArray(R"({"message":"down"})") << "";
  }
  void firstMarket() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, selected);
    fault("GET", "/markets", DevFault{.status = status, .body = body});
    TradePanel* panel = makePanel();
    QVERIFY(TestWait::until([&] { return !panel->markets().isLoading(); }, 5000));
    QCOMPARE(panel->market() ? panel->market()->symbol : QString(), selected);
    // A refused read is a failure, not an empty list.
    QCOMPARE(panel->markets().isFailed(), status != 200);
    // Nothing read before: no figures to call old.
    QVERIFY(!panel->marketsStaleLine()->isVisibleTo(panel));
    if (selected.isEmpty()) {
      if (status == 200) QVERIFY(panel->markets().value()->isEmpty());
      QVERIFY(TestWait::quiet());
      QVERIFY(requestsTo("GET", "/orderbook").isEmpty());
      // The orders are still asked for, without a market filter.
      QVERIFY(!requestsTo("GET", "/orders").isEmpty());
      QVERIFY(!requestsTo("GET", "/orders").first().query.hasQueryItem("symbol"));
    }
  }

  void marketSwitchClearsAndWrites() {
    keepAnswering("/markets", tpMarkets({tpMarket("BTCUSDT", 60000), tpMarket("ETHUSDT", 3012.5, 4, 3)}));
    TradePanel* panel = readyPanel();
    QCOMPARE(panel->ticket(true)->priceEdit()->text(), QString("60000.00"));
    panel->setLimit(false);
    panel->ticket(true)->amountEdit()->setText("0.1");
    panel->ticket(false)->amountEdit()->setText("0.2");
    panel->ticket(true)->priceEdit()->setText("59000");
    panel->ticket(false)->amountEdit()->clear();
    TestAwait::finish(panel->ticket(false)->place());
    QCOMPARE(panel->ticket(false)->error(), std::optional<QString>("Enter an amount."));
    const Market eth = panel->markets().value()->at(1);
    panel->_selectMarket(eth);
    QCOMPARE(panel->market()->symbol, QString("ETHUSDT"));
    QVERIFY(!panel->book().has_value());
    QVERIFY(panel->ticket(true)->amountEdit()->text().isEmpty());
    QVERIFY(panel->ticket(false)->amountEdit()->text().isEmpty());
    QCOMPARE(panel->ticket(true)->priceEdit()->text(), QString("3012.500"));
    QCOMPARE(panel->ticket(false)->priceEdit()->text(), QString("3012.500"));
    QVERIFY(!panel->ticket(false)->error());
    QVERIFY(!panel->isLimit());  // the order type stays
    QVERIFY(!panel->orderBookCard()->showsEmpty());  // no book yet is not an empty book
    // The same market again runs the selection again.
    QVERIFY(TestWait::until([&] { return panel->book().has_value(); }, 5000));
    panel->ticket(true)->amountEdit()->setText("1");
    panel->_selectMarket(eth);
    QVERIFY(!panel->book().has_value());
    QVERIFY(panel->ticket(true)->amountEdit()->text().isEmpty());
  }

  // A price that grows longer (a market or a move past a power of ten) is never drawn cut, not
  // even for a frame: the header takes the new width before the labels paint again. In one row
  // beside the market selector, and stacked below it in a narrow panel.
  void longerPricesAreNeverDrawnCut_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("one row") << 1000;
    QTest::newRow("stacked") << 420;
  }
  void longerPricesAreNeverDrawnCut() {
    QFETCH(int, width);
    keepAnswering("/orderbook", tpBook("BTCUSDT", 9.5, 9.25));
    TradePanel* panel = makePanel(tpConnection(), {}, width);
    QVERIFY(TestWait::until([&] { return panel->book().has_value(); }, 5000));
    const QList<ElidedLabel*> prices{panel->findChild<ElidedLabel*>("tradeBuyPrice"),
                                     panel->findChild<ElidedLabel*>("tradeSellPrice")};
    QVERIFY(prices[0] && prices[1]);
    struct PaintWatch : QObject {
      QStringList cut;
      int paints = 0;
      bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
          auto* l = static_cast<ElidedLabel*>(o);
          ++paints;
          if (l->visibleLines() != QStringList{l->text()}) cut << l->visibleLines().join('|');
        }
        return false;
      }
    } watch;
    for (ElidedLabel* l : prices) l->installEventFilter(&watch);
    server().clearFaults();
    keepAnswering("/orderbook", tpBook("BTCUSDT", 1234567.5, 1234560.25));
    TestAwait::finish(panel->loadBook());
    QTRY_COMPARE(prices[1]->text(), QString("1234560.25"));
    QTRY_VERIFY(watch.paints >= 2);
    QTest::qWait(100);
    QCOMPARE(watch.cut, QStringList());
    QCOMPARE(prices[0]->visibleLines(), QStringList{"1234567.50"});
  }

  // A book poll changes only what changed: a price that moved repaints its label alone, the
  // tickets beside it and the price that stayed are not drawn again, and the SELL column keeps its
  // place when the BUY price's digits change (no relayout of the header).
  void bookPollChangesOnlyWhatChanged() {
    keepAnswering("/orderbook", tpBook("BTCUSDT", 60011.5, 60000.25));
    TradePanel* panel = readyPanel();
    panel->bookTimer()->stop();
    panel->ordersTimer()->stop();
    // Prices typed at the market, so the tickets have no warning whose figure follows the book.
    for (const bool isBuy : {true, false}) panel->ticket(isBuy)->priceEdit()->setText("60005.88");
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();  // no blinking cursor
    auto* buy = panel->findChild<ElidedLabel*>("tradeBuyPrice");
    auto* sell = panel->findChild<ElidedLabel*>("tradeSellPrice");
    QVERIFY(buy && sell);
    PaintCounter paints(&m_s->window.root);
    // A busy machine may still be drawing what came before (a late layout, the window shown): the
    // book comes once a stretch has passed with nothing drawn.
    QVERIFY(TestWait::atRest([&] { return std::optional<int>(paints.count()); }, 300, TestTiming::held(15000)));
    paints.reset();
    const QRect sellAt = sell->geometry();
    OrderBook moved = *panel->book();
    panel->showBook(moved);  // the same book again
    moved.buyPrice = 60019.99;  // other digits than 60011.50, of another width
    panel->showBook(moved);
    QTRY_VERIFY(paints.paintsOf(buy) > 0);
    QCOMPARE(buy->text(), QString("60019.99"));
    QVERIFY2(paints.paintsOf(sell) == 0, qPrintable(paints.painted()));
    QVERIFY2(paints.paintsOf(panel->ticket(true)) == 0 && paints.paintsOf(panel->ticket(false)) == 0,
             qPrintable(paints.painted()));
    QCOMPARE(sell->geometry(), sellAt);
  }

  void layoutsByWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("ticketsSide");
    QTest::addColumn<bool>("bookSide");
    QTest::newRow("719") << 719 << false << true;
    QTest::newRow("720") << 720 << true << true;
    QTest::newRow("book at 651: stacked") << 651 << false << false;
    QTest::newRow("book at 652: side by side") << 652 << false << true;
  }
  void layoutsByWidth() {
    QFETCH(int, width);
    QFETCH(bool, ticketsSide);
    QFETCH(bool, bookSide);
    TradePanel* panel = readyPanel();
    panel->resize(width, 2400);
    TestWait::laidOut();
    QCOMPARE(panel->ticketsSideBySide(), ticketsSide);
    QCOMPARE(panel->orderBookCard()->width(), width);
    QCOMPARE(panel->orderBookCard()->sideBySide(), bookSide);
  }

  void futuresTabsOnlyWithFutures() {
    TradePanel* spotOnly = makePanel(tpConnection("kavosh", false));
    QVERIFY(!spotOnly->futuresTicket());
    QVERIFY(!spotOnly->findChild<QWidget*>("tradeFuturesTab"));
    spotOnly->setFutures(true);
    QVERIFY(!spotOnly->isFutures());
    TradePanel* panel = readyPanel();
    panel->setFutures(true);
    QVERIFY(panel->futuresTicket()->isVisibleTo(panel));
    QVERIFY(!panel->ticket(true)->isVisibleTo(panel));
    QVERIFY(panel->orderBookCard()->isVisibleTo(panel));
    QVERIFY(panel->historyCard()->isVisibleTo(panel));
    // A book tap still switches the spot tickets to Limit and fills their price.
    panel->setLimit(false);
    panel->takeLevelPrice(123.456, true);
    QVERIFY(panel->isLimit());
    QCOMPARE(panel->ticket(true)->priceEdit()->text(), QString("123.46"));
  }

  void headerSwitchesAt520() {
    TradePanel* panel = readyPanel();
    for (auto [width, oneRow] : {std::pair{551, false}, std::pair{552, true}}) {
      panel->resize(width, 2400);
      TestWait::laidOut();
      QCOMPARE(panel->headerOneRow(), oneRow);
    }
  }

  // A book asked for before a switch never reaches the new market's tickets.
  void staleBookDropped() {
    TradePanel* panel = readyPanel();
    QCOMPARE(panel->book()->symbol, QString("BTCUSDT"));
    fault("GET", "/orderbook", DevFault{.gated = true});
    panel->_loadBook();  // BTCUSDT, held until the switch has been drawn
    // The held answer is this read's: the next one leaves once it has reached the back end.
    QTRY_COMPARE(server().heldAt("GET", kTpConn + "/orderbook"), 1);
    Market eth = *std::find_if(panel->markets().value()->begin(), panel->markets().value()->end(),
                               [](const Market& m) { return m.symbol == "ETHUSDT"; });
    panel->_selectMarket(eth);
    QVERIFY(TestWait::until([&] { return panel->book().has_value(); }, 3000));
    QCOMPARE(panel->book()->symbol, QString("ETHUSDT"));
    QCOMPARE(server().release("GET", kTpConn + "/orderbook"), 1);
    QVERIFY(TestWait::noRequestOut());  // the late answer has come
    QTest::qWait(0);
    QCOMPARE(panel->book()->symbol, QString("ETHUSDT"));
  }

  void bookOfAnotherSymbolDropped() {
    TradePanel* panel = readyPanel();
    keepAnswering("/orderbook", tpBook("BTC-USDT", 1, 1));
    const Market m = *panel->market();
    panel->_selectMarket(m);
    QVERIFY(TestWait::noRequestOut());  // the other symbol's book has come
    QTest::qWait(0);
    QVERIFY(!panel->book().has_value());
  }

  // The unfiltered first read of the orders lands after the market's own: it is dropped.
  void staleOrdersDropped() {
    fault("GET", "/orders", DevFault{.gated = true});
    TradePanel* panel = makePanel();
    QVERIFY(TestWait::until([&] { return panel->orders().has_value(); }, 3000));
    QCOMPARE(server().heldAt("GET", kTpConn + "/orders"), 1);
    QCOMPARE(server().release("GET", kTpConn + "/orders"), 1);
    QVERIFY(TestWait::noRequestOut());  // the late answer has come
    QTest::qWait(0);
    const ExchangeOrders orders = *panel->orders();
    for (const ExchangeOrder& o : orders.orders) QCOMPARE(o.symbol, QString("BTCUSDT"));
    QVERIFY(requestsTo("GET", "/orders").size() >= 2);
  }

  // A market chosen is a new subject: what a card kept of the market left is no figure of this
  // one. Each card shows what it read of BTCUSDT; then every read fails and ETHUSDT is chosen in
  // the picker: nothing of BTCUSDT is drawn in the card, which says it could not read this
  // market's with Retry. The position card is drawn from the account's positions, which the
  // market does not change: it has no read of its own to fail, and shows no BTCUSDT position.
  void aNewMarketShowsNothingOfTheOneLeft_data() {
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("failure");  // the card's failure view; empty where it reads nothing itself
    QTest::newRow("open orders") << "openOrdersCard" << "openOrders";
    QTest::newRow("order history of this market") << "tradeHistoryCard" << "tradeHistory";
    QTest::newRow("order book and prices") << "orderBookCard" << "orderBook";
    QTest::newRow("futures position") << "futuresTicket" << "";
  }
  void aNewMarketShowsNothingOfTheOneLeft() {
    QFETCH(QString, card);
    QFETCH(QString, failure);
    TradePanel* panel = readyPanel();
    QCOMPARE(panel->market()->symbol, QString("BTCUSDT"));
    QList<QWidget*> shown;
    QStringList marks{"BTCUSDT"};  // texts that only BTCUSDT's rows draw
    if (card == "openOrdersCard") {
      const QJsonObject order{{"orderId", "ord-btc"}, {"symbol", "BTCUSDT"}, {"side", "buy"},   {"type", "LIMIT"},
                              {"price", 58000},       {"qty", 0.25},         {"status", "NEW"}, {"createdAt", "2026-03-05T12:00:00.000Z"}};
      keepAnswering("/orders", tpData({{"orders", QJsonArray{order}}}));
      QTest::mouseClick(panel->findChild<QWidget*>("openOrdersRefresh"), Qt::LeftButton);
      QTRY_COMPARE(panel->openOrdersCard()->list()->orders().size(), 1);
      marks << "58000";
      shown << panel->openOrdersCard();
    } else if (card == "tradeHistoryCard") {
      QTest::mouseClick(panel->findChild<QWidget*>("tradeHistoryThisMarket"), Qt::LeftButton);
      QTRY_VERIFY(!panel->historyCard()->list()->rows().isEmpty());
      shown << panel->historyCard();
    } else if (card == "orderBookCard") {
      const OrderBook book = *panel->book();
      QVERIFY(!book.bids.isEmpty() && !book.asks.isEmpty());
      marks << NumberText::fixed(book.bids.first().price, panel->priceDecimals())
            << NumberText::fixed(book.asks.first().price, panel->priceDecimals())
            << panel->findChild<ElidedLabel*>("tradeBuyPrice")->text()
            << panel->findChild<ElidedLabel*>("tradeSellPrice")->text();
      shown << panel->orderBookCard() << panel->findChild<QWidget*>("tradeMarketHeader");
    } else {
      QTest::mouseClick(panel->findChild<QWidget*>("tradeFuturesTab"), Qt::LeftButton);
      // As the overview hands the account's positions on.
      panel->setAccount(panel->holdings(),
                        {ExchangePosition::fromJson({{"positionId", "pos-btc"}, {"symbol", "BTCUSDT"}, {"side", "long"},
                                                     {"size", 0.01}, {"entryPrice", 58000}, {"markPrice", 59000},
                                                     {"leverage", 10}, {"unrealizedPnl", 10}})});
      QTRY_VERIFY(panel->futuresTicket()->findChild<QWidget*>("futuresPositionLong"));
      shown << panel->futuresTicket();
    }
    const auto drawn = [&] {
      TestWait::laidOut();  // drawn as the user sees it: the rows in the places their layout gives
      QStringList out;
      for (QWidget* w : shown)
        for (const DrawnText& t : DrawnTextRecorder::of(w))
          for (const QString& mark : marks)
            if (t.text.contains(mark)) out << t.text;
      return out;
    };
    const QStringList before = drawn();
    for (const QString& mark : marks)
      QVERIFY2(before.join('\n').contains(mark), qPrintable(mark + " is not drawn while BTCUSDT shows"));

    server().clearFaults();
    for (const QString& rest : {"/orders", "/order-history", "/orderbook", "/positions"})
      fault("GET", rest, DevFault{.status = 500, .body = "{}", .times = -1});
    chooseMarket(panel, "ETHUSDT");
    if (QTest::currentTestFailed()) return;
    QCOMPARE(drawn(), QStringList());  // from the moment it is chosen, before its reads answer
    if (!failure.isEmpty()) {
      QWidget* retry = shown.first()->findChild<QWidget*>(failure + "Retry");
      QVERIFY(retry);
      QTRY_VERIFY(retry->isVisible());
      QVERIFY(shown.first()->findChild<QWidget*>(failure + "Error")->isVisible());
    } else {
      QVERIFY(TestWait::noRequestOut());
    }
    QCOMPARE(drawn(), QStringList());
    // The failure stays in place through the polls that fail after it, with nothing of BTCUSDT.
    const int asked = int(server().requests().size());
    QTRY_VERIFY_WITH_TIMEOUT(server().requests().size() >= asked + 2, 8000);
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(drawn(), QStringList());
    if (!failure.isEmpty()) QVERIFY(shown.first()->findChild<QWidget*>(failure + "Retry")->isVisible());
  }

  // Polls of one market overlap: an answer older than the one drawn is dropped, and an orders
  // answer asked before a cancel was answered never brings the cancelled order back, whether it
  // comes before or after the read that followed the cancel. The late answer holds an order of
  // its own, "ord-stale", which shows if it is drawn.
  void olderPollAnswersDropped_data() {
    QTest::addColumn<QString>("read");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("reloadHeld");
    QTest::newRow("book, a slow poll after a later one") << "book" << false << false;
    QTest::newRow("orders, a slow poll after a later one") << "orders" << false << false;
    QTest::newRow("orders, a poll from before a cancel, after its read") << "orders" << true << false;
    QTest::newRow("orders, a poll from before a cancel, before its read") << "orders" << true << true;
  }
  void olderPollAnswersDropped() {
    QFETCH(QString, read);
    QFETCH(bool, cancel);
    QFETCH(bool, reloadHeld);
    TradePanel* panel = readyPanel();
    panel->_selectMarket(*std::find_if(panel->markets().value()->begin(), panel->markets().value()->end(),
                                       [](const Market& m) { return m.symbol == "ETHUSDT"; }));
    QVERIFY(TestWait::until([&] { return panel->orders() && panel->orders()->orders.size() == 1; }, 3000));
    QVERIFY(TestWait::until([&] { return panel->book().has_value(); }, 3000));
    const ExchangeOrder order = panel->orders()->orders.first();
    auto showsStale = [&] {
      if (read == "book") return panel->book()->buyPrice == 1;
      const ExchangeOrders shown = *panel->orders();
      return std::any_of(shown.orders.begin(), shown.orders.end(),
                         [](const ExchangeOrder& o) { return o.orderId == "ord-stale"; });
    };
    QJsonArray staleOrders;
    for (const QString& id : {order.orderId, QString("ord-stale")})
      staleOrders.append(QJsonObject{{"orderId", id}, {"symbol", "ETHUSDT"}, {"side", "sell"}, {"type", "LIMIT"},
                                     {"price", 4000}, {"qty", 1}, {"status", "NEW"},
                                     {"createdAt", "2026-03-05T12:00:00.000Z"}});
    const QString rest = read == "book" ? "/orderbook" : "/orders";
    const QByteArray staleBody = read == "book" ? tpBook("ETHUSDT", 1, 1) : tpData({{"orders", staleOrders}});
    const int before = requestsTo("GET", rest).size();
    // Held until released; the read after the cancel, where it is held, after it.
    fault("GET", rest, DevFault{.status = 200, .body = staleBody, .gated = true});
    if (reloadHeld) fault("GET", rest, DevFault{.gated = true});
    if (read == "book") panel->_loadBook();
    else panel->_loadOrders();
    QVERIFY(TestWait::until([&] { return requestsTo("GET", rest).size() > before; }, 3000));
    if (!cancel) {
      // A later poll answers first.
      TestAwait::finish(read == "book" ? panel->loadBook() : panel->loadOrders());
    } else {
      panel->_cancel(order);
      QVERIFY(TestWait::until([&] { return AppToast::currentText() == "Order canceled"; }, 3000));
      if (!reloadHeld) QVERIFY(TestWait::until([&] { return panel->orders()->orders.isEmpty(); }, 3000));
    }
    if (reloadHeld) {
      QTRY_COMPARE(server().heldAt("GET", kTpConn + rest), 2);
      // Only the older poll goes; the read after the cancel stays out until it has landed.
      QCOMPARE(server().release("GET", kTpConn + rest, 1), 1);
      QVERIFY(TestWait::until([] { return Http::inFlightForTests() <= 1; }, 5000));
    } else {
      server().releaseHeld();
      QVERIFY(TestWait::noRequestOut());  // the late answer has come
    }
    QTest::qWait(0);
    QVERIFY(!showsStale());
    if (cancel) {
      server().releaseHeld();
      QVERIFY(TestWait::until([&] { return panel->orders()->orders.isEmpty(); }, 3000));
      QVERIFY(!showsStale());
    }
  }

  void staleHistoryDropped() {
    TradePanel* panel = readyPanel();
    QVERIFY(TestWait::until([&] { return panel->historyCard()->history().has_value(); }, 3000));
    fault("GET", "/order-history", DevFault{.gated = true});
    panel->historyCard()->_loadHistory();  // all markets, held until the market's own has been drawn
    QTRY_COMPARE(server().heldAt("GET", kTpConn + "/order-history"), 1);
    panel->historyCard()->_setHistoryScope(false);
    QVERIFY(TestWait::until([&] { return panel->historyCard()->history().has_value(); }, 3000));
    QCOMPARE(server().release("GET", kTpConn + "/order-history"), 1);
    QVERIFY(TestWait::noRequestOut());  // the late answer has come
    QTest::qWait(0);
    QVERIFY(!panel->historyCard()->history()->isEmpty());
    const QList<TradeHistoryEntry> history = *panel->historyCard()->history();
    for (const TradeHistoryEntry& e : history) QCOMPARE(e.symbol, QString("BTCUSDT"));
  }

  // A quiet refresh that answers late, after the reload an order made: its older list is dropped.
  void olderHistoryAnswerDropped() {
    TradePanel* panel = readyPanel();
    QVERIFY(TestWait::until(
        [&] { return panel->historyCard()->history() && !panel->historyCard()->history()->isEmpty(); }, 3000));
    fault("GET", "/order-history", DevFault{.status = 200, .body = tpData({{"trades", QJsonArray()}}), .gated = true});
    const qsizetype asked = requestsTo("GET", "/order-history").size();
    panel->refreshQuietly();
    QTRY_COMPARE(server().heldAt("GET", kTpConn + "/order-history"), 1);
    panel->historyCard()->_loadHistory();  // as an order placed reloads it
    QVERIFY(TestWait::until([&] { return requestsTo("GET", "/order-history").size() > asked + 1; }, 3000));
    QVERIFY(TestWait::until([&] { return Http::inFlightForTests() <= 1; }, 5000));  // the reload has landed
    QCOMPARE(server().release("GET", kTpConn + "/order-history"), 1);
    QVERIFY(TestWait::noRequestOut());  // the late answer has come
    QTest::qWait(0);
    QVERIFY(!panel->historyCard()->history()->isEmpty());
  }

  // A balance listed without a free amount it could read is no balance of 0: the ticket says "—",
  // and its presets fill nothing. An asset the account does not list is 0 free.
  void ticketWithoutAFreeAmount() {
    keepAnswering("/markets", tpMarkets({tpMarket("BTCUSDT", 60000)}));
    keepAnswering("/orderbook", tpBook("BTCUSDT", 60000, 60000));
    ExchangeHolding unread;
    unread.asset = "USDT";
    TradePanel* panel = readyPanel({unread});
    SpotTicket* buy = panel->ticket(true);
    QCOMPARE(buy->availText(), QString::fromUtf8("Avail \u2014 USDT"));
    QCOMPARE(panel->ticket(false)->availText(), QString("Avail 0 BTC"));
    buy->presetChip(3)->click();
    QCOMPARE(panel->ticket(true)->amountEdit()->text(), QString());
  }

  // Balances that could not be read are no balances of 0 either: on the account's page both
  // tickets say "—" until a read brings them.
  void ticketBeforeTheBalancesAreRead() {
    keepAnswering("/markets", tpMarkets({tpMarket("BTCUSDT", 60000)}));
    keepAnswering("/orderbook", tpBook("BTCUSDT", 60000, 60000));
    fault("GET", "/balances", DevFault{.status = 500, .body = R"({"message":"down"})", .times = -1});
    auto* o = new ExchangeOverview(tpConnection(), AccountSection::Trade, &m_s->window.root);
    o->setGeometry(0, 0, 1100, 1600);
    o->show();
    QTRY_VERIFY(o->balances().isFailed() && o->positions().hasValue());
    auto* panel = o->findChild<TradePanel*>();
    QVERIFY(panel);
    QTRY_VERIFY(panel->market().has_value());
    QCOMPARE(panel->ticket(true)->availText(), QString::fromUtf8("Avail \u2014 USDT"));
    QCOMPARE(panel->ticket(false)->availText(), QString::fromUtf8("Avail \u2014 BTC"));
    server().clearFaults();
    keepAnswering("/markets", tpMarkets({tpMarket("BTCUSDT", 60000)}));
    keepAnswering("/orderbook", tpBook("BTCUSDT", 60000, 60000));
    const QJsonObject usdt{{"asset", "USDT"}, {"free", 1000.0}, {"total", 1000.0}};
    keepAnswering("/balances", tpData({{"totalValueUsd", 1000.0}, {"balances", QJsonArray{usdt}}}));
    o->retryFailed();
    QTRY_VERIFY(o->balances().hasValue());
    QTRY_COMPARE(panel->ticket(true)->availText(), QString("Avail 1000.00 USDT"));
    QCOMPARE(panel->ticket(false)->availText(), QString("Avail 0 BTC"));
  }

  // The ticket's derived values, presets and checks on a market of 60000 with 6 amount decimals.
  void ticketFigures() {
    keepAnswering("/markets", tpMarkets({tpMarket("BTCUSDT", 60000)}));
    keepAnswering("/orderbook", tpBook("BTCUSDT", 60000, 60000));
    TradePanel* panel = readyPanel({tpHolding("USDT", 1000), tpHolding("BTC", 0.5)});
    SpotTicket* buy = panel->ticket(true);
    SpotTicket* sell = panel->ticket(false);
    QCOMPARE(buy->availText(), QString("Avail 1000.00 USDT"));
    QCOMPARE(sell->availText(), QString("Avail 0.5000 BTC"));
    buy->presetChip(1)->click();  // 50 %
    QCOMPARE(panel->ticket(true)->amountEdit()->text(), QString("0.008333"));
    QVERIFY(buy->presetChip(1)->isSelected());
    QVERIFY(!buy->presetChip(0)->isSelected());
    QCOMPARE(buy->totalText(), QString("≈ 499.98 USDT"));
    QCOMPARE(buy->receiveText(), QString("0.0083 BTC"));
    // 100 % never asks for more than the balance: 0.0166666… rounds down.
    buy->presetChip(3)->click();
    QCOMPARE(panel->ticket(true)->amountEdit()->text(), QString("0.016666"));
    QVERIFY(buy->presetChip(3)->isSelected());
    sell->presetChip(3)->click();
    QCOMPARE(panel->ticket(false)->amountEdit()->text(), QString("0.5"));
    // The slider's far end is the whole balance too, rounded the same way (0.016667 would be
    // more than 1000 USDT buys).
    panel->ticket(true)->amountEdit()->clear();
    buy->slider()->setFocus();
    QTest::keyClick(buy->slider(), Qt::Key_End);
    QCOMPARE(panel->ticket(true)->amountEdit()->text(), QString("0.016666"));
    QTest::keyClick(buy->slider(), Qt::Key_Home);
    QCOMPARE(panel->ticket(true)->amountEdit()->text(), QString("0"));
    // The warning from 2 % off the mid.
    panel->ticket(true)->priceEdit()->setText("61140");
    QVERIFY(buy->warningText().isEmpty());
    panel->ticket(true)->priceEdit()->setText("61200");
    QCOMPARE(buy->warningText(), QString("Price is 2.0% above market (60000.00 USDT)"));
    panel->ticket(true)->priceEdit()->setText("58800");
    QCOMPARE(buy->warningText(), QString("Price is 2.0% below market (60000.00 USDT)"));
    // Market mode: the price field is gone, the book's price counts.
    panel->setLimit(false);
    QVERIFY(buy->warningText().isEmpty());
    QCOMPARE(panel->ticket(true)->figures().price, 60000.0);
  }

  void chipHighlight_data() {
    QTest::addColumn<double>("percent");
    QTest::addColumn<int>("chip");
    QTest::addColumn<bool>("on");
    QTest::newRow("24.5 rounds to 25") << 24.5 << 25 << true;
    QTest::newRow("24.49 does not") << 24.49 << 25 << false;
    QTest::newRow("75.4 is 75") << 75.4 << 75 << true;
    QTest::newRow("99.5 is 100") << 99.5 << 100 << true;
    QTest::newRow("0 is none") << 0.0 << 25 << false;
  }
  void chipHighlight() {
    QFETCH(double, percent);
    QFETCH(int, chip);
    QFETCH(bool, on);
    QCOMPARE(SpotTicket::presetHighlighted(percent, chip), on);
  }

  void nothingFreeIsInert() {
    TradePanel* panel = readyPanel({});
    SpotTicket* buy = panel->ticket(true);
    QVERIFY(!buy->slider()->isEnabled());
    QVERIFY(!buy->presetChip(3)->isEnabled());
    QCOMPARE(panel->ticket(true)->figures().sliderMax, 1.0);
  }

  void placeChecks_data() {
    QTest::addColumn<bool>("limit");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty amount") << true << "60000" << "" << "Enter an amount.";
    QTest::newRow("zero amount") << true << "60000" << "0" << "Enter an amount.";
    QTest::newRow("lone point") << true << "60000" << "." << "Enter an amount.";
    QTest::newRow("two points") << true << "60000" << "1.2.3" << "Enter an amount.";
    QTest::newRow("empty price in Limit") << true << "" << "0.01" << "Enter a price.";
    QTest::newRow("zero price in Limit") << true << "0" << "0.01" << "Enter a price.";
  }
  void placeChecks() {
    QFETCH(bool, limit);
    QFETCH(QString, price);
    QFETCH(QString, amount);
    QFETCH(QString, error);
    TradePanel* panel = readyPanel();
    panel->setLimit(limit);
    panel->ticket(true)->priceEdit()->setText(price);
    panel->ticket(true)->amountEdit()->setText(amount);
    TestAwait::finish(panel->ticket(true)->place());
    QCOMPARE(panel->ticket(true)->error(), std::optional<QString>(error));
    QCOMPARE(panel->ticket(true)->errorText(), error);
    QVERIFY(!panel->ticket(false)->error());
    QVERIFY(requestsTo("POST", "/orders").isEmpty());
  }

  void noMarketNoOrder() {
    fault("GET", "/markets", DevFault{.status = 500, .body = R"({"message":"down"})"});
    TradePanel* panel = makePanel();
    QVERIFY(TestWait::until([&] { return panel->markets().isFailed(); }, 3000));
    panel->ticket(false)->amountEdit()->setText("1");
    TestAwait::finish(panel->ticket(false)->place());
    QCOMPARE(panel->ticket(false)->error(), std::optional<QString>("Select a market."));
  }

  // A quiet read of the markets that fails keeps the market and its figures under the stale line;
  // its Retry reads again, and a read that succeeds takes the line away.
  void quietMarketsFailureSaysSo_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("text");
    QTest::newRow("refused") << 500 << false << "down";
    QTest::newRow("no answer") << 0 << true << "Connection error.";
  }
  void quietMarketsFailureSaysSo() {
    QFETCH(int, status);
    QFETCH(bool, drop);
    QFETCH(QString, text);
    TradePanel* panel = readyPanel();
    QVERIFY(panel->market().has_value());
    const Market before = *panel->market();
    QWidget* line = panel->marketsStaleLine();
    QVERIFY(!line->isVisibleTo(panel));
    fault("GET", "/markets", DevFault{.status = status, .body = R"({"message":"down"})", .times = -1, .drop = drop});
    panel->refreshQuietly();
    QVERIFY(TestWait::until([&] { return line->isVisibleTo(panel); }, 5000));
    QVERIFY(panel->marketsStale());
    QCOMPARE(panel->findChild<TextLabel*>("tradeMarketsStaleText")->text(), text);
    QCOMPARE(panel->market()->symbol, before.symbol);
    QCOMPARE(panel->market()->price, before.price);
    QVERIFY(panel->markets().lastValue() && !panel->markets().lastValue()->isEmpty());
    // Above what it keeps: the line comes first in the panel.
    QVERIFY(line->geometry().bottom() < panel->ticket(true)->mapTo(panel, QPoint(0, 0)).y());
    server().clearFaults();
    panel->findChild<Button*>("tradeMarketsStaleRetry")->click();
    QVERIFY(TestWait::until([&] { return panel->markets().isLoaded(); }, 5000));
    QVERIFY(!line->isVisibleTo(panel));
    QCOMPARE(panel->market()->symbol, before.symbol);
  }

  // A market or a past order the answer gave but could not read is left out: the others stay to be
  // chosen and shown, a line says how many, and the picker offers only the markets it read.
  void rowsThatCannotBeReadAreLeftOut_data() {
    QTest::addColumn<QString>("list");    // "markets" or "trades"
    QTest::addColumn<QJsonValue>("bad");  // what stands in the middle row's place
    QJsonObject noSymbol = tpMarket("ETHUSDT", 3000);
    noSymbol.remove("symbol");
    QJsonObject baseANumber = tpMarket("ETHUSDT", 3000);
    baseANumber.insert("baseAsset", 5);
    QTest::newRow("a market without its symbol") << "markets" << QJsonValue(noSymbol);
    QTest::newRow("a market's base asset a number") << "markets" << QJsonValue(baseANumber);
    QTest::newRow("a market that is no record") << "markets" << QJsonValue(7);
    QTest::newRow("a past order that is no record") << "trades" << QJsonValue(7);
    QTest::newRow("a past order that is a list")
        << "trades" << QJsonValue(QJsonArray{tpTrade(2, "ETHUSDT", "LIMIT", "FILLED", 3000, 3000, 1, 1)});
  }
  void rowsThatCannotBeReadAreLeftOut() {
    QFETCH(QString, list);
    QFETCH(QJsonValue, bad);
    if (list == "markets")
      keepAnswering("/markets", tpMarkets({tpMarket("SOLUSDT", 150), bad, tpMarket("BTCUSDT", 60000)}));
    else
      keepAnswering("/order-history",
                    tpData({{"trades", QJsonArray{tpTrade(1, "BTCUSDT", "LIMIT", "FILLED", 60000, 60000, 1, 1), bad,
                                                  tpTrade(3, "SOLUSDT", "MARKET", "FILLED", 150, 150, 2, 2)}}}));
    TradePanel* panel = readyPanel();
    QVERIFY(panel->markets().isLoaded());
    QCOMPARE(panel->market()->symbol, QString("BTCUSDT"));
    QWidget* marketsLine = panel->marketsLeftOutLine();
    auto* historyLine = panel->findChild<QWidget*>("tradeHistoryLeftOut");
    if (list == "trades") {
      QVERIFY(TestWait::until([&] { return panel->historyCard()->history().has_value(); }, 3000));
      QCOMPARE(panel->historyCard()->history()->size(), 2);
      QTRY_VERIFY(historyLine->isVisibleTo(panel));
      QCOMPARE(panel->findChild<TextLabel*>("tradeHistoryLeftOutText")->text(), QString("1 order could not be read."));
      QVERIFY(panel->historyCard()->emptyText().isEmpty());
      QVERIFY(!marketsLine->isVisibleTo(panel));
      return;
    }
    QCOMPARE(panel->markets().value()->size(), 2);
    QVERIFY(marketsLine->isVisibleTo(panel));
    QCOMPARE(panel->findChild<TextLabel*>("tradeMarketsLeftOutText")->text(), QString("1 market could not be read."));
    QVERIFY(!panel->marketsStaleLine()->isVisibleTo(panel));
    QVERIFY(TestWait::until([&] { return panel->historyCard()->history().has_value(); }, 3000));
    QVERIFY(!historyLine->isVisibleTo(panel));
    // The picker offers the two it read, and says the same.
    QTest::mouseClick(panel->findChild<QWidget*>("tradeMarketSelector"), Qt::LeftButton);
    MarketPickerDialog* dialog = nullptr;
    QVERIFY(
        TestWait::until([&] { return (dialog = m_s->window.root.findChild<MarketPickerDialog*>()) != nullptr; }, 3000));
    QTRY_VERIFY(dialog->findChild<QWidget*>("marketPickerLeftOut")->isVisibleTo(dialog));
    QCOMPARE(dialog->findChild<TextLabel*>("marketPickerLeftOutText")->text(), QString("1 market could not be read."));
    QCOMPARE(dialog->shown().size(), 2);
    QTest::keyClicks(dialog->search()->edit(), "SOL");
    QTest::keyClick(dialog->search()->edit(), Qt::Key_Return);
    QTRY_VERIFY(!m_s->window.root.findChild<MarketPickerDialog*>());
    QTRY_COMPARE(panel->market()->symbol, QString("SOLUSDT"));
    // Read again with every market readable, the line goes.
    server().clearFaults();
    panel->refreshQuietly();
    QVERIFY(TestWait::until([&] { return !marketsLine->isVisibleTo(panel); }, 5000));
  }

  // The texts go as typed; success empties the amount, reloads, tells the overview.
  void limitOrderSentAsTyped() {
    TradePanel* panel = readyPanel({tpHolding("USDT", 1000)});
    const int historyReads = int(requestsTo("GET", "/order-history").size());
    panel->ticket(true)->priceEdit()->setText("100.50");
    panel->ticket(true)->amountEdit()->setText("0.0010");
    TestAwait::finish(panel->ticket(true)->place());
    const QList<DevRequest> posts = requestsTo("POST", "/orders");
    QCOMPARE(posts.size(), 1);
    const QJsonObject body = posts.first().jsonObject();
    QCOMPARE(body.value("price").toString(), QString("100.50"));
    QCOMPARE(body.value("quantity").toString(), QString("0.0010"));
    QCOMPARE(body.value("side").toString(), QString("BUY"));
    QCOMPARE(body.value("type").toString(), QString("LIMIT"));
    QCOMPARE(body.value("symbol").toString(), QString("BTCUSDT"));
    QCOMPARE(AppToast::currentText(), QString("Buy order placed · BTCUSDT"));
    QVERIFY(panel->ticket(true)->amountEdit()->text().isEmpty());
    QCOMPARE(panel->ticket(true)->priceEdit()->text(), QString("100.50"));
    QCOMPARE(m_changed, 1);
    QVERIFY(TestWait::until([&] { return requestsTo("GET", "/order-history").size() > historyReads; }, 3000));
    QVERIFY(TestWait::until([&] { return panel->orders() && !panel->orders()->orders.isEmpty(); }, 3000));
  }

  void marketOrderSendsNoPrice() {
    TradePanel* panel = readyPanel();
    panel->setLimit(false);
    panel->ticket(false)->amountEdit()->setText("0.01");
    TestAwait::finish(panel->ticket(false)->place());
    const QJsonObject body = requestsTo("POST", "/orders").first().jsonObject();
    QVERIFY(!body.contains("price"));
    QCOMPARE(body.value("type").toString(), QString("MARKET"));
    QCOMPARE(AppToast::currentText(), QString("Sell order placed · BTCUSDT"));
  }

  void refusalAndConnectionError() {
    TradePanel* panel = readyPanel();
    fault("POST", "/orders", DevFault{.status = 400, .body = R"({"message":"Insufficient balance"})"});
    panel->ticket(true)->amountEdit()->setText("1000");
    TestAwait::finish(panel->ticket(true)->place());
    QCOMPARE(panel->ticket(true)->error(), std::optional<QString>("Insufficient balance"));
    QCOMPARE(panel->ticket(true)->amountEdit()->text(), QString("1000"));
    QCOMPARE(m_changed, 0);
    panel->ticket(true)->amountEdit()->setText("0.001");
    ApiConfig::setApiBase(unreachableApiBase());
    TestAwait::finish(panel->ticket(true)->place());
    ApiConfig::setApiBase(m_s->dev.apiBase());
    QCOMPARE(panel->ticket(true)->error(), std::optional<QString>("Connection error."));
    QVERIFY(!panel->ticket(true)->placing());
    QVERIFY(panel->ticket(true)->placeButton()->isEnabled());
  }

  // A "," typed into an order's figures counts only as a thousands separator. The field keeps what
  // was typed; one that separates no thousands is named under the ticket, which stays where it was
  // pressed, and no order goes out ("1,5" is never 15); "70,000" goes out as 70000.
  void anOrderReadsCommasAsThousandsOnly_data() {
    QTest::addColumn<bool>("futures");
    QTest::addColumn<bool>("price");  // the limit price typed, else the amount
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");  // empty: refused
    for (const bool futures : {false, true}) {
      for (const bool price : {false, true}) {
        const char* field =
            futures ? (price ? "futures price" : "futures quantity") : (price ? "spot price" : "spot amount");
        QTest::addRow("%s, a decimal comma", field) << futures << price << "0,55" << QString();
        QTest::addRow("%s, a comma after a digit", field) << futures << price << "1,5" << QString();
        QTest::addRow("%s, points for thousands", field) << futures << price << "1.234,5" << QString();
        QTest::addRow("%s, thousands", field) << futures << price << "70,000"
                                              << "70000";
      }
    }
  }
  void anOrderReadsCommasAsThousandsOnly() {
    QFETCH(bool, futures);
    QFETCH(bool, price);
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    TradePanel* panel = readyPanel();
    const TicketSide t = sideOf(panel, futures, true);
    QLineEdit* priceEdit = nullptr;
    if (futures) {
      if (price) QTest::mouseClick(panel->findChild<QWidget*>("futuresTypeLimit"), Qt::LeftButton);
      priceEdit = panel->futuresTicket()->priceField()->edit();
    } else {
      if (price) QTest::mouseClick(panel->findChild<QWidget*>("tradeLimitChip"), Qt::LeftButton);
      priceEdit = panel->ticket(true)->priceEdit();
    }
    QTRY_VERIFY(!price || priceEdit->isVisible());
    QLineEdit* edit = price ? priceEdit : t.amount;
    if (price) QTest::keyClicks(t.amount, "0.002");
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), typed);
    TestWait::laidOut();
    const QPoint before = t.press->mapTo(t.press->window(), QPoint());
    const qsizetype from = server().requests().size();
    QTest::mouseClick(t.press, Qt::LeftButton);
    if (sent.isEmpty()) {
      QTRY_COMPARE(t.line(), NumberText::kCommaNotThousands);
      TestWait::laidOut();
      QCOMPARE(t.press->mapTo(t.press->window(), QPoint()), before);
      QCOMPARE(edit->text(), typed);
      QCOMPARE(m_s->dev.writesSince(from), QStringList());
      return;
    }
    QTRY_COMPARE(requestsTo("POST", t.orders).size(), 1);
    const QJsonObject body = requestsTo("POST", t.orders).first().jsonObject();
    QCOMPARE(body.value(price ? "price" : futures ? "qty" : "quantity").toString(), sent);
    QVERIFY(t.line() != NumberText::kCommaNotThousands);
  }

  // A pressed order button stays where it was pressed: what the press brought (a check of the
  // amount, a refusal, an order that may have gone through with no read to tell) comes below it.
  void aPressedOrderButtonStaysWhereItWas_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("checkAgain");
    QTest::newRow("no amount") << "" << false << "Enter an amount." << false;
    QTest::newRow("refused") << "0.001" << true << "Insufficient balance" << false;
    QTest::newRow("answer lost, reads failing") << "0.001" << false << kOrderOutcomeUnknown << true;
  }
  void aPressedOrderButtonStaysWhereItWas() {
    QFETCH(QString, amount);
    QFETCH(bool, refused);
    QFETCH(QString, error);
    QFETCH(bool, checkAgain);
    TradePanel* panel = readyPanel();
    SpotTicket* ticket = panel->ticket(true);
    Button* place = ticket->placeButton();
    auto* check = ticket->findChild<CheckAgainRow*>();
    QVERIFY(check);
    panel->setLimit(false);
    panel->ticket(true)->amountEdit()->setText(amount);
    TestWait::laidOut();
    const QPoint before = place->mapTo(place->window(), QPoint());
    if (refused) {
      fault("POST", "/orders", DevFault{.status = 400, .body = R"({"message":"Insufficient balance"})"});
    } else if (checkAgain) {
      fault("POST", "/orders", DevFault{.status = 503, .times = -1, .drop = true});
      fault("GET", "/orders", DevFault{.status = 500, .times = -1});
    }
    QTest::mouseClick(place, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(ticket->errorText(), error, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(check->isVisibleTo(ticket), checkAgain, 10000);
    TestWait::laidOut();
    QCOMPARE(place->mapTo(place->window(), QPoint()), before);
    server().clearFaults();
  }

  // One order at a time across both tickets: presses and Enter while one runs do nothing.
  void oneOrderAtATime() {
    TradePanel* panel = readyPanel();
    fault("POST", "/orders", DevFault{.gated = true});
    panel->setLimit(false);
    panel->ticket(true)->amountEdit()->setText("0.001");
    panel->ticket(false)->amountEdit()->setText("0.001");
    panel->ticket(true)->_place();
    QVERIFY(panel->ticket(true)->placing());
    QVERIFY(panel->ticket(true)->placeButton()->isBusy());
    QVERIFY(!panel->ticket(false)->placeButton()->isEnabled());
    QCOMPARE(panel->ticket(false)->placeButton()->label(), QString("Sell BTC"));
    panel->ticket(false)->_place();
    panel->ticket(true)->_place();
    QTest::keyClick(panel->ticket(false)->amountEdit(), Qt::Key_Return);
    QTRY_COMPARE(server().heldAt("POST", kTpConn + "/orders"), 1);
    QVERIFY(panel->ticket(true)->placing());
    QCOMPARE(server().release("POST", kTpConn + "/orders"), 1);
    QVERIFY(TestWait::until([&] { return !panel->ticket(true)->placing(); }, 3000));
    QCOMPARE(requestsTo("POST", "/orders").size(), 1);
  }

  // A lost answer holds its own market's side only. Held on BTCUSDT with the reads that would tell
  // failing, the same side on ETHUSDT goes out at once with no question, and shows no line of the
  // other market's; back on BTCUSDT the line and Check again are there again, and a press only asks.
  void aHoldHoldsItsOwnMarketOnly_data() {
    QTest::addColumn<bool>("futures");
    QTest::addColumn<bool>("first");  // buy, or long
    QTest::newRow("spot buy") << false << true;
    QTest::newRow("spot sell") << false << false;
    QTest::newRow("futures long") << true << true;
    QTest::newRow("futures short") << true << false;
  }
  void aHoldHoldsItsOwnMarketOnly() {
    QFETCH(bool, futures);
    QFETCH(bool, first);
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);  // each press a press of its own
    TradePanel* panel = readyPanel();
    const TicketSide t = sideOf(panel, futures, first);
    holdOnBtc(t);
    if (QTest::currentTestFailed()) return;
    const auto sent = [&] { return requestsTo("POST", t.orders).size(); };

    chooseMarket(panel, "ETHUSDT");
    if (QTest::currentTestFailed()) return;
    QCOMPARE(t.line(), QString());
    QVERIFY(!t.checkShown());
    t.type();
    QTest::mouseClick(t.press, Qt::LeftButton);
    QTRY_COMPARE(sent(), 2);
    QVERIFY(!sendAgainQuestion());
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(sent(), 2);
    QCOMPARE(requestsTo("POST", t.orders).last().jsonObject().value("symbol").toString(), QString("ETHUSDT"));
    QVERIFY(!sendAgainQuestion());
    QCOMPARE(t.line(), QString());

    chooseMarket(panel, "BTCUSDT");
    if (QTest::currentTestFailed()) return;
    QCOMPARE(t.line(), kOrderOutcomeUnknown);
    QVERIFY(t.checkShown());
    t.type();
    QTest::mouseClick(t.press, Qt::LeftButton);
    QTRY_VERIFY(sendAgainQuestion());
    QCOMPARE(t.line(), kOrderOutcomeUnknown);
    QTest::mouseClick(sendAgainQuestion()->findChild<QAbstractButton*>("sendAgainCancel"), Qt::LeftButton);
    QTRY_VERIFY(!sendAgainQuestion());
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(sent(), 2);
    QCOMPARE(t.line(), kOrderOutcomeUnknown);
    QVERIFY(t.checkShown());
    QCOMPARE(WriteFlow::heldCount(), 1);
    server().clearFaults();
  }

  // The orders poll of the market shown tells a hold on another: once the reads answer, the order
  // held on BTCUSDT is found while ETHUSDT shows; back there no line is left and a press sends.
  void aHoldOnAnotherMarketIsToldByThePoll_data() { aHoldHoldsItsOwnMarketOnly_data(); }
  void aHoldOnAnotherMarketIsToldByThePoll() {
    QFETCH(bool, futures);
    QFETCH(bool, first);
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    TradePanel* panel = readyPanel();
    const TicketSide t = sideOf(panel, futures, first);
    holdOnBtc(t);
    if (QTest::currentTestFailed()) return;
    chooseMarket(panel, "ETHUSDT");
    if (QTest::currentTestFailed()) return;
    server().clearFaults();
    QTRY_COMPARE_WITH_TIMEOUT(WriteFlow::heldCount(), 0, 15000);
    QCOMPARE(t.line(), QString());
    chooseMarket(panel, "BTCUSDT");
    if (QTest::currentTestFailed()) return;
    QCOMPARE(t.line(), QString());
    QVERIFY(!t.checkShown());
    t.type();
    QTest::mouseClick(t.press, Qt::LeftButton);
    QTRY_COMPARE(requestsTo("POST", t.orders).size(), 2);
    QVERIFY(!sendAgainQuestion());
  }

  // Enter sends from the amount field only: in the price field it would send an order whose
  // size was never looked at.
  void enterPlacesOnlyFromTheAmount() {
    TradePanel* panel = readyPanel({tpHolding("USDT", 1000)});
    panel->ticket(true)->priceEdit()->setText("100.50");
    panel->ticket(true)->amountEdit()->setText("0.001");
    panel->ticket(true)->priceEdit()->setFocus();
    QTest::keyClick(panel->ticket(true)->priceEdit(), Qt::Key_Return);
    QVERIFY(TestWait::quiet());
    QVERIFY(!panel->ticket(true)->placing());
    QVERIFY(requestsTo("POST", "/orders").isEmpty());
    QTest::keyClick(panel->ticket(true)->amountEdit(), Qt::Key_Return);
    QVERIFY(TestWait::until([&] { return requestsTo("POST", "/orders").size() == 1; }, 3000));
  }

  void cancelAnOrder() {
    TradePanel* panel = makePanel();
    QVERIFY(TestWait::until([&] { return panel->market().has_value(); }, 3000));
    panel->_selectMarket(*std::find_if(panel->markets().value()->begin(), panel->markets().value()->end(),
                                       [](const Market& m) { return m.symbol == "ETHUSDT"; }));
    QVERIFY(TestWait::until([&] { return panel->orders() && panel->orders()->orders.size() == 1; }, 3000));
    OpenOrdersList* list = panel->openOrdersCard()->list();
    QCOMPARE(OpenOrdersList::rowTexts(panel->orders()->orders.first()).value(0), QString("SELL"));
    fault("DELETE", "/orders/ord-1", DevFault{.status = 400, .body = R"({"message":"Too late"})"});
    QTest::mouseClick(list, Qt::LeftButton, {}, list->cancelRect(0).center());
    QVERIFY(TestWait::until([&] { return AppToast::isShowing(); }, 3000));
    QCOMPARE(AppToast::currentText(), QString("Too late"));
    QVERIFY(!AppToast::currentIsSuccess());
    QCOMPARE(m_changed, 0);
    QTest::mouseClick(list, Qt::LeftButton, {}, list->cancelRect(0).center());
    QVERIFY(TestWait::until([&] { return AppToast::currentText() == "Order canceled"; }, 3000));
    QCOMPARE(m_changed, 1);
    QVERIFY(TestWait::until([&] { return panel->openOrdersCard()->showsEmpty(); }, 3000));
  }

  void orderRows_data() {
    QTest::addColumn<QString>("side");
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("qty");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("limit at 250") << "buy" << 250.0 << 0.5 << QStringList{"BUY", "BTCUSDT", "LIMIT · NEW", "250.0", "0.5"};
    QTest::newRow("market at 0") << "sell" << 0.0 << 2.0 << QStringList{"SELL", "BTCUSDT", "LIMIT · NEW", "Market", "2.0"};
    QTest::newRow("long is a buy") << "long" << 1.5 << 0.0000005
                                   << QStringList{"BUY", "BTCUSDT", "LIMIT · NEW", "1.5", "5e-7"};
    QTest::newRow("anything else sells") << "short" << 1.0 << 1.0
                                         << QStringList{"SELL", "BTCUSDT", "LIMIT · NEW", "1.0", "1.0"};
  }
  void orderRows() {
    QFETCH(QString, side);
    QFETCH(double, price);
    QFETCH(double, qty);
    QFETCH(QStringList, texts);
    ExchangeOrder o;
    o.symbol = "BTCUSDT";
    o.side = side;
    o.type = "LIMIT";
    o.status = "NEW";
    o.price = price;
    o.qty = qty;
    QCOMPARE(OpenOrdersList::rowTexts(o), texts);
  }

  // A cancel goes only to the order whose button was pressed: a poll that moves another order
  // under the pointer between press and release cancels nothing.
  void cancelOnlyThePressedOrder_data() {
    QTest::addColumn<int>("pressRow");
    QTest::addColumn<bool>("onButton");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("cancelled");
    QTest::newRow("list unchanged") << 1 << true << QStringList{"a", "b"} << "b";
    QTest::newRow("row taken by another order") << 1 << true << QStringList{"b", "c"} << "";
    QTest::newRow("an order above replaced") << 1 << true << QStringList{"c", "b"} << "b";
    QTest::newRow("pressed beside the button") << 1 << false << QStringList{"a", "b"} << "";
  }
  void cancelOnlyThePressedOrder() {
    QFETCH(int, pressRow);
    QFETCH(bool, onButton);
    QFETCH(QStringList, after);
    QFETCH(QString, cancelled);
    auto orders = [](const QStringList& ids) {
      QList<ExchangeOrder> out;
      for (const QString& id : ids) {
        ExchangeOrder o;
        o.orderId = id;
        o.symbol = "BTCUSDT";
        o.side = "buy";
        out << o;
      }
      return out;
    };
    OpenOrdersList list;
    list.resize(400, 2 * OpenOrdersList::kRowH);
    list.setOrders(orders({"a", "b"}));
    QSignalSpy spy(&list, &OpenOrdersList::cancelTapped);
    const QPoint button = list.cancelRect(pressRow).center();
    QTest::mousePress(&list, Qt::LeftButton, {}, onButton ? button : QPoint(10, button.y()));
    list.setOrders(orders(after));
    QTest::mouseRelease(&list, Qt::LeftButton, {}, button);
    QCOMPARE(spy.size(), cancelled.isEmpty() ? 0 : 1);
    if (!cancelled.isEmpty()) QCOMPARE(spy.first().first().value<ExchangeOrder>().orderId, cancelled);
  }

  // Retry on a card whose first read failed sends that read once, and the read ends with its
  // answer: the next poll (or, for the history, the next visit) goes out rather than waiting on a
  // read that is no longer out.
  void retryReadsOnceThenTheNextReadGoes_data() {
    QTest::addColumn<QString>("rest");    // the read's path under the connection
    QTest::addColumn<QString>("prefix");  // the card's failure view: prefix + "Error", prefix + "Retry"
    QTest::newRow("open orders") << "/orders"
                                 << "openOrders";
    QTest::newRow("order book") << "/orderbook"
                                << "orderBook";
    QTest::newRow("trade history of this market") << "/order-history"
                                                  << "tradeHistory";
  }
  void retryReadsOnceThenTheNextReadGoes() {
    QFETCH(QString, rest);
    QFETCH(QString, prefix);
    fault("GET", rest, DevFault{.status = 500, .body = R"({"message":"down"})", .times = -1});
    TradePanel* panel = makePanel();
    panel->bookTimer()->stop();
    panel->ordersTimer()->stop();
    QTRY_VERIFY(panel->market().has_value());
    if (prefix == "tradeHistory") QTest::mouseClick(child<QWidget>(panel, "tradeHistoryThisMarket"), Qt::LeftButton);
    auto* retry = child<QAbstractButton>(panel, prefix + "Retry");
    QTRY_VERIFY(retry->isVisibleTo(panel));
    QVERIFY(TestWait::noRequestOut());
    server().clearFaults();
    server().clearRequests();
    QTest::mouseClick(retry, Qt::LeftButton);
    QTRY_VERIFY(!child<QWidget>(panel, prefix + "Error")->isVisibleTo(panel));
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(requestsTo("GET", rest).size(), 1);
    if (prefix == "openOrders")
      Q_EMIT panel->ordersTimer()->timeout();
    else if (prefix == "orderBook")
      Q_EMIT panel->bookTimer()->timeout();
    else
      panel->refreshQuietly();
    QTRY_COMPARE(requestsTo("GET", rest).size(), 2);
    if (prefix == "tradeHistory")
      QCOMPARE(requestsTo("GET", rest).last().query.queryItemValue("symbol"), QString("BTCUSDT"));
  }

  // "This market" chosen before the markets have loaded reads nothing yet and marks nothing as
  // out: once the markets come, the history of the market chosen is read once, and a visit after
  // reads it again.
  void historyOfThisMarketWaitsForTheMarkets() {
    server().scriptFault("GET", kTpConn + "/markets", DevFault{.gated = true});
    TradePanel* panel = makePanel();
    panel->bookTimer()->stop();
    panel->ordersTimer()->stop();
    QTRY_COMPARE(server().heldAt("GET", kTpConn + "/markets"), 1);
    QTest::mouseClick(panel->findChild<QWidget*>("tradeHistoryThisMarket"), Qt::LeftButton);
    QVERIFY(panel->historyCard()->showsSpinner());
    QVERIFY(TestWait::onlyHeldOut([&] { return server().heldAt(); }));
    server().clearRequests();
    server().releaseHeld();
    QTRY_VERIFY(panel->historyCard()->history().has_value());
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(requestsTo("GET", "/order-history").size(), 1);
    QCOMPARE(requestsTo("GET", "/order-history").first().query.queryItemValue("symbol"), QString("BTCUSDT"));
    panel->refreshQuietly();
    QTRY_COMPARE(requestsTo("GET", "/order-history").size(), 2);
  }

  // Polls that fail keep what was read: the orders, the book and the history stay, with no failure
  // shown in their place.
  void failedPollsKeepWhatWasRead() {
    TradePanel* panel = readyPanel();
    QVERIFY(TestWait::until([&] { return panel->orders() && panel->historyCard()->history(); }, 3000));
    const int orders = int(panel->orders()->orders.size());
    const int history = int(panel->historyCard()->history()->size());
    for (const QString& path : {"/orders", "/orderbook", "/order-history"})
      fault("GET", path, DevFault{.status = 500, .body = R"({"message":"down"})", .times = -1});
    TestAwait::finish(panel->loadOrders());
    TestAwait::finish(panel->loadBook());
    TestAwait::finish(panel->historyCard()->loadHistory());
    QVERIFY(panel->orders() && int(panel->orders()->orders.size()) == orders);
    QVERIFY(panel->book());
    QVERIFY(panel->historyCard()->history() && int(panel->historyCard()->history()->size()) == history);
    for (const char* name : {"openOrdersError", "orderBookError", "tradeHistoryError"})
      QVERIFY2(!panel->findChild<QWidget*>(name)->isVisibleTo(panel), name);
  }

  void bookTapTakesPrice() {
    keepAnswering("/markets", tpMarkets({tpMarket("BTCUSDT", 60000)}));
    keepAnswering("/orderbook", tpBook("BTCUSDT", 60010, 59990));
    TradePanel* panel = readyPanel();
    panel->setLimit(false);
    OrderBookColumn* asks = panel->orderBookCard()->column(false);
    QCOMPARE(asks->rowCount(), 3);
    QCOMPARE(asks->rowTexts(2), (QStringList{"60012.00", "0.5", "300.00"}));
    QCOMPARE(asks->barFraction(2), 1.0);
    QTest::mouseClick(asks, Qt::LeftButton, {}, asks->rowRect(2).center());
    QVERIFY(panel->isLimit());
    QCOMPARE(panel->ticket(false)->priceEdit()->text(), QString("60012.00"));
    QCOMPARE(panel->ticket(true)->priceEdit()->text(), QString("60000.00"));
    // A refresh between press and release: the level pressed is the one taken.
    const QPoint row0 = asks->rowRect(0).center();
    QTest::mousePress(asks, Qt::LeftButton, {}, row0);
    asks->setLevels({DepthLevel{60500, 1, 1}, DepthLevel{60600, 1, 1}}, 2, 6);
    QTest::mouseRelease(asks, Qt::LeftButton, {}, row0);
    QCOMPARE(panel->ticket(false)->priceEdit()->text(), QString("60010.00"));
    // A press outside the rows takes nothing, wherever it is released; nor does a press dragged
    // off the rows.
    panel->ticket(false)->priceEdit()->clear();
    QTest::mousePress(asks, Qt::LeftButton, {}, QPoint(4, 2));
    QTest::mouseRelease(asks, Qt::LeftButton, {}, row0);
    QVERIFY(panel->ticket(false)->priceEdit()->text().isEmpty());
    QTest::mousePress(asks, Qt::LeftButton, {}, row0);
    QTest::mouseRelease(asks, Qt::LeftButton, {}, QPoint(4, 2));
    QVERIFY(panel->ticket(false)->priceEdit()->text().isEmpty());
    // A level the answer gave without its amount or total shows a dash for each.
    asks->setLevels({DepthLevel{60500, std::nullopt, std::nullopt}, DepthLevel{60600, 1, 1}}, 2, 6);
    QCOMPARE(asks->rowTexts(0), (QStringList{"60500.00", QString::fromUtf8("\u2014"), QString::fromUtf8("\u2014")}));
  }

  void bookSaysWhenItStopsBeingLive_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("refused") << "500";
    QTest::newRow("no answer") << "drop";
    QTest::newRow("another symbol") << "symbol";
  }
  void bookSaysWhenItStopsBeingLive() {
    QFETCH(QString, failure);
    keepAnswering("/markets", tpMarkets({tpMarket("BTCUSDT", 60000)}));
    keepAnswering("/orderbook", tpBook("BTCUSDT", 60010, 59990));
    TradePanel* panel = readyPanel();
    OrderBookCard* card = panel->orderBookCard();
    auto* dot = card->findChild<ColorDot*>("orderBookLiveDot");
    QCOMPARE(card->liveText(), QString("Live"));
    QCOMPARE(dot->color(), AppColors::up());

    server().clearFaults();
    if (failure == "500") fault("GET", "/orderbook", DevFault{.status = 500, .body = "{}", .times = -1});
    if (failure == "drop") fault("GET", "/orderbook", DevFault{.times = -1, .drop = true});
    if (failure == "symbol") keepAnswering("/orderbook", tpBook("BTC-USDT", 1, 1));
    QCoro::waitFor(panel->loadBook());
    QCOMPARE(card->liveText(), QString("Live"));  // one miss is not yet a lost feed
    QCoro::waitFor(panel->loadBook());
    QCOMPARE(card->liveText(), QString::fromUtf8("Reconnecting\u2026"));
    QVERIFY(dot->color() != AppColors::up());
    QCOMPARE(panel->book()->buyPrice, 60010.0);  // the last prices stay

    // A tap on a stale level still fills the price, and the ticket says how old it may be.
    panel->setLimit(false);
    OrderBookColumn* bids = card->column(true);
    QTest::mouseClick(bids, Qt::LeftButton, {}, bids->rowRect(1).center());
    QCOMPARE(panel->ticket(true)->priceEdit()->text(), QString("59989.00"));
    QCOMPARE(panel->ticket(true)->staleText(), QString("Prices may be out of date."));
    QCOMPARE(panel->ticket(false)->staleText(), QString());

    server().clearFaults();
    keepAnswering("/orderbook", tpBook("BTCUSDT", 60020, 60000));
    QCoro::waitFor(panel->loadBook());
    QCOMPARE(card->liveText(), QString("Live"));
    QCOMPARE(dot->color(), AppColors::up());
    QCOMPARE(panel->ticket(true)->staleText(), QString());
    QCOMPARE(panel->ticket(true)->priceEdit()->text(), QString("59989.00"));  // what was taken stays
  }

  // Nothing is live before a book has been read: "Live" and its dot stay hidden while the first
  // read is out or after it failed, and show with the first book.
  void noLiveBeforeTheFirstBook_data() {
    QTest::addColumn<QString>("first");
    QTest::newRow("still out") << "out";
    QTest::newRow("refused") << "500";
    QTest::newRow("no answer") << "drop";
  }
  void noLiveBeforeTheFirstBook() {
    QFETCH(QString, first);
    keepAnswering("/markets", tpMarkets({tpMarket("BTCUSDT", 60000)}));
    if (first == "out") fault("GET", "/orderbook", DevFault{.gated = true});
    if (first == "500") fault("GET", "/orderbook", DevFault{.status = 500, .body = "{}", .times = -1});
    if (first == "drop") fault("GET", "/orderbook", DevFault{.times = -1, .drop = true});
    TradePanel* panel = makePanel();
    OrderBookCard* card = panel->orderBookCard();
    if (first == "out")
      QTRY_COMPARE(server().heldAt("GET", kTpConn + "/orderbook"), 1);
    else
      QTRY_VERIFY(panel->bookState().isFailed());
    auto* live = child<QWidget>(card, "orderBookLive");
    auto* dot = child<QWidget>(card, "orderBookLiveDot");
    QVERIFY(card->isVisible());
    QVERIFY(!live->isVisible());
    QVERIFY(!dot->isVisible());
    // A second miss, which says "Reconnecting…" over a book read before, shows nothing either.
    if (first != "out") {
      QCoro::waitFor(panel->loadBook());
      QVERIFY(!live->isVisible());
      QVERIFY(!dot->isVisible());
    }

    server().clearFaults();
    keepAnswering("/orderbook", tpBook("BTCUSDT", 60010, 59990));
    server().releaseHeld();
    QTRY_VERIFY(!panel->bookState().isReading());
    if (!panel->book()) QCoro::waitFor(panel->loadBook());
    QVERIFY(panel->book().has_value());
    QVERIFY(live->isVisible());
    QVERIFY(dot->isVisible());
    QCOMPARE(card->liveText(), QString("Live"));
  }

  void depthBars() {
    QList<DepthLevel> levels;
    for (int i = 0; i < 15; ++i) levels.append(DepthLevel{100.0 + i, 1, 10});
    const QList<double> f = OrderBookCard::barFractions(levels);
    QCOMPARE(f.size(), 9);
    QCOMPARE(f.first(), 1.0 / 9);
    QCOMPARE(f.last(), 1.0);
    QList<DepthLevel> zero{DepthLevel{1, 1, 0}, DepthLevel{2, 1, 0}};
    QCOMPARE(OrderBookCard::barFractions(zero), (QList<double>{0.0, 0.0}));
  }

  void thinBookShowsBothColumns() {
    QJsonArray asks{QJsonObject{{"price", 10.0}, {"quantity", 1.0}, {"total", 10.0}}};
    keepAnswering("/markets", tpMarkets({tpMarket("BTCUSDT", 60000)}));
    keepAnswering("/orderbook", tpData({{"symbol", "BTCUSDT"}, {"buyPrice", 10}, {"sellPrice", 0}, {"asks", asks},
                                        {"bids", QJsonArray{}}}));
    TradePanel* panel = readyPanel();
    QVERIFY(!panel->orderBookCard()->showsEmpty());
    QCOMPARE(panel->orderBookCard()->column(true)->rowCount(), 0);
    QVERIFY(panel->orderBookCard()->column(true)->isVisibleTo(panel));
  }

  void pollsOnlyWhileShown() {
    TradePanel* panel = readyPanel();
    QVERIFY(panel->pollsRunning());
    panel->hide();
    QVERIFY(!panel->pollsRunning());
    server().clearRequests();
    panel->show();
    QVERIFY(panel->pollsRunning());
    // Polls a few times a second from here: one that outlived the panel would show within a few
    // periods, where the program's own period would keep the row waiting seconds.
    const int period = TestTiming::held(150);
    panel->bookTimer()->start(period);
    panel->ordersTimer()->start(period);
    delete panel;
    QVERIFY(TestWait::noRequestOut());
    server().clearRequests();
    QTest::qWait(4 * period);
    QVERIFY(TestWait::noRequestOut());
    QVERIFY(requestsTo("GET", "/orderbook").isEmpty());
    QVERIFY(requestsTo("GET", "/orders").isEmpty());
  }

  // Shown again after a poll fell due, the panel reads the book and the orders once at once, not
  // a poll period later; back after a moment, it goes on where it was and reads nothing extra.
  void showAgainReadsAtOnce_data() {
    QTest::addColumn<bool>("away");  // hidden past a period
    QTest::newRow("hidden past a period") << true;
    QTest::newRow("hidden a moment") << false;
  }
  void showAgainReadsAtOnce() {
    QFETCH(bool, away);
    TradePanel* panel = readyPanel();
    // Long enough that the next poll after the show cannot be taken for the catch-up, however
    // slowly the machine answers it.
    const int period = TestTiming::held(1500);
    panel->bookTimer()->start(period);
    panel->ordersTimer()->start(period);
    QElapsedTimer hidden;
    hidden.start();
    panel->hide();
    // Away: until the polls fell due while hidden.
    if (away) QTRY_VERIFY_WITH_TIMEOUT(hidden.elapsed() > period + 50, 2 * period);
    server().clearRequests();
    QElapsedTimer shown;
    shown.start();
    panel->show();
    if (away) {
      QTRY_COMPARE_WITH_TIMEOUT(requestsTo("GET", "/orderbook").size(), 1, period);
      QTRY_COMPARE_WITH_TIMEOUT(requestsTo("GET", "/orders").size(), 1, period);
      QVERIFY2(shown.elapsed() < period, "read a poll period after the show, not at once");
    } else {
      // Nothing to wait for: no read may come before the poll a period on.
      QTest::qWait(period / 4);
      QCOMPARE(requestsTo("GET", "/orderbook").size(), 0);
      QCOMPARE(requestsTo("GET", "/orders").size(), 0);
    }
    // The markets loaded the first time; they are not asked for again.
    QVERIFY(requestsTo("GET", "/markets").isEmpty());
  }

  // A markets load that failed is tried again when the panel is shown again, or when the picker
  // is opened on the empty list; the first market is then chosen as on a first load.
  void failedMarketsTriedAgain_data() {
    QTest::addColumn<bool>("byPicker");
    QTest::newRow("shown again") << false;
    QTest::newRow("picker opened") << true;
  }
  void failedMarketsTriedAgain() {
    QFETCH(bool, byPicker);
    fault("GET", "/markets", DevFault{.status = 500, .body = R"({"message":"down"})"});
    TradePanel* panel = makePanel();
    QVERIFY(TestWait::until([&] { return panel->markets().isFailed(); }, 5000));
    if (byPicker) {
      panel->_openMarketPicker();
    } else {
      panel->hide();
      panel->show();
    }
    QVERIFY(TestWait::until([&] { return panel->market().has_value(); }, 5000));
    QCOMPARE(panel->market()->symbol, QString("BTCUSDT"));
    QCOMPARE(requestsTo("GET", "/markets").size(), 2);
    if (byPicker) {
      MarketPickerDialog* dialog = nullptr;
      QVERIFY(TestWait::until([&] { return (dialog = m_s->window.root.findChild<MarketPickerDialog*>()) != nullptr; }, 2000));
      QCOMPARE(dialog->search()->edit()->placeholderText(), MarketPickerDialog::hint(panel->markets().value()->size()));
    }
  }

  void pickerChoosesAgain() {
    TradePanel* panel = readyPanel();
    panel->_openMarketPicker();
    MarketPickerDialog* dialog = nullptr;
    QVERIFY(TestWait::until([&] { return (dialog = m_s->window.root.findChild<MarketPickerDialog*>()) != nullptr; }, 2000));
    QVERIFY(dialog);
    QCOMPARE(dialog->search()->edit()->placeholderText(), MarketPickerDialog::hint(panel->markets().value()->size()));
    dialog->search()->setText("  eth ");
    QVERIFY(!dialog->shown().isEmpty());
    for (int i : dialog->shown()) QVERIFY(panel->markets().value()->at(i).symbol.contains("ETH"));
    dialog->search()->setText("zzzz");
    QVERIFY(dialog->showsNoMatch());
    dialog->search()->setText("BTC");
    panel->ticket(true)->amountEdit()->setText("1");
    dialog->choose(0);
    QVERIFY(TestWait::until([&] { return panel->ticket(true)->amountEdit()->text().isEmpty(); }, 2000));
    QCOMPARE(panel->market()->symbol, QString("BTCUSDT"));
  }

  // Enter in the search takes the only match, or the first of several.
  void pickerEnterPicks_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("picked");
    QTest::newRow("only match") << "eth" << "ETHUSDT";
    QTest::newRow("first of several") << "usdt" << "";
  }
  void pickerEnterPicks() {
    QFETCH(QString, query);
    QFETCH(QString, picked);
    TradePanel* panel = readyPanel();
    panel->_openMarketPicker();
    MarketPickerDialog* dialog = nullptr;
    QVERIFY(TestWait::until([&] { return (dialog = m_s->window.root.findChild<MarketPickerDialog*>()) != nullptr; }, 2000));
    dialog->search()->setText(query);
    const QList<int> shown = dialog->shown();
    QVERIFY(!shown.isEmpty());
    const QString expected = picked.isEmpty() ? panel->markets().value()->at(shown.first()).symbol : picked;
    QTest::keyClick(dialog->search()->edit(), Qt::Key_Return);
    QTRY_VERIFY(!m_s->window.root.findChild<MarketPickerDialog*>());
    QTRY_COMPARE(panel->market()->symbol, expected);
  }

  void pickerFilterAndChange_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<int>>("kept");
    QTest::newRow("empty keeps all") << "" << QList<int>{0, 1, 2};
    QTest::newRow("base asset") << "eth" << QList<int>{1};
    QTest::newRow("quote is in the symbol") << " usdt " << QList<int>{0, 1, 2};
    QTest::newRow("nothing") << "xyz" << QList<int>{};
  }
  void pickerFilterAndChange() {
    QFETCH(QString, query);
    QFETCH(QList<int>, kept);
    QList<Market> markets;
    for (const char* s : {"BTCUSDT", "ETHUSDT", "SOLUSDT"}) {
      Market m;
      m.symbol = s;
      m.baseAsset = QString(s).left(3);
      m.quoteAsset = "USDT";
      markets << m;
    }
    QCOMPARE(MarketPickerDialog::filter(markets, query), kept);
    QCOMPARE(MarketPickerDialog::changeText(0), QString("+0.00%"));
    QCOMPARE(MarketPickerDialog::changeText(-1.5), QString("-1.50%"));
    QCOMPARE(MarketPickerDialog::changeText(std::nullopt), QString::fromUtf8("\u2014"));
    QCOMPARE(MarketPickerDialog::hint(120), QString("Search 120 markets…"));
    // The dialog keeps its height while the query narrows the list, down to no match at all.
    MarketPickerDialog dialog(markets);
    dialog.show();
    const int height = dialog.sizeHint().height();
    QVERIFY(height > 0);
    auto* search = dialog.findChild<TextField*>("marketPickerSearch");
    search->setText(query);
    QCOMPARE(MarketPickerDialog::filter(markets, query).isEmpty(), dialog.showsNoMatch());
    QCOMPARE(dialog.sizeHint().height(), height);
  }

  // History: paging, sort, search, scope and the export rows.
  void historyPagingSortSearch() {
    QJsonArray rows;
    for (int i = 0; i < 23; ++i)
      rows.append(tpTrade(i, i % 3 ? "BTCUSDT" : "ETHUSDT", i % 4 ? "LIMIT" : "MARKET",
                          i % 5 ? "FILLED" : "CANCELED", 100 + i, i % 2 ? 0 : 200 + i, 1 + i, i % 2 ? 0 : 0.5));
    keepAnswering("/order-history", tpData({{"trades", rows}}));
    TradePanel* panel = readyPanel();
    QVERIFY(TestWait::until([&] { return panel->historyCard()->history().has_value(); }, 3000));
    TradeHistoryCard* card = panel->historyCard();
    QCOMPARE(card->pagerLabel(), QString("1–10 of 23"));
    QCOMPARE(card->list()->rows().first().time->toMSecsSinceEpoch(), 1'700'000'000'000 + 22 * 60000);
    card->pagerButton(true)->click();
    QCOMPARE(card->pagerLabel(), QString("11–20 of 23"));
    card->pagerButton(true)->click();
    QCOMPARE(card->pagerLabel(), QString("21–23 of 23"));
    QCOMPARE(card->list()->rows().size(), 3);
    QVERIFY(!card->pagerButton(true)->isEnabled());
    panel->historyCard()->setHistorySort("time_asc");
    QCOMPARE(panel->historyCard()->historyPage(), 0);
    QCOMPARE(panel->historyCard()->_visibleHistory().first().time->toMSecsSinceEpoch(), 1'700'000'000'000);
    panel->historyCard()->setHistorySort("price");
    QCOMPARE(TradeHistoryCard::shownPrice(panel->historyCard()->_visibleHistory().first()), 222.0);
    panel->historyCard()->setHistorySort("qty");
    // filled 0 shows qty
    QCOMPARE(TradeHistoryCard::shownAmount(panel->historyCard()->_visibleHistory().first()), 22.0);
    panel->historyCard()->setHistorySort("symbol");
    QCOMPARE(panel->historyCard()->_visibleHistory().first().symbol, QString("BTCUSDT"));
    card->search()->setText("market");
    for (const auto& e : panel->historyCard()->_visibleHistory()) QCOMPARE(e.type, QString("MARKET"));
    QCOMPARE(panel->historyCard()->_visibleHistory().size(), 6);
    QVERIFY(card->pagerLabel().isEmpty());
    card->search()->setText("zzz");
    QCOMPARE(card->emptyText(), QString("No trades match your search"));
    QVERIFY(card->exportButton()->isVisibleTo(card));
    card->search()->setText("canceled");
    const QList<QJsonObject> exported = TradeHistoryCard::exportRows(panel->historyCard()->_visibleHistory());
    QCOMPARE(exported.size(), panel->historyCard()->_visibleHistory().size());
    for (const QJsonObject& o : exported) QCOMPARE(o.value("status").toString(), QString("CANCELED"));
    card->search()->setText("");
    QCOMPARE(TradeHistoryCard::exportRows(panel->historyCard()->_visibleHistory()).size(), 23);
  }

  // One trade's average or filled amount of another kind is none read: that trade shows its own
  // price and amount, and the history keeps every trade.
  void anAverageOfAnotherKindCostsNoTrade_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("average as text") << "avgPrice" << QJsonValue("n/a");
    QTest::newRow("average an object") << "avgPrice" << QJsonValue(QJsonObject{{"usd", 5}});
    QTest::newRow("filled a flag") << "filledQty" << QJsonValue(true);
  }
  void anAverageOfAnotherKindCostsNoTrade() {
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    QJsonObject odd = tpTrade(1, "BTCUSDT", "LIMIT", "FILLED", 101, 0, 3, 0);
    odd.insert(member, value);
    keepAnswering("/order-history",
                  tpData({{"trades", QJsonArray{tpTrade(0, "BTCUSDT", "LIMIT", "FILLED", 100, 99, 2, 2), odd,
                                                tpTrade(2, "ETHUSDT", "LIMIT", "FILLED", 102, 98, 4, 4)}}}));
    TradePanel* panel = readyPanel();
    QVERIFY(TestWait::until([&] { return panel->historyCard()->history().has_value(); }, 3000));
    TradeHistoryCard* card = panel->historyCard();
    QVERIFY(!card->historyState().isFailed());
    const QList<TradeHistoryEntry> history = *card->history();
    QCOMPARE(history.size(), 3);
    const auto it =
        std::find_if(history.begin(), history.end(), [](const TradeHistoryEntry& e) { return e.orderId == "t1"; });
    QVERIFY(it != history.end());
    QCOMPARE(TradeHistoryCard::shownPrice(*it), 101.0);
    QCOMPARE(TradeHistoryCard::shownAmount(*it), 3.0);
    QCOMPARE(card->list()->rows().size(), 3);
  }

  void historyPageClampedOnReply() {
    TradePanel* panel = readyPanel();
    QVERIFY(TestWait::until(
        [&] { return panel->historyCard()->history() && panel->historyCard()->history()->size() > 10; }, 3000));
    panel->historyCard()->_goToHistoryPage(1);
    QCOMPARE(panel->historyCard()->historyPage(), 1);
    keepAnswering("/order-history", tpData({{"trades", QJsonArray{tpTrade(1, "BTCUSDT", "LIMIT", "FILLED", 1, 1, 1, 1)}}}));
    TestAwait::finish(panel->historyCard()->loadHistory());
    QCOMPARE(panel->historyCard()->historyPage(), 0);
    QCOMPARE(panel->historyCard()->pagerLabel(), QString());
  }

  void historyScope() {
    TradePanel* panel = readyPanel();
    QVERIFY(TestWait::until([&] { return panel->historyCard()->history().has_value(); }, 3000));
    const int reads = int(requestsTo("GET", "/order-history").size());
    panel->historyCard()->_setHistoryScope(true);  // already chosen: nothing asked
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(int(requestsTo("GET", "/order-history").size()), reads);
    TradeHistoryCard* card = panel->historyCard();
    auto symbols = [&] {
      QSet<QString> shown;
      for (const TradeHistoryEntry& e : card->list()->rows()) shown << e.symbol;
      return shown;
    };
    QVERIFY(symbols().size() > 1);
    // While this market's history is read, the rows of all markets are gone: the spinner stands in
    // their place, under the chip already chosen.
    fault("GET", "/order-history", DevFault{.gated = true});
    card->scopeChip(false)->click();
    QVERIFY(TestWait::until([&] { return int(requestsTo("GET", "/order-history").size()) > reads; }, 3000));
    QCOMPARE(requestsTo("GET", "/order-history").last().query.queryItemValue("symbol"), QString("BTCUSDT"));
    QVERIFY(card->scopeChip(false)->isSelected() && !card->scopeChip(true)->isSelected());
    QVERIFY(card->showsSpinner());
    QVERIFY(!card->list()->isVisibleTo(card) && card->list()->rows().isEmpty());
    QCOMPARE(card->pagerLabel(), QString());
    server().releaseHeld();
    QVERIFY(TestWait::until([&] { return panel->historyCard()->history().has_value(); }, 3000));
    QVERIFY(!card->showsSpinner());
    QCOMPARE(symbols(), QSet<QString>{"BTCUSDT"});
    QCOMPARE(card->titleSymbol(), QString("BTCUSDT"));
  }

  void bitunixHistoryPerMarket() {
    ExchangeConnection c = tpConnection("bitunix");
    c.id = "cx-2";
    auto* panel = new TradePanel(c, {}, {}, [] {}, &m_s->window.root);
    panel->setGeometry(0, 0, 1000, 2400);
    panel->show();
    QVERIFY(TestWait::until([&] { return panel->historyCard()->history().has_value(); }, 5000));
    QVERIFY(panel->historyCard()->scopeChip(true)->isHidden());
    QVERIFY(panel->historyCard()->scopeChip(false)->isHidden());
    QCOMPARE(panel->historyCard()->titleSymbol(), QString("BTCUSDT"));
    QCOMPARE(panel->historyCard()->emptyText(), QString("No past orders for this market"));
  }

  void historyStatusAndRow() {
    QCOMPARE(TradeHistoryCard::statusColor("filled"), AppColors::up());
    QCOMPARE(TradeHistoryCard::statusColor("CANCELLED"), AppColors::down());
    QCOMPARE(TradeHistoryCard::statusColor("PARTIALLY_FILLED"), AppColors::amber());
    QCOMPARE(TradeHistoryCard::statusColor("NEW"), AppColors::accent());
    TradeHistoryEntry e;
    e.symbol = "BTCUSDT";
    e.side = "BUY";
    e.type = "LIMIT";
    e.price = 60000;
    e.qty = 0.5;
    QStringList t = TradeHistoryCard::rowTexts(e);
    QCOMPARE(t.value(3), QString("—"));
    QCOMPARE(t.value(4), QString("0.5000 @ 60000.00"));
    QCOMPARE(t.value(5), QString("—"));
    // A price or amount the answer lacked is a dash, unless the average or the filled amount stands.
    e.price.reset();
    e.qty.reset();
    QCOMPARE(TradeHistoryCard::rowTexts(e).value(4), QString("— @ —"));
    QVERIFY(TradeHistoryCard::exportRows({e}).first().value("price").isNull());
    e.avgPrice = 61000;
    e.filledQty = 0.25;
    QCOMPARE(TradeHistoryCard::rowTexts(e).value(4), QString("0.2500 @ 61000.00"));
    // A market order cancelled before it filled: its price of 0 is none, as in position history.
    TradeHistoryEntry cancelled;
    cancelled.type = "MARKET";
    cancelled.status = "CANCELED";
    cancelled.price = 0;
    cancelled.qty = 0.001;
    QCOMPARE(TradeHistoryCard::rowTexts(cancelled).value(4), QString("0.0010 @ —"));
    QVERIFY(TradeHistoryCard::exportRows({cancelled}).first().value("price").isNull());
    QCOMPARE(TradeHistoryCard::pagerText(1, 11), QString("11–11 of 11"));
  }
};

TAVLEN_TEST(TestTradePanel);
#include "test_trade_panel.moc"
