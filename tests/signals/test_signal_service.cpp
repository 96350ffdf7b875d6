#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <memory>

#include <QCoro/QCoroTask>

#include "dev_fixture.h"
#include "services/auth_service.h"
#include "services/json_read.h"
#include "services/signal_service.h"
#include "test_main.h"

namespace {
QJsonObject signalObject(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }

using ListResult = QPair<std::optional<SignalPage>, std::optional<QString>>;
}  // namespace

// The open-signal list the Markets tab reads: what it sends, how it reads a page, and each failure.
class TestSignalService : public QObject {
  Q_OBJECT

  std::unique_ptr<DevFixture> m_dev;

  void signIn() { m_dev->signIn(); }
  ListResult list(SignalQuery q = {}) { return QCoro::waitFor(SignalService().list(q)); }
  void fault(int status, const QByteArray& body) { m_dev->server().scriptFault("GET", "/api/3011/signals", {status, body}); }

 private Q_SLOTS:
  void init() {
    m_dev = std::make_unique<DevFixture>();
    QCoro::waitFor(AuthService::logout());
  }
  void cleanup() {
    QCoro::waitFor(AuthService::logout());
    m_dev.reset();
  }

  void sendsItsQuery_data() {
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("limit");
    QTest::addColumn<double>("minConfidence");
    QTest::addColumn<QVariant>("stacked");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("query");
    QTest::newRow("markets tab") << true << 100 << 0.0 << QVariant() << ""
                                 << "page=1&limit=100&status=open&sortBy=newest&sortOrder=desc";
    QTest::newRow("confidence and stacked") << false << 20 << 0.6 << QVariant(false) << ""
                                            << "page=1&limit=20&minConfidence=0.6&stacked=false&sortBy=newest&sortOrder=desc";
    QTest::newRow("whole confidence gets .0") << false << 20 << 1.0 << QVariant() << ""
                                              << "page=1&limit=20&minConfidence=1.0&sortBy=newest&sortOrder=desc";
    QTest::newRow("symbol encoded whole") << false << 20 << 0.0 << QVariant(true) << "a&b=c"
                                          << "page=1&limit=20&symbol=a%26b%3Dc&stacked=true&sortBy=newest&sortOrder=desc";
  }
  void sendsItsQuery() {
    QFETCH(bool, open);
    QFETCH(int, limit);
    QFETCH(double, minConfidence);
    QFETCH(QVariant, stacked);
    QFETCH(QString, symbol);
    signIn();
    SignalQuery q;
    if (open) q.status = SignalStatus::open;
    q.limit = limit;
    if (minConfidence > 0) q.minConfidence = minConfidence;
    if (stacked.isValid()) q.stacked = stacked.toBool();
    q.symbol = symbol;
    list(q);
    const DevRequest r = m_dev->server().lastRequest("/api/3011/signals");
    QTEST(r.query.query(QUrl::FullyEncoded), "query");
    QVERIFY(r.header("Authorization").startsWith("Bearer "));
  }

  void openSignalsNewestFirst() {
    signIn();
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

  void pages_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("totalPages");
    QTest::addColumn<int>("items");
    QTest::newRow("45 by 20") << QByteArray(R"({"data":{"data":[],"total":45,"limit":20}})") << 1 << 3 << 0;
    QTest::newRow("empty feed has a page") << QByteArray(R"({"data":{"data":[],"total":0}})") << 1 << 1 << 0;
    QTest::newRow("limit 0") << QByteArray(R"({"data":{"total":500,"limit":0}})") << 1 << 1 << 0;
    QTest::newRow("server's page wins") << QByteArray(R"({"data":{"data":[],"total":90,"page":3}})") << 3 << 5 << 0;
    QTest::newRow("list payload reads empty") << QByteArray(R"({"data":[{"symbol":"btc"}]})") << 1 << 1 << 0;
    QTest::newRow("non-objects skipped") << QByteArray(R"({"data":{"data":[1,{"symbol":"btc"},"x"],"total":1}})") << 1
                                         << 1 << 1;
  }
  void pages() {
    QFETCH(QByteArray, body);
    signIn();
    fault(200, body);
    const ListResult r = list();
    QVERIFY(r.first);
    QTEST(r.first->page, "page");
    QTEST(r.first->totalPages, "totalPages");
    QTEST(int(r.first->items.size()), "items");
  }

  void failures_data() {
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::newRow("no session") << false << 0 << QByteArray() << "Session expired. Please sign in again.";
    QTest::newRow("refused with message") << true << 403 << QByteArray(R"({"message":"Plan required"})")
                                          << "Plan required";
    QTest::newRow("refused without body") << true << 500 << QByteArray() << "Could not load signals.";
    QTest::newRow("not JSON") << true << 200 << QByteArray("<html>") << "Connection error. Check your server.";
    QTest::newRow("strict member of another kind")
        << true << 200 << QByteArray(R"({"data":{"data":[{"symbol":"BTC","status":5}],"total":1}})")
        << "Connection error. Check your server.";
  }
  void failures() {
    QFETCH(bool, signedIn);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    if (signedIn) signIn();
    if (status) fault(status, body);
    m_dev->server().clearRequests();
    const ListResult r = list();
    QVERIFY(!r.first);
    QTEST(*r.second, "error");
    if (!signedIn) QCOMPARE(m_dev->server().requests().size(), 0);
  }

  void signalReader() {
    const TradeSignal s = TradeSignal::fromJson(signalObject(
        R"({"_id":"a1","symbol":"btcusdt","side":"SHORT","takeProfits":[101.5,0,"x",-3,104],"suggestedLeverage":2.9,)"
        R"("status":"weird","strategy":"user:42","strategyName":"  "})"));
    QCOMPARE(s.id, "a1");
    QCOMPARE(s.symbol, "BTCUSDT");
    QCOMPARE(s.side, "short");
    QVERIFY(!s.isLong());
    QCOMPARE(s.takeProfits, (QList<double>{101.5, 104}));
    QCOMPARE(*s.finalTarget(), 104.0);
    QCOMPARE(s.suggestedLeverage, 2);
    QCOMPARE(s.status, SignalStatus::open);
    QCOMPARE(s.strategyLabel(), "My strategy");
    QVERIFY(!s.review);
    const TradeSignal plain = TradeSignal::fromJson(signalObject("{}"));
    QVERIFY(plain.isLong());
    QCOMPARE(plain.suggestedLeverage, 1);
    QVERIFY(!plain.finalTarget());
  }

  void signalTimes() {
    const TradeSignal ms = TradeSignal::fromJson(signalObject(R"({"expiresAt":1718000000000})"));
    const TradeSignal iso = TradeSignal::fromJson(signalObject(R"({"expiresAt":"2024-06-10T06:13:20Z"})"));
    const TradeSignal spaced = TradeSignal::fromJson(signalObject(R"({"expiresAt":"2024-06-10 06:13:20Z"})"));
    const TradeSignal junk = TradeSignal::fromJson(signalObject(R"({"expiresAt":"soon"})"));
    QVERIFY(ms.expiresAt && iso.expiresAt && spaced.expiresAt);
    QCOMPARE(ms.expiresAt->toMSecsSinceEpoch(), iso.expiresAt->toMSecsSinceEpoch());
    QCOMPARE(spaced.expiresAt->toMSecsSinceEpoch(), iso.expiresAt->toMSecsSinceEpoch());
    QVERIFY(!junk.expiresAt);
    QVERIFY_THROWS_EXCEPTION(JsonRead::WrongKind, TradeSignal::fromJson(signalObject(R"({"expiresAt":1e17})")));
  }
};

TAVLEN_TEST(TestSignalService);
#include "test_signal_service.moc"
