/*
 * Tests the wallet client against the development back end: what it sends for each call and what
 * it makes of each kind of reply. Every test slot starts from a new fixture, signed out, with the
 * network cache and the request cache emptied. Calls go through run, which drives the coroutine to
 * its end and records the value or the failure that reached the caller. Checks read both the
 * returned values and the server's record of requests: headers, bodies, queries and how many calls
 * were made.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <memory>

#include <QCoro/QCoroTask>

#include "dev_fixture.h"
#include "services/api_config.h"
#include "services/auth_service.h"
#include "services/request_cache.h"
#include "services/wallet_service.h"
#include "test_main.h"

namespace {

// Every wallet route sits under this prefix, so tests build paths and scripted faults from it.
const QString kBase = "/api/3005/web3/wallets";
// The fixed text the service answers with when no session exists. It is compared verbatim.
const QString kSessionExpired = "Session expired. Please sign in again.";

// What a call came to, with a failure that reached the caller caught inside the coroutine
// (QCoro::waitFor does not carry it out).
template <class T>
struct Outcome {
  // Set only when the call returned; it stays empty when either caught failure ends the call.
  std::optional<T> value;
  bool failed = false;
  // Set only for a WalletParseError, so failed without parseFailed means a NetworkFailure.
  bool parseFailed = false;
};

template <class T, class F>
Outcome<T> run(F call) {
  Outcome<T> out;
  // out is captured by reference. This holds because waitFor below does not return until the
  // coroutine has finished. Only the two failure types are caught here.
  auto task = [&]() -> QCoro::Task<> {
    try {
      out.value = co_await call();
    } catch (const WalletParseError&) {
      out.failed = out.parseFailed = true;
    } catch (const NetworkFailure&) {
      out.failed = true;
    }
  };
  QCoro::waitFor(task());
  return out;
}

}  // namespace

// The wallet client against the development back end: what it sends and what it makes of replies.
class TestWalletService : public QObject {
  Q_OBJECT

  std::unique_ptr<DevFixture> m_dev;
  // One service serves every slot. Shared caches are static, which is why init resets them rather
  // than building a new service.
  WalletService m_service;

  DevServer& server() { return m_dev->server(); }
  void signIn() { m_dev->signIn(); }
  // Scripts the dev server's reply for one method and path, so the next matching request gets this
  // status and body.
  void fault(const QString& method, const QString& path, int status, const QByteArray& body) {
    server().scriptFault(method, path, DevFault{.status = status, .body = body});
  }
  QJsonObject lastBody(const QString& path) { return server().lastRequest(path).jsonObject(); }

 private Q_SLOTS:
  // The fixture is created before logout and the cache resets. Tests that count requests, such as
  // summaryIsShared, then start from zero.
  void init() {
    m_dev = std::make_unique<DevFixture>();
    QCoro::waitFor(AuthService::logout());
    WalletService::resetNetworkCacheForTests();
    RequestCache::clear();
  }
  // Logs out while the fixture still exists, then drops it.
  void cleanup() {
    QCoro::waitFor(AuthService::logout());
    m_dev.reset();
  }

  void listReadsTheDemoWallets() {
    signIn();
    // The value is nested: the outer optional is run's, and the inner empty optional is the
    // service's refusal.
    const auto out = run<std::optional<QList<Wallet>>>([&] { return m_service.list(); });
    QVERIFY(!out.failed && out.value && *out.value);
    const QList<Wallet>& wallets = **out.value;
    QVERIFY(wallets.size() >= 5);
    QCOMPARE(wallets.first().network, QString("TRC20"));
    QVERIFY(wallets.first().isCustodial());
    const DevRequest sent = server().lastRequest(kBase);
    QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
    QVERIFY(sent.header("Authorization").startsWith("Bearer "));
  }

  void noSessionSendsNothing() {
    // With no session, each call answers locally: list gives an empty optional, history and create
    // give kSessionExpired, and the network list gives the fallback.
    const auto list = run<std::optional<QList<Wallet>>>([&] { return m_service.list(); });
    QVERIFY(!list.failed && list.value && !*list.value);
    const auto history = run<WalletResult<WalletChartData>>([&] { return m_service.balanceHistory("1w"); });
    QCOMPARE(history.value->second, kSessionExpired);
    const auto create = run<std::optional<QString>>([&] { return m_service.create("a", "", "TRC20"); });
    QCOMPARE(*create.value, std::optional<QString>(kSessionExpired));
    const auto networks = run<QList<NetworkInfo>>([&] { return m_service.supportedNetworks(); });
    QCOMPARE(*networks.value, WalletService::fallbackNetworks());
    QVERIFY(server().requests().isEmpty());
    // The fallback is not kept: the next call after sign-in asks the service.
    signIn();
    const auto asked = run<QList<NetworkInfo>>([&] { return m_service.supportedNetworks(); });
    QVERIFY(asked.value->size() > 2);
    // The list fetched after sign-in is now the one cachedOrFallbackNetworks returns.
    QCOMPARE(WalletService::cachedOrFallbackNetworks(), *asked.value);
    // Once read, the list survives sign-out.
    QCoro::waitFor(AuthService::logout());
    QCOMPARE(run<QList<NetworkInfo>>([&] { return m_service.supportedNetworks(); }).value->size(), asked.value->size());
  }

  void failuresReachTheCaller() {
    signIn();
    // A 200 reply whose body is not JSON surfaces as a parse failure, not as an empty result.
    fault("GET", kBase, 200, "not json");
    const auto unreadable = run<std::optional<JsonRead::Rows<Wallet>>>([&] { return m_service.list(); });
    QVERIFY(unreadable.parseFailed);
    // A wallet that cannot be read is left out and counted; the list reads.
    fault("GET", kBase, 200, R"({"data":[{"_id":"1","network":5},{"_id":"2","network":"TRC20"}]})");
    const auto oneLeftOut = run<std::optional<JsonRead::Rows<Wallet>>>([&] { return m_service.list(); });
    QVERIFY(!oneLeftOut.failed && *oneLeftOut.value);
    QCOMPARE((*oneLeftOut.value)->size(), 1);
    QCOMPARE((*oneLeftOut.value)->first().id, QString("2"));
    QCOMPARE((*oneLeftOut.value)->leftOut, 1);
    // The list itself of another kind still fails the reply.
    fault("GET", kBase, 200, R"({"data":{"_id":"1"}})");
    QVERIFY(run<std::optional<JsonRead::Rows<Wallet>>>([&] { return m_service.list(); }).parseFailed);
    // A 500 reply is a refusal: an empty optional, with no exception reaching the caller.
    fault("GET", kBase, 500, R"({"message":"boom"})");
    const auto refused = run<std::optional<JsonRead::Rows<Wallet>>>([&] { return m_service.list(); });
    QVERIFY(!refused.failed && !*refused.value);
    // defi and the network list never fail.
    fault("GET", "/api/3005/web3/defi", 200, "garbage");
    const auto defi = run<std::optional<DefiSummary>>([&] { return m_service.defi(); });
    QVERIFY(!defi.failed && !*defi.value);
    fault("GET", kBase + "/meta/networks", 200, R"({"data":[]})");
    QCOMPARE(*run<QList<NetworkInfo>>([&] { return m_service.supportedNetworks(); }).value,
             WalletService::fallbackNetworks());

    // An unreachable base gives a NetworkFailure. This is the only way here to reach failed
    // without parseFailed.
    ApiConfig::setApiBase(unreachableApiBase());
    const auto unreachable = run<std::optional<QList<Wallet>>>([&] { return m_service.list(); });
    QVERIFY(unreachable.failed && !unreachable.parseFailed);
    QVERIFY(run<std::optional<QString>>([&] { return m_service.deleteWallet("x"); }).failed);
  }

  void historyQueries_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("walletId");
    QTest::addColumn<QString>("query");
    // An empty walletId is sent as nullopt, so only type appears in the query.
    QTest::newRow("all wallets") << "1w" << "" << "type=1w";
    QTest::newRow("one wallet") << "24h" << "65f1a9c00000000000000001" << "type=24h&walletId=65f1a9c00000000000000001";
  }
  void historyQueries() {
    QFETCH(QString, type);
    QFETCH(QString, walletId);
    QFETCH(QString, query);
    signIn();
    const auto out = run<WalletResult<WalletChartData>>([&] {
      // Maps the data column's empty string to nullopt, so "1w" with no id yields "type=1w".
      return m_service.balanceHistory(type, walletId.isEmpty() ? std::nullopt : std::optional<QString>(walletId));
    });
    QVERIFY(out.value && out.value->first);
    QVERIFY(out.value->first->points.size() > 2);
    // The query is compared fully encoded, so the order and escaping of parameters must match
    // exactly.
    QCOMPARE(server().lastRequest(kBase + "/history").query.query(QUrl::FullyEncoded), query);
  }

  // A WalletResult pairs a value (first) with a message (second). The cases show three outcomes: a
  // body of the wrong kind gives the generic text, a 503 gives the call's own fixed text, and a
  // 400 with a message passes that message through.
  void recordReadsAnswerPairs() {
    signIn();
    const auto alloc = run<WalletResult<WalletAllocation>>([&] { return m_service.allocation(); });
    QVERIFY(alloc.value->first && !alloc.value->second);
    // allocation always asks for six entries.
    QCOMPARE(server().lastRequest(kBase + "/allocation").query.query(), QString("limit=6"));
    fault("GET", kBase + "/assets", 200, R"({"data":[1]})");
    const auto held = run<WalletResult<HeldAssets>>([&] { return m_service.heldAssets(); });
    QCOMPARE(held.value->second, std::optional<QString>("Unexpected response. Please try again."));
    fault("GET", kBase + "/history", 503, "{}");
    const auto history = run<WalletResult<WalletChartData>>([&] { return m_service.balanceHistory("1w"); });
    QCOMPARE(history.value->second, std::optional<QString>("Could not load the chart."));
    fault("GET", kBase + "/whitelist", 400, R"({"message":"Whitelist offline"})");
    const auto whitelist = run<WalletResult<WhitelistState>>([&] { return m_service.whitelist(); });
    QCOMPARE(whitelist.value->second, std::optional<QString>("Whitelist offline"));
  }

  // The second summary call is answered without a request. summary(true) goes to the server again,
  // which takes the count from 1 to 2.
  void summaryIsShared() {
    signIn();
    const auto first = run<std::optional<WalletSummary>>([&] { return m_service.summary(); });
    const auto second = run<std::optional<WalletSummary>>([&] { return m_service.summary(); });
    QVERIFY(*first.value && *second.value);
    QVERIFY((*first.value)->walletCount >= 5);
    int asked = 0;
    // Adding the bool counts one for each request whose path is exactly the summary route.
    for (const DevRequest& r : server().requests()) asked += r.path == kBase + "/summary";
    QCOMPARE(asked, 1);
    run<std::optional<WalletSummary>>([&] { return m_service.summary(true); });
    asked = 0;
    for (const DevRequest& r : server().requests()) asked += r.path == kBase + "/summary";
    QCOMPARE(asked, 2);
  }

  void changesSendTheirBodies() {
    signIn();
    const QString tron = "TLa2f6VPqDgRE67v1736s7bJ8Ray5wYjU7";
    // An empty optional means the create succeeded. The empty label is left out of the body, as
    // the next comparison shows.
    QCOMPARE(*run<std::optional<QString>>([&] { return m_service.create(tron, "", "TRC20"); }).value,
             std::optional<QString>());
    // Compared byte for byte, so key order and compact form are part of what is checked.
    QCOMPARE(server().lastRequest(kBase).body, QByteArray(R"({"network":"TRC20","address":"TLa2f6VPqDgRE67v1736s7bJ8Ray5wYjU7"})"));
    // The same address again: the back end's code becomes its fixed text.
    const auto again = run<std::optional<QString>>([&] { return m_service.create(tron, "Mine", "TRC20"); });
    // Creating the same address again returns a non-empty error text. Here the label "Mine" is
    // sent because it is not empty.
    QVERIFY(again.value && *again.value && !(*again.value)->isEmpty());
    QVERIFY(lastBody(kBase).contains("label"));

    const auto generated = run<WalletResult<Wallet>>([&] { return m_service.generate("Fresh", "BSC"); });
    QVERIFY(generated.value->first);
    QCOMPARE(generated.value->first->origin, QString("generated"));
    QCOMPARE(server().lastRequest(kBase + "/generate").body, QByteArray(R"({"network":"BSC","label":"Fresh"})"));
    const QString id = generated.value->first->id;

    // Unlike create, updateLabel sends an empty label explicitly.
    QCOMPARE(*run<std::optional<QString>>([&] { return m_service.updateLabel(id, ""); }).value, std::optional<QString>());
    QCOMPARE(server().lastRequest(kBase + "/" + id).body, QByteArray(R"({"label":""})"));

    const auto synced = run<WalletResult<QJsonObject>>([&] { return m_service.sync(id); });
    QVERIFY(synced.value->first);

    QCOMPARE(*run<std::optional<QString>>([&] { return m_service.deleteWallet(id); }).value, std::optional<QString>());
    // The wallet is already deleted, so this second delete returns an error text.
    const auto gone = run<std::optional<QString>>([&] { return m_service.deleteWallet(id); });
    QVERIFY(*gone.value);
    // A 204 is not the 200 a delete needs.
    fault("DELETE", kBase + "/x", 204, "");
    QCOMPARE(*run<std::optional<QString>>([&] { return m_service.deleteWallet("x"); }).value,
             std::optional<QString>("Could not delete the wallet."));
  }

  void pathSegmentsAreEncoded() {
    signIn();
    run<std::optional<QString>>([&] { return m_service.updateLabel("a/b?c", "x"); });
    // The id is encoded as one path segment: "a/b?c" becomes "a%2Fb%3Fc".
    QCOMPARE(server().lastRequest(kBase + "/").path, kBase + "/a%2Fb%3Fc");
  }

  void withdrawSendsAmountAsNumber() {
    signIn();
    const auto wallets = *run<std::optional<QList<Wallet>>>([&] { return m_service.list(); }).value;
    const Wallet& tron = wallets->first();
    const auto sent = run<WalletResult<QJsonObject>>(
        [&] { return m_service.withdraw(tron.id, std::nullopt, "TLa2f6VPqDgRE67v1736s7bJ8Ray5wYjU7", 2); });
    QVERIFY(sent.value->first);
    QVERIFY(sent.value->first->value("txHash").isString());
    QCOMPARE(server().lastRequest(kBase + "/" + tron.id + "/withdraw").body,
             QByteArray(R"({"toAddress":"TLa2f6VPqDgRE67v1736s7bJ8Ray5wYjU7","amount":2.0})"));
  }

  void transactionsPage() {
    signIn();
    const auto wallets = *run<std::optional<QList<Wallet>>>([&] { return m_service.list(); }).value;
    // With no page given, the request is page=1&limit=20, and the demo wallet fills all 20 rows.
    const auto page = run<std::optional<WalletTransactionPage>>([&] { return m_service.transactions(wallets->first().id); });
    QVERIFY(*page.value);
    QCOMPARE((*page.value)->page, 1);
    QCOMPARE((*page.value)->data.size(), 20);
    QCOMPARE(server().lastRequest(kBase + "/" + wallets->first().id + "/transactions").query.query(),
             QString("page=1&limit=20"));
  }

  void sendAssetsFilterByNetwork() {
    signIn();
    // The filter ignores case: "trc20" keeps assets whose network is "TRC20".
    const auto assets = run<WalletResult<JsonRead::Rows<SendAsset>>>([&] { return m_service.sendAssets("trc20"); });
    QVERIFY(assets.value->first && !assets.value->first->isEmpty());
    // whole() holds for the unaltered reply, where no asset was left out.
    QVERIFY(assets.value->first->whole());
    for (const SendAsset& a : *assets.value->first) QCOMPARE(a.network.toUpper(), QString("TRC20"));
    // An asset that cannot be read has no network to filter by: it is counted whatever the network,
    // and the assets read for this one stay.
    fault("GET", kBase + "/meta/assets", 200,
          R"({"data":[{"network":"TRC20","symbol":"TRX","isNative":true},{"network":"TRC20"},)"
          R"({"network":"ERC20","symbol":"ETH","name":7},"x",{"network":"ERC20","symbol":"USDT"}]})");
    // Of the five rows, TRX is kept. The TRC20 row without a symbol, the ETH row whose name is 7,
    // and "x" are unreadable, which gives 3. The USDT row is ERC20 and is filtered out without
    // being counted.
    const auto some = run<WalletResult<JsonRead::Rows<SendAsset>>>([&] { return m_service.sendAssets("trc20"); });
    QVERIFY(some.value->first);
    QCOMPARE(some.value->first->size(), 1);
    QCOMPARE(some.value->first->first().symbol, QString("TRX"));
    QCOMPARE(some.value->first->leftOut, 3);
  }
};

TAVLEN_TEST(TestWalletService);
#include "test_wallet_service.moc"
