// Every operation of the signals client over loopback against the development back end: the
// request it sends and what it makes of each kind of answer.
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

#include "await_task.h"
#include "dev_fixture.h"
#include "services/api_config.h"
#include "services/api_error.h"
#include "services/exchange_service.h"
#include "services/auth_service.h"
#include "services/json_read.h"
#include "services/signal_service.h"
#include "test_main.h"

namespace {

// Parses the bytes into a JSON object. Input that is not valid JSON, or is not an object, yields
// an empty object, which is the case the "plain" signal in signalReader relies on.
QJsonObject signalObject(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }

// Turns a Result, a pair of optional value and optional error, into one comparable line. For
// example, a value named "Dip buyer" with no error gives "value:Dip buyer", and an error "Nope"
// alone gives "error:Nope".
template <class T>
QString pairLine(const SignalService::Result<T>& r, const std::function<QString(const T&)>& show) {
  // A result carrying both a value and an error gets its own text, so no expected answer can match
  // it and such a result always fails the row.
  if (r.first && r.second) return "BOTH";
  if (r.first) return "value:" + show(*r.first);
  // With neither part set, value_or supplies "NEITHER", so an empty result shows as
  // "error:NEITHER", which no row expects.
  return "error:" + r.second.value_or("NEITHER");
}
// For operations that answer only an optional value: any failure collapses to "none", so these
// rows cannot tell one kind of failure from another.
template <class T>
QString readLine(const std::optional<T>& r, const std::function<QString(const T&)>& show) {
  return r ? "value:" + show(*r) : QStringLiteral("none");
}
// For operations that answer only an optional error text: no error reads as "ok".
QString errorLine(const std::optional<QString>& r) { return r ? "error:" + *r : QStringLiteral("ok"); }

// Builds one strategy with a single RSI condition. Each op calls it twice, once for the expected
// body through toJson and once for the call itself, so the body compared in requests() matches
// only if the service sends the JSON of the strategy it was given.
UserStrategy sampleStrategy() {
  UserStrategy s;
  s.name = "Dip buyer";
  s.timeframe = "1h";
  StrategyCondition c;
  c.indicator = UserIndicator::rsi;
  c.period = 14;
  c.operator_ = ConditionOperator::lt;
  c.value = 30;
  s.conditions = {c};
  return s;
}

// Ties the request an operation should send to a way of running it. The method is a QByteArray
// because requests() compares it against the recorded method after toUtf8.
struct ClientOp {
  QByteArray method;
  QString path;  // as sent, without the query
  QByteArray body;
  // Runs the call to completion and returns its one-line answer. It may throw ApiCall::AnswerLost,
  // which only answers() catches.
  std::function<QString()> run;
};

// The operations by name, each with its request and a one-line account of its answer.
ClientOp clientOp(const QString& name) {
  // A generic lambda, so each operation's own task and result type pass through TestAwait::finish
  // unchanged.
  auto wait = [](auto task) { return TestAwait::finish(std::move(task)); };
  // The base path that every user-strategy operation below extends.
  const QString us = "/api/3011/signals/user-strategies";
  // Each runner captures by value and builds a fresh SignalService, so the returned ClientOp can
  // be kept and run later, even twice as failures() does.
  if (name == "subscription")
    return {"GET", "/api/3011/signals/subscription", {}, [=] {
              return readLine<SignalSubscription>(wait(SignalService().subscription()),
                                                  [](const auto& s) { return QString::number(s.minConfidence); });
            }};
  // The subscription is built once and captured, so the expected body and the one sent come from
  // the same object.
  if (name == "saveSubscription") {
    SignalSubscription s;
    s.enabled = true;
    s.minConfidence = 0.5;
    return {"PUT", "/api/3011/signals/subscription", s.toJson(),
            [=] { return errorLine(wait(SignalService().saveSubscription(s))); }};
  }
  if (name == "strategies")
    return {"GET", "/api/3011/signals/strategies", {}, [=] {
              return readLine<QStringList>(wait(SignalService().strategies()), [](const auto& l) { return l.join(','); });
            }};
  if (name == "stats")
    return {"GET", "/api/3011/signals/stats", {}, [=] {
              return readLine<StrategyStatsPage>(wait(SignalService().stats()),
                                                 [](const auto& p) { return QString::number(p.strategies.size()); });
            }};
  if (name == "marketplace")
    return {"GET", "/api/3011/signals/marketplace", {}, [=] {
              return readLine<QList<MarketplaceStrategy>>(wait(SignalService().marketplace()),
                                                          [](const auto& l) { return QString::number(l.size()); });
            }};
  if (name == "marketplaceDetail")
    return {"GET", "/api/3011/signals/marketplace/trend_pullback", {}, [=] {
              return readLine<MarketplaceStrategyDetail>(wait(SignalService().marketplaceDetail("trend_pullback")),
                                                         [](const auto& d) { return d.strategy; });
            }};
  // The expected body is a literal here, so the rating call must send exactly this JSON for the
  // comparison in requests() to hold.
  if (name == "rateStrategy")
    return {"PUT", "/api/3011/signals/marketplace/trend_pullback/rating", R"({"stars":4})",
            [=] { return errorLine(wait(SignalService().rateStrategy("trend_pullback", 4))); }};
  if (name == "setStrategySubscribed")
    return {"PUT", "/api/3011/signals/marketplace/trend_pullback/subscription", R"({"subscribed":true})",
            [=] { return errorLine(wait(SignalService().setStrategySubscribed("trend_pullback", true))); }};
  if (name == "myStrategies")
    return {"GET", us, {}, [=] {
              return readLine<QList<UserStrategy>>(wait(SignalService().myStrategies()),
                                                   [](const auto& l) { return QString::number(l.size()); });
            }};
  if (name == "createStrategy")
    return {"POST", us, sampleStrategy().toJson(), [=] {
              return pairLine<UserStrategy>(wait(SignalService().createStrategy(sampleStrategy())),
                                            [](const auto& s) { return s.name; });
            }};
  if (name == "updateStrategy")
    return {"PATCH", us + "/us-1", sampleStrategy().toJson(), [=] {
              return pairLine<UserStrategy>(wait(SignalService().updateStrategy("us-1", sampleStrategy())),
                                            [](const auto& s) { return s.name; });
            }};
  // deleteStrategy answers something that tests as true or false. It is shown as "true" or
  // "false", and every failure shows as "false".
  if (name == "deleteStrategy")
    return {"DELETE", us + "/us-1", {}, [=] { return QString(wait(SignalService().deleteStrategy("us-1")) ? "true" : "false"); }};
  if (name == "deliveryReport")
    return {"GET", us + "/delivery", {}, [=] {
              return readLine<StrategyDeliveryReport>(wait(SignalService().deliveryReport()),
                                                      [](const auto& r) { return r.ids.join(','); });
            }};
  // The backtest sends no body. Its 30 days travel in the query, which requests() checks as
  // "days=30".
  if (name == "backtest")
    return {"POST", us + "/us-1/backtest", {}, [=] {
              return pairLine<BacktestReport>(wait(SignalService().backtest("us-1", 30)),
                                              [](const auto& r) { return QString::number(r.trades.size()); });
            }};
  // Any other name gets an empty ClientOp whose run is an empty std::function, and calling it
  // throws std::bad_function_call. Only the names in kClientOps reach this function.
  return {};
}

// An absent figure prints as "none", so "qty=none" stays distinct from a quantity of 0.
QString figureText(std::optional<double> v) { return v ? QString::number(*v) : QStringLiteral("none"); }
// The one-line form of a sizing answer. riskAmount and quantity are optional, while leverage and
// liquidationPrice are printed as they are, so a missing one shows its default, such as "lev=1
// liq=0".
QString sizingLine(const SignalService::Result<SignalSizing>& r) {
  return pairLine<SignalSizing>(r, [](const SignalSizing& s) {
    return QString("risk=%1 qty=%2 lev=%3 liq=%4").arg(figureText(s.riskAmount)).arg(figureText(s.quantity)).arg(s.leverage).arg(s.liquidationPrice);
  });
}
// Joins the four fields with '|' so that empty fields stay visible: a link with only a position id
// and a side reads "|p||SHORT".
QString linkLine(const std::optional<SignalPositionLink>& r) {
  return readLine<SignalPositionLink>(r, [](const SignalPositionLink& l) {
    return QStringList{l.connectionId, l.positionId, l.symbol, l.side}.join('|');
  });
}

// The feed's signal ids of the development back end, by place in the feed.
QString devSignalId(int index) { return QString("66b1c0de%1").arg(index + 1, 16, 16, QChar('0')); }

// The order matters. requests_data and failures_data pair this list with their expected answers by
// position, so adding an operation means adding its answer at the same index in each of those
// lists.
const QStringList kClientOps = {"subscription", "saveSubscription", "strategies", "stats", "marketplace",
                                "marketplaceDetail", "rateStrategy", "setStrategySubscribed", "myStrategies", "createStrategy",
                                "updateStrategy", "deleteStrategy", "deliveryReport", "backtest"};

}  // namespace

// Each test function gets a fresh development fixture and starts signed out. Rows that need a
// session call signIn themselves.
class TestSignalService : public QObject {
  Q_OBJECT

  std::unique_ptr<DevFixture> m_dev;

  using ListResult = SignalService::Result<SignalPage>;
  // Lists signals with the given query, waiting for the answer. A default query is what the pages
  // and listFailures rows use.
  ListResult list(SignalQuery q = {}) { return QCoro::waitFor(SignalService().list(q)); }
  // Replaces the fixture's answer to the signal list GET with the given status and body.
  void fault(int status, const QByteArray& body) { m_dev->server().scriptFault("GET", "/api/3011/signals", {.status = status, .body = body}); }

 private Q_SLOTS:
  // The logout after building the fixture makes every function start without a session. The
  // no-session rows and the "nothing was sent" checks depend on that.
  void init() {
    m_dev = std::make_unique<DevFixture>();
    QCoro::waitFor(AuthService::logout());
  }
  // Logs out while the fixture still exists, then drops it, so no session carries into the next
  // function.
  void cleanup() {
    QCoro::waitFor(AuthService::logout());
    m_dev.reset();
  }

  // The list query's expected text fixes the key order the rows show: page and limit first, then
  // status, symbol, minConfidence and stacked as set, and sortBy and sortOrder last.
  void sendsItsQuery_data() {
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("limit");
    QTest::addColumn<double>("minConfidence");
    QTest::addColumn<QVariant>("stacked");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("query");
    // Keys that are not set are left out entirely. Here there is no minConfidence, no stacked and
    // no symbol, since the symbol is empty.
    QTest::newRow("markets tab") << true << 100 << 0.0 << QVariant() << ""
                                 << "page=1&limit=100&status=open&sortBy=newest&sortOrder=desc";
    QTest::newRow("confidence and stacked") << false << 20 << 0.6 << QVariant(false) << ""
                                            << "page=1&limit=20&minConfidence=0.6&stacked=false&sortBy=newest&sortOrder=desc";
    // A whole confidence keeps a fraction: 1.0 is sent as "1.0", not "1".
    QTest::newRow("whole confidence gets .0") << false << 20 << 1.0 << QVariant() << ""
                                              << "page=1&limit=20&minConfidence=1.0&sortBy=newest&sortOrder=desc";
    // The symbol is encoded as a single value, so "a&b=c" cannot add keys to the query: & becomes
    // %26 and = becomes %3D.
    QTest::newRow("symbol encoded whole") << false << 20 << 0.0 << QVariant(true) << "a&b=c"
                                          << "page=1&limit=20&symbol=a%26b%3Dc&stacked=true&sortBy=newest&sortOrder=desc";
  }
  void sendsItsQuery() {
    QFETCH(bool, open);
    QFETCH(int, limit);
    QFETCH(double, minConfidence);
    QFETCH(QVariant, stacked);
    QFETCH(QString, symbol);
    m_dev->signIn();
    SignalQuery q;
    // The data rows use false, 0 and an invalid QVariant to mean "not given", so only given fields
    // are set on the query.
    if (open) q.status = SignalStatus::open;
    q.limit = limit;
    if (minConfidence > 0) q.minConfidence = minConfidence;
    if (stacked.isValid()) q.stacked = stacked.toBool();
    q.symbol = symbol;
    // The answer is ignored here. Only the request the server recorded is checked.
    list(q);
    const DevRequest r = m_dev->server().lastRequest("/api/3011/signals");
    // FullyEncoded compares the query as sent, percent escapes included, which is how the "symbol
    // encoded whole" row is checked.
    QTEST(r.query.query(QUrl::FullyEncoded), "query");
    QVERIFY(r.header("Authorization").startsWith("Bearer "));
  }

  // Runs against the development back end's own feed without a script. Its open signals number at
  // least five, the newest is SOL, and a limit of 100 holds them on one page.
  void openSignalsNewestFirst() {
    m_dev->signIn();
    SignalQuery q;
    q.status = SignalStatus::open;
    q.limit = 100;
    const ListResult r = list(q);
    QVERIFY(r.first);
    QVERIFY(!r.second);
    QVERIFY(r.first->items.size() >= 5);
    for (const TradeSignal& s : r.first->items) QCOMPARE(s.status, SignalStatus::open);
    QCOMPARE(r.first->items.first().symbol, "SOL");
    QCOMPARE(r.first->totalPages, 1);
  }

  // Scripted pages checking how the page count is worked out. For 45 signals at 20 a page the
  // count is 3, the ceiling of 45/20. An empty feed still has page 1 of 1, and a limit of 0 gives
  // one page instead of dividing by zero.
  void pages_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("totalPages");
    QTest::addColumn<int>("items");
    QTest::newRow("45 by 20") << QByteArray(R"({"data":{"data":[],"total":45,"limit":20}})") << 1 << 3 << 0;
    QTest::newRow("empty feed has a page") << QByteArray(R"({"data":{"data":[],"total":0}})") << 1 << 1 << 0;
    QTest::newRow("limit 0") << QByteArray(R"({"data":{"data":[],"total":500,"limit":0}})") << 1 << 1 << 0;
    // Without a limit in the answer, 20 is used: 90 signals make 5 pages, and the server's page 3
    // is kept.
    QTest::newRow("server's page wins") << QByteArray(R"({"data":{"data":[],"total":90,"page":3}})") << 3 << 5 << 0;
    // A huge limit still gives one page. The page 2.7 is cut to 2, which is unlike the
    // out-of-range pages in listFailures that reject the whole answer.
    QTest::newRow("huge limit") << QByteArray(R"({"data":{"data":[],"total":5,"limit":1e12,"page":2.7}})") << 2 << 1 << 0;
    // Entries that are not objects are dropped one by one, so of [1, {...}, "x"] only the object
    // is kept.
    QTest::newRow("non-objects skipped") << QByteArray(R"({"data":{"data":[1,{"symbol":"btc"},"x"],"total":1}})") << 1
                                         << 1 << 1;
  }
  void pages() {
    QFETCH(QByteArray, body);
    m_dev->signIn();
    // The scripted answer stands in for the feed, so only the page fields of the body decide the
    // outcome.
    fault(200, body);
    const ListResult r = list();
    QVERIFY(r.first);
    QTEST(r.first->page, "page");
    QTEST(r.first->totalPages, "totalPages");
    QTEST(int(r.first->items.size()), "items");
  }

  // Failure texts come in kinds. With no session, the session text is given and nothing is sent. A
  // refusal shows the server's message or, lacking one, the operation's own text. An unreadable or
  // mistyped 200 gives the connection text.
  void listFailures_data() {
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::newRow("no session") << false << 0 << QByteArray() << "Session expired. Please sign in again.";
    QTest::newRow("refused with message") << true << 403 << QByteArray(R"({"message":"Plan required"})")
                                          << "Plan required";
    QTest::newRow("refused without body") << true << 500 << QByteArray() << "Could not load signals.";
    QTest::newRow("not JSON") << true << 200 << QByteArray("<html>") << "Connection error. Check your server.";
    // A listed signal whose status is a number rejects the whole page, not just that signal,
    // unlike the non-objects skipped in the pages rows.
    QTest::newRow("strict member of another kind")
        << true << 200 << QByteArray(R"({"data":{"data":[{"symbol":"BTC","status":5}],"total":1}})")
        << "Connection error. Check your server.";
    // A page that is not a record: its list read as empty would show no signals.
    QTest::newRow("list payload") << true << 200 << QByteArray(R"({"data":[{"symbol":"btc"}]})")
                                  << "Connection error. Check your server.";
    // A page number that fits no whole number: the next page could not be counted from it.
    for (const char* page : {"1e12", "-1e12", "2147483648", "1e308"})
      QTest::addRow("page %s", page) << true << 200
                                     << QByteArray(R"({"data":{"data":[],"total":5,"page":)") + page + "}}"
                                     << "Connection error. Check your server.";
  }
  void listFailures() {
    QFETCH(bool, signedIn);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    if (signedIn) m_dev->signIn();
    // A status of 0 scripts nothing. The no-session row never reaches the server anyway.
    if (status) fault(status, body);
    // Cleared after signIn and scripting, so the count checked below sees only the list call.
    m_dev->server().clearRequests();
    const ListResult r = list();
    QVERIFY(!r.first);
    QTEST(*r.second, "error");
    if (!signedIn) QCOMPARE(m_dev->server().requests().size(), 0);
  }

  // Reading one signal. The symbol is uppercased and the side lowercased. Of the targets, 0, null
  // and -3 are dropped and the rest keep their order. Leverage 2.9 is cut to 2, an unknown status
  // reads as open, and a "user:" strategy with a blank name is labelled "My strategy".
  void signalReader() {
    const TradeSignal s = TradeSignal::fromJson(signalObject(
        R"({"_id":"a1","symbol":"btcusdt","side":"SHORT","takeProfits":[101.5,0,null,-3,104],"suggestedLeverage":2.9,)"
        R"("status":"weird","strategy":"user:42","strategyName":"  "})"));
    QCOMPARE(s.id, "a1");
    QCOMPARE(s.symbol, "BTCUSDT");
    QCOMPARE(s.side, "short");
    QVERIFY(!s.isLong());
    QCOMPARE(s.takeProfits, (QList<double>{101.5, 104}));
    // The final target is the last target kept, 104, not the largest ever listed.
    QCOMPARE(*s.finalTarget(), 104.0);
    QCOMPARE(s.suggestedLeverage, 2);
    QCOMPARE(s.status, SignalStatus::open);
    QCOMPARE(s.strategyLabel(), "My strategy");
    QVERIFY(!s.review);
    // The empty object shows the defaults: a long side, leverage 1 and no final target.
    const TradeSignal plain = TradeSignal::fromJson(signalObject("{}"));
    QVERIFY(plain.isLong());
    QCOMPARE(plain.suggestedLeverage, 1);
    QVERIFY(!plain.finalTarget());
  }

  // An expiry may come as epoch milliseconds, as an ISO string with T, or with a space in place of
  // T. The test holds all three to be the same instant.
  void signalTimes() {
    const TradeSignal ms = TradeSignal::fromJson(signalObject(R"({"expiresAt":1718000000000})"));
    const TradeSignal iso = TradeSignal::fromJson(signalObject(R"({"expiresAt":"2024-06-10T06:13:20Z"})"));
    const TradeSignal spaced = TradeSignal::fromJson(signalObject(R"({"expiresAt":"2024-06-10 06:13:20Z"})"));
    const TradeSignal junk = TradeSignal::fromJson(signalObject(R"({"expiresAt":"soon"})"));
    QVERIFY(ms.expiresAt && iso.expiresAt && spaced.expiresAt);
    QCOMPARE(ms.expiresAt->toMSecsSinceEpoch(), iso.expiresAt->toMSecsSinceEpoch());
    QCOMPARE(spaced.expiresAt->toMSecsSinceEpoch(), iso.expiresAt->toMSecsSinceEpoch());
    // Unreadable text only leaves the expiry empty, while an epoch number too large throws
    // ReplyParseError, so the two kinds of bad input end differently.
    QVERIFY(!junk.expiresAt);
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, TradeSignal::fromJson(signalObject(R"({"expiresAt":1e17})")));
  }

  // What each operation sends, and its answer from the development back end.
  void requests_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("answer");
    const QStringList answers = {"value:0.6", "ok", "value:trend_pullback,breakout_retest,range_reversal,momentum_burst",
                                 "value:4", "value:4", "value:trend_pullback", "ok", "ok", "value:2", "value:Dip buyer",
                                 "value:Dip buyer", "true", "value:us-1,us-2", "value:31"};
    for (int i = 0; i < kClientOps.size(); ++i) QTest::newRow(qPrintable(kClientOps[i])) << kClientOps[i] << answers[i];
  }
  // For each operation it checks the method, the path without its query, the body, the JSON
  // content type and a bearer token. The content type is checked on bodiless GET and DELETE
  // requests too.
  void requests() {
    QFETCH(QString, op);
    m_dev->signIn();
    const ClientOp o = clientOp(op);
    QTEST(o.run(), "answer");
    // The prefix picks up whichever operation ran last, so one lookup serves every row.
    const DevRequest r = m_dev->server().lastRequest("/api/3011/");
    QCOMPARE(r.method.toUtf8(), o.method);
    QCOMPARE(r.path, o.path);
    QCOMPARE(r.body, o.body);
    QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
    QVERIFY(r.header("Authorization").startsWith("Bearer "));
    // Of these operations only the backtest carries a query.
    if (op == "backtest") QCOMPARE(r.query.query(), "days=30");
  }

  // Answers scripted for each operation: accepted and refused statuses, odd payloads, non-JSON.
  void answers_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("answer");
    const QByteArray refused = R"({"message":"Nope"})";
    // In the strategies list, 1 is skipped as a non-object, the empty name and the missing name
    // are dropped, and the number 7 is kept as "7". The answer is "value:a,7".
    const QByteArray listed = R"({"data":[1,{"name":"a"},{"name":""},{"x":1},{"name":7}]})";
    auto row = [](const char* name, const QString& op, int status, const QByteArray& body, const QString& answer) {
      QTest::newRow(name) << op << status << body << answer;
    };
    row("subscription list payload", "subscription", 200, "[]", "none");
    row("subscription refused", "subscription", 500, refused, "none");
    row("subscription not json", "subscription", 200, "<html>", "none");
    row("subscription wrong kind", "subscription", 200, R"({"data":{"minConfidence":"x"}})", "none");
    // A subscription needs no "data" wrapper, and when "data" is null the top-level object is read
    // instead.
    row("subscription bare object", "subscription", 200, R"({"minConfidence":0.3})", "value:0.3");
    row("subscription null data", "subscription", 200, R"({"data":null,"minConfidence":0.2})", "value:0.2");
    row("save 201", "saveSubscription", 201, "{}", "ok");
    row("save refused", "saveSubscription", 400, refused, "error:Nope");
    row("save refused bare", "saveSubscription", 500, "", "error:Could not save your preferences.");
    // A message given as a list is shown with one line per entry.
    row("save message list", "saveSubscription", 400, R"({"message":["a","b"]})", "error:a\nb");
    // A known error code's own text replaces the server's message "x".
    row("save known code", "saveSubscription", 404, R"({"code":"SIGNAL_NOT_FOUND","message":"x"})",
        "error:سیگنال پیدا نشد.");
    row("save refused not json", "saveSubscription", 502, "<html>", "error:Could not save your preferences.");
    // An accepted save does not read its body, so non-JSON after a 200 is still "ok". After a 502,
    // non-JSON gives the save's own text.
    row("save accepted not json", "saveSubscription", 200, "<html>", "ok");
    row("detail not json", "marketplaceDetail", 200, "<html>", "none");
    row("detail wrong kind", "marketplaceDetail", 200, R"({"data":{"rating":1}})", "none");
    row("delivery wrong kind", "deliveryReport", 200, R"({"strategies":[{"blockers":{}}]})", "none");
    row("mine wrong kind", "myStrategies", 200, R"([{"conditions":"rsi"}])", "none");
    // A list whose entries are not objects or have no usable name still reads, keeping only what
    // it can.
    row("strategies names", "strategies", 200, listed, "value:a,7");
    row("strategies object", "strategies", 200, R"({"data":{}})", "none");
    row("stats list", "stats", 200, "[]", "none");
    row("stats wrong kind", "stats", 200, R"({"data":{"strategies":"x"}})", "none");
    // Non-objects are skipped from the marketplace, but one entry with a mistyped field, as in the
    // wrong-kind row, rejects the whole list.
    row("marketplace objects only", "marketplace", 200, R"([1,{"strategy":"a"}])", "value:1");
    row("marketplace object", "marketplace", 200, R"({"data":{}})", "none");
    row("marketplace wrong kind", "marketplace", 200, R"([{"stats":5}])", "none");
    row("detail refused", "marketplaceDetail", 404, refused, "none");
    row("rate 201", "rateStrategy", 201, "", "ok");
    row("rate refused", "rateStrategy", 403, "", "error:Could not save your rating.");
    row("subscribe refused", "setStrategySubscribed", 403, "", "error:Could not change your subscription.");
    row("subscribe unknown", "setStrategySubscribed", 404, R"({"code":"SIGNAL_STRATEGY_NOT_FOUND"})",
        "error:" + ApiError::textForCode("SIGNAL_STRATEGY_NOT_FOUND"));
    row("mine object", "myStrategies", 200, R"({"data":{}})", "none");
    row("create 201 object", "createStrategy", 201, R"({"data":{"id":"n","name":"New"}})", "value:New");
    // A create the back end accepted has been stored, whatever its answer: one that cannot be read
    // is a lost answer.
    row("create 201 list", "createStrategy", 201, R"({"data":[]})", "lost");
    row("create refused", "createStrategy", 400, refused, "error:Nope");
    row("create refused bare", "createStrategy", 500, "", "error:Could not create the strategy.");
    row("create not json", "createStrategy", 200, "oops", "lost");
    row("create wrong kind", "createStrategy", 200, R"({"conditions":5})", "lost");
    // An update accepts 200 and 201. A 202 counts as a refusal with the update's own text, and an
    // unreadable accepted answer is lost, as with a create.
    row("update 201", "updateStrategy", 201, R"({"name":"Saved"})", "value:Saved");
    row("update not json", "updateStrategy", 200, "oops", "lost");
    row("update 202", "updateStrategy", 202, R"({"name":"Saved"})", "error:Could not save the strategy.");
    // Only 204 counts as deleted. A 201, like a refusal, reads "false".
    row("delete 204", "deleteStrategy", 204, "", "true");
    row("delete 201", "deleteStrategy", 201, "", "false");
    row("delete refused", "deleteStrategy", 404, refused, "false");
    row("delivery list", "deliveryReport", 200, "[]", "none");
    row("backtest 201", "backtest", 201, R"({"data":{"trades":[{}]}})", "value:1");
    row("backtest refused", "backtest", 400, "", "error:Could not run the backtest.");
    // A backtest whose data is not an object gets the "Unexpected response." text. A mistyped
    // field in it gets the connection text instead.
    row("backtest string", "backtest", 200, R"({"data":"done"})", "error:Unexpected response.");
    row("backtest wrong kind", "backtest", 200, R"({"trades":{}})", "error:Connection error. Check your server.");
  }
  // The script is keyed on the operation's own method and path, so each row changes only the call
  // it exercises.
  void answers() {
    QFETCH(QString, op);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    m_dev->signIn();
    const ClientOp o = clientOp(op);
    m_dev->server().scriptFault(QString::fromLatin1(o.method), o.path, {.status = status, .body = body});
    QString shown;
    try {
      shown = o.run();
    } catch (const ApiCall::AnswerLost&) {
      shown = "lost";
    }
    QTEST(shown, "answer");
  }

  // Without a session nothing is sent; with no server each operation answers its failure.
  void failures_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("noSession");
    QTest::addColumn<QString>("unreachable");
    const QString expired = "error:Session expired. Please sign in again.";
    const QString connection = "error:Connection error. Check your server.";
    const QStringList noSession = {"none", expired, "none", "none", "none", "none", expired, expired,
                                   "none", expired, expired, "false", "none", expired};
    const QStringList unreachable = {"none", connection, "none", "none", "none", "none",
                                     "error:Could not save your rating.", "error:Could not change your subscription.", "none", connection, connection,
                                     "false", "none", connection};
    for (int i = 0; i < kClientOps.size(); ++i)
      QTest::newRow(qPrintable(kClientOps[i])) << kClientOps[i] << noSession[i] << unreachable[i];
  }
  // The same ClientOp runs twice: first with no session, when nothing must be sent, then signed in
  // against an unreachable base, so that the base is the only thing left to fail.
  void failures() {
    QFETCH(QString, op);
    const ClientOp o = clientOp(op);
    m_dev->server().clearRequests();
    QTEST(o.run(), "noSession");
    QCOMPARE(m_dev->server().requests().size(), 0);
    m_dev->signIn();
    ApiConfig::setApiBase(unreachableApiBase());
    QTEST(o.run(), "unreachable");
  }

  // The sizing query: keys in order, numbers in their shortest form with ".0" on whole ones.
  void sizingQuery_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<double>("balance");
    QTest::addColumn<double>("risk");
    QTest::addColumn<int>("leverage");  // 0: none given
    QTest::addColumn<QString>("query");
    QTest::newRow("fractions") << "s1" << 2500.0 << 0.25 << 0 << "signalId=s1&balance=2500.0&riskPercent=0.25";
    QTest::newRow("leverage") << "s1" << 1000.0 << 1.0 << 10 << "signalId=s1&balance=1000.0&riskPercent=1.0&leverage=10";
    QTest::newRow("id is data") << "a&b=c" << 12.5 << 5.0 << 0 << "signalId=a%26b%3Dc&balance=12.5&riskPercent=5.0";
  }
  void sizingQuery() {
    QFETCH(QString, id);
    QFETCH(double, balance);
    QFETCH(double, risk);
    QFETCH(int, leverage);
    m_dev->signIn();
    // A leverage of 0 in the row becomes nullopt, so the leverage key is left out.
    QCoro::waitFor(SignalService().sizing(id, balance, risk, leverage ? std::optional(leverage) : std::nullopt));
    const DevRequest r = m_dev->server().lastRequest("/api/3011/");
    QCOMPARE(r.path, QString("/api/3011/signals/sizing"));
    QTEST(r.query.query(QUrl::FullyEncoded), "query");
  }

  // Sizing answers: the leverage is strict, the other numbers lenient; refusals show their text.
  void sizingAnswers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("answer");
    auto row = [](const char* name, int status, const QByteArray& body, const QString& answer) {
      QTest::newRow(name) << status << body << answer;
    };
    row("no leverage", 200, R"({"data":{"riskAmount":25,"quantity":null}})", "value:risk=25 qty=none lev=1 liq=0");
    row("null leverage", 200, R"({"data":{"leverage":null,"liquidationPrice":90.5}})", "value:risk=none qty=none lev=1 liq=90.5");
    row("leverage cut", 200, R"({"data":{"leverage":7.9,"riskAmount":0}})", "value:risk=0 qty=none lev=7 liq=0");
    // A figure of another kind is no 0 and no guess: it is no figure (a dash), and the others stay.
    row("quantity text", 200, R"({"data":{"riskAmount":25,"quantity":"3"}})", "value:risk=25 qty=none lev=1 liq=0");
    row("risk a flag", 200, R"({"data":{"riskAmount":true}})", "value:risk=none qty=none lev=1 liq=0");
    row("leverage text", 200, R"({"data":{"leverage":"7"}})", "error:Connection error. Check your server.");
    row("data a list", 200, R"({"data":[]})", "error:Unexpected response.");
    row("not json", 200, "<html>", "error:Connection error. Check your server.");
    row("unknown signal", 404, R"({"code":"SIGNAL_NOT_FOUND","message":"x"})", "error:" + ApiError::textForCode("SIGNAL_NOT_FOUND"));
    row("cannot size", 400, R"({"code":"SIGNAL_CANNOT_SIZE"})", "error:" + ApiError::textForCode("SIGNAL_CANNOT_SIZE"));
    row("refused bare", 500, "", "error:Could not size this signal.");
    row("201 is no answer", 201, R"({"data":{}})", "error:Could not size this signal.");
  }
  void sizingAnswers() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    m_dev->signIn();
    m_dev->server().scriptFault("GET", "/api/3011/signals/sizing", {.status = status, .body = body});
    // Sizing is called without a leverage, so the scripted body alone decides the leverage shown.
    QTEST(sizingLine(QCoro::waitFor(SignalService().sizing("s1", 1000, 1))), "answer");
  }

  // The position link: the side defaults to "long" and keeps its case; every failure is none.
  void positionAnswers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("answer");
    QTest::newRow("no side") << 200 << QByteArray(R"({"data":{"connectionId":"c","positionId":7,"symbol":"SOLUSDT"}})")
                             << "value:c|7|SOLUSDT|long";
    QTest::newRow("capitals kept") << 200 << QByteArray(R"({"data":{"positionId":"p","side":"SHORT","qty":2}})")
                                   << "value:|p||SHORT";
    QTest::newRow("qty text") << 200 << QByteArray(R"({"data":{"positionId":"p","qty":"2"}})") << "none";
    QTest::newRow("list") << 200 << QByteArray(R"({"data":[]})") << "none";
    QTest::newRow("not json") << 200 << QByteArray("<html>") << "none";
    QTest::newRow("refused") << 404 << QByteArray(R"({"message":"none"})") << "none";
  }
  void positionAnswers() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    m_dev->signIn();
    m_dev->server().scriptFault("GET", "/api/3011/signals/paper/position/s1", {.status = status, .body = body});
    QTEST(linkLine(QCoro::waitFor(SignalService().myPosition("s1"))), "answer");
  }

  // Without a session neither asks; with no server, sizing says so and the link is none.
  void sizingAndLinkFailures() {
    m_dev->server().clearRequests();
    QCOMPARE(sizingLine(QCoro::waitFor(SignalService().sizing("s1", 100, 1))),
             "error:Session expired. Please sign in again.");
    QCOMPARE(linkLine(QCoro::waitFor(SignalService().myPosition("s1"))), "none");
    QCOMPARE(m_dev->server().requests().size(), 0);
    m_dev->signIn();
    ApiConfig::setApiBase(unreachableApiBase());
    QCOMPARE(sizingLine(QCoro::waitFor(SignalService().sizing("s1", 100, 1))), "error:Connection error. Check your server.");
    QCOMPARE(linkLine(QCoro::waitFor(SignalService().myPosition("s1"))), "none");
  }

  // Ids from outside go into a path as one segment; ordinary ids are unchanged.
  void idsAreOneSegment_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("segment");
    QTest::newRow("ordinary") << "66b1c0de0000000000000001" << "66b1c0de0000000000000001";
    QTest::newRow("slash and space") << "a/b c" << "a%2Fb%20c";
    QTest::newRow("dots and query") << "..?x=1" << "..%3Fx%3D1";
  }
  void idsAreOneSegment() {
    QFETCH(QString, id);
    QFETCH(QString, segment);
    m_dev->signIn();
    // The answers are ignored. Each call is made only for the path it records, read right after
    // it.
    QCoro::waitFor(SignalService().myPosition(id));
    QCOMPARE(m_dev->server().lastRequest("/api/3011/").path, "/api/3011/signals/paper/position/" + segment);
    QCoro::waitFor(SignalService().backtest(id, 7));
    QCOMPARE(m_dev->server().lastRequest("/api/3011/").path, "/api/3011/signals/user-strategies/" + segment + "/backtest");
    QCoro::waitFor(SignalService().updateStrategy(id, sampleStrategy()));
    QCOMPARE(m_dev->server().lastRequest("/api/3011/").method, QString("PATCH"));
    QCOMPARE(m_dev->server().lastRequest("/api/3011/").path, "/api/3011/signals/user-strategies/" + segment);
    QCoro::waitFor(SignalService().deleteStrategy(id));
    QCOMPARE(m_dev->server().lastRequest("/api/3011/").method, QString("DELETE"));
    QCOMPARE(m_dev->server().lastRequest("/api/3011/").path, "/api/3011/signals/user-strategies/" + segment);
  }

  // A backtest stores nothing and may run long: it has its own limit, not the writes' one, and
  // running out of it says so in its own words.
  void backtestHasItsOwnLimit() {
    m_dev->signIn();
    const QString path = "/api/3011/signals/user-strategies/us-1/backtest";
    // Time limits against an answer that takes its time: the delay is the clock the row is about.
    ApiCall::setWriteTimeLimitForTests(TestTiming::held(100));
    SignalService::setBacktestTimeLimitForTests(TestTiming::held(2000));
    // The guard sets both limits back to 0 when the function ends, even when a failed QCOMPARE
    // returns early, so later functions run without these limits.
    auto reset = qScopeGuard([] {
      ApiCall::setWriteTimeLimitForTests(0);
      SignalService::setBacktestTimeLimitForTests(0);
    });
    m_dev->server().scriptFault("POST", path, DevFault{.delayMs = TestTiming::held(400)});
    // No error text means the backtest's answer arrived, so the write limit did not apply to it.
    QCOMPARE(QCoro::waitFor(SignalService().backtest("us-1", 7)).second, std::nullopt);
    SignalService::setBacktestTimeLimitForTests(TestTiming::held(200));
    // Never answered within the row.
    m_dev->server().scriptFault("POST", path, DevFault{.gated = true});
    QCOMPARE(QCoro::waitFor(SignalService().backtest("us-1", 7)).second,
             std::optional<QString>(SignalService::kBacktestTimedOut));
  }

  // The development back end sizes open signals only and links some to the demo's paper positions.
  void devSizingAndLinks() {
    m_dev->signIn();
    SignalService api;
    const auto sized = QCoro::waitFor(api.sizing(devSignalId(0), 2500, 1));
    QVERIFY(sized.first);
    QCOMPARE(sized.first->riskAmount, 25.0);
    QVERIFY(sized.first->quantity > 0 && sized.first->leverage >= 1);
    QCOMPARE(QCoro::waitFor(api.sizing(devSignalId(0), 2500, 1, 10)).first->leverage, 10);
    QCOMPARE(QCoro::waitFor(api.sizing("nope", 2500, 1)).second, std::optional(ApiError::textForCode("SIGNAL_NOT_FOUND")));
    QCOMPARE(QCoro::waitFor(api.sizing(devSignalId(6), 2500, 1)).second,  // already hit its target
             std::optional(ApiError::textForCode("SIGNAL_CANNOT_SIZE")));

    // The first signal's link points to a SOLUSDT long that the exchange still lists for that
    // connection. The fourth signal's link points to a position no longer listed, and the sixth
    // has no link.
    const auto open = QCoro::waitFor(api.myPosition(devSignalId(0)));
    QVERIFY(open);
    QCOMPARE(open->symbol, QString("SOLUSDT"));
    QCOMPARE(open->side, QString("long"));
    const auto positions = QCoro::waitFor(ExchangeService().positions(open->connectionId));
    QVERIFY(positions.first);
    auto held = [&](const QString& id) {
      return std::any_of(positions.first->positions.begin(), positions.first->positions.end(),
                         [&](const ExchangePosition& p) { return p.id == id; });
    };
    QVERIFY(held(open->positionId));
    const auto closed = QCoro::waitFor(api.myPosition(devSignalId(3)));
    QVERIFY(closed);
    QVERIFY(!held(closed->positionId));
    QVERIFY(!QCoro::waitFor(api.myPosition(devSignalId(5))));
  }

  // The strategy name "a b/c" is encoded as one segment for both the detail and the rating paths.
  // Its detail is none, and a rating of 9 is refused as failing validation, while 4 was accepted
  // in requests.
  void marketplaceNamesAreOneSegment() {
    m_dev->signIn();
    QVERIFY(!QCoro::waitFor(SignalService().marketplaceDetail("a b/c")));
    QCOMPARE(m_dev->server().lastRequest("/api/3011/").path, "/api/3011/signals/marketplace/a%20b%2Fc");
    QCoro::waitFor(SignalService().rateStrategy("a b/c", 5));
    QCOMPARE(m_dev->server().lastRequest("/api/3011/").path, "/api/3011/signals/marketplace/a%20b%2Fc/rating");
    QCOMPARE(QCoro::waitFor(SignalService().rateStrategy("trend_pullback", 9)),
             std::optional(ApiError::textForCode("VALIDATION_FAILED")));
  }

  // A strategy's life against the development back end.
  void strategyLifecycle() {
    m_dev->signIn();
    SignalService api;
    UserStrategy s = sampleStrategy();
    const auto created = QCoro::waitFor(api.createStrategy(s));
    QVERIFY(created.first);
    const QString id = created.first->id;
    QVERIFY(!id.isEmpty());
    QVERIFY(created.first->createdAt);
    // The update's answer must come back enabled. The delivery report then lists the strategy as
    // delivering, with paperMirrorOff as its primary blocker.
    const auto updated = QCoro::waitFor(api.updateStrategy(id, created.first->copyWith(true)));
    QVERIFY(updated.first && updated.first->enabled);
    const auto report = QCoro::waitFor(api.deliveryReport());
    QVERIFY(report && report->strategies.contains(id));
    QVERIFY(report->strategies[id].delivers);
    QCOMPARE(report->strategies[id].primary(), std::optional(DeliveryBlocker::paperMirrorOff));
    const auto bt = QCoro::waitFor(api.backtest(id, 7));
    QVERIFY(bt.first);
    QCOMPARE(bt.first->trades.size(), 3);
    // Seven days back tests with 3 trades, while eight are refused as failing validation, as is a
    // strategy with no conditions.
    QCOMPARE(QCoro::waitFor(api.backtest(id, 8)).second, std::optional(ApiError::textForCode("VALIDATION_FAILED")));
    UserStrategy bad = s;
    bad.conditions.clear();
    QCOMPARE(QCoro::waitFor(api.createStrategy(bad)).second, std::optional(ApiError::textForCode("VALIDATION_FAILED")));
    QVERIFY(QCoro::waitFor(api.deleteStrategy(id)));
    QVERIFY(!QCoro::waitFor(api.deleteStrategy(id)));
    QCOMPARE(QCoro::waitFor(api.myStrategies())->size(), 2);  // the two demo strategies
  }
};

TAVLEN_TEST(TestSignalService);
#include "test_signal_service.moc"
