/*
 * Tests the exchange client and its record readers against a development back end that is rebuilt
 * for every test. TestExchangeService drives ExchangeService calls to their end through
 * TestAwait::finish. It scripts one-off faults on the DevServer and then reads back the requests
 * the server logged. TestExchangeRecords calls each record's fromJson directly on hand-written
 * JSON. Before each service test, init makes a fresh fixture, signs out, empties RequestCache and
 * pins its clock to m_nowMs and the time zone to +03:30; cleanup undoes this. Each table checks
 * whether a call answers with an error text, answers with no value, or throws ReplyParseError or
 * NetworkFailure.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

#include "await_task.h"
#include "dev_fixture.h"
#include "services/api_config.h"
#include "services/api_error.h"
#include "services/auth_service.h"
#include "services/exchange_service.h"
#include "services/request_cache.h"
#include "test_main.h"

namespace {

// Base of every exchange route the tests expect. Per-connection routes add "/connections/<id>",
// and the leaderboard and net-worth routes hang directly off it.
const QString kExchangeApi = "/api/3006/exchange";
// Route of the connection "cx-1" that nearly every call uses. Per-connection endpoints append a
// suffix to it, such as "/balances" or "/orders".
const QString kExchangeConn = "/api/3006/exchange/connections/cx-1";
// Text the client is expected to answer with while no one is signed in. Calls whose result carries
// an error slot compare against it.
const QString kNoSession = "Session expired. Please sign in again.";

using ExchangeCall = std::function<QCoro::Task<>(ExchangeService&)>;

// Runs a call to its end, swallowing a failure that reaches the caller; answers whether one did.
bool runIgnoringFailure(ExchangeService& service, const ExchangeCall& call) {
  // Only NetworkFailure is swallowed. ReplyParseError and any other exception still leave this
  // function, so the requests test fails if a call throws something else.
  try {
    TestAwait::finish(call(service));
    return false;
  } catch (const NetworkFailure&) {
    return true;
  }
}

// Drives the task to completion and hands back its value. An exception thrown inside the coroutine
// reaches the caller, which is what the QVERIFY_THROWS_EXCEPTION checks below rely on.
template <class T>
T finishCall(QCoro::Task<T> task) {
  return TestAwait::finish(std::move(task));
}

// Text that is not a JSON object gives an empty QJsonObject rather than an error. figureReaders
// guards against this with its isEmpty check.
QJsonObject exObject(const char* json) { return QJsonDocument::fromJson(json).object(); }

}  // namespace

// Lets QTest::addColumn and QFETCH carry a std::function call as a column of table data.
Q_DECLARE_METATYPE(ExchangeCall)

// The exchange client against the development back end: what it sends, the statuses it accepts,
// the texts it answers and how it reads replies.
class TestExchangeService : public QObject {
  Q_OBJECT

  std::unique_ptr<DevFixture> m_dev;
  // One client is shared by all slots of this class and is not rebuilt between tests. Only the
  // fixture, the session and the RequestCache are reset around each test.
  ExchangeService m_service;
  // Fake time in milliseconds that RequestCache reads through the clock set in init. Tests move it
  // forward to make kept replies expire.
  qint64 m_nowMs = 1'800'000'000'000;

  DevServer& server() { return m_dev->server(); }
  // Makes the dev server answer the next matching request with this status and body instead of its
  // sample data. refusedNetworthIsNotKept shows the fault serves one request only: the following
  // call gets sample points again.
  void fault(const QString& method, const QString& path, int status, const QByteArray& body) {
    server().scriptFault(method, path, DevFault{.status = status, .body = body});
  }
  // GET requests to the path.
  int requestsTo(const QString& path) {
    // Counts GET requests only, so the POSTs made by create and createPaper do not count toward
    // list requests. Each bool comparison adds 0 or 1.
    int n = 0;
    for (const DevRequest& r : server().requests()) n += r.method == "GET" && r.path == path;
    return n;
  }

 private Q_SLOTS:
  void init() {
    // A new fixture per test means the server's request log and scripted faults start empty.
    // requests() depends on this when it expects exactly one logged request.
    m_dev = std::make_unique<DevFixture>();
    // Each test starts signed out, and a test that needs a session calls m_dev->signIn itself.
    // noSessionAnswersWithoutARequest relies on this.
    QCoro::waitFor(AuthService::logout());
    // Cleared before the clock is swapped, so no reply kept by an earlier test can serve this one.
    RequestCache::clear();
    // The lambda captures this, which is why cleanup sets the clock back to nullptr before the
    // fixture goes.
    RequestCache::setClockForTests([this] { return m_nowMs; });
    // 210 * 60 seconds is +03:30. Pinning it makes the tzOffset=210 expected in the pnl-calendar
    // rows independent of the machine's own zone.
    ExchangeService::setTimeZoneForTests(QTimeZone(210 * 60));
  }
  void cleanup() {
    // Sign-out runs while the fixture still exists. waitFor blocks until the logout task has
    // finished.
    QCoro::waitFor(AuthService::logout());
    RequestCache::setClockForTests(nullptr);
    RequestCache::clear();
    ExchangeService::setTimeZoneForTests(std::nullopt);
    // The fixture is destroyed last, after the session, the clock, the cache and the zone have
    // been put back.
    m_dev.reset();
  }

  // ---- requests

  void requests_data() {
    // Each row names one client call and the single request it must produce. The query is compared
    // in its fully encoded form and the body as exact bytes; an empty body column means no body
    // was sent.
    QTest::addColumn<ExchangeCall>("call");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("body");
    const QString c = kExchangeConn;
    // Builds a row and turns the method literal into the QString the method column holds.
    auto row = [](const char* name, ExchangeCall call, const char* method, const QString& path, const QString& query,
                  const QByteArray& body) {
      QTest::newRow(name) << call << QString(method) << path << query << body;
    };
    row("list", [](ExchangeService& s) -> QCoro::Task<> { co_await s.list(); }, "GET", kExchangeApi + "/connections", "", "");
    row("create, every key",
        [](ExchangeService& s) -> QCoro::Task<> { co_await s.create("key12345", "sec", "norvex", "Mine"); }, "POST",
        kExchangeApi + "/connections", "", R"({"exchange":"norvex","apiKey":"key12345","apiSecret":"sec","label":"Mine"})");
    // Empty secret and label are left out of the body, but an empty apiKey is still sent as "".
    // The exchange key goes first, unlike the key order of the row above.
    row("create, empty secret and label",
        [](ExchangeService& s) -> QCoro::Task<> { co_await s.create("", "", "norvex", ""); }, "POST",
        kExchangeApi + "/connections", "", R"({"exchange":"norvex","apiKey":""})");
    // A paper account is created by naming the exchange only, with no key or secret.
    row("createPaper", [](ExchangeService& s) -> QCoro::Task<> { co_await s.createPaper(); }, "POST",
        kExchangeApi + "/connections", "", R"({"exchange":"paper"})");
    row("deleteConnection", [](ExchangeService& s) -> QCoro::Task<> { co_await s.deleteConnection("cx-1"); }, "DELETE",
        c, "", "");
    row("availableExchanges", [](ExchangeService& s) -> QCoro::Task<> { co_await s.availableExchanges(); }, "GET",
        kExchangeApi + "/exchanges", "", "");
    row("balances", [](ExchangeService& s) -> QCoro::Task<> { co_await s.balances("cx-1"); }, "GET", c + "/balances", "", "");
    row("positions", [](ExchangeService& s) -> QCoro::Task<> { co_await s.positions("cx-1"); }, "GET", c + "/positions",
        "", "");
    // Orders of one market carry the symbol in the query. The next row shows that an empty symbol
    // sends no query at all.
    row("orders of a market", [](ExchangeService& s) -> QCoro::Task<> { co_await s.orders("cx-1", "BTCUSDT"); }, "GET",
        c + "/orders", "symbol=BTCUSDT", "");
    row("orders of every market", [](ExchangeService& s) -> QCoro::Task<> { co_await s.orders("cx-1", ""); }, "GET",
        c + "/orders", "", "");
    row("transfers", [](ExchangeService& s) -> QCoro::Task<> { co_await s.transfers("cx-1"); }, "GET", c + "/transfers",
        "", "");
    row("markets", [](ExchangeService& s) -> QCoro::Task<> { co_await s.markets("cx-1"); }, "GET", c + "/markets", "", "");
    // The slash in the symbol must reach the server as %2F inside the query value.
    row("orderbook, slash encoded", [](ExchangeService& s) -> QCoro::Task<> { co_await s.orderbook("cx-1", "BTC/USDT"); },
        "GET", c + "/orderbook", "symbol=BTC%2FUSDT", "");
    // Leaving the symbol out and passing an empty one both send no symbol query.
    row("orderHistory, no symbol", [](ExchangeService& s) -> QCoro::Task<> { co_await s.orderHistory("cx-1"); }, "GET",
        c + "/order-history", "", "");
    row("orderHistory, empty symbol", [](ExchangeService& s) -> QCoro::Task<> { co_await s.orderHistory("cx-1", ""); },
        "GET", c + "/order-history", "", "");
    row("orderHistory of a market",
        [](ExchangeService& s) -> QCoro::Task<> { co_await s.orderHistory("cx-1", "ETHUSDT"); }, "GET",
        c + "/order-history", "symbol=ETHUSDT", "");
    // std::nullopt as the price leaves "price" out. The keys go in the order symbol, side, type,
    // quantity, with the quantity as text.
    row("placeOrder, market",
        [](ExchangeService& s) -> QCoro::Task<> {
          co_await s.placeOrder("cx-1", std::nullopt, "0.5", "BUY", "ETHUSDT", "MARKET");
        },
        "POST", c + "/orders", "", R"({"symbol":"ETHUSDT","side":"BUY","type":"MARKET","quantity":"0.5"})");
    // A price given as empty text is still sent, as "price":"". This differs from std::nullopt in
    // the row above and from the futures order below.
    row("placeOrder, limit with an empty price",
        [](ExchangeService& s) -> QCoro::Task<> { co_await s.placeOrder("cx-1", "", "0.5", "SELL", "ETHUSDT", "LIMIT"); },
        "POST", c + "/orders", "", R"({"symbol":"ETHUSDT","side":"SELL","type":"LIMIT","quantity":"0.5","price":""})");
    // The order id is a path segment here, so its slash is encoded as %2F in the path. An empty
    // symbol adds no query.
    row("cancelOrder, id encoded, no symbol",
        [](ExchangeService& s) -> QCoro::Task<> { co_await s.cancelOrder("cx-1", "a/b", ""); }, "DELETE",
        c + "/orders/a%2Fb", "", "");
    row("cancelOrder with a symbol",
        [](ExchangeService& s) -> QCoro::Task<> { co_await s.cancelOrder("cx-1", "ord-1", "ETHUSDT"); }, "DELETE",
        c + "/orders/ord-1", "symbol=ETHUSDT", "");
    // Defaults: type MARKET and neither price nor leverage. The futures body uses "qty" and
    // "tradeSide", unlike the spot body's "quantity".
    row("placeFuturesOrder, defaults",
        [](ExchangeService& s) -> QCoro::Task<> { co_await s.placeFuturesOrder("cx-1", "0.1", "SELL", "BTCUSDT", "CLOSE"); },
        "POST", c + "/futures/orders", "",
        R"({"symbol":"BTCUSDT","side":"SELL","tradeSide":"CLOSE","qty":"0.1","type":"MARKET"})");
    // For futures an empty price is left out, unlike the spot LIMIT order above that sends
    // "price":"".
    row("placeFuturesOrder, empty price left out",
        [](ExchangeService& s) -> QCoro::Task<> {
          co_await s.placeFuturesOrder("cx-1", "0.1", "BUY", "BTCUSDT", "OPEN", "LIMIT", "", std::nullopt);
        },
        "POST", c + "/futures/orders", "",
        R"({"symbol":"BTCUSDT","side":"BUY","tradeSide":"OPEN","qty":"0.1","type":"LIMIT"})");
    // The price goes as text and the leverage as a JSON number.
    row("placeFuturesOrder, price and leverage",
        [](ExchangeService& s) -> QCoro::Task<> {
          co_await s.placeFuturesOrder("cx-1", "0.1", "BUY", "BTCUSDT", "OPEN", "LIMIT", "60000", 5);
        },
        "POST", c + "/futures/orders", "",
        R"({"symbol":"BTCUSDT","side":"BUY","tradeSide":"OPEN","qty":"0.1","type":"LIMIT","price":"60000","leverage":5})");
    // The arguments are sl 95.5, tp 0.0. A tp of 0 is left out and prices go as numbers.
    row("setPositionTpSl, tp 0 left out",
        [](ExchangeService& s) -> QCoro::Task<> { co_await s.setPositionTpSl("cx-1", "pos-1", 95.5, 0.0, "BTCUSDT"); },
        "POST", c + "/positions/tpsl", "", R"({"symbol":"BTCUSDT","positionId":"pos-1","slPrice":95.5})");
    // When both are given, "tpPrice" is written before "slPrice" even though the call passes the
    // sl first. 120.0 is written as 120.
    row("setPositionTpSl, both",
        [](ExchangeService& s) -> QCoro::Task<> { co_await s.setPositionTpSl("cx-1", "pos-1", 90.0, 120.0, "BTCUSDT"); },
        "POST", c + "/positions/tpsl", "", R"({"symbol":"BTCUSDT","positionId":"pos-1","tpPrice":120,"slPrice":90})");
    row("paperStats", [](ExchangeService& s) -> QCoro::Task<> { co_await s.paperStats("cx-1"); }, "GET",
        c + "/paper/stats", "", "");
    // A POST with no body at all: the expected body column is empty.
    row("resetPaper, no body", [](ExchangeService& s) -> QCoro::Task<> { co_await s.resetPaper("cx-1"); }, "POST",
        c + "/paper/reset", "", "");
    // false picks the direction "toSpot". The amount 25 is a JSON number.
    row("paperTransfer to spot", [](ExchangeService& s) -> QCoro::Task<> { co_await s.paperTransfer("cx-1", false, 25); },
        "POST", c + "/paper/transfer", "", R"({"amount":25,"direction":"toSpot"})");
    row("depositAssets", [](ExchangeService& s) -> QCoro::Task<> { co_await s.depositAssets("cx-1"); }, "GET",
        c + "/deposit-assets", "", "");
    // The space in the asset name is sent as %20 in the query.
    row("depositAddress, space encoded",
        [](ExchangeService& s) -> QCoro::Task<> { co_await s.depositAddress("cx-1", "US DT"); }, "GET",
        c + "/deposit-address", "asset=US%20DT", "");
    // An empty memo is left out. Amount 12.5 is a number, and the keys go asset, network, address,
    // amount.
    row("exchangeWithdraw, empty memo left out",
        [](ExchangeService& s) -> QCoro::Task<> {
          co_await s.exchangeWithdraw("cx-1", "Taddr", "USDT", "", "TRC20", 12.5);
        },
        "POST", c + "/withdraw", "", R"({"asset":"USDT","network":"TRC20","address":"Taddr","amount":12.5})");
    // A non-empty memo is appended after the amount.
    row("exchangeWithdraw with a memo",
        [](ExchangeService& s) -> QCoro::Task<> { co_await s.exchangeWithdraw("cx-1", "r1", "XRP", "77", "XRP", 20); },
        "POST", c + "/withdraw", "", R"({"asset":"XRP","network":"XRP","address":"r1","amount":20,"memo":"77"})");
    row("bankAccounts", [](ExchangeService& s) -> QCoro::Task<> { co_await s.bankAccounts("cx-1"); }, "GET",
        c + "/bank-accounts", "", "");
    // Both the bank account id and the amount go as numbers.
    row("fiatWithdraw", [](ExchangeService& s) -> QCoro::Task<> { co_await s.fiatWithdraw("cx-1", 1, 5000); }, "POST",
        c + "/fiat-withdraw", "", R"({"bankAccountId":1,"amount":5000})");
    // The fast withdrawal names its amount "usdtAmount", not "amount".
    row("fastTomanWithdraw", [](ExchangeService& s) -> QCoro::Task<> { co_await s.fastTomanWithdraw("cx-1", 2, 10.5); },
        "POST", c + "/fast-toman-withdraw/operations", "", R"({"bankAccountId":2,"usdtAmount":10.5})");
    row("fastTomanWithdrawStatus",
        [](ExchangeService& s) -> QCoro::Task<> { co_await s.fastTomanWithdrawStatus("cx-1", "fw-9"); }, "GET",
        c + "/fast-toman-withdraw/operations/fw-9", "", "");
    // Recovery posts to the operation's own path plus "/recover", with the bank account to use.
    row("recoverFastTomanWithdraw",
        [](ExchangeService& s) -> QCoro::Task<> { co_await s.recoverFastTomanWithdraw("cx-1", "fw-9", 3); }, "POST",
        c + "/fast-toman-withdraw/operations/fw-9/recover", "", R"({"bankAccountId":3})");
    row("fastTomanWithdrawHistory",
        [](ExchangeService& s) -> QCoro::Task<> { co_await s.fastTomanWithdrawHistory("cx-1"); }, "GET",
        c + "/fast-toman-withdraw/operations", "", "");
    row("positionHistory", [](ExchangeService& s) -> QCoro::Task<> { co_await s.positionHistory("cx-1"); }, "GET",
        c + "/position-history", "", "");
    // Without a day count the call asks for 182 days. tzOffset=210 comes from the zone pinned in
    // init.
    row("pnlCalendar", [](ExchangeService& s) -> QCoro::Task<> { co_await s.pnlCalendar("cx-1"); }, "GET",
        c + "/pnl-calendar", "days=182&tzOffset=210", "");
    // The all-connections calendar lives under /connections itself, and the day count passed here,
    // 62, is sent as given.
    row("pnlCalendarAll", [](ExchangeService& s) -> QCoro::Task<> { co_await s.pnlCalendarAll(62); }, "GET",
        kExchangeApi + "/connections/pnl-calendar", "days=62&tzOffset=210", "");
    row("pnlCalendarDay", [](ExchangeService& s) -> QCoro::Task<> { co_await s.pnlCalendarDay("cx-1", "2026-03-01"); },
        "GET", c + "/pnl-calendar/2026-03-01", "tzOffset=210", "");
    row("pnlCalendarAllDay", [](ExchangeService& s) -> QCoro::Task<> { co_await s.pnlCalendarAllDay("2026-03-01"); },
        "GET", kExchangeApi + "/connections/pnl-calendar/2026-03-01", "tzOffset=210", "");
    // true selects league=paper. The next row shows false selecting league=real.
    row("leaderboard, paper", [](ExchangeService& s) -> QCoro::Task<> { co_await s.leaderboard(30, true); }, "GET",
        kExchangeApi + "/leaderboard", "days=30&league=paper", "");
    // The trader name is a path segment, so both its space (%20) and its slash (%2F) are encoded.
    row("traderProfile, name encoded",
        [](ExchangeService& s) -> QCoro::Task<> { co_await s.traderProfile("a b/c", 7, false); }, "GET",
        kExchangeApi + "/leaderboard/user/a%20b%2Fc", "days=7&league=real", "");
    row("alertPrefs", [](ExchangeService& s) -> QCoro::Task<> { co_await s.alertPrefs(); }, "GET",
        kExchangeApi + "/connections/alert-prefs", "", "");
    // AlertPrefs defaults with only pnlStepPct changed to 2.5. All nine keys are always sent in
    // this fixed order, and the default trigger 1.0 is written as 1.
    row("saveAlertPrefs, nine keys in order",
        [](ExchangeService& s) -> QCoro::Task<> { co_await s.saveAlertPrefs(AlertPrefs().copyWith({.pnlStepPct = 2.5})); },
        "PUT", kExchangeApi + "/connections/alert-prefs", "",
        R"({"enabled":false,"positionOpen":true,"positionClose":true,"pnlMoves":true,"pnlStepPct":2.5,)"
        R"("notifyEmail":true,"notifyTelegram":true,"autoBreakeven":false,"breakevenTriggerPct":1})");
    // Net-worth history is not under /connections. The period passes through unchanged as "type".
    row("networthHistory", [](ExchangeService& s) -> QCoro::Task<> { co_await s.networthHistory("1w"); }, "GET",
        "/api/3006/exchange/networth/history", "type=1w", "");
  }
  void requests() {
    QFETCH(ExchangeCall, call);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QByteArray, body);
    m_dev->signIn();
    // Whether the call succeeded does not matter here, only what it sent. A network failure is
    // therefore ignored.
    runIgnoringFailure(m_service, call);
    const QList<DevRequest> sent = server().requests();
    // Exactly one request: the call neither retries nor makes a second request.
    QCOMPARE(sent.size(), 1);
    const DevRequest& r = sent.first();
    QCOMPARE(r.method, method);
    QCOMPARE(r.path, path);
    // FullyEncoded keeps %2F and %20 as sent, so the rows can state the encoding they expect.
    QCOMPARE(r.query.toString(QUrl::FullyEncoded), query);
    QCOMPARE(r.body, body);
    // Every request carries the JSON Content-Type and a Bearer token, including GET and DELETE
    // requests without a body.
    QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
    QVERIFY(r.header("Authorization").startsWith("Bearer "));
  }

  // ---- statuses and texts

  void successStatuses_data() {
    // Each row pairs a call with a scripted status and says whether the client accepts it.
    // Accepted statuses differ by call: create takes 201 but not 204, delete takes 200 but not
    // 201, withdraw takes 201 but not 202, a balances read refuses 201, and saving prefs takes 200
    // but not 201.
    QTest::addColumn<QString>("which");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("create 201") << "create" << 201 << true;
    QTest::newRow("create 204") << "create" << 204 << false;
    QTest::newRow("delete 200") << "delete" << 200 << true;
    QTest::newRow("delete 201") << "delete" << 201 << false;
    QTest::newRow("cancel 201") << "cancel" << 201 << true;
    QTest::newRow("tpsl 201") << "tpsl" << 201 << true;
    QTest::newRow("withdraw 201") << "withdraw" << 201 << true;
    QTest::newRow("withdraw 202") << "withdraw" << 202 << false;
    QTest::newRow("balances 201") << "balances" << 201 << false;
    QTest::newRow("save prefs 200") << "prefs" << 200 << true;
    QTest::newRow("save prefs 201") << "prefs" << 201 << false;
  }
  void successStatuses() {
    QFETCH(QString, which);
    QFETCH(int, status);
    QFETCH(bool, succeeds);
    m_dev->signIn();
    // Readable as a prefs reply with enabled true. AlertPrefs() has enabled false, so a save that
    // reads back true proves the reply was used, not the value sent.
    const QByteArray reply = R"({"data":{"enabled":true}})";
    const QString c = kExchangeConn;
    bool ok = false;
    if (which == "create") {
      fault("POST", kExchangeApi + "/connections", status, reply);
      // create answers an optional error text, and having none means success.
      ok = !finishCall(m_service.create("key12345", "s", "norvex", ""));
    } else if (which == "delete") {
      fault("DELETE", c, status, reply);
      const auto error = finishCall(m_service.deleteConnection("cx-1"));
      ok = !error;
      // A refused delete gets this fixed text, since the scripted body carries no message.
      if (error) QCOMPARE(*error, QString("Could not remove the connection."));
    } else if (which == "cancel") {
      fault("DELETE", c + "/orders/o1", status, reply);
      ok = !finishCall(m_service.cancelOrder("cx-1", "o1", ""));
    } else if (which == "tpsl") {
      fault("POST", c + "/positions/tpsl", status, reply);
      const TpSlResult r = finishCall(m_service.setPositionTpSl("cx-1", "p", 1.0, 2.0, "BTCUSDT"));
      // TpSlResult is a pair: first holds the outcome and second an optional error text. Success
      // needs first true and no error.
      ok = r.first && !r.second;
    } else if (which == "withdraw") {
      fault("POST", c + "/withdraw", status, reply);
      // The withdraw result carries its error in a field rather than in a pair.
      ok = !finishCall(m_service.exchangeWithdraw("cx-1", "a", "USDT", "", "TRC20", 1)).error;
    } else if (which == "balances") {
      fault("GET", c + "/balances", status, reply);
      const auto r = finishCall(m_service.balances("cx-1"));
      ok = r.first.has_value();
      // A refused balances read answers no value and this fixed text.
      if (!ok) QCOMPARE(*r.second, QString("Could not fetch balances from the exchange."));
    } else if (which == "prefs") {
      fault("PUT", kExchangeApi + "/connections/alert-prefs", status, reply);
      const auto saved = finishCall(m_service.saveAlertPrefs(AlertPrefs()));
      ok = saved.has_value();
      // The saved prefs are read from the reply: enabled is true there but false in what was sent.
      if (ok) QCOMPARE(saved->enabled, true);
    }
    QCOMPARE(ok, succeeds);
  }

  // Without a session, every call answers at once with no value or with kNoSession, depending on
  // its result type. The server log must stay empty.
  void noSessionAnswersWithoutARequest() {
    QVERIFY(!finishCall(m_service.list()));
    QVERIFY(!finishCall(m_service.availableExchanges()));
    // deleteConnection answers an optional error text, so the session text arrives as that error.
    QCOMPARE(finishCall(m_service.deleteConnection("cx-1")), std::optional<QString>(kNoSession));
    const auto pair = finishCall(m_service.balances("cx-1"));
    QVERIFY(!pair.first);
    QCOMPARE(pair.second, std::optional<QString>(kNoSession));
    QCOMPARE(finishCall(m_service.exchangeWithdraw("cx-1", "a", "USDT", "", "TRC20", 1)).error,
             std::optional<QString>(kNoSession));
    const TpSlResult tpsl = finishCall(m_service.setPositionTpSl("cx-1", "p", 1.0, 2.0, "BTCUSDT"));
    QVERIFY(!tpsl.first);
    QCOMPARE(tpsl.second, std::optional<QString>(kNoSession));
    QVERIFY(!finishCall(m_service.paperStats("cx-1")));
    QVERIFY(!finishCall(m_service.alertPrefs()));
    QVERIFY(!finishCall(m_service.saveAlertPrefs(AlertPrefs())));
    // Net-worth history gives the session text in the second member of its pair.
    QCOMPARE(finishCall(m_service.networthHistory("1w")).second, std::optional<QString>(kNoSession));
    // The whole list of calls above produced no request.
    QVERIFY(server().requests().isEmpty());
    // Nothing was kept: signed in, the list is asked of the back end.
    m_dev->signIn();
    QVERIFY(finishCall(m_service.list()));
  }

  void errorTexts_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    // A known code wins over the message: the text comes from ApiError, not from "bad key".
    QTest::newRow("known code") << QByteArray(R"({"code":"EXCHANGE_INVALID_API_KEY","message":"bad key"})")
                                << ApiError::textForCode("EXCHANGE_INVALID_API_KEY");
    // With an unknown code, a message given as a list is joined with newlines: "one", "two" gives
    // "one\ntwo".
    QTest::newRow("unknown code, message list") << QByteArray(R"({"code":"NOPE","message":["one","two"]})")
                                                << QString("one\ntwo");
    QTest::newRow("message text") << QByteArray(R"({"message":"Key revoked"})") << QString("Key revoked");
    // With no usable message, or a body that is not JSON, create falls back to its own fixed text.
    QTest::newRow("no message") << QByteArray(R"({"statusCode":400})") << QString("Could not connect the exchange.");
    QTest::newRow("not JSON") << QByteArray("<html>") << QString("Could not connect the exchange.");
    // An empty message is not used; a different fixed fallback text is expected instead.
    QTest::newRow("empty message") << QByteArray(R"({"message":""})") << QString("خطای نامشخص");
  }
  void errorTexts() {
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    // Guards against a row whose expected text came back empty, for example from textForCode.
    QVERIFY(!text.isEmpty());
    m_dev->signIn();
    // Every row is a 400 from create, so the texts differ only by the body.
    fault("POST", kExchangeApi + "/connections", 400, body);
    QCOMPARE(finishCall(m_service.create("key12345", "s", "norvex", "")), std::optional<QString>(text));
  }

  void failuresReachTheCaller() {
    m_dev->signIn();
    // A 200 whose body is not JSON throws ReplyParseError rather than answering a text. This
    // differs from the 400 in errorTexts, where a non-JSON body gives create's fixed text.
    fault("GET", kExchangeConn + "/balances", 200, "not json");
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, finishCall(m_service.balances("cx-1")));
    // A null "data" for the connection list throws as well; the list is never treated as empty.
    fault("GET", kExchangeApi + "/connections", 200, R"({"data":null})");
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, finishCall(m_service.list()));
    // A catalogue entry that cannot be read is left out and counted; the catalogue stays.
    fault("GET", kExchangeApi + "/exchanges", 200, R"({"data":[{"slug":"x","capabilities":[]},{"slug":"y"}]})");
    const auto catalogue = finishCall(m_service.availableExchanges());
    QVERIFY(catalogue && catalogue->size() == 1 && catalogue->first().slug == "y" && catalogue->leftOut == 1);
    // A catalogue whose "data" is an object instead of a list throws; only single entries are left
    // out.
    fault("GET", kExchangeApi + "/exchanges", 200, R"({"data":{"slug":"x"}})");
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, finishCall(m_service.availableExchanges()));
    // With an API base that cannot be reached, the call throws NetworkFailure rather than
    // answering an error text.
    ApiConfig::setApiBase(unreachableApiBase());
    QVERIFY_THROWS_EXCEPTION(NetworkFailure, finishCall(m_service.deleteConnection("cx-1")));
  }

  // What each method makes of a "data" of the wrong kind.
  // Every list of an account's records read through the client: one element it cannot read (not a
  // record, a member of the wrong kind, without what identifies it) is left out and counted, and
  // the rows around it stay; the call never fails for it.
  void oneRowThatCannotBeReadIsLeftOut_data() {
    QTest::addColumn<QString>("path");     // under the connection, or the leaderboard's own
    QTest::addColumn<QString>("member");   // the list's member of "data"
    QTest::addColumn<QJsonObject>("row");  // a good row
    QTest::addColumn<QJsonValue>("bad");   // what stands in the middle row's place
    const QJsonObject market{{"symbol", "BTCUSDT"}, {"baseAsset", "BTC"}, {"price", 1}};
    const QJsonObject transfer{{"type", "withdraw"}, {"asset", "USDT"}, {"amount", 5}};
    const QJsonObject trade{{"orderId", "o1"}, {"symbol", "BTCUSDT"}, {"qty", 1}};
    const QJsonObject asset{{"asset", "BTC"}, {"name", "Bitcoin"}};
    const QJsonObject position{{"tradeId", "p1"}, {"symbol", "ETHUSDT"}, {"pnl", 2}};
    const QJsonObject entry{{"rank", 1}, {"username", "ann"}, {"pnl", 3}};
    // Builds a bad row from a good one: an undefined value removes the key, and any other value
    // replaces it with one of the wrong kind.
    const auto with = [](QJsonObject o, const char* key, const QJsonValue& v) {
      if (v.isUndefined())
        o.remove(QLatin1String(key));
      else
        o.insert(QLatin1String(key), v);
      return QJsonValue(o);
    };
    // 7 is not a record at all. Other rows use a list or a text in the same place.
    QTest::newRow("transfers: not a record") << "/transfers"
                                             << "transfers" << transfer << QJsonValue(7);
    QTest::newRow("transfers: a text of another kind") << "/transfers"
                                                       << "transfers" << transfer << with(transfer, "network", 5);
    // A list that holds a good market is still not a record and is left out.
    QTest::newRow("markets: not a record") << "/markets"
                                           << "markets" << market << QJsonValue(QJsonArray{market});
    QTest::newRow("markets: no symbol") << "/markets"
                                        << "markets" << market << with(market, "symbol", QJsonValue::Undefined);
    QTest::newRow("markets: a text of another kind") << "/markets"
                                                     << "markets" << market << with(market, "quoteAsset", true);
    QTest::newRow("past orders: not a record") << "/order-history"
                                               << "trades" << trade << QJsonValue(7);
    QTest::newRow("deposit assets: not a record") << "/deposit-assets"
                                                  << "assets" << asset << QJsonValue("BTC");
    QTest::newRow("deposit assets: no asset") << "/deposit-assets"
                                              << "assets" << asset << with(asset, "asset", QJsonValue::Undefined);
    QTest::newRow("deposit assets: a name of another kind") << "/deposit-assets"
                                                            << "assets" << asset << with(asset, "name", 5);
    QTest::newRow("past positions: not a record") << "/position-history"
                                                  << "positions" << position << QJsonValue(7);
    QTest::newRow("past positions: a text of another kind") << "/position-history"
                                                            << "positions" << position << with(position, "side", 1);
    // No leading slash: this value marks the leaderboard, whose route is not under the connection.
    QTest::newRow("leaderboard: not a record") << "leaderboard"
                                               << "entries" << entry << QJsonValue(7);
  }
  void oneRowThatCannotBeReadIsLeftOut() {
    QFETCH(QString, path);
    QFETCH(QString, member);
    QFETCH(QJsonObject, row);
    QFETCH(QJsonValue, bad);
    m_dev->signIn();
    // The bad row sits between two good ones, so the expected "2 kept, 1 left out" shows that rows
    // on both sides survive.
    const QJsonArray list{row, bad, row};
    // The reply has the shape {"data":{member:[row, bad, row]}}, which is the nesting every list
    // call here reads.
    const QByteArray reply = QJsonDocument(QJsonObject{{"data", QJsonObject{{member, list}}}}).toJson();
    const bool board = path == "leaderboard";
    fault("GET", board ? kExchangeApi + "/leaderboard" : kExchangeConn + path, 200, reply);
    // How many rows each call kept, and how many it left out; "failed" when the call failed.
    const auto counted = [](const auto& answer) {
      // answer.first is an optional list that carries its own leftOut count next to its size.
      return answer.first ? QString("%1 kept, %2 left out").arg(answer.first->size()).arg(answer.first->leftOut)
                          : QStringLiteral("failed");
    };
    QString got;
    if (board)
      got = counted(finishCall(m_service.leaderboard(30, false)));
    else if (path == "/transfers")
      got = counted(finishCall(m_service.transfers("cx-1")));
    else if (path == "/markets")
      got = counted(finishCall(m_service.markets("cx-1")));
    else if (path == "/order-history")
      got = counted(finishCall(m_service.orderHistory("cx-1", std::nullopt)));
    else if (path == "/deposit-assets")
      got = counted(finishCall(m_service.depositAssets("cx-1")));
    else
      got = counted(finishCall(m_service.positionHistory("cx-1")));
    QCOMPARE(got, QString("2 kept, 1 left out"));
  }

  void wrongKindData_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<QByteArray>("data");
    // A row's error is either a text the call answers, "(unreadable)" for a thrown
    // ReplyParseError, or empty for an empty value with no error.
    QTest::addColumn<QString>("error");  // empty: an empty value and no error
    // A reply without the list is unreadable, never an empty account.
    const QString unexpected = "Unexpected response. Please try again.";
    // A record without its list throws, as a member of the wrong kind does.
    const QString thrown = "(unreadable)";
    // Five shapes of "data": a list, null, a text, an empty object, and an object whose member is
    // a text instead of a list.
    for (const char* d : {"[]", "null", "\"x\"", "{}", R"({"items":"x"})"}) {
      // For example "{}" starts with '{' and so expects a throw for balances, positions and
      // orders, while "[]" expects the unexpected-response text. Transfers and markets answer that
      // text for all five shapes.
      const QString record = QByteArray(d).startsWith('{') ? thrown : unexpected;
      QTest::addRow("balances %s", d) << "balances" << QByteArray(d) << record;
      QTest::addRow("positions %s", d) << "positions" << QByteArray(d) << record;
      QTest::addRow("orders %s", d) << "orders" << QByteArray(d) << record;
      QTest::addRow("transfers %s", d) << "transfers" << QByteArray(d) << unexpected;
      QTest::addRow("markets %s", d) << "markets" << QByteArray(d) << unexpected;
    }
    // An empty list reads as an empty value with no error. Balances also needs its total, per
    // accountRecords.
    QTest::newRow("balances, an empty list") << "balances" << QByteArray(R"({"totalValueUsd":0,"balances":[]})") << "";
    QTest::newRow("positions, an empty list") << "positions" << QByteArray(R"({"positions":[]})") << "";
    QTest::newRow("orders, an empty list") << "orders" << QByteArray(R"({"orders":[]})") << "";
    QTest::newRow("transfers, an empty list") << "transfers" << QByteArray(R"({"transfers":[]})") << "";
    // These four calls each have their own text for a list, null or text in "data". The order
    // book's text lacks "Please try again." and the status call uses "Unexpected status
    // response.".
    for (const char* d : {"[]", "null", "\"x\""}) {
      QTest::addRow("orderbook %s", d) << "orderbook" << QByteArray(d) << "Unexpected response.";
      QTest::addRow("deposit address %s", d) << "address" << QByteArray(d) << "Unexpected response. Please try again.";
      QTest::addRow("status %s", d) << "status" << QByteArray(d) << "Unexpected status response.";
      QTest::addRow("profile %s", d) << "profile" << QByteArray(d) << "Unexpected response. Please try again.";
    }
    QTest::newRow("bank accounts, accounts an object") << "banks" << QByteArray(R"({"accounts":{}})")
                                                       << "Unexpected response. Please try again.";
    // The history call answers its own text both for an object in place of the list and for an
    // object with no list at all.
    QTest::newRow("history, operations an object") << "history" << QByteArray(R"({"operations":{}})")
                                                   << "Unexpected history response.";
    QTest::newRow("history, nothing at all") << "history" << QByteArray("{}") << "Unexpected history response.";
    QTest::newRow("markets, markets not a list") << "markets" << QByteArray(R"({"markets":5})") << unexpected;
  }
  void wrongKindData() {
    QFETCH(QString, which);
    QFETCH(QByteArray, data);
    QFETCH(QString, error);
    m_dev->signIn();
    // "data" is spliced in as raw JSON, so each row's bytes land unchanged inside the reply.
    const QByteArray reply = "{\"data\":" + data + "}";
    const QString c = kExchangeConn;
    std::optional<QString> got;
    bool emptyValue = false;
    try {
      if (which == "balances") {
        fault("GET", c + "/balances", 200, reply);
        const auto r = finishCall(m_service.balances("cx-1"));
        got = r.second;
        // For balances the empty value also needs a zero total and no fetchedAt.
        emptyValue = r.first && r.first->balances.isEmpty() && r.first->totalValueUsd == 0 && !r.first->fetchedAt;
      } else if (which == "positions") {
        fault("GET", c + "/positions", 200, reply);
        const auto r = finishCall(m_service.positions("cx-1"));
        got = r.second;
        emptyValue = r.first && r.first->positions.isEmpty();
      } else if (which == "orders") {
        fault("GET", c + "/orders", 200, reply);
        const auto r = finishCall(m_service.orders("cx-1"));
        got = r.second;
        emptyValue = r.first && r.first->orders.isEmpty();
      } else if (which == "transfers") {
        fault("GET", c + "/transfers", 200, reply);
        const auto r = finishCall(m_service.transfers("cx-1"));
        got = r.second;
        emptyValue = r.first && r.first->isEmpty();
      } else if (which == "markets") {
        fault("GET", c + "/markets", 200, reply);
        const auto r = finishCall(m_service.markets("cx-1"));
        got = r.second;
        emptyValue = r.first && r.first->isEmpty();
      } else if (which == "orderbook") {
        fault("GET", c + "/orderbook", 200, reply);
        got = finishCall(m_service.orderbook("cx-1", "BTCUSDT")).second;
      } else if (which == "address") {
        fault("GET", c + "/deposit-address", 200, reply);
        got = finishCall(m_service.depositAddress("cx-1", "USDT")).second;
      } else if (which == "status") {
        fault("GET", c + "/fast-toman-withdraw/operations/fw-1", 200, reply);
        got = finishCall(m_service.fastTomanWithdrawStatus("cx-1", "fw-1")).second;
      } else if (which == "profile") {
        fault("GET", kExchangeApi + "/leaderboard/user/nova_quant", 200, reply);
        got = finishCall(m_service.traderProfile("nova_quant", 30, false)).second;
      } else if (which == "banks") {
        fault("GET", c + "/bank-accounts", 200, reply);
        got = finishCall(m_service.bankAccounts("cx-1")).second;
      } else if (which == "history") {
        fault("GET", c + "/fast-toman-withdraw/operations", 200, reply);
        got = finishCall(m_service.fastTomanWithdrawHistory("cx-1")).second;
      }
    } catch (const ReplyParseError&) {
      got = "(unreadable)";
    }
    // An empty expected text means the call must answer no error and an empty value.
    if (error.isEmpty()) {
      QVERIFY(!got);
      QVERIFY(emptyValue);
    } else {
      QCOMPARE(got, std::optional<QString>(error));
    }
  }

  void fastWithdrawHistoryChoosesItsList_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("firstStatus");
    // A plain list in "data" is read as the history. The status "A" comes back lower-cased as "a".
    QTest::newRow("data a list") << QByteArray(R"([{"status":"A"}])") << "a";
    // An object's "withdrawals" list is used when "data" is not itself a list.
    QTest::newRow("withdrawals") << QByteArray(R"({"withdrawals":[{"status":"B"}]})") << "b";
    // A null "operations" gives way to "history". The element 2 is left out, and the remaining
    // entry has no status, which reads as "unknown".
    QTest::newRow("operations null, history") << QByteArray(R"({"operations":null,"history":[2,{"usdtAmount":"3"}]})")
                                              << "unknown";
  }
  void fastWithdrawHistoryChoosesItsList() {
    QFETCH(QByteArray, data);
    QFETCH(QString, firstStatus);
    m_dev->signIn();
    fault("GET", kExchangeConn + "/fast-toman-withdraw/operations", 200, "{\"data\":" + data + "}");
    const auto r = finishCall(m_service.fastTomanWithdrawHistory("cx-1"));
    QVERIFY(r.first && !r.second);
    QCOMPARE(r.first->size(), 1);
    QCOMPARE(r.first->first().status, firstStatus);
  }

  // A 2xx toman withdrawal whose reply cannot be read is not a refusal: the money may be moving.
  void acceptedWithdrawalWithoutAReceipt() {
    m_dev->signIn();
    fault("POST", kExchangeConn + "/fiat-withdraw", 201, R"({"data":"ok"})");
    const auto fiat = finishCall(m_service.fiatWithdraw("cx-1", 1, 100));
    // A value with no error, flagged receiptUnread because "data" is a text rather than a receipt.
    QVERIFY(fiat.first && !fiat.second);
    QVERIFY(fiat.first->receiptUnread);
    fault("POST", kExchangeConn + "/fast-toman-withdraw/operations", 200, R"({"data":null})");
    const auto fast = finishCall(m_service.fastTomanWithdraw("cx-1", 1, 10));
    // With a null "data" the result is still a value, with receiptUnread set and an empty
    // operation id.
    QVERIFY(fast.first && fast.first->receiptUnread && fast.first->operationId.isEmpty());
    // A 400 is a refusal, and its message becomes the error text.
    fault("POST", kExchangeConn + "/fiat-withdraw", 400, R"({"message":"Over the limit"})");
    QCOMPARE(finishCall(m_service.fiatWithdraw("cx-1", 1, 100)).second, std::optional<QString>("Over the limit"));
  }

  // ---- the cache and the clock

  void listIsSharedForEightSeconds() {
    // Trace: the first list at t asks the server once. At t + 3 s the kept reply serves the call,
    // so the count stays 1. At t + 9 s a new request is made, so the count is 2.
    m_dev->signIn();
    const QString path = kExchangeApi + "/connections";
    QVERIFY(finishCall(m_service.list()));
    m_nowMs += 3000;
    QVERIFY(finishCall(m_service.list()));
    QCOMPARE(requestsTo(path), 1);
    m_nowMs += 6000;  // 9 s after the first reply
    QVERIFY(finishCall(m_service.list()));
    QCOMPARE(requestsTo(path), 2);
    // `!opt == false` holds only when createPaper answered an error text. The sample data already
    // has a paper connection.
    QVERIFY(!finishCall(m_service.createPaper()) == false);  // the paper account exists: refused
    QVERIFY(finishCall(m_service.list()));
    QCOMPARE(requestsTo(path), 2);  // a refusal leaves the kept list alone
    // A successful create drops the kept list, so the next list call asks again and the count
    // reaches 3.
    QVERIFY(!finishCall(m_service.create("norvex-key-1", "secret", "norvex", "New")));
    const auto after = finishCall(m_service.list());
    QCOMPARE(requestsTo(path), 3);
    // The hint is the last four characters of the key sent, and the new connection comes last.
    QCOMPARE(after->last().apiKeyHint, QString("ey-1"));
    QCOMPARE(after->last().label, QString("New"));
  }

  void refusedNetworthIsNotKept() {
    m_dev->signIn();
    const QString path = "/api/3006/exchange/networth/history";
    // The first call gets the scripted 503, and its message "busy" becomes the error text.
    fault("GET", path, 503, R"({"message":"busy"})");
    QCOMPARE(finishCall(m_service.networthHistory("1w")).second, std::optional<QString>("busy"));
    // The refusal was not kept, so this call asks the server again and gets the sample points.
    const auto pair = finishCall(m_service.networthHistory("1w"));
    QVERIFY(pair.first && !pair.first->points.isEmpty());
    // The clock has not moved, so this third call is served from the kept reply and the request
    // count stays at 2.
    finishCall(m_service.networthHistory("1w"));
    QCOMPARE(requestsTo(path), 2);
  }

  void tzOffset_data() {
    QTest::addColumn<int>("offsetSeconds");
    QTest::addColumn<int>("minutes");
    // Minutes are offset seconds divided by 60, with the sign kept: zones west of UTC are
    // negative, as in -240.
    QTest::newRow("+03:30") << 210 * 60 << 210;
    QTest::newRow("-04:00") << -240 * 60 << -240;
    QTest::newRow("UTC") << 0 << 0;
  }
  void tzOffset() {
    QFETCH(int, offsetSeconds);
    QFETCH(int, minutes);
    ExchangeService::setTimeZoneForTests(QTimeZone(offsetSeconds));
    QCOMPARE(ExchangeService::_tzOffset(), minutes);
    m_dev->signIn();
    finishCall(m_service.pnlCalendarAll());
    // pnlCalendarAll with its default days must send the same minute count as _tzOffset reports.
    QCOMPARE(server().lastRequest(kExchangeApi).query.queryItemValue("tzOffset"), QString::number(minutes));
  }

  // ---- the development back end's sample data read through the client

  void sampleAccountsReadCleanly() {
    m_dev->signIn();
    // The sample data holds three connections, and the third is the paper account.
    const auto conns = *finishCall(m_service.list());
    QCOMPARE(conns.size(), 3);
    QVERIFY(conns[0].capabilities.fiatWithdrawals && conns[0].capabilities.futures);
    QVERIFY(conns[2].isPaper() && conns[2].capabilities.internalTransfers);
    for (const ExchangeConnection& c : conns) {
      // Real connections show a four-character key hint, and the paper account shows none.
      QCOMPARE(c.apiKeyHint.size(), c.isPaper() ? 0 : 4);
      QVERIFY(finishCall(m_service.balances(c.id)).first);
      QVERIFY(finishCall(m_service.positions(c.id)).first);
      QVERIFY(finishCall(m_service.orders(c.id)).first);
      QVERIFY(finishCall(m_service.transfers(c.id)).first);
      const auto markets = *finishCall(m_service.markets(c.id)).first;
      QVERIFY(markets.size() >= 40);
      // The markets list must not start with BTCUSDT.
      QVERIFY(markets.first().symbol != "BTCUSDT");
      const auto book = finishCall(m_service.orderbook(c.id, "BTCUSDT")).first;
      QVERIFY(book && book->asks.size() > 9 && book->bids.size() > 9);
      QVERIFY(finishCall(m_service.positionHistory(c.id)).first);
      QVERIFY(!finishCall(m_service.pnlCalendar(c.id)).first->isEmpty());
    }
    // The toman pair's book must report a sell quantity above 0 and below 1e6.
    const auto toman = *finishCall(m_service.orderbook(conns[0].id, "USDTTMN")).first;
    QVERIFY(toman.sellQty > 0 && toman.sellQty < 1e6);
    const auto banks = *finishCall(m_service.bankAccounts(conns[0].id)).first;
    QVERIFY(banks.accounts.size() >= 2 && banks.tomanBalance > 0);
    // At least one of the sample bank accounts is marked as the default.
    QVERIFY(std::any_of(banks.accounts.begin(), banks.accounts.end(), [](const BankAccount& b) { return b.isDefault; }));
    QVERIFY(finishCall(m_service.paperStats(conns[2].id)));
    QVERIFY(!finishCall(m_service.leaderboard(30, false)).first->isEmpty());
    const auto profile = *finishCall(m_service.traderProfile("nova_quant", 30, false)).first;
    QVERIFY(profile.isFollowing);
    QVERIFY(!profile.daily.isEmpty());
    QVERIFY(finishCall(m_service.alertPrefs()));
    const auto assets = *finishCall(m_service.depositAssets(conns[0].id)).first;
    QVERIFY(assets.size() >= 5);
    const auto usdt = *finishCall(m_service.depositAddress(conns[0].id, "USDT")).first;
    QVERIFY(usdt.networks.size() > 1);
  }
};

// The record readers: one table per record, good, wrong kind, absent and null.
class TestExchangeRecords : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Every figure of the account's records: a number is the figure; absent, null or any other kind, a
  // number written as text included, is no figure (the row draws a dash) and the record stays.
  void figureReaders_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("key");
    // Empty means the member is left out of the object entirely.
    QTest::addColumn<QByteArray>("value");  // the member's JSON, or empty for absent
    QTest::addColumn<QString>("read");       // the figure, "none", or "fails"
    // Ten record and key pairs, each given six rows, make sixty cases. Only a JSON number yields a
    // figure; the text "8090.3" reads as none.
    const QList<QPair<QString, QString>> fields{
        {"holding", "valueUsd"}, {"holding", "free"},        {"holding", "priceUsd"},       {"position", "size"},
        {"position", "markPrice"}, {"position", "unrealizedPnl"}, {"order", "qty"},          {"order", "price"},
        {"positions", "totalUnrealizedPnl"}, {"day", "pnl"}};
    for (const auto& [record, key] : fields) {
      const QString name = record + " " + key;
      QTest::newRow(qPrintable(name + " number")) << record << key << QByteArray("8090.3") << "8090.3";
      QTest::newRow(qPrintable(name + " absent")) << record << key << QByteArray() << "none";
      QTest::newRow(qPrintable(name + " null")) << record << key << QByteArray("null") << "none";
      QTest::newRow(qPrintable(name + " text")) << record << key << QByteArray("\"8090.3\"") << "none";
      QTest::newRow(qPrintable(name + " flag")) << record << key << QByteArray("true") << "none";
      QTest::newRow(qPrintable(name + " object")) << record << key << QByteArray("{\"usd\":1}") << "none";
    }
  }
  void figureReaders() {
    QFETCH(QString, record);
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    QFETCH(QString, read);
    // Each object starts with a member its reader needs, "date" for a day and "asset" otherwise,
    // so a row tests only the figure.
    QByteArray json = record == "day" ? QByteArray(R"({"date":"2026-03-01")") : QByteArray(R"({"asset":"BTC")");
    // The positions record is built around an empty positions list, since that reader needs the
    // list.
    if (record == "positions") json = R"({"positions":[])";
    // An absent row adds nothing, so the object holds only its base member.
    if (!value.isEmpty()) json += ",\"" + key.toUtf8() + "\":" + value;
    json += "}";
    const QJsonObject o = exObject(json.constData());
    // Fails the row if the hand-built JSON did not parse, since exObject would silently give an
    // empty object.
    QVERIFY(!o.isEmpty());
    // Picks the figure the row names from the record's reader. Within each record, any key not
    // matched earlier falls to the last choice.
    auto figure = [&]() -> std::optional<double> {
      if (record == "holding") {
        const ExchangeHolding h = ExchangeHolding::fromJson(o);
        return key == "valueUsd" ? h.valueUsd : key == "free" ? h.free : h.priceUsd;
      }
      if (record == "position") {
        const ExchangePosition p = ExchangePosition::fromJson(o);
        return key == "size" ? p.size : key == "markPrice" ? p.markPrice : p.unrealizedPnl;
      }
      if (record == "order") {
        const ExchangeOrder r = ExchangeOrder::fromJson(o);
        return key == "qty" ? r.qty : r.price;
      }
      if (record == "positions") return ExchangePositions::fromJson(o).totalUnrealizedPnl;
      return PnlDay::fromJson(o).pnl;
    };
    if (read == "fails") {
      QVERIFY_THROWS_EXCEPTION(ReplyParseError, figure());
      return;
    }
    const std::optional<double> got = figure();
    if (read == "none")
      QVERIFY2(!got, "a figure the answer did not give reads as none, never 0");
    else
      QCOMPARE(got, std::optional<double>(read.toDouble()));
  }

  // A holding without a value stays a row of the account, and the other holdings stay with it.
  void oneHoldingWithoutAValueKeepsTheList() {
    const ExchangeBalances b = ExchangeBalances::fromJson(exObject(
        R"({"totalValueUsd":100,"balances":[{"asset":"BTC","valueUsd":60},{"asset":"DOGE"},{"asset":"ETH","valueUsd":null}]})"));
    // All three holdings stay in the list, including the two without a readable value.
    QCOMPARE(b.balances.size(), 3);
    QCOMPARE(b.balances[0].valueUsd, std::optional<double>(60));
    // A missing value and a null one both read as none.
    QVERIFY(!b.balances[1].valueUsd && !b.balances[2].valueUsd);
  }

  void numberReaders() {
    // zeroUnlessNumber reads only JSON numbers, so text, even numeric text, gives 0.
    QCOMPARE(JsonRead::zeroUnlessNumber(QJsonValue("12.5")), 0.0);
    QCOMPARE(JsonRead::zeroUnlessNumber(QJsonValue(3.5)), 3.5);
    // numOrText trims spaces and accepts an exponent, so "1e3" reads as 1000.
    QCOMPARE(JsonRead::numOrText(QJsonValue(" 12.5 ")), 12.5);
    QCOMPARE(JsonRead::numOrText(QJsonValue("1e3")), 1000.0);
    // Text that is not a number, null and a bool all give 0 rather than throwing.
    QCOMPARE(JsonRead::numOrText(QJsonValue("abc")), 0.0);
    QCOMPARE(JsonRead::numOrText(QJsonValue(QJsonValue::Null)), 0.0);
    QCOMPARE(JsonRead::numOrText(QJsonValue(true)), 0.0);
  }

  void connection_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("spot");
    QTest::addColumn<bool>("futures");
    QTest::addColumn<bool>("fails");
    // A numeric _id reads as the text "42". The text "true" turns futures on, while the number 0
    // leaves spot at its default of true.
    QTest::newRow("numeric _id, text flags")
        << QByteArray(R"({"_id":42,"exchange":"norvex","capabilities":{"futures":"true","spot":0}})") << "42" << "norvex"
        << true << true << false;
    // "id" wins over "_id", and "exchangeName" wins over "exchange" for the shown name.
    QTest::newRow("id wins, name given") << QByteArray(R"({"id":"a","_id":"b","exchange":"x","exchangeName":"X"})")
                                         << "a" << "X" << true << false << false;
    // With neither id given, the id reads as the text "null". A null capabilities object keeps the
    // defaults: spot on and futures off.
    QTest::newRow("no ids, null capabilities") << QByteArray(R"({"capabilities":null})") << "null" << "" << true << false
                                               << false;
    // The text "false" turns spot off.
    QTest::newRow("false text") << QByteArray(R"({"capabilities":{"spot":"false"}})") << "null" << "" << false << false
                                << false;
    // Capabilities given as a list, or an exchange given as a number, make the reader throw.
    QTest::newRow("capabilities a list") << QByteArray(R"({"capabilities":[]})") << "" << "" << true << false << true;
    QTest::newRow("exchange a number") << QByteArray(R"({"exchange":5})") << "" << "" << true << false << true;
  }
  void connection() {
    QFETCH(QByteArray, json);
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(bool, spot);
    QFETCH(bool, futures);
    QFETCH(bool, fails);
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    if (fails) {
      QVERIFY_THROWS_EXCEPTION(ReplyParseError, ExchangeConnection::fromJson(o));
      return;
    }
    const ExchangeConnection c = ExchangeConnection::fromJson(o);
    QCOMPARE(c.id, id);
    QCOMPARE(c.exchangeName, name);
    QCOMPARE(c.capabilities.spot, spot);
    QCOMPARE(c.capabilities.futures, futures);
    // In every readable row, transfers, deposits and withdrawals default to on, and internal
    // transfers and fiat withdrawals default to off.
    QVERIFY(c.capabilities.transfers && c.capabilities.deposits && c.capabilities.withdrawals);
    QVERIFY(!c.capabilities.internalTransfers && !c.capabilities.fiatWithdrawals);
  }

  void accountRecords() {
    const auto h = ExchangeHolding::fromJson(exObject(R"({"asset":"BTC","total":2})"));
    // A holding without "free" has none, while "total" reads as 2. A missing icon reads as an
    // empty text.
    QVERIFY(!h.free);
    QCOMPARE(h.total, std::optional<double>(2.0));
    QCOMPARE(h.iconUrl, QString());
    // Balances given as an object instead of a list throws.
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, ExchangeBalances::fromJson(exObject(R"({"totalValueUsd":0,"balances":{}})")));
    // A balance that cannot be read is left out and counted; the others stay.
    const auto someUnread = ExchangeBalances::fromJson(
        exObject(R"({"totalValueUsd":0,"balances":["x",{"asset":"BTC"},{"asset":5},{"total":1}]})"));
    QCOMPARE(someUnread.balances.size(), 1);
    QCOMPARE(someUnread.balances.leftOut, 3);
    // Without its list the record is unreadable, never an account that holds nothing.
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, ExchangeBalances::fromJson(exObject(R"({"totalValueUsd":0,"fetchedAt":"soon"})")));
    // Nor without its worth: an account worth $0.00 is said by a 0, not by nothing.
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, ExchangeBalances::fromJson(exObject(R"({"balances":[]})")));
    const auto b = ExchangeBalances::fromJson(
        exObject(R"({"totalValueUsd":0,"balances":[],"fetchedAt":"2026-03-01T10:00:00Z"})"));
    // The time is read as a UTC instant and handed back in local time.
    QCOMPARE(b.fetchedAt->toUTC(), QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
    QCOMPARE(b.fetchedAt->timeSpec(), Qt::LocalTime);
    // An unreadable fetchedAt reads as none, while the balances themselves stay readable.
    QVERIFY(!ExchangeBalances::fromJson(exObject(R"({"totalValueUsd":0,"balances":[],"fetchedAt":"soon"})")).fetchedAt);

    const auto p = ExchangePosition::fromJson(exObject(R"({"positionId":991,"side":"BUY"})"));
    // A numeric positionId reads as text, side "BUY" counts as long, and a missing tp is a plain
    // 0.0.
    QCOMPARE(p.id, QString("991"));
    QVERIFY(p.isLong());
    QCOMPARE(p.tp, 0.0);
    // "tradeId" wins over "positionId" as the position's id.
    QCOMPARE(ExchangePosition::fromJson(exObject(R"({"tradeId":"t","positionId":1})")).id, QString("t"));
    // "Short" and a missing side are both not long.
    QVERIFY(!ExchangePosition::fromJson(exObject(R"({"side":"Short"})")).isLong());
    QVERIFY(!ExchangePosition::fromJson(exObject("{}")).isLong());

    const auto o = ExchangeOrder::fromJson(exObject(R"({"orderId":123,"type":"LIMIT","side":"LONG","createdAt":5})"));
    // A numeric orderId becomes text and the type is kept as given. The side is lower-cased, and
    // "long" counts as a buy.
    QCOMPARE(o.orderId, QString("123"));
    QCOMPARE(o.type, QString("LIMIT"));
    QCOMPARE(o.side, QString("long"));
    QVERIFY(o.isBuy());

    const auto t = TransferEntry::fromJson(exObject(R"({"asset":"USDT"})"));
    // A transfer without a type counts as a deposit, and "withdrawal" does not.
    QVERIFY(t.isDeposit());
    QVERIFY(!TransferEntry::fromJson(exObject(R"({"type":"withdrawal"})")).isDeposit());
    // An amount written as text reads as none. An explorerUrl that is a number throws.
    QVERIFY(!TransferEntry::fromJson(exObject(R"({"amount":"5"})")).amount);
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, TransferEntry::fromJson(exObject(R"({"explorerUrl":1})")));
  }

  void tradingRecords() {
    const auto m = Market::fromJson(exObject(R"({"symbol":"BTCUSDT","price":5})"));
    // A market without precisions gets 6 digits for amounts and 2 for prices.
    QCOMPARE(m.amountPrecision, 6);
    QCOMPARE(m.pricePrecision, 2);
    // A price written as text reads as none, while a precision written as text throws.
    QVERIFY(!Market::fromJson(exObject(R"({"price":"5"})")).price);
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, Market::fromJson(exObject(R"({"pricePrecision":"2"})")));

    // The bid 1 is not a record and is left out. Missing asks give an empty list, and sellQty is
    // read as 3.
    const auto book = OrderBook::fromJson(exObject(R"({"buyPrice":2,"sellPrice":1,"bids":[1,{"price":2}],"sellQty":3})"));
    QVERIFY(book.asks.isEmpty());
    QCOMPARE(book.bids.size(), 1);
    QCOMPARE(OrderBook::fromJson(exObject(R"({"buyPrice":2,"sellPrice":1})")).sellQty, 0.0);  // no depth known
    // Bids given as an object, or buyQty given as text, make the whole book unreadable.
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, OrderBook::fromJson(exObject(R"({"buyPrice":2,"sellPrice":1,"bids":{}})")));
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, OrderBook::fromJson(exObject(R"({"buyPrice":2,"sellPrice":1,"buyQty":"1"})")));
    // A level without a price it can read is left out and the others stay; one without an amount or
    // total it can read keeps its place with none.
    const auto levels = OrderBook::fromJson(exObject(
        R"({"buyPrice":2,"sellPrice":1,"asks":[{"quantity":1},{"price":null},{"price":"2"},{"price":true},)"
        R"({"price":3,"total":"1"},{"price":4,"quantity":2,"total":8}]})"));
    // Trace of the six asks: a level with no price, a null price, a text price and a bool price
    // are dropped. At price 3 the level stays, with its text total read as none. At price 4 the
    // level stays with total 8.
    QCOMPARE(levels.asks.size(), 2);
    QCOMPARE(levels.asks[0].price, 3.0);
    QCOMPARE(levels.asks[0].quantity, std::nullopt);
    QCOMPARE(levels.asks[0].total, std::nullopt);
    QCOMPARE(levels.asks[1].total, 8.0);
    // A book is read for its prices: without one, or with one null or written as text, it is unreadable.
    for (const char* body : {R"({"sellPrice":1})", R"({"buyPrice":2})", R"({"buyPrice":null,"sellPrice":1})",
                             R"({"buyPrice":"2","sellPrice":1})"})
      QVERIFY_THROWS_EXCEPTION(ReplyParseError, OrderBook::fromJson(exObject(body)));
    // A book built from a single price has buyPrice set and no depth, so sellQty is 0.
    const auto fromPrice = OrderBook::fromPrice("USDTTMN", 90000);
    QCOMPARE(fromPrice.buyPrice, 90000.0);
    QCOMPARE(fromPrice.sellQty, 0.0);

    const auto h = TradeHistoryEntry::fromJson(exObject(R"({"side":"buy","type":"limit","orderId":7})"));
    // Trade history upper-cases its side and type, where ExchangeOrder lower-cases the side. Here
    // "long" is not a buy.
    QCOMPARE(h.side, QString("BUY"));
    QCOMPARE(h.type, QString("LIMIT"));
    QVERIFY(h.isBuy());
    QVERIFY(!TradeHistoryEntry::fromJson(exObject(R"({"side":"long"})")).isBuy());
    // A fee written as text reads as none.
    QVERIFY(!TradeHistoryEntry::fromJson(exObject(R"({"fee":"0.1"})")).fee);

    const auto stats = PaperStats::fromJson(exObject(R"({"equityUsd":100,"totalPnl":null})"));
    // A null totalPnl reads as none, and a missing resetCount is 0.
    QCOMPARE(stats.equityUsd, 100.0);
    QCOMPARE(stats.totalPnl, std::nullopt);
    QCOMPARE(stats.resetCount, 0);
    QCOMPARE(PaperStats::fromJson(exObject(R"({"equityUsd":100,"totalPnl":"5"})")).totalPnl, std::nullopt);
    // The equity is what the stats are read for: missing or of another kind, the reply is unreadable.
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, PaperStats::fromJson(exObject(R"({"equityUsd":"100"})")));
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, PaperStats::fromJson(exObject(R"({"totalPnl":5})")));
    // resetCount written as text throws.
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, PaperStats::fromJson(exObject(R"({"equityUsd":1,"resetCount":"1"})")));
  }

  void fundingRecords() {
    const auto info = DepositAddressInfo::fromJson(exObject(R"({"networks":["x",{"network":"TRC20"}]})"));
    // The text "x" is left out. A network without the flag has deposits off.
    QCOMPARE(info.networks.size(), 1);
    QVERIFY(!info.networks.first().depositEnabled);
    // Networks given as an object throws, and so does a network fee written as text.
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, DepositAddressInfo::fromJson(exObject(R"({"networks":{}})")));
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, DepositNetwork::fromJson(exObject(R"({"fee":"1"})")));

    // A bank account id given as digit text is parsed, non-numeric text gives 0, and 7.9 is cut to
    // 7.
    QCOMPARE(BankAccount::fromJson(exObject(R"({"id":"42"})")).id, 42);
    QCOMPARE(BankAccount::fromJson(exObject(R"({"id":"x"})")).id, 0);
    QCOMPARE(BankAccount::fromJson(exObject(R"({"id":7.9})")).id, 7);
    // availableToday accepts a number written as text, unlike the figures in figureReaders.
    QCOMPARE(BankAccount::fromJson(exObject(R"({"availableToday":"2500000"})")).availableToday, 2500000.0);
    BankAccount account;
    account.iban = "IR820540102680020817909002";
    // A long IBAN shows only its last four characters after four bullets. The four-character value
    // comes back unchanged.
    QCOMPARE(account.shortIban(), QString("••••9002"));
    account.iban = "IR82";
    QCOMPARE(account.shortIban(), QString("IR82"));

    // A receipt whose bankAccount is text throws. A numeric trackingCode becomes text.
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, FiatWithdrawReceipt::fromJson(exObject(R"({"bankAccount":"x"})")));
    QCOMPARE(FiatWithdrawReceipt::fromJson(exObject(R"({"trackingCode":123})")).trackingCode, QString("123"));
    // The fast result takes its operation id from "id", and a missing tracking code is an empty
    // text.
    const auto fast = FastTomanWithdrawResult::fromJson(exObject(R"({"id":"op-1"})"));
    QCOMPARE(fast.operationId, QString("op-1"));
    QCOMPARE(fast.trackingCode, QString());

    const auto status =
        FastTomanWithdrawStatus::fromJson(exObject(R"({"status":"Recovery_Required","recoveryAvailable":true,"failureReason":"r"})"));
    // "Recovery_Required" counts as both terminal and failed, and failureReason becomes the error
    // text.
    QVERIFY(status.isTerminal() && status.isFailure() && status.recoveryAvailable);
    QCOMPARE(status.error, QString("r"));
    const auto unknown = FastTomanWithdrawStatus::fromJson(exObject("{}"));
    // An empty object has the status "unknown", which is not terminal.
    QCOMPARE(unknown.status, QString("unknown"));
    QVERIFY(!unknown.isTerminal());
    FastTomanWithdrawStatus done;
    done.status = "completed";
    // "completed" is terminal without being a failure.
    QVERIFY(done.isTerminal() && !done.isFailure());
  }

  void historyRecords() {
    const auto e = PositionHistoryEntry::fromJson(exObject(R"({"status":"OPEN","side":"LONG","openedAt":"2026-03-01T10:00:00Z"})"));
    // The test expects isOpen false for the status "OPEN", while the side "LONG" counts as long.
    QVERIFY(!e.isOpen());
    QVERIFY(e.isLong());
    QCOMPARE(*e.openedAt, QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
    // A missing status reads as "closed".
    QCOMPARE(PositionHistoryEntry::fromJson(exObject("{}")).status, QString("closed"));
    // An unreadable openedAt reads as none.
    QVERIFY(!PositionHistoryEntry::fromJson(exObject(R"({"openedAt":"never"})")).openedAt);
    // A date without a time reads as local midnight, and a number in closedAt throws.
    QCOMPARE(*PositionHistoryEntry::fromJson(exObject(R"({"closedAt":"2026-03-01"})")).closedAt,
             QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, PositionHistoryEntry::fromJson(exObject(R"({"closedAt":5})")));
    // A pnl written as text reads as none.
    QVERIFY(!PositionHistoryEntry::fromJson(exObject(R"({"pnl":"12"})")).pnl);

    // A calendar day's date is UTC midnight. A missing date, or a date that carries a time,
    // throws.
    QCOMPARE(PnlDay::fromJson(exObject(R"({"date":"2026-03-01","pnl":0})")).date, QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC));
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, PnlDay::fromJson(exObject("{}")));
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, PnlDay::fromJson(exObject(R"({"date":"2026-03-01T10:00:00","pnl":0})")));
    // A day without its result is no day of 0: it has none.
    QVERIFY(!PnlDay::fromJson(exObject(R"({"date":"2026-03-01"})")).pnl);
    // A day without its list of positions is unreadable, never a day without trades.
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, PnlDayDetail::fromJson(exObject(R"({"pnl":0,"positions":{}})")));
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, PnlDayDetail::fromJson(exObject(R"({"pnl":12})")));
    // The element 1 in the positions list is left out, and the empty record is kept.
    QCOMPARE(PnlDayDetail::fromJson(exObject(R"({"pnl":0,"positions":[1,{}]})")).positions.size(), 1);
    // A detail without its pnl is unreadable.
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, PnlDayDetail::fromJson(exObject(R"({"positions":[]})")));

    const auto l = LeaderboardEntry::fromJson(exObject(R"({"pnl":1,"growth":[1,"2",3.5]})"));
    // A missing username reads as "anonymous". In the growth list the text "2" is dropped and the
    // numbers stay.
    QCOMPARE(l.username, QString("anonymous"));
    QCOMPARE(l.growth, (QList<double>{1, 3.5}));
    // A growth given as text instead of a list throws.
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, LeaderboardEntry::fromJson(exObject(R"({"pnl":1,"growth":"1"})")));
    // A trader's result that cannot be read costs that row its figure, not the board.
    QVERIFY(!LeaderboardEntry::fromJson(exObject(R"({"growth":[]})")).pnl);
    // A null pnl costs the row its figure, the same as a missing one.
    QVERIFY(!LeaderboardEntry::fromJson(exObject(R"({"pnl":null})")).pnl);

    const auto idea = TraderIdea::fromJson(exObject(R"({"title":"t"})"));
    // An idea without an asset symbol has none.
    QVERIFY(!idea.assetSymbol);
    const auto profile = TraderProfile::fromJson(exObject(R"({"pnl":0,"followersCount":4,"isFollowing":true})"));
    // copyWith gives a changed copy and leaves the profile it came from as it was.
    const TraderProfile unfollowed = profile.copyWith(false, 3);
    QVERIFY(!unfollowed.isFollowing);
    QCOMPARE(unfollowed.followersCount, 3);
    QVERIFY(profile.isFollowing);
    // A daily series given as an object throws, and a profile without pnl is unreadable.
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, TraderProfile::fromJson(exObject(R"({"pnl":0,"daily":{}})")));
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, TraderProfile::fromJson(exObject(R"({"followersCount":4})")));
  }

  void alertPrefs() {
    const AlertPrefs d = AlertPrefs::fromJson(QJsonObject());
    // Defaults: alerts off, every event and channel on, auto-breakeven off, a 5 % step and a 1 %
    // trigger.
    QVERIFY(!d.enabled && d.positionOpen && d.positionClose && d.pnlMoves && d.notifyEmail && d.notifyTelegram);
    QVERIFY(!d.autoBreakeven);
    QCOMPARE(d.pnlStepPct, 5.0);
    QCOMPARE(d.breakevenTriggerPct, 1.0);
    // A step written as text keeps the default of 5, while a flag given as a number throws.
    QCOMPARE(AlertPrefs::fromJson(exObject(R"({"pnlStepPct":"3"})")).pnlStepPct, 5.0);
    QVERIFY_THROWS_EXCEPTION(ReplyParseError, AlertPrefs::fromJson(exObject(R"({"enabled":1})")));
    // toJson writes all nine keys in a fixed order, with whole numbers written without a decimal
    // point.
    QCOMPARE(d.toJson(), QByteArray(R"({"enabled":false,"positionOpen":true,"positionClose":true,"pnlMoves":true,)"
                                     R"("pnlStepPct":5,"notifyEmail":true,"notifyTelegram":true,"autoBreakeven":false,)"
                                     R"("breakevenTriggerPct":1})"));
    // Fields not named in the designated initializer keep the values of d, and d itself stays
    // unchanged.
    const AlertPrefs changed = d.copyWith({.enabled = true, .breakevenTriggerPct = 2});
    QVERIFY(changed.enabled);
    QCOMPARE(changed.breakevenTriggerPct, 2.0);
    QVERIFY(!d.enabled);
    // Reading back what toJson wrote gives an equal value.
    QCOMPARE(AlertPrefs::fromJson(QJsonDocument::fromJson(changed.toJson()).object()), changed);
  }
};

TAVLEN_TEST(TestExchangeService);
TAVLEN_TEST(TestExchangeRecords);
#include "test_exchange_service.moc"
