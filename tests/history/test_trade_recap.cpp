/*
 * Tests TradeRecap, which from() builds out of position history entries into counts, totals, a
 * best streak and best and most-traded figures. It also tests achievements(), which turns those
 * fields into eleven entries with unlocked flags and optional progress text. The position and
 * series fixtures build the entries. Threshold rows set TradeRecap fields directly, so each
 * achievement's boundary is checked apart from from().
 */
#include <QTest>

#include "history_fixtures.h"
#include "test_main.h"
#include "widgets/history/trade_recap.h"

using HistoryFixture::position;
using HistoryFixture::series;

namespace {
// Keeps achievements() order, so the comparisons below also check the order of the unlocked ones.
QStringList recapUnlockedTitles(const TradeRecap& r) {
  QStringList out;
  for (const Achievement& a : r.achievements())
    if (a.unlocked) out << a.title;
  return out;
}
}  // namespace

// The recap's figures and the eleven achievements at and just below their thresholds.
class TestTradeRecap : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void streaks_data() {
    QTest::addColumn<QList<double>>("nets");
    QTest::addColumn<int>("bestStreak");
    // The zero trade is skipped, so the five wins around it form a single streak of 5.
    QTest::newRow("evens neither count nor break") << QList<double>{1, 1, 0, 1, 1, 1} << 5;
    // Runs of 4 and 4 are separated by a loss, so the best streak is 4, not 8.
    QTest::newRow("a loss resets") << QList<double>{1, 1, 1, 1, -1, 1, 1, 1, 1} << 4;
    QTest::newRow("only losses") << QList<double>{-1, -2} << 0;
  }
  void streaks() {
    QFETCH(QList<double>, nets);
    QList<PositionHistoryEntry> given = series(nets);
    std::reverse(given.begin(), given.end());  // sorted by time, not by the order given
    QTEST(TradeRecap::from(given).bestStreak, "bestStreak");
  }

  void figures() {
    QList<PositionHistoryEntry> list;
    PositionHistoryEntry a = position(30, 0, "long", "ETH");
    a.size = 2;
    a.entryPrice = 5000;
    a.leverage = 3;
    a.openedAt = a.closedAt->addSecs(-7200);
    PositionHistoryEntry b = position(30, 1, "long", "BTC");  // same best net: the earlier stays
    b.leverage = 12;
    PositionHistoryEntry c = position(-5, 2, "short", "BTC");
    c.fee = 1;
    PositionHistoryEntry open = position(500, 3, "long", "SOL");
    open.status = "open";
    PositionHistoryEntry capitalOpen = position(2, 4, "long", "ETH");
    capitalOpen.status = "Open";  // only "open" exactly is open
    // The exactly "open" entry is left out, so trades is 4. The wins are a, b and capitalOpen; the
    // only loss is c.
    const TradeRecap r = TradeRecap::from({capitalOpen, open, c, b, a});
    QCOMPARE(r.trades, 4);
    QCOMPARE(r.wins, 3);
    QCOMPARE(r.losses, 1);
    // c's fee of 1 comes off its net: 30 + 30 + (-5 - 1) + 2 = 56.
    QCOMPARE(r.net, 30 + 30 - 6 + 2.0);
    // a's size 2 at price 5000 gives a notional of 10000; the other three give 100 each from the
    // fixture defaults.
    QCOMPARE(r.volume, 10000 + 100 + 100 + 100.0);
    QCOMPARE(r.biggestNotional, 10000.0);
    QCOMPARE(r.bestTrade, 30.0);
    QCOMPARE(r.bestSymbol, QString("ETH"));
    // Leverage 12 comes from b, while the 7200 seconds of holding time come from a.
    QCOMPARE(r.maxLeverage, 12.0);
    QCOMPARE(r.longestHoldSeconds, qint64(7200));
    // ETH and BTC both twice: ETH appears first in time order.
    QCOMPARE(r.mostTraded, QString("ETH"));
    QCOMPARE(r.mostTradedCount, 2);
  }

  void noWinsKeepsBestEmpty() {
    // With no winning trade, bestTrade stays 0 and bestSymbol stays empty.
    const TradeRecap r = TradeRecap::from(series({-3, -1}));
    QCOMPARE(r.bestTrade, 0.0);
    QVERIFY(r.bestSymbol.isEmpty());
    QVERIFY(!recapUnlockedTitles(r).contains("In the Green"));
    QVERIFY(!recapUnlockedTitles(r).contains("Risk Manager"));
  }

  void positionsWithoutTimeSortFirst() {
    // Many positions without time among timed ones: the sort must stay an ordering (no crash)
    // and put them first, so the first-seen symbol is a timeless one.
    QList<PositionHistoryEntry> list;
    // Every third entry, 67 of them, has no time. The timed ones split into 67 for T1 and 66 for
    // T0.
    for (int i = 0; i < 200; ++i)
      list.append(i % 3 == 0 ? position(1, std::nullopt, "long", "NOTIME") : position(i % 2 ? 1 : -1, double(i % 17), "long", QString("T%1").arg(i % 2)));
    list.prepend(position(1, 5, "long", "T9"));
    const TradeRecap r = TradeRecap::from(list);
    QCOMPARE(r.trades, 201);
    // NOTIME and T1 tie at 67, and the timeless entries sorting first is what gives NOTIME the
    // tie.
    QCOMPARE(r.mostTraded, QString("NOTIME"));
  }

  void mostTradedTie() {
    // A and B each appear three times. A holds the lowest time, 0, so it is met first in time
    // order.
    const TradeRecap r = TradeRecap::from({position(1, 5, "long", "B"), position(1, 4, "long", "B"),
                                           position(1, 3, "long", "A"), position(1, 2, "long", "A"),
                                           position(1, 1, "long", "B"), position(1, 0, "long", "A")});
    QCOMPARE(r.mostTraded, QString("A"));
    QCOMPARE(r.mostTradedCount, 3);
  }

  void achievementOrderAndEmoji() {
    // A default-constructed recap stands for an empty history.
    const QList<Achievement> all = TradeRecap{}.achievements();
    QCOMPARE(all.size(), 11);
    QStringList titles;
    for (const Achievement& a : all) titles << a.title;
    QCOMPARE(titles, (QStringList{"First Trade", "First Blood", "Getting Serious", "Centurion", "On Fire",
                                  "Sharpshooter", "Leverage Legend", "Diamond Hands", "Whale Trade", "In the Green",
                                  "Risk Manager"}));
    QCOMPARE(all[10].emoji, QString::fromUtf8("\U0001F6E1\uFE0F"));
    QCOMPARE(all[0].emoji, QString::fromUtf8("\U0001F331"));
    // An empty history: nothing unlocked, the counted ones show their progress.
    for (const Achievement& a : all) QVERIFY(!a.unlocked);
    QCOMPARE(all[2].progress, std::optional<QString>("0/10"));
    QCOMPARE(all[3].progress, std::optional<QString>("0/100"));
    QCOMPARE(all[4].progress, std::optional<QString>("0/5"));
    QVERIFY(!all[0].progress);
  }

  void thresholds_data() {
    QTest::addColumn<TradeRecap>("recap");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("unlocked");
    QTest::addColumn<QString>("progress");
    // Builds a default recap with one change applied, so each row sets only the fields its
    // achievement reads.
    auto rec = [](auto change) {
      TradeRecap r;
      change(r);
      return r;
    };
    QTest::newRow("first trade at 1") << rec([](TradeRecap& r) { r.trades = 1; }) << 0 << true << "";
    QTest::newRow("first trade at 0") << rec([](TradeRecap&) {}) << 0 << false << "";
    QTest::newRow("first blood at 1") << rec([](TradeRecap& r) { r.wins = 1; }) << 1 << true << "";
    QTest::newRow("first blood at 0") << rec([](TradeRecap&) {}) << 1 << false << "";
    QTest::newRow("10 trades") << rec([](TradeRecap& r) { r.trades = 10; }) << 2 << true << "";
    QTest::newRow("9 trades") << rec([](TradeRecap& r) { r.trades = 9; }) << 2 << false << "9/10";
    QTest::newRow("100 trades") << rec([](TradeRecap& r) { r.trades = 100; }) << 3 << true << "";
    QTest::newRow("99 trades") << rec([](TradeRecap& r) { r.trades = 99; }) << 3 << false << "99/100";
    QTest::newRow("streak 5") << rec([](TradeRecap& r) { r.bestStreak = 5; }) << 4 << true << "";
    QTest::newRow("streak 4") << rec([](TradeRecap& r) { r.bestStreak = 4; }) << 4 << false << "4/5";
    // Seven wins out of ten decided trades unlocks Sharpshooter, even though trades is left at 0.
    QTest::newRow("7 of 10") << rec([](TradeRecap& r) { r.wins = 7; r.losses = 3; }) << 5 << true << "";
    QTest::newRow("6 of 10") << rec([](TradeRecap& r) { r.wins = 6; r.losses = 4; }) << 5 << false << "";
    // 7 of 9 decided stays locked even with trades at 10. These rows only unlock it with ten
    // decided trades.
    QTest::newRow("7 of 9 decided") << rec([](TradeRecap& r) { r.wins = 7; r.losses = 2; r.trades = 10; }) << 5
                                    << false << "";
    QTest::newRow("leverage 10") << rec([](TradeRecap& r) { r.maxLeverage = 10; }) << 6 << true << "";
    QTest::newRow("leverage 9.99") << rec([](TradeRecap& r) { r.maxLeverage = 9.99; }) << 6 << false << "";
    // 604800 seconds is seven days; one second less stays locked.
    QTest::newRow("hold 604800") << rec([](TradeRecap& r) { r.longestHoldSeconds = 604800; }) << 7 << true << "";
    QTest::newRow("hold 604799") << rec([](TradeRecap& r) { r.longestHoldSeconds = 604799; }) << 7 << false << "";
    QTest::newRow("notional 10000") << rec([](TradeRecap& r) { r.biggestNotional = 10000; }) << 8 << true << "";
    QTest::newRow("notional 9999.99") << rec([](TradeRecap& r) { r.biggestNotional = 9999.99; }) << 8 << false << "";
    QTest::newRow("green") << rec([](TradeRecap& r) { r.trades = 1; r.net = 0.01; }) << 9 << true << "";
    // A net of exactly 0 is not green; the row above shows that any positive net is.
    QTest::newRow("net 0 not green") << rec([](TradeRecap& r) { r.trades = 1; }) << 9 << false << "";
    QTest::newRow("risk manager") << rec([](TradeRecap& r) { r.losses = 1; r.net = 0.01; }) << 10 << true << "";
    // A positive net without any loss does not unlock Risk Manager; it needs at least one loss.
    QTest::newRow("no loss, no risk manager") << rec([](TradeRecap& r) { r.net = 5; }) << 10 << false << "";
  }
  void thresholds() {
    QFETCH(TradeRecap, recap);
    QFETCH(int, index);
    QFETCH(QString, progress);
    const Achievement a = recap.achievements().at(index);
    QTEST(a.unlocked, "unlocked");
    QCOMPARE(a.progress.value_or(QString()), progress);
  }

  void fromHistory() {
    // Ten positions, 7 wins and 3 losses, net above 0, a whale of size 2 at 5000.
    QList<PositionHistoryEntry> list = series({5, 5, 5, -1, 5, 5, -1, 5, 5, -1});
    // A notional of 2 × 5000 = 10000 reaches the Whale Trade threshold.
    list[0].size = 2;
    list[0].entryPrice = 5000;
    const TradeRecap r = TradeRecap::from(list);
    // The best streak is 3 (5, 5, 5 before the first loss), so On Fire stays locked, and ten
    // trades is short of Centurion.
    QCOMPARE(recapUnlockedTitles(r), (QStringList{"First Trade", "First Blood", "Getting Serious", "Sharpshooter",
                                                  "Whale Trade", "In the Green", "Risk Manager"}));
    QCOMPARE(r.unlockedCount(), 7);
    // One position with net exactly 0.
    QCOMPARE(recapUnlockedTitles(TradeRecap::from(series({0}))), QStringList{"First Trade"});
  }
};

TAVLEN_TEST(TestTradeRecap);
#include "test_trade_recap.moc"
