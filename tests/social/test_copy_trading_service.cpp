// The copy-trading client against the development back end: the requests it sends, how it reads
// each reply, and the texts its writes answer.
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <memory>

#include "await_task.h"
#include "dev_fixture.h"
#include "services/api_call.h"
#include "services/api_config.h"
#include "services/auth_service.h"
#include "services/copy_trading_service.h"
#include "test_main.h"

using TestAwait::finish;

namespace {
// Every copy-trading call starts from this path: the list of one's own copies uses it bare, and
// every other call adds segments after a slash.
const QString kServiceCopy = "/api/3006/exchange/copy-trading";

// Shows an optional text answer, or "nothing" when there is none; in these tests an absent text is
// what a write gives when it reports no failure.
QString copyShown(const std::optional<QString>& s) { return s.value_or("nothing"); }
// A figure the answer may lack: "none" when it gave none.
QString copyFigure(const std::optional<double>& v) { return v ? QString::number(*v) : QStringLiteral("none"); }

// A list read as one line per record, records joined by ";"; "nothing" for no answer.
// The rows kept, and how many were left out when any were: "[…] (1 left out)".
template <class T>
QString copyRows(const JsonRead::Rows<T>& list, const QStringList& rows) {
  // Rows keep their order and are joined by ";" inside brackets, so an empty but readable list
  // shows as "[]", which is kept apart from "nothing".
  const QString kept = "[" + rows.join(';') + "]";
  // With one kept row "cs-1||none|active|active" and leftOut 3, the line reads
  // "[cs-1||none|active|active] (3 left out)"; a list that reports itself whole gets no suffix.
  return list.whole() ? kept : kept + QString(" (%1 left out)").arg(list.leftOut);
}
// A subscription shows as id|exchange|max per trade|status|active-or-paused; the last field comes
// from isActive(), not from the status text, so the two can differ.
QString copySummary(const std::optional<JsonRead::Rows<CopySubscription>>& list) {
  if (!list) return "nothing";
  QStringList out;
  for (const CopySubscription& s : *list)
    out << QStringList{s.id, s.exchange, copyFigure(s.maxPerTradeUsd), s.status, s.isActive() ? "active" : "paused"}
               .join('|');
  return copyRows(*list, out);
}
// A position shows as symbol|side|long-or-short|size|leverage|state|failed-flag|error, with "-"
// when failed() is false and "~" when there is no error text.
QString copySummary(const std::optional<JsonRead::Rows<CopiedPosition>>& list) {
  if (!list) return "nothing";
  QStringList out;
  for (const CopiedPosition& p : *list)
    out << QStringList{p.symbol,    p.side, p.isLong() ? "long" : "short", copyFigure(p.qty),
                       QString::number(p.leverage), p.state, p.failed() ? "failed" : "-", p.error.value_or("~")}
               .join('|');
  return copyRows(*list, out);
}
// A connection shows as id|exchange|label|apiKeyHint, each taken as the record holds it.
QString copySummary(const std::optional<JsonRead::Rows<CopyConnection>>& list) {
  if (!list) return "nothing";
  QStringList out;
  for (const CopyConnection& c : *list) out << QStringList{c.id, c.exchange, c.label, c.apiKeyHint}.join('|');
  return copyRows(*list, out);
}
}  // namespace

// Runs each service call against a development server started fresh for every test, compares the
// request it recorded, and compares the service's answer, turned into text, with the expected
// line.
class TestCopyTradingService : public QObject {
  Q_OBJECT

 private:
  // Built in init() and dropped in cleanup(), so the recorded requests and scripted faults of one
  // test never carry into the next.
  std::unique_ptr<DevFixture> m_dev;
  // The API base as it stood before any test; unreachable() points the base elsewhere, and
  // cleanup() puts this value back.
  QString m_base;

  DevServer& srv() { return m_dev->server(); }
  // A new service is made for each read. Any call other than "mine" or "positions" falls through
  // to eligibleConnections(), which is how "connections" is read.
  QString read(const QString& call) {
    CopyTradingService service;
    if (call == "mine") return copySummary(finish(service.mine()));
    if (call == "positions") return copySummary(finish(service.positions()));
    return copySummary(finish(service.eligibleConnections()));
  }
  // Gives the path that reading() scripts a reply on: "mine" is the bare path, and "positions" or
  // "connections" become kServiceCopy + "/positions" or "/connections", as in requests_data.
  static QString pathOf(const QString& call) {
    if (call == "mine") return kServiceCopy;
    return kServiceCopy + "/" + call;
  }

 private Q_SLOTS:
  void initTestCase() { m_base = ApiConfig::apiBase(); }
  void init() {
    // Every test starts signed out; withoutSession() depends on this, and the other tests sign in
    // on their own.
    AuthService::resetForTests();
    m_dev = std::make_unique<DevFixture>();
  }
  // The session is cleared before the fixture goes, and the API base is restored after, so a test
  // that changed the base cannot send the next test elsewhere.
  void cleanup() {
    AuthService::resetForTests();
    m_dev.reset();
    ApiConfig::setApiBase(m_base);
  }

  // Each call's method, path and body, with the shared session headers; an id from outside is one
  // path segment, an ordinary one goes as it is.
  void requests_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("mine") << "mine" << "GET" << kServiceCopy << QByteArray();
    QTest::newRow("positions") << "positions" << "GET" << kServiceCopy + "/positions" << QByteArray();
    QTest::newRow("connections") << "connections" << "GET" << kServiceCopy + "/connections" << QByteArray();
    QTest::newRow("start") << "start" << "POST" << kServiceCopy
                           << QByteArray(R"({"leaderUsername":"nova_quant","connectionId":"cx-2","maxPerTradeUsd":250.5})");
    QTest::newRow("pause") << "pause cs-1" << "PATCH" << kServiceCopy + "/cs-1/status" << QByteArray(R"({"status":"paused"})");
    QTest::newRow("resume") << "resume cs-1" << "PATCH" << kServiceCopy + "/cs-1/status" << QByteArray(R"({"status":"active"})");
    QTest::newRow("stop") << "stop cs-1" << "DELETE" << kServiceCopy + "/cs-1" << QByteArray();
    // The id "a/b c" must reach the server as the one segment "a%2Fb%20c", so the slash cannot
    // open a new path level.
    QTest::newRow("pause, an id with a slash and a blank")
        << "pause a/b c" << "PATCH" << kServiceCopy + "/a%2Fb%20c/status" << QByteArray(R"({"status":"paused"})");
    // The encoded slash keeps "../connections" inside the copy's own segment, so the DELETE cannot
    // climb to the connections path.
    QTest::newRow("stop, an id that climbs") << "stop ../connections" << "DELETE" << kServiceCopy + "/..%2Fconnections"
                                             << QByteArray();
  }
  void requests() {
    QFETCH(QString, call);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    m_dev->signIn();
    CopyTradingService service;
    // section(' ', 1) keeps everything after the first blank: "pause a/b c" gives "a/b c", and a
    // call with no blank gives an empty id, which only the calls without one ignore.
    const QString id = call.section(' ', 1);
    // The calls are tested one by one rather than as an else chain; each call text matches only
    // one of them, so each row sends exactly one request.
    if (call == "mine") finish(service.mine());
    if (call == "positions") finish(service.positions());
    if (call == "connections") finish(service.eligibleConnections());
    if (call == "start") finish(service.start("nova_quant", "cx-2", 250.5));
    if (call.startsWith("pause")) finish(service.setPaused(id, true));
    if (call.startsWith("resume")) finish(service.setPaused(id, false));
    if (call.startsWith("stop")) finish(service.stop(id));
    // Exactly one request: a call that retried or fetched anything first would fail here.
    QCOMPARE(srv().requests().size(), 1);
    const DevRequest r = srv().requests().first();
    QCOMPARE(r.method, method);
    QCOMPARE(r.path, path);
    QCOMPARE(r.body, body);
    // The JSON content type is expected on every call, even the GETs and DELETEs that carry no
    // body.
    QCOMPARE(r.header("content-type"), QByteArray("application/json"));
    QVERIFY(r.header("authorization").startsWith("Bearer "));
  }

  // Without a session nothing is sent: the reads and stop answer nothing, the writes their text.
  void withoutSession() {
    CopyTradingService service;
    QCOMPARE(copySummary(finish(service.mine())), QString("nothing"));
    QCOMPARE(copySummary(finish(service.positions())), QString("nothing"));
    QCOMPARE(copySummary(finish(service.eligibleConnections())), QString("nothing"));
    // stop() answers an empty optional<int> here, the same as the reads, and not a failure text.
    QCOMPARE(finish(service.stop("cs-1")), std::optional<int>());
    QCOMPARE(copyShown(finish(service.start("nova_quant", "cx-2", 100))), QString("You are not signed in."));
    QCOMPARE(copyShown(finish(service.setPaused("cs-1", true))), QString("You are not signed in."));
    // The server saw nothing, so the refusals were decided before any request was sent.
    QCOMPARE(srv().requests().size(), 0);
  }

  // Replies as the back end might send them, and what each list call makes of them.
  void reading_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    // A reply without the list is unreadable, never "nobody is copied".
    QTest::newRow("no subscriptions member") << "mine" << 200 << QByteArray(R"({"data":{}})") << "nothing";
    QTest::newRow("data missing") << "mine" << 200 << QByteArray(R"({"ok":true})") << "nothing";
    // A list where an object holding the member is expected is as unreadable as a missing member.
    QTest::newRow("data a list") << "mine" << 200 << QByteArray(R"({"data":[{"id":"x"}]})") << "nothing";
    QTest::newRow("an empty list") << "mine" << 200 << QByteArray(R"({"data":{"subscriptions":[]}})") << "[]";
    QTest::newRow("refused") << "mine" << 401 << QByteArray(R"({"message":"Unauthorized"})") << "nothing";
    // For a read, only 200 counts as a reply; a 201 that holds a proper list is still "nothing".
    QTest::newRow("created is not ok") << "mine" << 201 << QByteArray(R"({"data":{"subscriptions":[]}})") << "nothing";
    QTest::newRow("not JSON") << "mine" << 200 << QByteArray("<html>") << "nothing";
    QTest::newRow("member not a list") << "mine" << 200 << QByteArray(R"({"data":{"subscriptions":{}}})") << "nothing";
    // A worked case: the numeric id 7 is shown as "7", a missing status is filled in as "active",
    // and the null maximum shows as "none". "ACTIVE" is kept as sent but counts as paused, because
    // only the exact lowercase text is active.
    QTest::newRow("status missing, paused, other")
        << "mine" << 200
        << QByteArray(R"({"data":{"subscriptions":[{"id":7,"exchange":"kavosh","maxPerTradeUsd":500},)"
                      R"({"id":"cs-2","status":"paused","maxPerTradeUsd":null},{"id":"cs-3","status":"ACTIVE"}]}})")
        << "[7|kavosh|500|active|active;cs-2||none|paused|paused;cs-3||none|ACTIVE|paused]";
    // A figure of another kind is no 0 and no guess: it is no figure, and the record stays.
    QTest::newRow("max per trade as text is none")
        << "mine" << 200 << QByteArray(R"({"data":{"subscriptions":[{"id":"cs-2","maxPerTradeUsd":"250"}]}})")
        << "[cs-2||none|active|active]";
    // An item that cannot be read, or without the id a pause or stop names, is left out and counted;
    // the others stay.
    QTest::newRow("items that are not objects are left out")
        << "mine" << 200 << QByteArray(R"({"data":{"subscriptions":[1,"x",null,{"id":"cs-1"}]}})")
        << "[cs-1||none|active|active] (3 left out)";
    // A subscription needs an id, since pause and stop name it; the other fields may be missing.
    QTest::newRow("a copy without its id is left out")
        << "mine" << 200 << QByteArray(R"({"data":{"subscriptions":[{"exchange":"kavosh"},{"id":"cs-2"}]}})")
        << "[cs-2||none|active|active] (1 left out)";
    // A symbols list, even one that holds a number, does not cost its record, and a numeric
    // leaderUserId and a null connectionId are accepted too; none of them shows in the summary.
    QTest::newRow("symbols a list is read and dropped")
        << "mine" << 200
        << QByteArray(R"({"data":{"subscriptions":[{"id":"cs-1","symbols":["BTC",3],"leaderUserId":5,"connectionId":null}]}})")
        << "[cs-1||none|active|active]";
    // A symbols member that is present but not a list makes the whole record unreadable, while its
    // neighbour stays.
    QTest::newRow("symbols not a list costs its copy")
        << "mine" << 200 << QByteArray(R"({"data":{"subscriptions":[{"id":"cs-1","symbols":"BTC"},{"id":"cs-2"}]}})")
        << "[cs-2||none|active|active] (1 left out)";
    // Side is matched without regard to case ("LONG" is long), state only exactly ("FAILED" is not
    // failed), and leverage is cut toward zero, so 12.9 becomes 12.
    QTest::newRow("side in capitals, state exact, leverage cut")
        << "positions" << 200
        << QByteArray(R"({"data":{"positions":[{"symbol":"BTCUSDT","side":"LONG","qty":0.015,"leverage":12.9,)"
                      R"("state":"FAILED","error":null}]}})")
        << "[BTCUSDT|LONG|long|0.015|12|FAILED|-|~]";
    // Leverage falls back to 0 when it is not a number, while a size that is null shows as "none";
    // the error text is kept as sent.
    QTest::newRow("a leverage as text is 0, a null size none, an error kept")
        << "positions" << 200
        << QByteArray(R"({"data":{"positions":[{"symbol":"ETHUSDT","side":"short","qty":null,"leverage":"10",)"
                      R"("state":"failed","error":"Insufficient margin"}]}})")
        << "[ETHUSDT|short|short|none|0|failed|failed|Insufficient margin]";
    // A missing side counts as short, and each position is judged on its own, so a bad size on one
    // does not affect the other.
    QTest::newRow("a size as text is none, the other positions stay")
        << "positions" << 200
        << QByteArray(R"({"data":{"positions":[{"symbol":"ETHUSDT","qty":"2"},{"symbol":"SOLUSDT","qty":3}]}})")
        << "[ETHUSDT||short|none|0||-|~;SOLUSDT||short|3|0||-|~]";
    // Positions need no id: an empty object is kept, with every field at its default.
    QTest::newRow("a position with nothing") << "positions" << 200 << QByteArray(R"({"data":{"positions":[{}]}})")
                                             << "[||short|none|0||-|~]";
    QTest::newRow("a readable createdAt") << "positions" << 200
                                          << QByteArray(R"({"data":{"positions":[{"symbol":"SOLUSDT","createdAt":"2026-12-01T10:00:00Z"}]}})")
                                          << "[SOLUSDT||short|none|0||-|~]";
    // createdAt is checked though never shown: text that does not parse as a timestamp drops the
    // position and is counted.
    QTest::newRow("an unreadable createdAt costs its position")
        << "positions" << 200
        << QByteArray(R"({"data":{"positions":[{"symbol":"SOLUSDT","createdAt":"yesterday"},{"symbol":"ETHUSDT"}]}})")
        << "[ETHUSDT||short|none|0||-|~] (1 left out)";
    // A label that is missing or null falls back to the exchange name, while an empty label stays
    // empty; a missing apiKeyHint shows as nothing.
    QTest::newRow("label missing, empty, null")
        << "connections" << 200
        << QByteArray(R"({"data":{"connections":[{"id":"cx-1","exchange":"kavosh","apiKeyHint":"7Q2M"},)"
                      R"({"id":"cx-2","exchange":"bitunix","label":""},{"id":"cx-3","exchange":"nobitex","label":null}]}})")
        << "[cx-1|kavosh|kavosh|7Q2M;cx-2|bitunix||;cx-3|nobitex|nobitex|]";
    QTest::newRow("an account without its id is left out")
        << "connections" << 200
        << QByteArray(R"({"data":{"connections":[{"exchange":"kavosh"},{"id":"cx-2","exchange":"bitunix"}]}})")
        << "[cx-2|bitunix|bitunix|] (1 left out)";
    // A null data member leaves no list at all, so the read answers "nothing".
    QTest::newRow("connections member missing") << "connections" << 200 << QByteArray(R"({"data":null})")
                                                 << "nothing";
  }
  void reading() {
    QFETCH(QString, call);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    m_dev->signIn();
    // Replaces the sample reply for this GET with the row's status and body, so the service reads
    // exactly that.
    srv().scriptFault("GET", pathOf(call), DevFault{.status = status, .body = body});
    QCOMPARE(read(call), expected);
  }

  // The sample back end: the demo copies two traders on its two live futures accounts.
  void readsTheSample() {
    m_dev->signIn();
    // One ";" means two subscriptions in the sample.
    QCOMPARE(read("mine").count(';'), 1);
    QVERIFY(read("mine").contains("|paused|paused"));
    const QString connections = read("connections");
    // The first account shows its own label and the second falls back to the exchange name, so
    // both label paths are covered by the sample.
    QVERIFY2(connections.contains("|kavosh|Main|7Q2M") && connections.contains("|bitunix|bitunix|93LA"),
             qPrintable(connections));
    // The sample's list of accounts that can copy holds no paper account.
    QVERIFY(!connections.contains("paper"));
    // The sample has a position in every state, including a failed one that carries its error
    // text.
    for (const QString& state : {"|open|", "|pending|", "|closing|", "|closed|", "|failed|failed|Insufficient"})
      QVERIFY2(read("positions").contains(state), qPrintable(state));
  }

  // The texts a refused or failed start and pause answer.
  void writeFailures_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    // A start takes 200 and 201 as success, since neither gives failure text; a pause takes only
    // 200, and a 201 is a failure.
    QTest::newRow("start 201") << "start" << 201 << QByteArray(R"({"data":{}})") << "nothing";
    QTest::newRow("start 200") << "start" << 200 << QByteArray() << "nothing";
    QTest::newRow("pause 200") << "pause" << 200 << QByteArray() << "nothing";
    QTest::newRow("pause 201 with a message") << "pause" << 201 << QByteArray(R"({"message":"Held"})") << "Held";
    // The fallback text names the status, here "Could not update (201).".
    QTest::newRow("pause 201 without one") << "pause" << 201 << QByteArray(R"({"data":{}})") << "Could not update (201).";
    // When the message is a list, its first element is the text shown.
    QTest::newRow("start, a list of two") << "start" << 400 << QByteArray(R"({"message":["first","second"]})") << "first";
    // An empty message, like an empty list, falls back to the call's own text with the status.
    QTest::newRow("start, empty text") << "start" << 400 << QByteArray(R"({"message":""})")
                                       << "Could not start copying (400).";
    QTest::newRow("start, empty list") << "start" << 422 << QByteArray(R"({"message":[]})")
                                       << "Could not start copying (422).";
    QTest::newRow("start, not JSON") << "start" << 502 << QByteArray("Bad gateway") << "Could not start copying (502).";
    // The code member is ignored; the server's message is shown as it is.
    QTest::newRow("start, a known code is not translated")
        << "start" << 404 << QByteArray(R"({"code":"USER_NOT_FOUND","message":"Trader not found"})") << "Trader not found";
    // A first element that is a number is turned into its text.
    QTest::newRow("resume, a list whose first is a number") << "resume" << 400 << QByteArray(R"({"message":[5,"x"]})")
                                                            << "5";
    QTest::newRow("resume 500") << "resume" << 500 << QByteArray(R"({"error":"x"})") << "Could not update (500).";
  }
  void writeFailures() {
    QFETCH(QString, call);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    m_dev->signIn();
    CopyTradingService service;
    // Resume goes through the same PATCH route as pause, with setPaused(false).
    const QString method = call == "start" ? "POST" : "PATCH";
    srv().scriptFault(method, call == "start" ? kServiceCopy : kServiceCopy + "/cs-1/status", DevFault{.status = status, .body = body});
    const auto got = call == "start" ? finish(service.start("nova_quant", "cx-2", 100))
                                     : finish(service.setPaused("cs-1", call == "pause"));
    QCOMPARE(copyShown(got), expected);
  }

  // No server at all: the writes say so, the reads and stop answer nothing; nothing throws.
  void unreachable() {
    m_dev->signIn();
    // Nothing listens at this base; cleanup() restores the one saved in m_base.
    ApiConfig::setApiBase(unreachableApiBase());
    CopyTradingService service;
    QVERIFY(copyShown(finish(service.start("nova_quant", "cx-2", 100))).startsWith("Network error: "));
    QVERIFY(copyShown(finish(service.setPaused("cs-1", true))).startsWith("Network error: "));
    QCOMPARE(finish(service.stop("cs-1")), std::optional<int>());
    QCOMPARE(copySummary(finish(service.mine())), QString("nothing"));
  }

  // A start whose answer is lost may have begun copying: it is not reported as a plain failure.
  void lostStartThrows() {
    m_dev->signIn();
    // drop makes the server close without answering, after the request has reached it.
    srv().scriptFault("POST", kServiceCopy, DevFault{.drop = true});
    QVERIFY_THROWS_EXCEPTION(ApiCall::AnswerLost, finish(CopyTradingService().start("tara_dca", "cx-1", 100)));
    // So may a pause, a resume or a stop have taken effect.
    srv().scriptFault("PATCH", kServiceCopy + "/cs-1/status", DevFault{.times = 2, .drop = true});
    QVERIFY_THROWS_EXCEPTION(ApiCall::AnswerLost, finish(CopyTradingService().setPaused("cs-1", true)));
    QVERIFY_THROWS_EXCEPTION(ApiCall::AnswerLost, finish(CopyTradingService().setPaused("cs-1", false)));
    // A stop carries no body, so nothing reports it written: the closed connection is what tells.
    srv().scriptFault("DELETE", kServiceCopy + "/cs-1", DevFault{.drop = true});
    QVERIFY_THROWS_EXCEPTION(ApiCall::AnswerLost, finish(CopyTradingService().stop("cs-1")));
  }

  void stopReading_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("expected");  // -1: nothing; -2: throws AnswerLost
    // An accepted stop with no count gives 0 positions still open.
    QTest::newRow("empty data") << 200 << QByteArray(R"({"data":{}})") << 0;
    QTest::newRow("two") << 200 << QByteArray(R"({"data":{"positionsStillOpen":2}})") << 2;
    // 2.7 is cut to 2, and a count given as text reads as 0, not as a parsed number.
    QTest::newRow("cut") << 200 << QByteArray(R"({"data":{"positionsStillOpen":2.7}})") << 2;
    QTest::newRow("as text") << 200 << QByteArray(R"({"data":{"positionsStillOpen":"3"}})") << 0;
    QTest::newRow("data not an object") << 200 << QByteArray(R"({"data":5})") << 0;
    // Accepted, so copying ended: an unreadable body is no failure, and the caller must read again.
    QTest::newRow("not JSON") << 200 << QByteArray("deleted") << -2;
    QTest::newRow("a list body") << 200 << QByteArray("[1]") << -2;
    // Unlike start, stop takes 201 as a failure and answers nothing.
    QTest::newRow("201") << 201 << QByteArray(R"({"data":{}})") << -1;
    QTest::newRow("404") << 404 << QByteArray(R"({"message":"gone"})") << -1;
  }
  void stopReading() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, expected);
    m_dev->signIn();
    srv().scriptFault("DELETE", kServiceCopy + "/cs-1", DevFault{.status = status, .body = body});
    // A row that expects the throw returns here, since no count comes back.
    if (expected == -2) {
      QVERIFY_THROWS_EXCEPTION(ApiCall::AnswerLost, finish(CopyTradingService().stop("cs-1")));
      return;
    }
    // value_or(-1) turns the empty answer into the row's -1 marker.
    QCOMPARE(finish(CopyTradingService().stop("cs-1")).value_or(-1), expected);
  }
};

TAVLEN_TEST(TestCopyTradingService);

#include "test_copy_trading_service.moc"
