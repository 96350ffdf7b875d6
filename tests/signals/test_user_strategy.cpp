// User strategies and backtest reports: reading, the JSON sent back with its key order, the
// one-line descriptions and the picker options.
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "services/backtest_report.h"
#include "services/json_read.h"
#include "services/user_strategy.h"
#include "test_main.h"

namespace {
// QJsonDocument gives an empty object for text that is not a JSON object, so a malformed row reads
// as all defaults here rather than failing.
QJsonObject strategyObject(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }
}  // namespace

// Each private slot runs as one test, and each _data slot feeds rows to the slot of the same name,
// which reads them with QFETCH or QTEST.
class TestUserStrategy : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Only the id and a placement in the wrong case are given, so every other field keeps its
  // default. "LEVEL" does not match and falls back to atr, which shows names are matched by exact
  // case.
  void defaults() {
    const UserStrategy s = UserStrategy::fromJson(strategyObject(R"({"_id":"x9","stopPlacement":"LEVEL"})"));
    QCOMPARE(s.id, "x9");
    QCOMPARE(s.timeframe, "15m");
    QCOMPARE(s.side, "long");
    QCOMPARE(s.stopAtrMultiple, 1.5);
    QCOMPARE(s.stopPlacement, StopPlacement::atr);
    QVERIFY(!s.enabled);
    QVERIFY(!s.createdAt);
    // Side also matches by exact case, so "Long" is not long.
    QVERIFY(!UserStrategy::fromJson(strategyObject(R"({"side":"Long"})")).isLong());
    // When both keys are present, "id" wins over "_id".
    QCOMPARE(UserStrategy::fromJson(strategyObject(R"({"id":"a","_id":"b"})")).id, "a");
    const auto created = UserStrategy::fromJson(strategyObject(R"({"createdAt":"2026-11-02T09:30:00Z"})")).createdAt;
    QVERIFY(created);
    // The trailing Z is read as UTC, so the instant equals 09:30 UTC on that day.
    QCOMPARE(created->toMSecsSinceEpoch(), QDateTime(QDate(2026, 11, 2), QTime(9, 30), Qt::UTC).toMSecsSinceEpoch());
  }

  // Each row puts a value of the wrong JSON type at one key, at the top level or inside a
  // condition. fromJson must throw ReplyParseError, whereas an unknown name of the right type
  // falls back to a default.
  void wrongKinds_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("conditions object") << QByteArray(R"({"conditions":{}})");
    QTest::newRow("stop text") << QByteArray(R"({"stopAtrMultiple":"2"})");
    QTest::newRow("placement number") << QByteArray(R"({"stopPlacement":1})");
    QTest::newRow("condition kind number") << QByteArray(R"({"conditions":[{"kind":1}]})");
    QTest::newRow("condition period text") << QByteArray(R"({"conditions":[{"period":"14"}]})");
    QTest::newRow("pattern within text") << QByteArray(R"({"conditions":[{"kind":"pattern","within":"2"}]})");
  }
  void wrongKinds() {
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, UserStrategy::fromJson(strategyObject(json)));
  }

  // The input is written in toJson's own key order and number forms, so the byte comparison checks
  // order and formatting together. Pattern keys appear only when given.
  void roundTrip() {
    const QByteArray json =
        R"({"name":"Dip","timeframe":"1h","side":"short","conditions":[)"
        R"({"kind":"indicator","indicator":"volumeRatio","period":20,"operator":"crossesAbove","value":1.5},)"
        R"({"kind":"pattern","pattern":"hammer"},)"
        R"({"kind":"pattern","pattern":"nearSupport","lookback":50,"within":3},)"
        R"({"kind":"indicator","indicator":"rsi","period":14,"operator":"lt","value":30.0}],)"
        R"("stopAtrMultiple":2.0,"stopPlacement":"level","enabled":true})";
    const UserStrategy s = UserStrategy::fromJson(strategyObject(json));
    QCOMPARE(s.conditions.size(), 4);
    QCOMPARE(s.toJson(), json);
    // copyWith(false) yields a disabled copy, and enabled is the last key written.
    const UserStrategy off = s.copyWith(false);
    QVERIFY(!off.enabled);
    QVERIFY(off.toJson().endsWith(R"("enabled":false})"));
    // id and creation time never travel
    QVERIFY(!UserStrategy::fromJson(strategyObject(R"({"id":"1","createdAt":"2026-01-01T00:00:00Z"})"))
                 .toJson()
                 .contains("id\""));
  }

  // Missing or unknown names fall back to kind indicator, rsi, period 14, lt and value 0, and an
  // unknown pattern falls back to bullishOrderBlock. A whole value is written as 30.0 but
  // described as 30. A within of 1 adds nothing to the text, a within of 2 adds "within 2 bars",
  // and lookback never shows.
  void conditions_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("described");
    QTest::newRow("no kind") << QByteArray("{}")
                             << QByteArray(R"({"kind":"indicator","indicator":"rsi","period":14,"operator":"lt","value":0.0})")
                             << "RSI(14) < 0";
    QTest::newRow("whole value") << QByteArray(R"({"indicator":"ema","period":50,"operator":"gt","value":30})")
                                 << QByteArray(R"({"kind":"indicator","indicator":"ema","period":50,"operator":"gt","value":30.0})")
                                 << "EMA(50) > 30";
    QTest::newRow("fraction") << QByteArray(R"({"indicator":"volumeRatio","period":20,"operator":"gt","value":1.5})")
                              << QByteArray(R"({"kind":"indicator","indicator":"volumeRatio","period":20,"operator":"gt","value":1.5})")
                              << "Volume ratio(20) > 1.5";
    QTest::newRow("unknown names default") << QByteArray(R"({"indicator":"RSI","operator":"below"})")
                                           << QByteArray(R"({"kind":"indicator","indicator":"rsi","period":14,"operator":"lt","value":0.0})")
                                           << "RSI(14) < 0";
    QTest::newRow("pattern bare") << QByteArray(R"({"kind":"pattern","pattern":"hammer"})")
                                  << QByteArray(R"({"kind":"pattern","pattern":"hammer"})") << "Hammer";
    QTest::newRow("within 1") << QByteArray(R"({"kind":"pattern","pattern":"hammer","within":1})")
                              << QByteArray(R"({"kind":"pattern","pattern":"hammer","within":1})") << "Hammer";
    QTest::newRow("within 2, lookback silent")
        << QByteArray(R"({"kind":"pattern","pattern":"bullishSrBreakout","lookback":30,"within":2})")
        << QByteArray(R"({"kind":"pattern","pattern":"bullishSrBreakout","lookback":30,"within":2})")
        << "Bullish S/R breakout within 2 bars";
    QTest::newRow("unknown pattern") << QByteArray(R"({"kind":"pattern","pattern":"Hammer"})")
                                     << QByteArray(R"({"kind":"pattern","pattern":"bullishOrderBlock"})")
                                     << "Bullish order block";
  }
  void conditions() {
    QFETCH(QByteArray, json);
    // The written bytes hold every indicator key even when the input had none, so written output
    // is complete while input may be sparse.
    const StrategyCondition c = StrategyCondition::fromJson(strategyObject(json));
    QTEST(c.toJson(), "written");
    QTEST(c.describe(), "described");
  }

  // Every listed pattern survives wire then parse, and 14 of the 20 use a lookback.
  void enumerations() {
    QCOMPARE(UserPatternX::values().size(), 20);
    int withLookback = 0;
    for (UserPattern p : UserPatternX::values()) {
      QCOMPARE(UserPatternX::parse(UserPatternX::wire(p)), p);
      withLookback += UserPatternX::usesLookback(p);
    }
    QCOMPARE(withLookback, 14);
    QVERIFY(!UserPatternX::usesLookback(UserPattern::bearishFairValueGap));
    QCOMPARE(UserPatternX::label(UserPattern::nearSupport), "Price at support");
    QCOMPARE(ConditionOperatorX::label(ConditionOperator::crossesBelow), "crosses below");
    QCOMPARE(StopPlacementX::label(StopPlacement::level), "Behind level");
    // Kind parsing is case-sensitive too: "Pattern" falls back to indicator.
    QCOMPARE(ConditionKindX::parse(QString("Pattern")), ConditionKind::indicator);
  }

  // Built-in names come first, in the order given, labelled by themselves. Each user strategy
  // follows as "user:" plus its id, labelled by its name, which may be empty.
  void options() {
    UserStrategy mine;
    mine.id = "42";
    mine.name = "Dip";
    UserStrategy unnamed;
    unnamed.id = "7";
    QCOMPARE(strategyOptionsFor({"b", "a"}, {mine}),
             (QList<StrategyOption>{{"b", "b"}, {"a", "a"}, {"user:42", "Dip"}}));
    QCOMPARE(strategyOptionsFor({}, {unnamed}), (QList<StrategyOption>{{"user:7", ""}}));
  }

  // An empty object reads as a report with epoch-zero dates in local time, a zero total, unset
  // optional summary figures, empty lists, no rejections and no note.
  void emptyBacktest() {
    const BacktestReport r = BacktestReport::fromJson(QJsonObject());
    QCOMPARE(r.from.toMSecsSinceEpoch(), 0);
    QCOMPARE(r.to.timeSpec(), Qt::LocalTime);
    QCOMPARE(r.summary.total, 0);
    QVERIFY(!r.summary.hitRate && !r.summary.expectancy && !r.summary.profitFactor && !r.summary.avgBarsHeld);
    QVERIFY(!r.summary.medianRiskPct && !r.summary.avgRiskPct && !r.summary.reliable);
    QCOMPARE(r.summary.maxDrawdownR, 0.0);
    QVERIFY(r.bySymbol.isEmpty() && r.equity.isEmpty() && r.trades.isEmpty() && r.samples.isEmpty());
    QCOMPARE(r.rejected.stopTooTight + r.rejected.stopTooWide + r.rejected.stopOnWrongSide + r.rejected.invalidPrice, 0);
    QVERIFY(r.note.isEmpty());
  }

  // Shapes that do not fit fall back rather than throw: a summary array gives a zero total, the
  // non-object equity entry 3 is dropped so three entries give two, an empty entry gets
  // cumulativeR 0, barsHeld 4.6 reads as 4, a missing status reads as open, and a missing exitAt
  // is invalid.
  void oddBacktest() {
    const BacktestReport r = BacktestReport::fromJson(strategyObject(
        R"({"from":1718000000000,"summary":[1],"rejected":5,"equity":[{},{"cumulativeR":2.5},3],)"
        R"("trades":[{"status":"stop_hit","realisedR":-1,"barsHeld":4.6},{"symbol":"BTC"}],)"
        R"("samples":[{"trade":"x","svg":"<svg/>"}],"note":"n"})"));
    // A millisecond number keeps its exact value and is given local time, as the empty report's
    // dates are.
    QCOMPARE(r.from.toMSecsSinceEpoch(), qint64(1718000000000));
    QCOMPARE(r.from.timeSpec(), Qt::LocalTime);
    QCOMPARE(r.summary.total, 0);
    QCOMPARE(r.equity.size(), 2);
    QCOMPARE(r.equity[0].cumulativeR, 0.0);
    QCOMPARE(r.equity[1].cumulativeR, 2.5);
    QCOMPARE(r.trades[0].status, SignalStatus::stopHit);
    QCOMPARE(r.trades[0].barsHeld, 4);
    QCOMPARE(r.trades[1].status, SignalStatus::open);
    QVERIFY(!r.trades[1].exitAt.isValid());
    QCOMPARE(r.samples[0].svg, "<svg/>");
    QCOMPARE(r.samples[0].trade.symbol, "");
    // A value of the wrong type where a list, a date or a number is required still throws. This
    // covers a trades object, a text date, a to of 9e15, and text for a summary or trade figure.
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, BacktestReport::fromJson(strategyObject(R"({"trades":{}})")));
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, BacktestReport::fromJson(strategyObject(R"({"from":"today"})")));
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, BacktestReport::fromJson(strategyObject(R"({"to":9e15})")));
    QVERIFY_THROWS_EXCEPTION(ReplyParseError,
                             BacktestReport::fromJson(strategyObject(R"({"summary":{"hitRate":"60%"}})")));
    QVERIFY_THROWS_EXCEPTION(ReplyParseError,
                             BacktestReport::fromJson(strategyObject(R"({"trades":[{"exitPrice":"1"}]})")));
  }
};

TAVLEN_TEST(TestUserStrategy);
#include "test_user_strategy.moc"
