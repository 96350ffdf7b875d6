#include <QTest>

#include "history_fixtures.h"
#include "test_main.h"
#include "screens/position_history_screen.h"
#include "widgets/history/history_format.h"
#include "widgets/history/pnl_day_sheet.h"
#include "widgets/history/recap_history.h"
#include "widgets/history/trade_recap.h"
#include "widgets/history/trade_stats.h"
#include "widgets/history/trading_stats_card.h"

using HistoryFixture::position;
using HistoryFixture::series;

// The closed-trade statistics: curve, drawdowns, streak, hold, sides, pairs and weekdays.
class TestTradeStats : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void emptyList() {
    const TradeStats s = TradeStats::from({});
    QCOMPARE(s.wins + s.losses + s.evens, 0);
    QCOMPARE(s.equity, QList<double>{0.0});
    QVERIFY(!s.best && !s.worst);
    QCOMPARE(s.streakLabel(), QString::fromUtf8("\u2014"));
    QCOMPARE(s.avgHoldLabel(), QString::fromUtf8("\u2014"));
    QCOMPARE(s.avgLeverage, 0.0);
    QCOMPARE(s.expectancy, 0.0);
    QCOMPARE(s.maxDrawdown, 0.0);
    QCOMPARE(s.currentDrawdown, 0.0);
    QVERIFY(s.topPairs.isEmpty());
    QCOMPARE(s.topPairMax, 0.0);
    for (double d : s.byWeekday) QCOMPARE(d, 0.0);
  }

  void curveAndStreak_data() {
    QTest::addColumn<QList<double>>("nets");
    QTest::addColumn<QList<double>>("equity");
    QTest::addColumn<double>("maxDrawdown");
    QTest::addColumn<double>("currentDrawdown");
    QTest::addColumn<int>("streak");
    QTest::addColumn<QString>("label");
    QTest::newRow("+10 -30 +5") << QList<double>{10, -30, 5} << QList<double>{0, 10, -20, -15} << 30.0 << 25.0 << 1
                                << "1 win";
    QTest::newRow("first loss is drawdown") << QList<double>{-20} << QList<double>{0, -20} << 20.0 << 20.0 << -1
                                            << "1 loss";
    QTest::newRow("win win loss") << QList<double>{5, 5, -1} << QList<double>{0, 5, 10, 9} << 1.0 << 1.0 << -1
                                  << "1 loss";
    QTest::newRow("even newest ends the walk") << QList<double>{5, -1, 0} << QList<double>{0, 5, 4, 4} << 1.0 << 1.0
                                               << 0 << QString::fromUtf8("\u2014");
    QTest::newRow("loss then five wins") << QList<double>{-1, 1, 1, 1, 1, 1} << QList<double>{0, -1, 0, 1, 2, 3, 4}
                                         << 1.0 << 0.0 << 5 << "5 wins";
    QTest::newRow("win then two losses") << QList<double>{4, -1, -1} << QList<double>{0, 4, 3, 2} << 2.0 << 2.0 << -2
                                         << "2 losses";
  }
  void curveAndStreak() {
    QFETCH(QList<double>, nets);
    // Given newest first: the copy is sorted, the list itself keeps its order.
    QList<PositionHistoryEntry> given = series(nets);
    std::reverse(given.begin(), given.end());
    const QList<PositionHistoryEntry> before = given;
    const TradeStats s = TradeStats::from(given);
    QTEST(s.equity, "equity");
    QTEST(s.maxDrawdown, "maxDrawdown");
    QTEST(s.currentDrawdown, "currentDrawdown");
    QTEST(s.streak, "streak");
    QTEST(s.streakLabel(), "label");
    for (qsizetype i = 0; i < given.size(); ++i) QCOMPARE(given[i].closedAt, before[i].closedAt);
  }

  void totalsAndAverages() {
    QList<PositionHistoryEntry> list = series({10, -30, 5, 0});
    list[0].fee = 1;
    list[0].pnl = 11;  // net 10 after the fee
    list[1].funding = -2;
    list[1].pnl = -32;  // net -30: funding received counts with its sign
    list[2].leverage = 9;
    const TradeStats s = TradeStats::from(list);
    QCOMPARE(s.wins, 2);
    QCOMPARE(s.losses, 1);
    QCOMPARE(s.evens, 1);
    QCOMPARE(s.netPnl, -15.0);
    QCOMPARE(s.grossProfit, 15.0);
    QCOMPARE(s.grossLoss, 30.0);
    QCOMPARE(s.avgWin, 7.5);
    QCOMPARE(s.avgLoss, 30.0);
    QCOMPARE(s.totalFees, 1.0);
    QCOMPARE(s.totalFunding, -2.0);
    QCOMPARE(s.avgLeverage, 3.0);
    QCOMPARE(s.expectancy, -3.75);
  }

  // A position the answer gave without its pnl, size, entry or leverage: each view of the history
  // leaves it out of what needed the figure, says how many it left out, and draws a dash for it.
  void positionsWithoutFigures_data() {
    QTest::addColumn<QString>("view");
    QTest::newRow("statistics") << "stats";
    QTest::newRow("recap") << "recap";
    QTest::newRow("history row and day sheet") << "rows";
    QTest::newRow("sort by result") << "sort";
  }
  void positionsWithoutFigures() {
    QFETCH(QString, view);
    const QString dash = QString::fromUtf8("\u2014");
    QList<PositionHistoryEntry> list = series({10, -4, 6});
    list[1].pnl.reset();  // no result: no win, loss or even one
    list[2].leverage.reset();
    list[2].size.reset();
    if (view == "stats") {
      list[1].fee = 0.5;  // read, though the result was not
      list[1].funding = -0.25;
      const TradeStats s = TradeStats::from(list);
      QCOMPARE(s.unread, 2);  // as the recap counts: one without its result, one without its size
      QCOMPARE(s.wins, 2);
      // What was read of the position without a result still counts: its fee, funding and side.
      QCOMPARE(s.totalFees, 0.5);
      QCOMPARE(s.totalFunding, -0.25);
      QCOMPARE(s.longCount + s.shortCount, 3);
      QCOMPARE(s.losses + s.evens, 0);
      QCOMPARE(s.netPnl, 16.0);
      QCOMPARE(s.equity, (QList<double>{0, 10, 16}));
      QCOMPARE(s.expectancy, 8.0);
      QCOMPARE(s.avgLeverage, 1.0);  // of the positions that gave one
      QCOMPARE(s.streak, 2);  // a position without its result neither counts nor breaks a run
      QCOMPARE(RecapHistory::shortNote(s.unread),
               "2 trades came without all their figures and are left out of the totals they lack.");
      QCOMPARE(RecapHistory::shortNote(1),
               "1 trade came without all its figures and is left out of the totals it lacks.");
      QCOMPARE(RecapHistory::shortNote(0), QString());
    } else if (view == "recap") {
      const TradeRecap r = TradeRecap::from(list);
      QCOMPARE(r.trades, 3);
      QCOMPARE(r.unread, 2);
      QCOMPARE(r.net, 16.0);
      QCOMPARE(r.wins, 2);
      QCOMPARE(r.losses, 0);
      QCOMPARE(r.volume, 200.0);  // the sizeless one adds nothing
      QCOMPARE(RecapHistory::shortNote(2),
               "2 trades came without all their figures and are left out of the totals they lack.");
    } else if (view == "rows") {
      QCOMPARE(HistoryFormat::signedUsd(list[1].net()), dash);
      QCOMPARE(HistoryFormat::signedUsd(list[0].net()), "+$10.00");
      QCOMPARE(PositionHistoryScreen::_fmtNum(list[2].size), dash);
      QCOMPARE(PnlDaySheet::_num(list[2].size), dash);
      QCOMPARE(PnlDaySheet::_num(list[2].entryPrice), "100.0000");
      const QList<QJsonObject> rows = PositionHistoryScreen::_exportRows(list);
      QVERIFY(rows[1].value("pnl").isNull());
      QVERIFY(rows[1].value("net").isNull());
      QVERIFY(rows[2].value("size").isNull());
      QCOMPARE(rows[2].value("net").toDouble(), 6.0);
    } else {
      for (const QString sort : {"pnl_desc", "pnl_asc"})
        QCOMPARE(PositionHistoryScreen::_visibleOrder(list, {}, sort).last(), 1);
    }
  }

  // A position whose fee or funding was not read has no net: it is counted as one without all its
  // figures, alike by the card and the recap, and the total it would have joined says it is
  // partial. What the answer did give still counts.
  void aFeeOrFundingNotReadLeavesItsTotalPartial_data() {
    QTest::addColumn<QString>("missing");
    QTest::newRow("fee") << "fee";
    QTest::newRow("funding") << "funding";
  }
  void aFeeOrFundingNotReadLeavesItsTotalPartial() {
    QFETCH(QString, missing);
    QList<PositionHistoryEntry> list = series({10, -4, 6});
    for (PositionHistoryEntry& p : list) p.fee = 1, p.funding = 0.5;
    (missing == "fee" ? list[1].fee : list[1].funding).reset();
    const TradeStats s = TradeStats::from(list);
    QCOMPARE(s.unread, 1);
    QCOMPARE(TradeRecap::from(list).unread, 1);
    QCOMPARE(s.wins + s.losses + s.evens, 2);
    QCOMPARE(s.netPnl, 16.0 - 2 * 1.5);
    QCOMPARE(s.totalFees, missing == "fee" ? 2.0 : 3.0);
    QCOMPARE(s.totalFunding, missing == "funding" ? 1.0 : 1.5);
    QMap<QString, QString> notes;
    for (const StatTile& t : TradingStatsCard::_tiles(s)) notes.insert(t.label, t.note);
    const QString partial = QString::fromUtf8("partial \u00b7 1 not read");
    QCOMPARE(notes.value("Total fees"), missing == "fee" ? partial : QString());
    QCOMPARE(notes.value("Funding"), missing == "funding" ? partial : QString());
    QCOMPARE(HistoryFormat::signedUsd(list[1].net()), QString::fromUtf8("\u2014"));
  }

  void bestAndWorstKeepTheEarliest() {
    QList<PositionHistoryEntry> list = series({7, -3, 7, -3});
    for (qsizetype i = 0; i < list.size(); ++i) list[i].id = QString::number(i);
    const TradeStats s = TradeStats::from(list);
    QCOMPARE(s.best->id, QString("0"));
    QCOMPARE(s.worst->id, QString("1"));
  }

  void sides_data() {
    QTest::addColumn<QString>("side");
    QTest::addColumn<bool>("isLong");
    QTest::newRow("BUY") << "BUY" << true;
    QTest::newRow("Long") << "Long" << true;
    QTest::newRow("sell") << "sell" << false;
    QTest::newRow("short") << "short" << false;
    QTest::newRow("empty") << "" << false;
  }
  void sides() {
    QFETCH(QString, side);
    QFETCH(bool, isLong);
    // A win and an even position on the same side: the even one counts and halves the rate. A third
    // without its result counts on its side but not in the rate, which needs one.
    PositionHistoryEntry unread = position(0, 2, side);
    unread.pnl.reset();
    const TradeStats s = TradeStats::from({position(4, 0, side), position(0, 1, side), unread});
    QCOMPARE(isLong ? s.longCount : s.shortCount, 3);
    QCOMPARE(isLong ? s.shortCount : s.longCount, 0);
    QCOMPARE(isLong ? s.longWinRate : s.shortWinRate, 0.5);
    QCOMPARE(isLong ? s.longPnl : s.shortPnl, 4.0);
    QCOMPARE(s.evens, 1);
  }

  void timesHoldAndWeekday() {
    // Only an open time: sorted by it, counted on its weekday, no hold.
    PositionHistoryEntry openOnly = position(3, std::nullopt, "long", "A", -1.0);
    // No time at all: the oldest, on no weekday.
    PositionHistoryEntry timeless = position(-2, std::nullopt, "long", "B");
    PositionHistoryEntry backwards = position(6, 0.5, "long", "C", 1.0);  // closed before it opened
    PositionHistoryEntry latest = position(1, 0.75, "long", "D");
    const TradeStats s = TradeStats::from({latest, backwards, openOnly, timeless});
    QCOMPARE(s.equity, (QList<double>{0, -2, 1, 7, 8}));
    QCOMPARE(s.maxDrawdown, 2.0);
    QVERIFY(!s.avgHoldSeconds);
    QCOMPARE(s.byWeekday[2], 10.0);  // Wednesday: all but the timeless one
    double total = 0;
    for (double d : s.byWeekday) total += d;
    QCOMPARE(total, 10.0);
  }

  void averageHold_data() {
    QTest::addColumn<QList<qint64>>("holds");
    QTest::addColumn<QString>("label");
    QTest::newRow("100 and 201 s") << QList<qint64>{100, 201} << "3m";
    QTest::newRow("29 s") << QList<qint64>{29} << "0m";
    QTest::newRow("90 s") << QList<qint64>{90} << "2m";
    QTest::newRow("5400 s") << QList<qint64>{5400} << "1.5h";
    QTest::newRow("3599 s") << QList<qint64>{3599} << "60m";
    QTest::newRow("two and a half days") << QList<qint64>{216000} << "2.5d";
    QTest::newRow("zero holds ignored") << QList<qint64>{0, 120} << "2m";
  }
  void averageHold() {
    QFETCH(QList<qint64>, holds);
    QList<PositionHistoryEntry> list;
    for (qint64 h : holds) {
      PositionHistoryEntry p = position(1, 0);
      p.openedAt = p.closedAt->addSecs(-h);
      list.append(p);
    }
    QTEST(TradeStats::from(list).avgHoldLabel(), "label");
  }

  void averageHoldIsAnIntegerDivision() {
    PositionHistoryEntry a = position(1, 0);
    a.openedAt = a.closedAt->addMSecs(-100'900);  // 100.9 s: 100 whole seconds
    PositionHistoryEntry b = position(1, 1);
    b.openedAt = b.closedAt->addSecs(-201);
    QCOMPARE(TradeStats::from({a, b}).avgHoldSeconds, std::optional<qint64>(150));
  }

  void topPairs() {
    QList<PositionHistoryEntry> list;
    const QList<QPair<QString, double>> nets{{"P1", 50}, {"P2", -70}, {"P3", 10}, {"P4", 5}, {"P5", -5}, {"P6", 1}};
    for (qsizetype i = 0; i < nets.size(); ++i) list.append(position(nets[i].second, double(i), "long", nets[i].first));
    list.append(position(1, 9, "long", "p1"));  // another case is another pair
    const TradeStats s = TradeStats::from(list);
    QCOMPARE(s.topPairs.size(), 5);
    QCOMPARE(s.topPairs[0].symbol, QString("P2"));
    QCOMPARE(s.topPairs[1].symbol, QString("P1"));
    QCOMPARE(s.topPairs[2].symbol, QString("P3"));
    QCOMPARE(std::abs(s.topPairs[3].pnl), 5.0);
    QCOMPARE(std::abs(s.topPairs[4].pnl), 5.0);
    QCOMPARE(s.topPairMax, 70.0);
  }
};

TAVLEN_TEST(TestTradeStats);
#include "test_trade_stats.moc"
