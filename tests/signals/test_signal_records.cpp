// The records of the signals service as the client reads and writes them: each reading rule as a
// table of absent, null, right-kind and wrong-kind members.
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "services/api_config.h"
#include "services/backtest_report.h"
#include "services/json_read.h"
#include "services/signal_service.h"
#include "test_main.h"

namespace {

// Parses a fixture into an object. A fixture that does not parse only logs a warning, and the null
// document then yields an empty object. A typo in a row therefore reads as {} and shows up as a
// mismatched line, not a crash.
QJsonObject recordObject(const QByteArray& json) {
  QJsonParseError e;
  const QJsonDocument d = QJsonDocument::fromJson(json, &e);
  if (e.error != QJsonParseError::NoError) qWarning("bad fixture %s", json.constData());
  return d.object();
}

// Prints an absent optional as "none" so it differs from a real zero. For example, a missing
// finalTarget prints "none", while a leverage of 0 would print "0".
QString opt(const std::optional<double>& v) { return v ? QString::number(*v) : QStringLiteral("none"); }
QString opt(const std::optional<int>& v) { return v ? QString::number(*v) : QStringLiteral("none"); }

// A reader's outcome as one line, or "FAIL" when it rejects the object.
template <class Read>
QString outcome(const QByteArray& json, Read read) {
  // Only ReplyParseError becomes "FAIL". Any other exception escapes and fails the test row
  // outright, so a reader that throws something else is never mistaken for a rejection.
  try {
    return read(recordObject(json));
  } catch (const ReplyParseError&) {
    return "FAIL";
  }
}

// Flattens a signal into one '|'-joined line. The fields are, in order: id, symbol, side, L/S from
// isLong, the kept targets, finalTarget, leverage, status wire, strategyLabel, realisedR, barsHeld
// and the review. One string comparison then checks every reading rule of a row at once.
QString signalLine(const QJsonObject& o) {
  const TradeSignal s = TradeSignal::fromJson(o);
  QStringList tps;
  for (double t : s.takeProfits) tps << QString::number(t);
  // The review part is the stance followed by "+" for agrees, "-" for disagrees and "~" otherwise.
  // An "n" is added if news was seen and an "s" if sentiment was seen; with no review the part is
  // "noreview".
  return QStringList{s.id, s.symbol, s.side, s.isLong() ? "L" : "S", tps.join(','), opt(s.finalTarget()),
                     QString::number(s.suggestedLeverage), SignalStatusX::wire(s.status), s.strategyLabel(),
                     opt(s.realisedR), opt(s.barsHeld),
                     s.review ? s.review->aiStance + (s.review->agrees() ? "+" : s.review->disagrees() ? "-" : "~") +
                                    (s.review->aiSawNews ? "n" : "") + (s.review->aiSawSentiment ? "s" : "")
                              : "noreview"}
      .join('|');
}

}  // namespace

// Each *_data slot fills a table, and its partner slot runs once per row, pulling the columns with
// QFETCH and comparing with QTEST. Slots without _data run once.
class TestSignalRecords : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void tradeSignal_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("line");
    // An empty object still reads. The defaults show up as side "long", leverage 1, status "open"
    // and no targets, figures or review.
    QTest::newRow("empty") << QByteArray("{}") << "||long|L||none|1|open||none|none|noreview";
    // The symbol is upper-cased and the side lower-cased. Of the targets, 0, null and -3 are
    // dropped and only 101.5 and 104 stay. The final target is the last kept one, 104.
    QTest::newRow("_id, side upper, targets filtered")
        << QByteArray(R"({"_id":"a1","symbol":"btc","side":"SHORT","takeProfits":[101.5,0,null,-3,104]})")
        << "a1|BTC|short|S|101.5,104|104|1|open||none|none|noreview";
    // When both are present, "id" is used even as a number and printed as "5". A null "id" counts
    // as missing, so "_id" is read instead.
    QTest::newRow("id wins over _id, number id") << QByteArray(R"({"id":5,"_id":"b"})")
                                                  << "5||long|L||none|1|open||none|none|noreview";
    QTest::newRow("null id falls back") << QByteArray(R"({"id":null,"_id":"b"})")
                                        << "b||long|L||none|1|open||none|none|noreview";
    // Leverage and bars held are cut toward zero, not rounded: 2.9 gives 2 and 3.7 gives 3. A
    // negative realisedR of -1 is kept as it is.
    QTest::newRow("leverage cut, bars cut") << QByteArray(R"({"suggestedLeverage":2.9,"barsHeld":3.7,"realisedR":-1})")
                                            << "||long|L||none|2|open||-1|3|noreview";
    QTest::newRow("status wire and unknown") << QByteArray(R"({"status":"stop_hit"})")
                                             << "||long|L||none|1|stop_hit||none|none|noreview";
    // An unknown status text is not an error; it reads as open. A status that is a number fails
    // the whole read.
    QTest::newRow("unknown status is open") << QByteArray(R"({"status":"weird"})")
                                            << "||long|L||none|1|open||none|none|noreview";
    // The label is the trimmed strategyName when it is non-blank. Otherwise it is "My strategy"
    // for a "user:" strategy and the strategy text itself for any other strategy.
    QTest::newRow("blank name, user strategy") << QByteArray(R"({"strategy":"user:42","strategyName":"  "})")
                                               << "||long|L||none|1|open|My strategy|none|none|noreview";
    QTest::newRow("blank name, built-in") << QByteArray(R"({"strategy":"trend","strategyName":null})")
                                          << "||long|L||none|1|open|trend|none|none|noreview";
    QTest::newRow("name trimmed wins") << QByteArray(R"({"strategy":"user:1","strategyName":" Dip "})")
                                       << "||long|L||none|1|open|Dip|none|none|noreview";
    // Only a JSON true sets a seen flag. The text "true" for aiSawSentiment leaves it unset, so
    // the line ends in "n" without "s".
    QTest::newRow("review neutral") << QByteArray(R"({"aiStance":"neutral","aiSawNews":true,"aiSawSentiment":"true"})")
                                    << "||long|L||none|1|open||none|none|neutral~n";
    QTest::newRow("review agree") << QByteArray(R"({"aiStance":"agree","aiSawSentiment":true})")
                                  << "||long|L||none|1|open||none|none|agree+s";
    // An empty aiStance makes no review at all, not a review with a blank stance.
    QTest::newRow("empty stance no review") << QByteArray(R"({"aiStance":""})")
                                            << "||long|L||none|1|open||none|none|noreview";
    // A figure of another kind is no figure: a target as text is no target, the signal stays.
    QTest::newRow("a target as text is none") << QByteArray(R"({"takeProfits":[101.5,"104"]})")
                                              << "||long|L|101.5|101.5|1|open||none|none|noreview";
    // These rows show the split. For status, strategyName, the target list, leverage, aiConfidence
    // and out-of-range times, a wrong kind rejects the record. A wrong-kind realisedR or single
    // target is only dropped.
    QTest::newRow("status number fails") << QByteArray(R"({"status":5})") << "FAIL";
    QTest::newRow("name number fails") << QByteArray(R"({"strategyName":5})") << "FAIL";
    QTest::newRow("targets object fails") << QByteArray(R"({"takeProfits":{}})") << "FAIL";
    QTest::newRow("leverage text fails") << QByteArray(R"({"suggestedLeverage":"3"})") << "FAIL";
    QTest::newRow("realisedR text is none") << QByteArray(R"({"realisedR":"1"})")
                                            << "||long|L||none|1|open||none|none|noreview";
    QTest::newRow("aiConfidence text fails") << QByteArray(R"({"aiConfidence":"high"})") << "FAIL";
    // closedAt of 9e15 ms lies beyond the ±8.64e15 range that the times table accepts, so the read
    // fails.
    QTest::newRow("closedAt out of range fails") << QByteArray(R"({"closedAt":9e15})") << "FAIL";
    // A null createdAt counts as missing, so barTime is read next. Its -9e15 is out of range and
    // fails.
    QTest::newRow("barTime read when createdAt null") << QByteArray(R"({"createdAt":null,"barTime":-9e15})") << "FAIL";
    // A non-null createdAt is used even when it is not a date, so the out-of-range barTime is
    // never looked at and nothing fails.
    QTest::newRow("createdAt shadows barTime") << QByteArray(R"({"createdAt":"x","barTime":-9e15})")
                                               << "||long|L||none|1|open||none|none|noreview";
  }
  void tradeSignal() {
    QFETCH(QByteArray, json);
    QTEST(outcome(json, signalLine), "line");
  }

  // A signal's figures: absent, null or any other kind is none (drawn "—"), a number the figure.
  void signalFigures_data() {
    QTest::addColumn<QString>("key");
    // An empty value stands for an absent key. Without it, the test would write invalid JSON such
    // as {"entry":}.
    QTest::addColumn<QByteArray>("value");  // empty: absent
    QTest::addColumn<QString>("read");      // "none", "FAIL" or the figure
    // All five figures share one lenient rule. Absent, null, text and object all give none, and
    // only a real number is read.
    for (const char* key : {"entry", "stopLoss", "riskReward", "riskPct", "confidence"}) {
      QTest::addRow("%s absent", key) << key << QByteArray() << "none";
      QTest::addRow("%s null", key) << key << QByteArray("null") << "none";
      QTest::addRow("%s text", key) << key << QByteArray(R"("0.5")") << "none";
      QTest::addRow("%s object", key) << key << QByteArray(R"({"v":0.5})") << "none";
      QTest::addRow("%s number", key) << key << QByteArray("0.5") << "0.5";
    }
  }
  void signalFigures() {
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    // Builds the object by concatenation, e.g. key "entry" with value "0.5" gives {"entry":0.5}.
    const QByteArray json = value.isEmpty() ? QByteArray("{}") : "{\"" + key.toUtf8() + "\":" + value + "}";
    QTEST(outcome(json, [&key](const QJsonObject& o) {
            const TradeSignal s = TradeSignal::fromJson(o);
            // The key chooses which optional to print. Any key not named earlier falls to
            // confidence, so a new figure needs its own branch here.
            const std::optional<double> v = key == "entry"        ? s.entry
                                            : key == "stopLoss"   ? s.stopLoss
                                            : key == "riskReward" ? s.riskReward
                                            : key == "riskPct"    ? s.riskPct
                                                                  : s.confidence;
            return v ? QString::number(*v) : QStringLiteral("none");
          }),
          "read");
  }

  void times_data() {
    QTest::addColumn<QByteArray>("value");
    // Two sentinels share the column with real times: -1 expects no expiry and -2 expects the
    // record to be rejected.
    QTest::addColumn<qint64>("ms");  // -1: none, -2: fails
    QTest::newRow("millis") << QByteArray("1718000000000") << qint64(1718000000000);
    // A fractional millisecond count is cut, so 1718000000000.9 reads as 1718000000000.
    QTest::newRow("millis cut") << QByteArray("1718000000000.9") << qint64(1718000000000);
    QTest::newRow("iso zone") << QByteArray(R"("2024-06-10T06:13:20Z")") << qint64(1718000000000);
    // The +03:30 offset is applied: 09:43:20 at that offset is the same instant as 06:13:20Z, so
    // the milliseconds match the other ISO rows.
    QTest::newRow("iso offset") << QByteArray(R"("2024-06-10T09:43:20+03:30")") << qint64(1718000000000);
    QTest::newRow("iso space") << QByteArray(R"("2024-06-10 06:13:20.000Z")") << qint64(1718000000000);
    // Text that is not a date gives no expiry rather than failing the record.
    QTest::newRow("not a date") << QByteArray(R"("soon")") << qint64(-1);
    QTest::newRow("null") << QByteArray("null") << qint64(-1);
    // ±8.64e15 ms is accepted exactly. The next representable double above it, and -1e17, reject
    // the record.
    QTest::newRow("limit holds") << QByteArray("8.64e15") << qint64(8640000000000000);
    QTest::newRow("negative limit holds") << QByteArray("-8.64e15") << qint64(-8640000000000000);
    QTest::newRow("beyond limit") << QByteArray("8.640000000000001e15") << qint64(-2);
    QTest::newRow("far beyond") << QByteArray("-1e17") << qint64(-2);
  }
  void times() {
    QFETCH(QByteArray, value);
    QFETCH(qint64, ms);
    const QJsonObject o = recordObject(R"({"expiresAt":)" + value + "}");
    try {
      const TradeSignal s = TradeSignal::fromJson(o);
      // If a row expected a rejection but the read succeeded, this makes the row fail, not pass
      // silently.
      QVERIFY(ms != -2);
      if (ms == -1) {
        QVERIFY(!s.expiresAt);
      } else {
        QVERIFY(s.expiresAt);
        QCOMPARE(s.expiresAt->toMSecsSinceEpoch(), ms);
        // The parsed time is given in local time whatever zone the text carried. Only the instant
        // itself is compared in milliseconds.
        QCOMPARE(s.expiresAt->timeSpec(), Qt::LocalTime);
      }
    } catch (const ReplyParseError&) {
      QCOMPARE(ms, qint64(-2));
    }
  }

  void chartUrl() {
    // Without a chartToken there is no chart URL.
    QVERIFY(!TradeSignal::fromJson(recordObject("{}")).chartUrl());
    const TradeSignal s = TradeSignal::fromJson(recordObject(R"({"chartToken":"tok123"})"));
    QCOMPARE(*s.chartUrl(), ApiConfig::serviceBase(3002) + "/file/download/tok123");
    // A token is one path segment: it cannot reach another path of the file service.
    const TradeSignal odd = TradeSignal::fromJson(recordObject(R"({"chartToken":"../a b?c"})"));
    // The token is percent-encoded as one segment: "/" becomes %2F, the space %20 and "?" %3F.
    QCOMPARE(*odd.chartUrl(), ApiConfig::serviceBase(3002) + "/file/download/..%2Fa%20b%3Fc");
  }

  void subscription_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("line");
    QTest::newRow("empty") << QByteArray("{}") << "0|||0|0";
    // Kept list entries are texts: the empty text is dropped and the number 5 becomes "5". A
    // strategies value that is not a list reads as an empty list, not a failure.
    QTest::newRow("lists read as texts") << QByteArray(R"({"enabled":true,"symbols":["BTC","",5],"strategies":"x"})")
                                         << "1|BTC,5||0|0";
    // enabled as the text "true" stays false, because only a JSON true sets a flag. minConfidence
    // as text, in contrast, rejects the record.
    QTest::newRow("flag only true") << QByteArray(R"({"enabled":"true","mirrorToMyPaper":true,"minConfidence":0.7})")
                                    << "0|||0.7|1";
    QTest::newRow("confidence text fails") << QByteArray(R"({"minConfidence":"0.7"})") << "FAIL";
  }
  void subscription() {
    QFETCH(QByteArray, json);
    QTEST(outcome(json,
                  [](const QJsonObject& o) {
                    const SignalSubscription s = SignalSubscription::fromJson(o);
                    return QStringList{QString::number(s.enabled), s.symbols.join(','), s.strategies.join(','),
                                       QString::number(s.minConfidence), QString::number(s.mirrorToMyPaper)}
                        .join('|');
                  }),
          "line");
  }

  void subscriptionWrite() {
    SignalSubscription s;
    s.symbols = {"BTC"};
    s.minConfidence = 1;
    // Members are written in a fixed order, and a whole minConfidence of 1 is written as 1.0.
    QCOMPARE(s.toJson(),
             QByteArray(R"({"enabled":false,"symbols":["BTC"],"strategies":[],"minConfidence":1.0,"mirrorToMyPaper":false})"));
    // The std::nullopt keeps the current symbols, while given values replace the rest. s itself
    // stays unchanged, as the check after shows.
    const SignalSubscription c = s.copyWith(true, std::nullopt, QStringList{"user:1"}, 0.55);
    QCOMPARE(c.toJson(),
             QByteArray(R"({"enabled":true,"symbols":["BTC"],"strategies":["user:1"],"minConfidence":0.55,"mirrorToMyPaper":false})"));
    QVERIFY(!s.enabled);
  }

  void stats_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("line");
    QTest::newRow("empty") << QByteArray("{}") << "0|none||0";
    // An overall that is not an object is treated as absent instead of failing, while note is
    // still read.
    QTest::newRow("overall not object") << QByteArray(R"({"overall":[1],"note":"n"})") << "0|none|n|0";
    // Entries of the list that are not objects, such as the 7, are skipped. netR sums totalR over
    // the kept strategies: 2.5 + (-1) = 1.5.
    QTest::newRow("strategies objects only")
        << QByteArray(R"({"strategies":[{"strategy":"a","wins":3,"losses":1,"totalR":2.5,"reliable":true},7,)"
                      R"({"name":"b","wins":0,"losses":0,"totalR":-1}]})")
        << "2|none||1.5";
    // The hit rate is targetHit over decided signals as a percentage: 30 / (30 + 10) × 100 = 75.
    QTest::newRow("overall read") << QByteArray(R"({"overall":{"targetHit":30,"stopHit":10,"avgHoldMinutes":210}})")
                                  << "0|75||0";
    // With nothing decided the hit rate is none, which avoids dividing by zero.
    QTest::newRow("no decided no hit rate") << QByteArray(R"({"overall":{}})") << "0|none||0";
    QTest::newRow("wins text fails") << QByteArray(R"({"strategies":[{"wins":"3"}]})") << "FAIL";
    // total is not among the values printed, yet text there still rejects the record.
    QTest::newRow("dropped total checked") << QByteArray(R"({"strategies":[{"total":"3"}]})") << "FAIL";
    QTest::newRow("strategies object fails") << QByteArray(R"({"strategies":{}})") << "FAIL";
    QTest::newRow("overall open text fails") << QByteArray(R"({"overall":{"open":"2"}})") << "FAIL";
  }
  void stats() {
    QFETCH(QByteArray, json);
    QTEST(outcome(json,
                  [](const QJsonObject& o) {
                    const StrategyStatsPage p = StrategyStatsPage::fromJson(o);
                    return QStringList{QString::number(p.strategies.size()),
                                       p.overall ? opt(p.overall->hitRate()) : "none", p.note, QString::number(p.netR())}
                        .join('|');
                  }),
          "line");
  }

  void strategyStats() {
    // wins 3.9 is cut to 3, so winRate is 3 / (3 + 1) × 100 = 75. reliable as the number 1 stays
    // false, because only true counts.
    const StrategyStats s = StrategyStats::fromJson(recordObject(R"({"name":"b","wins":3.9,"losses":1,"reliable":1})"));
    QCOMPARE(s.name, "b");
    QCOMPARE(s.wins, 3);
    QCOMPARE(s.winRate(), 75.0);
    QVERIFY(!s.reliable);
    // A default record has no decided results and reports a 0 win rate.
    QCOMPARE(StrategyStats().winRate(), 0.0);
    // When both are present, "strategy" is used for the name over "name".
    QCOMPARE(StrategyStats::fromJson(recordObject(R"({"strategy":"a","name":"b"})")).name, "a");
  }

  void marketplace_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("line");
    QTest::newRow("no stats") << QByteArray(R"({"strategy":"a"})") << "a|0|0|none|0|0|none|0|none|0";
    // Here wrong kinds are read leniently: total "9", totalR "2" and myRating "4" give 0 or none,
    // and wins 4.8 is cut to 4. A stats list or a text rating still rejects the record.
    QTest::newRow("lenient members")
        << QByteArray(R"({"strategy":"a","stats":{"total":"9","wins":4.8,"hitRate":0.6,"totalR":"2","reliable":true},)"
                      R"("subscribers":12,"rating":{"average":4.5,"count":2},"myRating":"4"})")
        << "a|0|4|0.6|0|1|4.5|2|none|0";
    QTest::newRow("detail") << QByteArray(R"({"strategy":"a","myRating":3.0,"subscribed":true})")
                            << "a|0|0|none|0|0|none|0|3|1";
    QTest::newRow("stats list fails") << QByteArray(R"({"stats":[]})") << "FAIL";
    QTest::newRow("rating text fails") << QByteArray(R"({"rating":"good"})") << "FAIL";
  }
  void marketplace() {
    QFETCH(QByteArray, json);
    QTEST(outcome(json,
                  [](const QJsonObject& o) {
                    const MarketplaceStrategyDetail m = MarketplaceStrategyDetail::fromJson(o);
                    return QStringList{m.strategy, QString::number(m.total), QString::number(m.wins), opt(m.hitRate),
                                       QString::number(m.totalR), QString::number(m.reliable), opt(m.ratingAverage),
                                       QString::number(m.ratingCount), opt(m.myRating), QString::number(m.subscribed)}
                        .join('|');
                  }),
          "line");
  }

  void delivery_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("line");
    QTest::newRow("empty") << QByteArray("{}") << "";
    QTest::newRow("blockers and primary")
        << QByteArray(R"({"strategies":[{"id":"s1","confidence":0.6,"delivers":true,)"
                      R"("blockers":["signals-disabled","nope",3]},"x"]})")
        << "s1:0.6:1:1,7,7:1";
    QTest::newRow("repeated id keeps first place, later delivery")
        << QByteArray(R"({"strategies":[{"id":"a"},{"id":"b"},{"id":"a","delivers":true}]})") << "a:0:1::-;b:0:0::-";
    QTest::newRow("all blocker wires")
        << QByteArray(R"({"strategies":[{"id":"w","blockers":["strategy-disabled","signals-disabled",)"
                      R"("below-confidence-floor","excluded-by-filter","paper-mirror-off","no-paper-account",)"
                      R"("paper-account-empty"]}]})")
        << "w:0:0:0,1,2,3,4,5,6:0";
    QTest::newRow("blockers text fails") << QByteArray(R"({"strategies":[{"blockers":"x"}]})") << "FAIL";
    QTest::newRow("confidence text fails") << QByteArray(R"({"strategies":[{"confidence":"x"}]})") << "FAIL";
  }
  void delivery() {
    QFETCH(QByteArray, json);
    QTEST(outcome(json,
                  [](const QJsonObject& o) {
                    const StrategyDeliveryReport r = StrategyDeliveryReport::fromJson(o);
                    QStringList rows;
                    // r.ids gives the order and r.strategies the values by id, so a row appears
                    // once even when its id repeats.
                    for (const QString& id : r.ids) {
                      const StrategyDelivery& d = r.strategies[id];
                      QStringList b;
                      for (DeliveryBlocker x : d.blockers) b << QString::number(int(x));
                      rows << id + ":" + QString::number(d.confidence) + ":" + QString::number(d.delivers) + ":" +
                                  b.join(',') + ":" + (d.primary() ? QString::number(int(*d.primary())) : "-");
                    }
                    return rows.join(';');
                  }),
          "line");
  }

  void enumerations() {
    // A missing status reads as open. Each of the four statuses survives a round trip from wire to
    // parse.
    QCOMPARE(SignalStatusX::parse(std::nullopt), SignalStatus::open);
    for (SignalStatus s : {SignalStatus::open, SignalStatus::targetHit, SignalStatus::stopHit, SignalStatus::expired})
      QCOMPARE(SignalStatusX::parse(SignalStatusX::wire(s)), s);
    QCOMPARE(SignalStatusX::label(SignalStatus::stopHit), "Stopped out");
    QCOMPARE(SignalSortX::wire(SignalSort::risk), "risk");
    QCOMPARE(SignalSortX::descendingText(SignalSort::symbol), "Z to A");
    QCOMPARE(SignalSortX::ascendingText(SignalSort::risk), "Tightest stop first");
  }
};

TAVLEN_TEST(TestSignalRecords);
#include "test_signal_records.moc"
