/*
 * Checks the pure figure and table helpers behind the exchange overview, with no back end
 * involved. Small builders make positions, transfers and orders. These go through OverviewFigures
 * and AccountTables, and the tests compare the resulting numbers, texts, sort orders, exposure
 * weights and export rows. Most checks pair a _data slot, whose rows hold the inputs and expected
 * results, with a slot of the same name that fetches and compares them. A mark of 0 stands for a
 * mark the exchange did not report.
 */
#include <QTest>

#include "services/currency.h"
#include "services/number_text.h"
#include "ui/theme.h"
#include "overview_samples.h"
#include "test_main.h"
#include "widgets/exchange/overview_cards.h"
#include "screens/overview_tables.h"

namespace {

// The arguments run side, size, entry, mark, pnl, leverage. The rows below lean on a 0 mark, size
// or leverage as distinct cases.
ExchangePosition figPosition(const QString& side, double size, double entry, double mark, double pnl, double leverage) {
  return samplePosition(side, size, entry, mark, pnl, leverage);
}

// Every transfer gets network TRC20, so the "trc" search matches all three. Without ms the time
// stays unset, and such a transfer sorts as the oldest and exports an empty time. The time is read
// in UTC, so epoch 0 exports as 1970-01-01T00:00:00.000Z.
TransferEntry figTransfer(const QString& type, const QString& asset, const QString& status, std::optional<qint64> ms) {
  TransferEntry t;
  t.type = type;
  t.asset = asset;
  t.network = "TRC20";
  t.status = status;
  if (ms) t.time = QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
  return t;
}

// The order id is symbol plus side, so ids differ across the rows used here. A price of 0 stands
// for a market order.
ExchangeOrder figOrder(const QString& symbol, const QString& side, const QString& type, double price) {
  ExchangeOrder o;
  o.orderId = symbol + side;
  o.symbol = symbol;
  o.side = side;
  o.type = type;
  o.price = price;
  o.qty = 1;
  o.status = "NEW";
  return o;
}

}  // namespace

// Registered so that effectiveMark_data can hold a whole position in one column.
Q_DECLARE_METATYPE(ExchangePosition)

// The figures and texts of the summary and unrealized P&L cards.
class TestOverviewFigures : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs before each test function, so the "$" texts do not depend on a currency set by an earlier
  // test.
  void init() { Currency::set(DisplayCurrency::usd); }

  void marginAndReturn_data() {
    QTest::addColumn<QList<ExchangePosition>>("positions");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("margin");
    QTest::addColumn<QString>("line");
    // The notional is 2 × 100 = 200, and leverage 10 makes the margin 20. A total of 4 on 20 reads
    // +20.00%.
    QTest::newRow("leverage divides") << QList<ExchangePosition>{figPosition("long", 2, 100, 0, 0, 10)} << 4.0 << 20.0
                                      << "+20.00% on margin";
    // Leverage 0 counts the full notional of 200, and the short adds 1 × 50 / 5 = 10, giving 210.
    // Then -21 / 210 reads -10.00%.
    QTest::newRow("leverage 0 counts in full")
        << QList<ExchangePosition>{figPosition("long", 2, 100, 0, 0, 0), figPosition("short", 1, 50, 0, 0, 5)} << -21.0
        << 210.0 << "-10.00% on margin";
    // A zero margin still tells a return, +0.00%, rather than the dash.
    QTest::newRow("no margin reads +0.00") << QList<ExchangePosition>{figPosition("long", 0, 100, 0, 0, 5)} << 0.0 << 0.0
                                           << "+0.00% on margin";
    // The total counts a position whose size or entry is not known; its margin cannot be counted,
    // so no return is told.
    ExchangePosition noSize = figPosition("short", 1, 50, 0, 0, 5);
    // The margin stays 20, from the first position alone, but the return becomes the dash.
    noSize.size.reset();
    ExchangePosition noEntry = figPosition("short", 1, 50, 0, 0, 5);
    noEntry.entryPrice.reset();
    QTest::newRow("a size not read") << QList<ExchangePosition>{figPosition("long", 2, 100, 0, 0, 10), noSize} << 4.0
                                     << 20.0 << QString::fromUtf8("\u2014");
    QTest::newRow("an entry not read") << QList<ExchangePosition>{figPosition("long", 2, 100, 0, 0, 10), noEntry} << 4.0
                                       << 20.0 << QString::fromUtf8("\u2014");
  }
  void marginAndReturn() {
    QFETCH(QList<ExchangePosition>, positions);
    QFETCH(double, total);
    QFETCH(double, margin);
    QFETCH(QString, line);
    QCOMPARE(OverviewFigures::accountMargin(positions), margin);
    const std::optional<double> onMargin = OverviewFigures::returnOnMargin(total, positions);
    // When no return is told, the expected text is NumberText::kNoFigure, so both outcomes compare
    // as plain text.
    QCOMPARE(onMargin ? OverviewFigures::returnText(*onMargin) : NumberText::kNoFigure, line);
  }

  void effectiveMark_data() {
    QTest::addColumn<ExchangePosition>("position");
    QTest::addColumn<double>("mark");
    QTest::newRow("reported mark") << figPosition("long", 2, 100, 120, 10, 5) << 120.0;
    // With no mark, a long works its price as entry plus pnl per unit: 100 + 10 / 2 = 105. A short
    // subtracts it: 100 − 5 = 95.
    QTest::newRow("long without mark") << figPosition("long", 2, 100, 0, 10, 5) << 105.0;
    QTest::newRow("buy without mark is long") << figPosition("buy", 2, 100, 0, 10, 5) << 105.0;
    QTest::newRow("short without mark") << figPosition("short", 2, 100, 0, 10, 5) << 95.0;
    // A size of 0 leaves pnl per unit undefined, so the entry is kept.
    QTest::newRow("no size: the entry") << figPosition("long", 0, 100, 0, 10, 5) << 100.0;
    // For this short, 100 − 150 / 1 = −50, which is below 0, so the entry is used instead.
    QTest::newRow("worked price below 0: the entry") << figPosition("short", 1, 100, 0, 150, 5) << 100.0;
  }
  void effectiveMark() {
    QFETCH(ExchangePosition, position);
    QFETCH(double, mark);
    QCOMPARE(OverviewFigures::effectiveMark(position), mark);
  }

  void texts_data() {
    QTest::addColumn<QString>("got");
    QTest::addColumn<QString>("expected");
    const QString dash = QString::fromUtf8("\u2014");
    // Prices below 1 show six decimals, prices from 1 show four, and prices from 1000 show two
    // with no grouping. A price of 0 is the dash.
    QTest::newRow("price below 1") << OverviewFigures::fmtPrice(0.00012345) << "$0.000123";
    QTest::newRow("price from 1000") << OverviewFigures::fmtPrice(1234.5) << "$1234.50";
    QTest::newRow("price from 1") << OverviewFigures::fmtPrice(12.5) << "$12.5000";
    QTest::newRow("price 0") << OverviewFigures::fmtPrice(0) << dash;
    // Negative zero reads as +$0.00, and losses are grouped with commas.
    QTest::newRow("signed -0") << OverviewFigures::signedMoney(-0.0) << "+$0.00";
    QTest::newRow("signed loss") << OverviewFigures::signedMoney(-1234.5) << "-$1,234.50";
    QTest::newRow("symbol") << OverviewFigures::shortSymbol("BTCUSDT") << "BTC";
    // "position" takes its plural only above 1.
    QTest::newRow("confirm one") << OverviewFigures::confirmCloseText(1)
                                 << "This closes all 1 open position at market price. This cannot be undone.";
    QTest::newRow("confirm three") << OverviewFigures::confirmCloseText(3)
                                   << "This closes all 3 open positions at market price. This cannot be undone.";
    // With target 110 and mark 100 the distance is 10.0. A mark of 0 gives no distance at all.
    QTest::newRow("up distance") << QString::number(*OverviewFigures::targetDistance(110, 100), 'f', 1) << "10.0";
    QTest::newRow("no mark, no distance")
        << QString(OverviewFigures::targetDistance(110, 0) ? "some" : "none") << "none";
  }
  void texts() {
    QFETCH(QString, got);
    QFETCH(QString, expected);
    QCOMPARE(got, expected);
  }

  void columns_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    // The summary uses four columns from 900 wide, two from 520 to 899, and one below 520.
    QTest::newRow("900") << 900 << 4;
    QTest::newRow("899") << 899 << 2;
    QTest::newRow("520") << 520 << 2;
    QTest::newRow("519") << 519 << 1;
  }
  void columns() {
    QFETCH(int, width);
    QFETCH(int, columns);
    QCOMPARE(OverviewFigures::summaryColumns(width), columns);
  }
};

// The account tables' search, sort, number texts, exposure and export rows.
class TestAccountTables : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void search_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("transfers");
    QTest::addColumn<int>("orders");
    // The query is trimmed and matched without case against type, side, status and network. A
    // blank query keeps every row.
    QTest::newRow("blanks keep all") << "   " << 3 << 3;
    QTest::newRow("type is searched") << "deposit" << 2 << 0;
    QTest::newRow("side is searched") << "buy" << 0 << 2;
    QTest::newRow("case and blanks") << "  PENDING " << 1 << 0;
    QTest::newRow("network") << "trc" << 3 << 0;
    QTest::newRow("nothing") << "zzz" << 0 << 0;
  }
  void search() {
    QFETCH(QString, query);
    QFETCH(int, transfers);
    QFETCH(int, orders);
    const QList<TransferEntry> t{figTransfer("deposit", "USDT", "done", 1), figTransfer("withdrawal", "BTC", "pending", 2),
                                figTransfer("deposit", "SOL", "failed", 3)};
    const QList<ExchangeOrder> o{figOrder("BTCUSDT", "buy", "LIMIT", 1), figOrder("ETHUSDT", "sell", "LIMIT", 2),
                                 figOrder("SOLUSDT", "buy", "MARKET", 0)};
    // The sort part of AccountTableSort (key, direction) leaves the count as it is; only the query
    // filters.
    QCOMPARE(AccountTables::visibleTransfers(t, {query, "time", false}).size(), transfers);
    QCOMPARE(AccountTables::visibleOrders(o, {query, "pair", true}).size(), orders);
  }

  void sortAndFirstDirections() {
    const QList<ExchangeHolding> h{sampleHolding("btc", 5), sampleHolding("ETH", 0), sampleHolding("usdt", 9)};
    auto assets = [](const QList<ExchangeHolding>& l) {
      QStringList out;
      for (const auto& x : l) out << x.asset;
      return out;
    };
    // Initially by value, highest first; a holding without value comes last.
    AccountTableSort hs{"", "value", false};
    QCOMPARE(assets(AccountTables::visibleHoldings(h, hs)), QStringList({"usdt", "btc", "ETH"}));
    // A new key in holdings starts descending; the same key again flips it.
    hs = AccountTables::tapped(hs, "asset", false);
    QCOMPARE(assets(AccountTables::visibleHoldings(h, hs)), QStringList({"usdt", "ETH", "btc"}));
    hs = AccountTables::tapped(hs, "asset", false);
    QCOMPARE(assets(AccountTables::visibleHoldings(h, hs)), QStringList({"btc", "ETH", "usdt"}));

    // Transfers newest first; a missing time is the oldest; tapping Time turns it round.
    const QList<TransferEntry> t{figTransfer("deposit", "B", "done", 2000), figTransfer("deposit", "A", "done", {}),
                                 figTransfer("deposit", "C", "done", 1000)};
    auto tassets = [](const QList<TransferEntry>& l) {
      QStringList out;
      for (const auto& x : l) out << x.asset;
      return out;
    };
    AccountTableSort ts{"", "time", false};
    QCOMPARE(tassets(AccountTables::visibleTransfers(t, ts)), QStringList({"B", "C", "A"}));
    // Tapping Time again turns it ascending, so the untimed transfer, counted as oldest, comes
    // first.
    ts = AccountTables::tapped(ts, "time", false);
    QCOMPARE(tassets(AccountTables::visibleTransfers(t, ts)), QStringList({"A", "C", "B"}));
    // The third argument of tapped sets the direction a new key starts in. Passing false here
    // starts Asset descending: C, B, A.
    ts = AccountTables::tapped(ts, "asset", false);
    QCOMPARE(tassets(AccountTables::visibleTransfers(t, ts)), QStringList({"C", "B", "A"}));

    // Orders by pair A to Z; a new key there starts ascending; a market order sorts as price 0.
    const QList<ExchangeOrder> o{figOrder("ETHUSDT", "buy", "limit", 5), figOrder("BTCUSDT", "sell", "MARKET", 0),
                                 figOrder("adausdt", "buy", "Limit", 1)};
    auto pairs = [](const QList<ExchangeOrder>& l) {
      QStringList out;
      for (const auto& x : l) out << x.symbol;
      return out;
    };
    AccountTableSort os{"", "pair", true};
    QCOMPARE(pairs(AccountTables::visibleOrders(o, os)), QStringList({"adausdt", "BTCUSDT", "ETHUSDT"}));
    // Ascending by price puts the market order, at price 0, before 1 and 5.
    os = AccountTables::tapped(os, "price", true);
    QVERIFY(os.ascending);
    QCOMPARE(pairs(AccountTables::visibleOrders(o, os)), QStringList({"BTCUSDT", "adausdt", "ETHUSDT"}));
  }

  void numberTexts_data() {
    QTest::addColumn<QString>("got");
    QTest::addColumn<QString>("expected");
    const QString dash = QString::fromUtf8("\u2014");
    // fmtAmount shows 0 as "0", rounds from 1000 to whole numbers, uses four decimals from 1, and
    // six below 1 in size, the sign included.
    QTest::newRow("amount 0") << AccountTables::fmtAmount(0) << "0";
    QTest::newRow("amount from 1000") << AccountTables::fmtAmount(1500.7) << "1501";
    QTest::newRow("amount from 1") << AccountTables::fmtAmount(12.3456789) << "12.3457";
    QTest::newRow("amount below 1") << AccountTables::fmtAmount(0.00012345) << "0.000123";
    QTest::newRow("amount negative") << AccountTables::fmtAmount(-0.5) << "-0.500000";
    // Unlike fmtAmount, fmtNum shows 0 as the dash. From 1 it groups digits and keeps two
    // decimals.
    QTest::newRow("num 0") << AccountTables::fmtNum(0) << dash;
    QTest::newRow("num grouped") << AccountTables::fmtNum(1234567.891) << "1,234,567.89";
    QTest::newRow("num from 1") << AccountTables::fmtNum(999.5) << "999.50";
    QTest::newRow("num below 1") << AccountTables::fmtNum(0.5) << "0.500000";
    QTest::newRow("no time") << AccountTables::transferTime(std::nullopt) << dash;
    // The return is pnl over margin: 10 on 200 / 5 = 40 gives 25%. Leverage 0 uses the full 200
    // (5%), and a zero notional gives 0 rather than no value.
    QTest::newRow("return with leverage")
        << QString::number(*AccountTables::positionReturn(figPosition("long", 2, 100, 0, 10, 5)), 'f', 2) << "25.00";
    QTest::newRow("return without leverage")
        << QString::number(*AccountTables::positionReturn(figPosition("long", 2, 100, 0, 10, 0)), 'f', 2) << "5.00";
    QTest::newRow("return without notional")
        << QString::number(*AccountTables::positionReturn(figPosition("long", 0, 100, 0, 10, 5)), 'f', 2) << "0.00";
  }
  void numberTexts() {
    QFETCH(QString, got);
    QFETCH(QString, expected);
    QCOMPARE(got, expected);
  }

  void statusColours() {
    // "Done" still matches with a capital letter, so the status compare ignores case.
    QCOMPARE(AccountTables::transferStatusColor("Done"), AppColors::up());
    QCOMPARE(AccountTables::transferStatusColor("cancelled"), AppColors::down());
    QCOMPARE(AccountTables::transferStatusColor("pending"), AppColors::accent());
  }

  void exposure_data() {
    QTest::addColumn<QList<ExchangePosition>>("positions");
    QTest::addColumn<int>("longWeight");  // 0: no bar
    QTest::addColumn<int>("shortWeight");
    QTest::addColumn<bool>("partial");
    ExchangePosition unsized = figPosition("short", 1, 100, 0, 0, 1);
    unsized.size.reset();
    ExchangePosition unpriced = figPosition("long", 1, 100, 0, 0, 1);
    unpriced.entryPrice.reset();
    unpriced.markPrice.reset();
    // A position that cannot be weighed is left out of the share and the bar says so; with none
    // weighed there is no bar at all, never an even split.
    QTest::newRow("none weighed: no bar") << QList<ExchangePosition>{unsized, unpriced} << 0 << 0 << true;
    // All weighed exposure is long. The short bar still gets weight 1 rather than 0, and partial
    // marks the position left out.
    QTest::newRow("one unweighed beside a long") << QList<ExchangePosition>{figPosition("long", 1, 100, 0, 0, 1), unsized}
                                                 << 1000 << 1 << true;
    // A weighed position with zero notional splits 500/500 and is not partial, unlike the row with
    // none weighed.
    QTest::newRow("no notional: half each") << QList<ExchangePosition>{figPosition("long", 0, 100, 0, 0, 1)} << 500 << 500 << false;
    QTest::newRow("longs only: short keeps 1")
        << QList<ExchangePosition>{figPosition("long", 1, 100, 0, 0, 1), figPosition("buy", 1, 50, 0, 0, 1)} << 1000 << 1 << false;
    // The mark is used ahead of the entry: the long weighs 1 × 300 against the short's 100, a 0.75
    // share, giving 750/250.
    QTest::newRow("mark before entry")
        << QList<ExchangePosition>{figPosition("long", 1, 100, 300, 0, 1), figPosition("short", 1, 100, 0, 0, 1)} << 750
        << 250 << false;
  }
  void exposure() {
    QFETCH(QList<ExchangePosition>, positions);
    QFETCH(int, longWeight);
    QFETCH(int, shortWeight);
    const AccountTables::Exposure e = AccountTables::exposure(positions);
    QTEST(e.partial, "partial");
    // Only a present longShare gives weights, so longWeight 0 in the data stands for no bar.
    QCOMPARE(e.longShare.has_value(), longWeight > 0);
    if (!e.longShare) return;
    // The weights come from the share alone: 0.75 gives 750 and 250, and a share of all long gives
    // 1000 and 1.
    const auto [l, s] = AccountTables::exposureWeights(*e.longShare);
    QCOMPARE(l, longWeight);
    QCOMPARE(s, shortWeight);
  }

  void exportRows() {
    ExchangeConnection c;
    c.exchange = "kavosh";
    c.exchangeName = "Kavosh";
    // With no label the sheet takes exchangeName, and a label takes its place once set. The suffix
    // is appended as given, leading space included.
    QCOMPARE(AccountTables::sheetName(c, " Balances"), QString("Kavosh Balances"));
    c.label = "Main";
    QCOMPARE(AccountTables::sheetName(c, " Orders"), QString("Main Orders"));
    // The file name uses the exchange field, not the label or the display name.
    QCOMPARE(AccountTables::fileName(c, "-transfers"), QString("tavlen-kavosh-transfers"));

    const QJsonObject t = AccountTables::transferRow(figTransfer("withdrawal", "BTC", "Pending", {}));
    QCOMPARE(t.value("time").toString(), QString());
    // Type, side and order type are exported in capitals, while status keeps its case.
    QCOMPARE(t.value("type").toString(), QString("WITHDRAWAL"));
    QCOMPARE(t.value("status").toString(), QString("Pending"));
    QVERIFY(t.value("amount").isNull());  // an amount the answer lacked is an empty cell, never 0
    const QJsonObject timed = AccountTables::transferRow(figTransfer("deposit", "BTC", "done", 0));
    QCOMPARE(timed.value("time").toString(), QString("1970-01-01T00:00:00.000Z"));
    const QJsonObject o = AccountTables::orderRow(figOrder("BTCUSDT", "buy", "limit", 0));
    QCOMPARE(o.value("side").toString(), QString("BUY"));
    QCOMPARE(o.value("type").toString(), QString("LIMIT"));
    // A market order's 0 price exports as 0, unlike a transfer's missing amount, which is null.
    QCOMPARE(o.value("price").toDouble(), 0.0);
    QStringList keys;
    for (const ExportColumn& col : AccountTables::holdingColumns()) keys << col.key;
    QCOMPARE(keys, QStringList({"asset", "free", "locked", "total", "priceUsd", "valueUsd"}));
    // The order columns end with the order id.
    QCOMPARE(AccountTables::orderColumns().last().label, QString("Order ID"));
  }
};

TAVLEN_TEST(TestOverviewFigures);
TAVLEN_TEST(TestAccountTables);

#include "test_overview_tables.moc"
