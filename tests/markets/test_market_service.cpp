/*
 * Qt Test suites for the market client, in two classes. TestMarketTypes feeds JSON snippets to the
 * fromJson readers of the market data types and checks each member and the readable flag, row by
 * row. TestMarketService drives MarketService against the development back end fixture over
 * loopback HTTP. It scripts a fault for a method and path, then reads back the recorded requests
 * to check what was sent and what each kind of reply becomes. Each service row gets a fresh
 * DevFixture and is logged out before and after, so no session carries from one row to the next.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

#include <QCoro/QCoroTask>

#include "await_task.h"
#include "dev_fixture.h"
#include "services/api_call.h"
#include "services/api_config.h"
#include "services/api_error.h"
#include "services/auth_service.h"
#include "services/market_service.h"
#include "test_main.h"

namespace {

// Path prefix of every market endpoint. requestsTo and lastRequest match by prefix, so calls to
// sparklines, prices, watchlist and alerts all fall under it.
const QString kAssets = "/api/3004/assets";
// Error text the tests expect from createAlert when no session is held and nothing is sent.
const QString kSessionExpired = "Session expired. Please sign in again.";
// Error text the tests expect from createAlert when creation fails without a readable server
// message: a back end that cannot be reached, or a 502 whose body is not JSON.
const QString kCreateFailed = "Could not create the alert.";

// By QJsonDocument's rules, malformed or non-object input gives an empty object, so a broken
// snippet in a data row would quietly test the empty case.
QJsonObject object(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }

// A loopback address that refuses every connection: each request fails without an HTTP answer.
// (A port found free and let go could be taken by another test's back end meanwhile.)
QString deadBase() { return unreachableApiBase(); }

// A listener that keeps one request exactly as it arrived, for what the development back end
// doesn't record: the order of the headers. It answers {"data":[]}.
class RawCapture : public QObject {
 public:
  // Starts listening at once, so base() is valid right after construction. The reply goes out only
  // when the whole request has arrived: headers plus Content-Length bytes of body.
  RawCapture() {
    // No port argument, so the system picks a free one; base() reads it back through serverPort().
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      QTcpSocket* s = m_server.nextPendingConnection();
      // readyRead can fire several times for one request, so bytes pile up in m_raw until the
      // request is complete.
      connect(s, &QTcpSocket::readyRead, this, [this, s] {
        m_raw += s->readAll();
        // Complete means the blank line is found and the body is in. Example: if the headers end
        // at index 100 and Content-Length is 20, the reply waits for 124 bytes (100 + 4 + 20).
        const qsizetype end = m_raw.indexOf("\r\n\r\n");
        if (end < 0 || m_raw.size() < end + 4 + contentLength()) return;
        // Fixed answer; its Content-Length of 11 is the exact length of {"data":[]}.
        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n"
                 "Connection: close\r\n\r\n{\"data\":[]}");
        // Closing after the answer ends the exchange, so the awaited client call can finish.
        s->disconnectFromHost();
      });
    });
  }
  // Same shape as the API base the client is given, ending in /api, with the port the listener
  // got.
  QString base() const { return QString("http://127.0.0.1:%1/api").arg(m_server.serverPort()); }
  // Takes the header block up to the blank line and splits it on '\n'. Index 0 is the request
  // line, so it is skipped. The names come out in wire order, which is what sessionHeadersInOrder
  // compares.
  QList<QByteArray> headerNames() const {
    QList<QByteArray> names;
    const QList<QByteArray> lines = m_raw.left(m_raw.indexOf("\r\n\r\n")).split('\n');
    // The name is the text before the first colon, trimmed. Example: "Authorization: Bearer x\r"
    // gives "Authorization"; the '\r' sits in the value part and is dropped with it.
    for (qsizetype i = 1; i < lines.size(); ++i) names.append(lines[i].left(lines[i].indexOf(':')).trimmed());
    return names;
  }

 private:
  // Scans every line of m_raw for the header, matching case-insensitively. mid(15) skips the 15
  // characters of "content-length:". With no such header it gives 0, so a bodiless GET is complete
  // at the blank line.
  qsizetype contentLength() const {
    for (const QByteArray& line : m_raw.split('\n'))
      if (line.toLower().startsWith("content-length:")) return line.mid(15).trimmed().toLongLong();
    return 0;
  }
  // Owned by value, so the listener lives and closes with the capture.
  QTcpServer m_server;
  // Every byte received so far, across readyRead calls; headerNames parses it afterwards.
  QByteArray m_raw;
};

// What a list call came to. QCoro::waitFor doesn't carry an exception out of the task, so the
// failure is caught inside a coroutine.
struct ListOutcome {
  // Set only when list returned normally. It may still be nullopt, because list itself answers a
  // refused request with nothing.
  std::optional<MarketPage> page;
  bool failed = false;  // NetworkFailure reached the caller
};

// Takes the service by value, so the coroutine holds its own MarketService for as long as the
// awaited call runs.
QCoro::Task<ListOutcome> listOutcome(MarketService service, int page, int limit) {
  // The awaited value goes into a named local: GCC 12 destroys a co_await result inside a braced
  // initialiser twice.
  ListOutcome outcome;
  // Only NetworkFailure is turned into failed; any other exception still leaves the task.
  try {
    outcome.page = co_await service.list(page, limit);
  } catch (const NetworkFailure&) {
    outcome.failed = true;
  }
  co_return outcome;
}

}  // namespace

// The readers of the data types: what each member may hold and what it gives.
class TestMarketTypes : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // One complete asset with every member, to check the name mapping: priceChange1h goes to
  // change1h and priceChange1d to change24h.
  void assetMembers() {
    // (moc reads neither raw strings over several lines nor backslashes in them.)
    const MarketAsset a = MarketAsset::fromJson(object(
        R"({"id":"bitcoin","icon":"https://cdn.example/btc.png","name":"Bitcoin","symbol":"BTC","rank":1,)"
        R"("price":67000.5,"priceChange1h":0.4,"priceChange1d":-1.25,"marketCap":1.3e12,"volume":2.5e10})"));
    QCOMPARE(a.id, "bitcoin");
    QCOMPARE(a.icon, "https://cdn.example/btc.png");
    QCOMPARE(a.name, "Bitcoin");
    QCOMPARE(a.symbol, "BTC");
    QCOMPARE(a.rank, 1);
    // value_or(-1) makes a missing price fail the comparison instead of dereferencing an empty
    // optional.
    QCOMPARE(a.price.value_or(-1), 67000.5);
    QCOMPARE(a.change1h, std::optional<double>(0.4));
    QCOMPARE(a.change24h, std::optional<double>(-1.25));
    QCOMPARE(a.marketCap, std::optional<double>(1.3e12));
    QCOMPARE(a.volume, std::optional<double>(2.5e10));
  }

  // Rank rules expected here: only a number of at least 1 is kept, truncated toward zero; anything
  // else gives the value the rows name unranked. Only a text member (icon, name, symbol) of
  // another kind makes the asset unreadable; a figure of another kind only goes missing.
  void asset_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("rank");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("change1h");  // "none": no figure

    // The rank every row without a usable rank expects.
    const int unranked = 9999999;
    QTest::newRow("rank 0") << QByteArray(R"({"price":1,"rank":0})") << true << unranked << "" << "" << "none";
    QTest::newRow("negative rank") << QByteArray(R"({"price":1,"rank":-3})") << true << unranked << "" << "" << "none";
    QTest::newRow("rank as text") << QByteArray(R"({"price":1,"rank":"5"})") << true << unranked << "" << "" << "none";
    QTest::newRow("rank null") << QByteArray(R"({"price":1,"rank":null})") << true << unranked << "" << "" << "none";
    QTest::newRow("no rank") << QByteArray(R"({"price":1})") << true << unranked << "" << "" << "none";
    // 0.9 truncates to 0, which is below 1, so the asset counts as unranked.
    QTest::newRow("rank below 1") << QByteArray(R"({"price":1,"rank":0.9})") << true << unranked << "" << "" << "none";
    // 12.9 truncates to 12; it is not rounded to 13.
    QTest::newRow("rank 12.9") << QByteArray(R"({"price":1,"rank":12.9})") << true << 12 << "" << "" << "none";
    // A numeric id is still read, as its text "42".
    QTest::newRow("numeric id") << QByteArray(R"({"price":1,"id":42})") << true << unranked << "42" << "" << "none";
    QTest::newRow("icon null") << QByteArray(R"({"price":1,"icon":null})") << true << unranked << "" << "" << "none";
    QTest::newRow("1h change null") << QByteArray(R"({"price":1,"priceChange1h":null})") << true << unranked << "" << ""
                                    << "none";
    QTest::newRow("1h change") << QByteArray(R"({"price":1,"priceChange1h":-2.5})") << true << unranked << "" << ""
                               << "-2.5";
    // A change of another kind is no figure (never 0, never read from the text): the row keeps its
    // place with a dash, and the reply stays readable.
    QTest::newRow("1h change as text") << QByteArray(R"({"price":1,"priceChange1h":"2.5"})") << true << unranked << ""
                                       << "" << "none";
    QTest::newRow("1h change an object") << QByteArray(R"({"price":1,"priceChange1h":{"pct":2}})") << true << unranked
                                         << "" << "" << "none";
    // These four rows show that a text member of another kind clears readable, unlike the figure
    // rows around them.
    QTest::newRow("icon a number") << QByteArray(R"({"price":1,"icon":7})") << false << unranked << "" << "" << "none";
    QTest::newRow("name a number") << QByteArray(R"({"price":1,"name":5})") << false << unranked << "" << "" << "none";
    QTest::newRow("symbol an object") << QByteArray(R"({"price":1,"symbol":{}})") << false << unranked << "" << "" << "none";
    QTest::newRow("name a flag") << QByteArray(R"({"price":1,"name":true})") << false << unranked << "" << "" << "none";
    // A coin not quoted yet, or quoted in another kind, keeps its row with no price (never 0).
    QTest::newRow("no price") << QByteArray(R"({"rank":3})") << true << 3 << "" << "" << "none";
    QTest::newRow("price null") << QByteArray(R"({"rank":3,"price":null})") << true << 3 << "" << "" << "none";
    // A price as text, a flag or an object leaves the price absent, and the asset stays readable.
    QTest::newRow("price as text") << QByteArray(R"({"price":"67000"})") << true << unranked << "" << "" << "none";
    QTest::newRow("price a flag") << QByteArray(R"({"price":true})") << true << unranked << "" << "" << "none";
    QTest::newRow("price an object") << QByteArray(R"({"price":{"usd":1}})") << true << unranked << "" << "" << "none";
  }
  void asset() {
    QFETCH(QByteArray, json);
    // Starts true so the row sees whether fromJson clears it.
    bool readable = true;
    const MarketAsset a = MarketAsset::fromJson(object(json), &readable);
    QTEST(readable, "readable");
    QTEST(a.rank, "rank");
    QTEST(a.id, "id");
    QTEST(a.icon, "icon");
    // The change is turned into text so presence and value fit one string column; -2.5 prints as
    // "-2.5".
    QTEST(a.change1h ? QString::number(*a.change1h) : QStringLiteral("none"), "change1h");
    // Every readable row above that names a price has one; the others have none.
    if (readable) QCOMPARE(a.price.has_value(), object(json).value("price").isDouble());
  }

  // OverviewCoin reads differently from MarketAsset: rank 0 stays 0, and a name given as a number
  // is read as text without making the coin unreadable.
  void overviewCoin_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("rank");
    QTest::addColumn<QString>("name");

    QTest::newRow("rank 0 stays") << QByteArray(R"({"price":1,"rank":0,"name":"Bitcoin"})") << true << 0 << "Bitcoin";
    // 7.8 truncates to 7, as in the asset reader.
    QTest::newRow("rank truncated") << QByteArray(R"({"price":1,"rank":7.8})") << true << 7 << "";
    QTest::newRow("no rank") << QByteArray(R"({"price":1})") << true << 9999999 << "";
    QTest::newRow("rank null") << QByteArray(R"({"price":1,"rank":null})") << true << 9999999 << "";
    // Here the number 5 becomes the name "5" and readable stays true; MarketAsset rejects the same
    // member.
    QTest::newRow("name a number") << QByteArray(R"({"price":1,"name":5})") << true << 9999999 << "5";
    // A rank of another kind costs the coin its place in the ranking, not the movers.
    QTest::newRow("rank as text") << QByteArray(R"({"price":1,"rank":"3"})") << true << 9999999 << "";
    QTest::newRow("rank an object") << QByteArray(R"({"price":1,"rank":{"n":3}})") << true << 9999999 << "";
    QTest::newRow("no price") << QByteArray(R"({"rank":2})") << true << 2 << "";
    QTest::newRow("price null") << QByteArray(R"({"rank":2,"price":null})") << true << 2 << "";
    QTest::newRow("price as text") << QByteArray(R"({"rank":2,"price":"1"})") << true << 2 << "";
  }
  // Same pattern as asset: readable starts true, and price presence must follow the snippet's
  // price kind.
  void overviewCoin() {
    QFETCH(QByteArray, json);
    bool readable = true;
    const OverviewCoin c = OverviewCoin::fromJson(object(json), &readable);
    QTEST(readable, "readable");
    QTEST(c.rank, "rank");
    QTEST(c.name, "name");
    if (readable) QCOMPARE(c.price.has_value(), object(json).value("price").isDouble());
  }

  // Expected rules: activeCoins is truncated and defaults to 0; a cap that is missing, null or of
  // another kind is absent; activeCoins as text makes the stats unreadable.
  void globalStats_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("activeCoins");
    QTest::addColumn<QVariant>("marketCap");  // null: no figure

    // 123.9 active coins truncate to 123.
    QTest::newRow("whole") << QByteArray(R"({"marketCap":2.4e12,"activeCoins":123.9})") << true << 123 << QVariant(2.4e12);
    // A cap the server has not got, or sent in another kind, is no figure (shown as a dash), never 0.
    QTest::newRow("missing") << QByteArray("{}") << true << 0 << QVariant();
    QTest::newRow("cap null") << QByteArray(R"({"marketCap":null,"activeCoins":5})") << true << 5 << QVariant();
    QTest::newRow("cap as text") << QByteArray(R"({"marketCap":"2.4e12"})") << true << 0 << QVariant();
    // Even when the stats are unreadable, the cap that could be read is still filled in (1.0).
    QTest::newRow("coins as text") << QByteArray(R"({"marketCap":1,"activeCoins":"10"})") << false << 0 << QVariant(1.0);
  }
  void globalStats() {
    QFETCH(QByteArray, json);
    bool readable = true;
    const GlobalMarketStats s = GlobalMarketStats::fromJson(object(json), &readable);
    QTEST(readable, "readable");
    QTEST(s.activeCoins, "activeCoins");
    QFETCH(QVariant, marketCap);
    // Presence is compared first, so the value is read only when both sides have one.
    QCOMPARE(s.marketCap.has_value(), marketCap.isValid());
    if (marketCap.isValid()) QCOMPARE(*s.marketCap, marketCap.toDouble());
  }

  // Expected alert rules: _id is preferred and a null _id falls back to id, read as text when
  // numeric. active is true only for JSON true. isAbove is false for "below" and for any direction
  // text other than exact "above", and true when no direction is given.
  void priceAlert_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("above");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QVariant>("note");            // null: none
    QTest::addColumn<QVariant>("priceAtCreation");  // null: none

    QTest::newRow("_id wins over id") << QByteArray(R"({"_id":"a1","id":"b2","direction":"below","active":true})")
                                      << true << "a1" << false << true << QVariant() << QVariant();
    // A null _id falls back to id, and the number 17 becomes "17".
    QTest::newRow("_id null falls back to id") << QByteArray(R"({"_id":null,"id":17})") << true << "17" << true
                                               << false << QVariant() << QVariant();
    QTest::newRow("no id at all") << QByteArray("{}") << true << "" << true << false << QVariant() << QVariant();
    // The text "true" is not the JSON flag, so the alert reads as inactive.
    QTest::newRow("active as text is not active")
        << QByteArray(R"({"_id":"a","active":"true"})") << true << "a" << true << false << QVariant() << QVariant();
    QTest::newRow("note and creation price")
        << QByteArray(R"({"_id":"a","note":"take profit","priceAtCreation":64000.5})") << true << "a" << true
        << false << QVariant("take profit") << QVariant(64000.5);
    QTest::newRow("note null") << QByteArray(R"({"note":null,"priceAtCreation":null})") << true << "" << true
                               << false << QVariant() << QVariant();
    // A numeric note is kept as its text, not dropped.
    QTest::newRow("note a number") << QByteArray(R"({"note":5})") << true << "" << true << false << QVariant("5")
                                   << QVariant();
    // The comparison is case-sensitive: "Above" does not count as above.
    QTest::newRow("direction other than above") << QByteArray(R"({"direction":"Above"})") << true << "" << false
                                                << false << QVariant() << QVariant();
    // A price of another kind is no figure: the alert stays, with a dash for it.
    QTest::newRow("target as text") << QByteArray(R"({"targetPrice":"70000"})") << true << "" << true << false
                                    << QVariant() << QVariant();
    QTest::newRow("creation price as text") << QByteArray(R"({"priceAtCreation":"1"})") << true << "" << true
                                            << false << QVariant() << QVariant();
    QTest::newRow("triggered price a flag") << QByteArray(R"({"triggeredPrice":true})") << true << "" << true
                                            << false << QVariant() << QVariant();
  }
  // note and priceAtCreation use QVariant columns so an absent value (invalid QVariant) can be
  // told from an empty one.
  void priceAlert() {
    QFETCH(QByteArray, json);
    QFETCH(QVariant, note);
    QFETCH(QVariant, priceAtCreation);
    bool readable = true;
    const PriceAlert a = PriceAlert::fromJson(object(json), &readable);
    QTEST(readable, "readable");
    QTEST(a.id, "id");
    QTEST(a.isAbove(), "above");
    QTEST(a.active, "active");
    QCOMPARE(a.note.has_value(), note.isValid());
    if (note.isValid()) QCOMPARE(*a.note, note.toString());
    QCOMPARE(a.priceAtCreation.has_value(), priceAtCreation.isValid());
    if (priceAtCreation.isValid()) QCOMPARE(*a.priceAtCreation, priceAtCreation.toDouble());
  }
};

// The client against the development back end over loopback HTTP: what it sends and what it
// makes of each kind of reply.
class TestMarketService : public QObject {
  Q_OBJECT

  std::unique_ptr<DevFixture> m_dev;
  // One service for all rows; the base it talks to comes from ApiConfig, which some rows redirect.
  MarketService m_service;

  // The back end of the current row's fixture; valid only between init and cleanup.
  DevServer& server() { return m_dev->server(); }
  void signIn() { m_dev->signIn(); }
  // Scripts the reply for one method and path, so the next matching request gets this status and
  // body instead of the back end's own.
  void fault(const QString& method, const QString& path, int status, const QByteArray& body) {
    server().scriptFault(method, path, DevFault{.status = status, .body = body});
  }
  // The query of the latest request to path, as it travelled.
  QString sentQuery(const QString& path) { return server().lastRequest(path).query.query(QUrl::FullyEncoded); }
  // Counts requests whose path starts with the prefix; the bool adds 0 or 1 to n.
  int requestsTo(const QString& pathPrefix) {
    int n = 0;
    for (const DevRequest& r : server().requests()) n += r.path.startsWith(pathPrefix);
    return n;
  }

 private Q_SLOTS:
  // Qt Test runs init before every data row, so each row gets a fresh back end and its own request
  // log.
  void init() {
    m_dev = std::make_unique<DevFixture>();
    // Logs out so each row starts with no session; the session rows call signIn themselves.
    QCoro::waitFor(AuthService::logout());
  }
  void cleanup() {
    // Logs out while the fixture still exists, then drops the fixture.
    QCoro::waitFor(AuthService::logout());
    m_dev.reset();
  }

  // ---- the asset list

  void listSendsItsQuery_data() {
    // Expected query order: page, limit, sortBy, sortOrder, then search last and only when it has
    // text.
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QVariant>("search");  // null: none given
    QTest::addColumn<QString>("sortBy");
    QTest::addColumn<QString>("sortOrder");
    QTest::addColumn<QString>("query");

    QTest::newRow("defaults") << 1 << 20 << QVariant() << "rank" << "asc" << "page=1&limit=20&sortBy=rank&sortOrder=asc";
    QTest::newRow("sorted page") << 3 << 50 << QVariant() << "priceChange1d" << "desc"
                                 << "page=3&limit=50&sortBy=priceChange1d&sortOrder=desc";
    // Search is trimmed of spaces and tabs before it is sent.
    QTest::newRow("search trimmed") << 1 << 8 << QVariant("  btc \t") << "rank" << "asc"
                                    << "page=1&limit=8&sortBy=rank&sortOrder=asc&search=btc";
    QTest::newRow("blank search not sent") << 1 << 20 << QVariant("   ") << "rank" << "asc"
                                           << "page=1&limit=20&sortBy=rank&sortOrder=asc";
    // The search is encoded as one component: the space becomes %20, '&' becomes %26 and '='
    // becomes %3D, so it cannot add parameters.
    QTest::newRow("search encoded as a component")
        << 1 << 20 << QVariant("usd coin&x=1") << "rank" << "asc"
        << "page=1&limit=20&sortBy=rank&sortOrder=asc&search=usd%20coin%26x%3D1";
  }
  // Each row sends exactly one list call and checks the request the back end recorded.
  void listSendsItsQuery() {
    QFETCH(int, page);
    QFETCH(int, limit);
    QFETCH(QVariant, search);
    QFETCH(QString, sortBy);
    QFETCH(QString, sortOrder);
    signIn();  // the list is public: even a signed-in user's call carries no session
    // An invalid QVariant means no search argument at all (nullopt), which is different from a
    // blank one.
    const std::optional<QString> text = search.isValid() ? std::optional(search.toString()) : std::nullopt;
    QCoro::waitFor(m_service.list(page, limit, text, sortBy, sortOrder));
    const DevRequest r = server().lastRequest(kAssets);
    QCOMPARE(r.method, "GET");
    QCOMPARE(r.path, kAssets);
    QTEST(sentQuery(kAssets), "query");
    QVERIFY(r.header("authorization").isEmpty());
    // Exactly one request, so the call makes no second request.
    QCOMPARE(requestsTo(kAssets), 1);
  }

  // Reads the seeded market with no faults scripted, checking paging, rank order, search and sort.
  void listReadsTheMarket() {
    const std::optional<MarketPage> page = QCoro::waitFor(m_service.list(2, 5));
    QVERIFY(page);
    QCOMPARE(page->page, 2);
    QCOMPARE(page->data.size(), 5);
    // pages must be total divided by 5, rounded up: (total + 4) / 5, so a total of 203 gives 41.
    QVERIFY(page->total > 200);
    QCOMPARE(page->pages, (page->total + 4) / 5);
    // Page 2 of size 5 starts at rank (2 - 1) * 5 + 1 = 6, so it holds ranks 6 to 10.
    for (int i = 0; i < 5; ++i) QCOMPARE(page->data[i].rank, 6 + i);

    // The unranked listings come last in rank order.
    const std::optional<MarketPage> last = QCoro::waitFor(m_service.list(page->pages, 5));
    QVERIFY(last);
    // Asks for the last page by its own pages count; its last row holds the unranked value.
    QCOMPARE(last->data.last().rank, 9999999);

    // The padded search checks that trimming also happens in a real round trip.
    const std::optional<MarketPage> found = QCoro::waitFor(m_service.list(1, 20, QString(" bitcoin ")));
    QVERIFY(found);
    QVERIFY(found->total >= 2);  // Bitcoin and Bitcoin Cash
    for (const MarketAsset& a : found->data) QVERIFY2(a.name.contains("Bitcoin", Qt::CaseInsensitive), qPrintable(a.name));

    // {} passes nullopt for the search.
    const std::optional<MarketPage> movers = QCoro::waitFor(m_service.list(1, 10, {}, "priceChange1d", "desc"));
    QVERIFY(movers);
    // std::optional ordering puts nullopt below every value, so a row without a change passes here
    // only after all rows that have one.
    for (int i = 1; i < movers->data.size(); ++i) QVERIFY(movers->data[i - 1].change24h >= movers->data[i].change24h);
  }

  // Expected defaults when paging members are missing or null: total 0, page 7 (the page the slot
  // asks for) and pages 1. total is truncated. Any status other than 200 gives nothing. A
  // malformed envelope with status 200 throws.
  void listReplies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outcome");  // "page", "nothing" or "throws"
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("rows");

    // A coin that is readable on its own, reused to build the pages.
    const QByteArray row = R"({"id":"x","name":"X","symbol":"X","rank":1,"price":2})";
    // Paging members given by the server win over the defaults: page 3, not the requested 7.
    QTest::newRow("whole page") << 200 << QByteArray(R"({"data":{"data":[)" + row + "," + row + R"(],"total":41,"page":3,"pages":21}})")
                                << "page" << 41 << 3 << 21 << 2;
    // One coin not quoted yet keeps its row and the page its others.
    QTest::newRow("a coin without a price")
        << 200 << QByteArray(R"({"data":{"data":[)" + row + R"(,{"id":"y","name":"Y","symbol":"Y","rank":2,"price":null},{"id":"z","rank":3}],"total":3}})")
        << "page" << 3 << 7 << 1 << 3;
    // A figure of another kind costs its cell: the row stays without it, and so do the others.
    QTest::newRow("a price as text")
        << 200 << QByteArray(R"({"data":{"data":[)" + row + R"(,{"id":"y","price":"5"}]}})") << "page" << 0 << 7 << 1 << 2;
    // The row with the 1h change as text stays, so all 3 rows remain.
    QTest::newRow("a 1h change as text")
        << 200 << QByteArray(R"({"data":{"data":[)" + row + R"(,{"id":"y","symbol":"Y","priceChange1h":"2.5"},)" + row + "]}}")
        << "page" << 0 << 7 << 1 << 3;
    QTest::newRow("paging members missing") << 200 << QByteArray(R"({"data":{"data":[]}})") << "page" << 0 << 7 << 1 << 0;
    QTest::newRow("paging members null") << 200 << QByteArray(R"({"data":{"data":[],"total":null,"page":null,"pages":null}})")
                                         << "page" << 0 << 7 << 1 << 0;
    // 12.7 truncates to a total of 12.
    QTest::newRow("total truncated") << 200 << QByteArray(R"({"data":{"data":[],"total":12.7}})") << "page" << 12 << 7 << 1 << 0;
    // Refusals and other non-200 statuses give nothing without throwing; 201 counts as not ok for
    // a read.
    QTest::newRow("refused") << 500 << QByteArray(R"({"message":"down"})") << "nothing" << 0 << 0 << 0 << 0;
    QTest::newRow("not found") << 404 << QByteArray() << "nothing" << 0 << 0 << 0 << 0;
    QTest::newRow("created is not ok") << 201 << QByteArray(R"({"data":{"data":[]}})") << "nothing" << 0 << 0 << 0 << 0;
    // From here on a 200 whose body, envelope or row list has the wrong shape throws
    // NetworkFailure.
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << "throws" << 0 << 0 << 0 << 0;
    QTest::newRow("not an object") << 200 << QByteArray("[]") << "throws" << 0 << 0 << 0 << 0;
    QTest::newRow("payload a list") << 200 << QByteArray(R"({"data":[]})") << "throws" << 0 << 0 << 0 << 0;
    QTest::newRow("no payload") << 200 << QByteArray("{}") << "throws" << 0 << 0 << 0 << 0;
    QTest::newRow("rows not a list") << 200 << QByteArray(R"({"data":{"data":{}}})") << "throws" << 0 << 0 << 0 << 0;
    QTest::newRow("rows missing") << 200 << QByteArray(R"({"data":{"total":3}})") << "throws" << 0 << 0 << 0 << 0;
    // A coin that cannot be read (not an object, a name of another kind, no id) is left out and
    // counted; the page and its other coins stay.
    QTest::newRow("row not an object") << 200 << QByteArray(R"({"data":{"data":[)" + row + R"(,3]}})") << "page" << 0
                                       << 7 << 1 << 1;
    QTest::newRow("name a number") << 200 << QByteArray(R"({"data":{"data":[{"id":"n","name":5},)" + row + "]}}")
                                   << "page" << 0 << 7 << 1 << 1;
    QTest::newRow("a coin without an id")
        << 200 << QByteArray(R"({"data":{"data":[{"symbol":"Q"},)" + row + "]}}") << "page" << 0 << 7 << 1 << 1;
    // A paging member of another kind throws, while a missing or null one takes its default.
    QTest::newRow("total as text") << 200 << QByteArray(R"({"data":{"data":[],"total":"9"}})") << "throws" << 0 << 0 << 0 << 0;
    QTest::newRow("pages as text") << 200 << QByteArray(R"({"data":{"data":[],"pages":"2"}})") << "throws" << 0 << 0 << 0 << 0;
  }
  // Every row asks for page 7 with limit 20, which is where the default page of 7 in the table
  // comes from.
  void listReplies() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);
    fault("GET", kAssets, status, body);
    const ListOutcome got = QCoro::waitFor(listOutcome(m_service, 7, 20));
    // Throwing and giving a page are checked apart, so a row cannot pass by giving nothing when it
    // should throw.
    QCOMPARE(got.failed, outcome == "throws");
    const std::optional<MarketPage>& page = got.page;
    QCOMPARE(page.has_value(), outcome == "page");
    // For "nothing" and "throws" rows no page exists, and the page columns are not read.
    if (!page) return;
    QTEST(page->total, "total");
    QTEST(page->page, "page");
    QTEST(page->pages, "pages");
    QTEST(int(page->data.size()), "rows");
  }

  // ---- a back end that can't be reached

  void unreachableBackEnd() {
    // Every call after this fails without an HTTP answer. list throws; every other call comes back
    // with its empty value.
    ApiConfig::setApiBase(deadBase());
    QVERIFY(QCoro::waitFor(listOutcome(m_service, 1, 20)).failed);
    QVERIFY(QCoro::waitFor(m_service.sparklines({"BTC"})).isEmpty());
    const auto prices = QCoro::waitFor(m_service.prices({"BTC"}));
    QVERIFY(prices.first.isEmpty());
    QVERIFY(!prices.second);
    QVERIFY(QCoro::waitFor(m_service.fiatRates()).isEmpty());
    QVERIFY(!QCoro::waitFor(m_service.overview()));
    QVERIFY(!QCoro::waitFor(m_service.fearGreed()));
    // Signs in so the session calls try the network; without a session they give up before
    // sending, as withoutSessionNothingIsSent shows.
    signIn();
    QVERIFY(!QCoro::waitFor(m_service.listWatchlist()));
    QVERIFY(!QCoro::waitFor(m_service.addWatchlist("bitcoin")));
    QVERIFY(!QCoro::waitFor(m_service.removeWatchlist("bitcoin")));
    QVERIFY(!QCoro::waitFor(m_service.listAlerts()));
    // createAlert returns the alert and an error text as a pair; here the alert is missing and the
    // error is the generic failure text.
    const auto created = QCoro::waitFor(m_service.createAlert("BTC", 70000));
    QVERIFY(!created.first);
    QCOMPARE(created.second, std::optional<QString>(kCreateFailed));
    QVERIFY(!QCoro::waitFor(m_service.deleteAlert("a1")));
  }

  // ---- sparklines and prices

  void symbolsTravelAsOneComponent() {
    // The symbols go as one comma-joined value. The comma is sent as %2C, so the list stays a
    // single query parameter.
    const auto series = QCoro::waitFor(m_service.sparklines({"BTC", "ETH"}));
    QCOMPARE(server().lastRequest(kAssets + "/sparklines").method, "GET");
    QCOMPARE(sentQuery(kAssets + "/sparklines"), "symbols=BTC%2CETH");
    // QMap keys come back sorted.
    QCOMPARE(series.keys(), QList<QString>({"BTC", "ETH"}));
    QCOMPARE(series["BTC"].size(), 168);

    const auto prices = QCoro::waitFor(m_service.prices({"BTC", "ETH", "NOPE"}));
    QCOMPARE(sentQuery(kAssets + "/prices"), "symbols=BTC%2CETH%2CNOPE");
    // The unknown symbol NOPE is simply absent from the prices, with no error.
    QCOMPARE(prices.first.keys(), QList<QString>({"BTC", "ETH"}));
    // The second member is the time of the quotes; the back end always sends one here.
    QVERIFY(prices.second && prices.second->isValid());
    // The 7-day series ends at the current price.
    QCOMPARE(series["BTC"].last(), prices.first["BTC"]);
    // lastRequest matches by prefix, so this is the prices call; it must carry no session.
    QVERIFY(server().lastRequest(kAssets).header("authorization").isEmpty());
  }

  // Empty symbol lists return at once: nothing is sent and there is no timestamp.
  void emptySymbolListsSendNothing() {
    QVERIFY(QCoro::waitFor(m_service.sparklines({})).isEmpty());
    const auto prices = QCoro::waitFor(m_service.prices({}));
    QVERIFY(prices.first.isEmpty());
    QVERIFY(!prices.second);
    QCOMPARE(requestsTo(kAssets), 0);
  }

  // Expected rules: keys keep the case they came with; a null series is empty. One bad point or
  // one series that is not a list empties the whole map, and so do a wrong payload kind, a body
  // that is not JSON and a refusal.
  void sparklineReplies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("series");  // "SYMBOL:points;..." in key order; empty: an empty map

    // QString orders by UTF-16 code, so "ETH" ('E' is 69) sorts before "btc" ('b' is 98).
    QTest::newRow("two series") << 200 << QByteArray(R"({"data":{"btc":[1,2.5],"ETH":[3]}})") << "ETH:3;btc:1,2.5";
    QTest::newRow("null series is empty") << 200 << QByteArray(R"({"data":{"BTC":null,"ETH":[]}})") << "BTC:;ETH:";
    QTest::newRow("a point as text") << 200 << QByteArray(R"({"data":{"BTC":[1,2],"ETH":[3,"4"]}})") << "";
    QTest::newRow("a series not a list") << 200 << QByteArray(R"({"data":{"BTC":[1],"ETH":5}})") << "";
    QTest::newRow("payload a list") << 200 << QByteArray(R"({"data":[[1,2]]})") << "";
    QTest::newRow("not JSON") << 200 << QByteArray("{data") << "";
    QTest::newRow("refused") << 503 << QByteArray(R"({"data":{"BTC":[1]}})") << "";
  }
  // Renders the map as "KEY:p,p;KEY:p" in key order so a whole reply compares in one column.
  void sparklineReplies() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, series);
    fault("GET", kAssets + "/sparklines", status, body);
    const auto got = QCoro::waitFor(m_service.sparklines({"BTC", "ETH"}));
    QStringList parts;
    for (auto it = got.begin(); it != got.end(); ++it) {
      QStringList points;
      for (double p : it.value()) points << QString::number(p);
      parts << it.key() + ":" + points.join(',');
    }
    QCOMPARE(parts.join(';'), series);
  }

  // Expected rules: only positive numbers are kept, so zero, negative and text prices are dropped.
  // A time that cannot be parsed is none. Prices that are not an object leave the map empty and
  // still keep the time.
  void priceReplies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("prices");  // "SYMBOL=price,..." in key order
    QTest::addColumn<QString>("at");      // ISO text, empty: none

    QTest::newRow("only real prices kept")
        << 200 << QByteArray(R"({"data":{"prices":{"BTC":67000.5,"ZERO":0,"NEG":-2,"TXT":"5","eth":3400},"at":"2024-06-03T09:30:00.250Z"}})")
        << "BTC=67000.5,eth=3400" << "2024-06-03T09:30:00.250Z";
    QTest::newRow("no time") << 200 << QByteArray(R"({"data":{"prices":{"BTC":1}}})") << "BTC=1" << "";
    QTest::newRow("time unparseable") << 200 << QByteArray(R"({"data":{"prices":{"BTC":1},"at":"yesterday"}})") << "BTC=1" << "";
    // A time without milliseconds comes back with .000 added, because of ISODateWithMs below.
    QTest::newRow("prices not an object") << 200 << QByteArray(R"({"data":{"prices":[1],"at":"2024-06-03T09:30:00Z"}})")
                                          << "" << "2024-06-03T09:30:00.000Z";
    QTest::newRow("payload not an object") << 200 << QByteArray(R"({"data":"BTC"})") << "" << "";
    QTest::newRow("refused") << 500 << QByteArray(R"({"data":{"prices":{"BTC":1}}})") << "" << "";
  }
  // Asks for BTC only, but the scripted reply decides which keys come back.
  void priceReplies() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    fault("GET", kAssets + "/prices", status, body);
    const auto got = QCoro::waitFor(m_service.prices({"BTC"}));
    QStringList parts;
    for (auto it = got.first.begin(); it != got.first.end(); ++it) parts << it.key() + "=" + QString::number(it.value());
    QTEST(parts.join(','), "prices");
    // Turned to UTC and printed with milliseconds so every row compares in one text form.
    QTEST(got.second ? got.second->toUTC().toString(Qt::ISODateWithMs) : QString(), "at");
  }

  // ---- fiat rates

  void fiatRatesOfTheBackEnd() {
    // Reads the seeded rates; lastRequest(kAssets) finds the fiat-rate call by prefix.
    const QMap<QString, double> rates = QCoro::waitFor(m_service.fiatRates());
    QCOMPARE(server().lastRequest(kAssets).path, kAssets + "/fiat-rate");
    QCOMPARE(server().lastRequest(kAssets).method, "GET");
    QCOMPARE(rates.keys(), QList<QString>({"EUR", "GBP", "TMN"}));
    QVERIFY(rates["TMN"] > 500000);
    QVERIFY(rates["EUR"] > 0.5 && rates["EUR"] < 1.5);
  }

  // Expected rules: codes are uppercased; a quote wins over tmnPerUsd; a later quote for the same
  // code replaces an earlier one. Zero, negative, missing or null rates and empty or missing codes
  // are dropped, and elements that are not objects are skipped. Any rate as text empties the whole
  // map.
  void fiatRateReplies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("rates");  // "CODE=rate,..." in key order

    // "tmn" is uppercased to TMN, and its quote of 1050000 replaces the single toman rate.
    QTest::newRow("quote wins over the single toman rate")
        << 200 << QByteArray(R"({"data":{"quotes":[{"code":"tmn","perUsd":1050000}],"tmnPerUsd":990000}})") << "TMN=1050000";
    QTest::newRow("no quotes: the single toman rate")
        << 200 << QByteArray(R"({"data":{"tmnPerUsd":990000}})") << "TMN=990000";
    QTest::newRow("zero, negative and missing rates dropped")
        << 200 << QByteArray(R"({"data":{"quotes":[{"code":"EUR","perUsd":0},{"code":"GBP","perUsd":-1},{"code":"CHF"},{"code":"JPY","perUsd":null},{"code":"","perUsd":2},{"perUsd":3},{"code":"AED","perUsd":3.67}]}})")
        << "AED=3.67";
    QTest::newRow("later quote replaces earlier")
        << 200 << QByteArray(R"({"data":{"quotes":[{"code":"EUR","perUsd":0.9},{"code":"eur","perUsd":0.95}]}})") << "EUR=0.95";
    QTest::newRow("elements that are not objects skipped")
        << 200 << QByteArray(R"({"data":{"quotes":[1,"EUR",{"code":"EUR","perUsd":0.9}]}})") << "EUR=0.9";
    QTest::newRow("zero toman rate ignored") << 200 << QByteArray(R"({"data":{"quotes":[],"tmnPerUsd":0}})") << "";
    // Quotes that are not a list are ignored, and the single toman rate is still used.
    QTest::newRow("quotes not a list") << 200 << QByteArray(R"({"data":{"quotes":{"EUR":0.9},"tmnPerUsd":990000}})") << "TMN=990000";
    QTest::newRow("rate as text spoils all")
        << 200 << QByteArray(R"({"data":{"quotes":[{"code":"EUR","perUsd":0.9},{"code":"TMN","perUsd":"1050000"}]}})") << "";
    QTest::newRow("toman rate as text spoils all")
        << 200 << QByteArray(R"({"data":{"quotes":[{"code":"EUR","perUsd":0.9}],"tmnPerUsd":"990000"}})") << "";
    QTest::newRow("payload null") << 200 << QByteArray(R"({"data":null})") << "";
    QTest::newRow("not JSON") << 200 << QByteArray("rates") << "";
    QTest::newRow("refused") << 502 << QByteArray(R"({"data":{"tmnPerUsd":990000}})") << "";
  }
  void fiatRateReplies() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    fault("GET", kAssets + "/fiat-rate", status, body);
    const QMap<QString, double> rates = QCoro::waitFor(m_service.fiatRates());
    QStringList parts;
    // Precision 10 keeps 1050000 whole; QString::number's default of 6 significant digits would
    // print 1.05e+06.
    for (auto it = rates.begin(); it != rates.end(); ++it) parts << it.key() + "=" + QString::number(it.value(), 'g', 10);
    QTEST(parts.join(','), "rates");
  }

  // ---- overview and fear and greed

  void overviewOfTheBackEnd() {
    // Reads the seeded overview: global figures plus the four mover lists.
    const std::optional<MarketOverview> o = QCoro::waitFor(m_service.overview());
    QCOMPARE(server().lastRequest(kAssets).path, kAssets + "/overview");
    QVERIFY(o);
    QVERIFY(o->global);
    QVERIFY(o->global->btcDominance > 0 && o->global->btcDominance < 100);
    QVERIFY(o->global->activeCoins > 200);
    QVERIFY(o->hasLists());
    QVERIFY(!o->gainers.isEmpty() && !o->losers.isEmpty() && !o->mostTraded.isEmpty() && !o->trending.isEmpty());
    // Gainers come sorted by 1-day change high to low, and losers low to high.
    QVERIFY(o->gainers.first().priceChange1d >= o->gainers.last().priceChange1d);
    QVERIFY(o->losers.first().priceChange1d <= o->losers.last().priceChange1d);
  }

  // Expected rules: global or a mover list of the wrong kind, or a global that cannot be read,
  // makes the whole overview unreadable. hasLists is true when any of the lists has a coin. Movers
  // keep the server's order.
  void overviewReplies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("global");
    QTest::addColumn<bool>("hasLists");
    QTest::addColumn<QString>("gainers");  // symbols in order

    QTest::newRow("lists in the server's order")
        << 200 << QByteArray(R"({"data":{"gainers":[{"symbol":"B","price":1},{"symbol":"A","price":1},{"symbol":"C","price":1}]}})") << true << false << true << "B,A,C";
    QTest::newRow("only a trending list") << 200 << QByteArray(R"({"data":{"global":null,"trending":[{"price":1}]}})") << true << false << true << "";
    // An empty losers list and a null gainers list give hasLists false, though global is there.
    QTest::newRow("nothing but global") << 200 << QByteArray(R"({"data":{"global":{"marketCap":1},"gainers":null,"losers":[]}})") << true << true << false << "";
    // A coin not quoted yet keeps its place among the movers; a global figure not there yet is no
    // figure; so is one of another kind, never a figure of 0.
    QTest::newRow("a coin without its price")
        << 200 << QByteArray(R"({"data":{"gainers":[{"symbol":"B"},{"symbol":"A","price":null},{"symbol":"C","price":2}]}})")
        << true << false << true << "B,A,C";
    // A global without its cap still counts as present.
    QTest::newRow("global without its cap") << 200 << QByteArray(R"({"data":{"global":{"volume24h":5}}})") << true << true << false << "";
    QTest::newRow("a coin's price as text") << 200 << QByteArray(R"({"data":{"gainers":[{"symbol":"B","price":"1"}]}})") << true << false << true << "B";
    QTest::newRow("the cap a flag") << 200 << QByteArray(R"({"data":{"global":{"marketCap":false}}})") << true << true << false << "";
    QTest::newRow("empty payload") << 200 << QByteArray(R"({"data":{}})") << true << false << false << "";
    QTest::newRow("global a list") << 200 << QByteArray(R"({"data":{"global":[]}})") << false << false << false << "";
    QTest::newRow("gainers an object") << 200 << QByteArray(R"({"data":{"gainers":{}}})") << false << false << false << "";
    // A mover that cannot be read is left out of its list; the others and the other lists stay.
    QTest::newRow("a coin not an object")
        << 200 << QByteArray(R"({"data":{"losers":[{},"X"],"gainers":[{"symbol":"B"}]}})") << true << false << true
        << "B";
    QTest::newRow("a coin's rank as text")
        << 200 << QByteArray(R"({"data":{"gainers":[{"symbol":"B","rank":"1"}]}})") << true << false << true << "B";
    // activeCoins as text makes global unreadable, and that takes the whole overview with it.
    QTest::newRow("active coins as text") << 200 << QByteArray(R"({"data":{"global":{"marketCap":1,"activeCoins":"9"}}})") << false << false << false << "";
    QTest::newRow("payload a list") << 200 << QByteArray(R"({"data":[]})") << false << false << false << "";
    QTest::newRow("refused") << 500 << QByteArray(R"({"data":{}})") << false << false << false << "";
  }
  // Only gainers are spelled out; the other lists are covered by hasLists.
  void overviewReplies() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    fault("GET", kAssets + "/overview", status, body);
    const std::optional<MarketOverview> o = QCoro::waitFor(m_service.overview());
    QTEST(o.has_value(), "read");
    if (!o) return;
    QTEST(o->global.has_value(), "global");
    QTEST(o->hasLists(), "hasLists");
    QStringList symbols;
    for (const OverviewCoin& c : o->gainers) symbols << c.symbol;
    QTEST(symbols.join(','), "gainers");
  }

  // Reads the seeded index, including its 30-day history.
  void fearGreedOfTheBackEnd() {
    const std::optional<FearGreedIndex> f = QCoro::waitFor(m_service.fearGreed());
    QCOMPARE(server().lastRequest(kAssets).path, kAssets + "/fear-greed");
    QVERIFY(f);
    QVERIFY(f->value >= 0 && f->value <= 100);
    QVERIFY(!f->label.isEmpty());
    QVERIFY(f->updatedAt);
    QVERIFY(f->yesterday && f->lastWeek && f->lastMonth);
    QCOMPARE(f->history.size(), 30);
    // Oldest first: today's value closes the history.
    QCOMPARE(f->history.last().value, f->value);
    // With the oldest point first and today last at index 29, index 28 is yesterday.
    QCOMPARE(f->history[28].value, *f->yesterday);
  }

  // Expected rules: value and yesterday are truncated to whole numbers (71.6 gives 71, 65.2 gives
  // 65). A history point without a value reads 0. A missing, null or text value, a history that is
  // not a list, or any bad point makes the reply unreadable.
  void fearGreedReplies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("updatedAt");  // empty: none
    QTest::addColumn<QVariant>("yesterday");  // null: none
    QTest::addColumn<QString>("history");

    QTest::newRow("whole")
        << 200 << QByteArray(R"({"data":{"value":71.6,"label":"Greed","updatedAt":"2024-06-03T00:00:00Z","yesterday":65.2,"history":[{"value":40},{"value":55.9,"ts":1},{}]}})")
        << true << 71 << "Greed" << "2024-06-03T00:00:00.000Z" << QVariant(65) << "40,55,0";
    // The index is the reading itself: as text, or missing, the reply is unreadable (0 would read
    // as extreme fear).
    QTest::newRow("value as text") << 200 << QByteArray(R"({"data":{"value":"70","label":7}})") << false << 0 << "7" << ""
                                   << QVariant() << "";
    QTest::newRow("no value") << 200 << QByteArray(R"({"data":{"label":"Greed"}})") << false << 0 << "" << ""
                              << QVariant() << "";
    // Members that cannot be read here are just absent: a time that cannot be parsed, yesterday as
    // text, a null history.
    QTest::newRow("odd members give nothing")
        << 200 << QByteArray(R"({"data":{"value":50,"updatedAt":"soon","yesterday":"49","history":null}})")
        << true << 50 << "" << "" << QVariant() << "";
    QTest::newRow("no value") << 200 << QByteArray(R"({"data":{"label":"Fear"}})") << false << 0 << "" << "" << QVariant() << "";
    QTest::newRow("value null") << 200 << QByteArray(R"({"data":{"value":null}})") << false << 0 << "" << "" << QVariant() << "";
    QTest::newRow("history not a list") << 200 << QByteArray(R"({"data":{"value":50,"history":{}}})") << false << 0 << "" << ""
                                        << QVariant() << "";
    QTest::newRow("a point not an object") << 200 << QByteArray(R"({"data":{"value":50,"history":[{"value":1},2]}})") << false
                                           << 0 << "" << "" << QVariant() << "";
    QTest::newRow("a point's value as text") << 200 << QByteArray(R"({"data":{"value":50,"history":[{"value":"1"}]}})") << false
                                             << 0 << "" << "" << QVariant() << "";
    QTest::newRow("payload a number") << 200 << QByteArray(R"({"data":50})") << false << 0 << "" << "" << QVariant() << "";
    QTest::newRow("refused") << 429 << QByteArray(R"({"data":{"value":50}})") << false << 0 << "" << "" << QVariant() << "";
  }
  // yesterday is fetched as a QVariant so none can be told apart from 0.
  void fearGreedReplies() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QVariant, yesterday);
    fault("GET", kAssets + "/fear-greed", status, body);
    const std::optional<FearGreedIndex> f = QCoro::waitFor(m_service.fearGreed());
    QTEST(f.has_value(), "read");
    if (!f) return;
    QTEST(f->value, "value");
    QTEST(f->label, "label");
    // Same UTC, millisecond form as the prices test, so the "whole" row's time is compared as
    // text.
    QTEST(f->updatedAt ? f->updatedAt->toUTC().toString(Qt::ISODateWithMs) : QString(), "updatedAt");
    QCOMPARE(f->yesterday.has_value(), yesterday.isValid());
    if (yesterday.isValid()) QCOMPARE(*f->yesterday, yesterday.toInt());
    QStringList history;
    for (const FearGreedPoint& p : f->history) history << QString::number(p.value);
    QTEST(history.join(','), "history");
  }

  // ---- the session's calls

  void withoutSessionNothingIsSent() {
    // init logged out, so no session is held for any of these calls.
    QVERIFY(!QCoro::waitFor(m_service.listWatchlist()));
    QVERIFY(!QCoro::waitFor(m_service.addWatchlist("bitcoin")));
    QVERIFY(!QCoro::waitFor(m_service.removeWatchlist("bitcoin")));
    QVERIFY(!QCoro::waitFor(m_service.listAlerts()));
    const auto created = QCoro::waitFor(m_service.createAlert("BTC", 70000, QString("note")));
    QVERIFY(!created.first);
    // Without a session, createAlert reports the expiry text, not the generic failure text.
    QCOMPARE(created.second, std::optional<QString>(kSessionExpired));
    QVERIFY(!QCoro::waitFor(m_service.deleteAlert("a1")));
    // Not one request reached the back end: each call stops before sending.
    QCOMPARE(server().requests().size(), 0);
  }

  // One row for each call that needs a session.
  void sessionHeadersInOrder_data() {
    QTest::addColumn<QString>("operation");
    for (const char* op : {"listWatchlist", "addWatchlist", "removeWatchlist", "listAlerts", "createAlert", "deleteAlert"})
      QTest::newRow(op) << op;
  }
  void sessionHeadersInOrder() {
    QFETCH(QString, operation);
    // The session is obtained before the base is pointed at the capture, so only the market call
    // reaches the capture.
    signIn();
    // A new listener for each row, with its own port and raw bytes.
    RawCapture capture;
    ApiConfig::setApiBase(capture.base());
    if (operation == "listWatchlist") QCoro::waitFor(m_service.listWatchlist());
    if (operation == "addWatchlist") QCoro::waitFor(m_service.addWatchlist("bitcoin"));
    if (operation == "removeWatchlist") QCoro::waitFor(m_service.removeWatchlist("bitcoin"));
    if (operation == "listAlerts") QCoro::waitFor(m_service.listAlerts());
    // createAlert and deleteAlert run through TestAwait::finish inside a try, because with this
    // reply they can raise ApiCall::AnswerLost; the other calls' results are ignored.
    if (operation == "createAlert") {
      try {
        TestAwait::finish(m_service.createAlert("BTC", 1));
      } catch (const ApiCall::AnswerLost&) {
        // the capture answers nothing: only the headers matter here
      }
    }
    if (operation == "deleteAlert") {
      try {
        TestAwait::finish(m_service.deleteAlert("a1"));
      } catch (const ApiCall::AnswerLost&) {
      }
    }
    QList<QByteArray> ours;
    // Only the two headers the client sets are kept, in the order they were sent; all other
    // headers are ignored.
    for (const QByteArray& name : capture.headerNames())
      if (name.compare("Authorization", Qt::CaseInsensitive) == 0 || name.compare("Content-Type", Qt::CaseInsensitive) == 0)
        ours << name.toLower();
    // Names are lowercased before comparing, so only their order counts, not their case.
    QCOMPARE(ours, QList<QByteArray>({"authorization", "content-type"}));
  }

  // Method and path for each bodiless session call; createAlert is tested apart because it sends a
  // body.
  void sessionRequests_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");

    QTest::newRow("list watchlist") << "listWatchlist" << "GET" << kAssets + "/watchlist";
    QTest::newRow("add to watchlist") << "addWatchlist" << "PUT" << kAssets + "/watchlist/cardano";
    QTest::newRow("remove from watchlist") << "removeWatchlist" << "DELETE" << kAssets + "/watchlist/cardano";
    QTest::newRow("list alerts") << "listAlerts" << "GET" << kAssets + "/alerts";
    QTest::newRow("delete alert") << "deleteAlert" << "DELETE" << kAssets + "/alerts/66a0c0de0000000000000001";
  }
  void sessionRequests() {
    QFETCH(QString, operation);
    signIn();
    if (operation == "listWatchlist") QVERIFY(QCoro::waitFor(m_service.listWatchlist()));
    if (operation == "addWatchlist") QVERIFY(QCoro::waitFor(m_service.addWatchlist("cardano")));
    if (operation == "removeWatchlist") QVERIFY(QCoro::waitFor(m_service.removeWatchlist("cardano")));
    if (operation == "listAlerts") QVERIFY(QCoro::waitFor(m_service.listAlerts()));
    if (operation == "deleteAlert") QVERIFY(QCoro::waitFor(m_service.deleteAlert("66a0c0de0000000000000001")));
    // Exactly one request: the call makes no preliminary request.
    QCOMPARE(server().requests().size(), 1);
    const DevRequest r = server().requests().first();
    QTEST(r.method, "method");
    QTEST(r.path, "path");
    QVERIFY(r.header("authorization").startsWith("Bearer "));
    // Content-Type is sent as JSON even on GET and DELETE, which carry no body.
    QCOMPARE(r.header("content-type"), "application/json");
    QVERIFY(r.body.isEmpty());
    QVERIFY(!r.userId.isEmpty());  // the back end accepted the session
  }

  // The id "a/b c?" must be percent-encoded into one path segment: '/' becomes %2F, the space %20
  // and '?' %3F.
  void outsideIdsTravelAsOneSegment_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("path");
    QTest::newRow("add") << "addWatchlist" << kAssets + "/watchlist/a%2Fb%20c%3F";
    QTest::newRow("remove") << "removeWatchlist" << kAssets + "/watchlist/a%2Fb%20c%3F";
    QTest::newRow("delete alert") << "deleteAlert" << kAssets + "/alerts/a%2Fb%20c%3F";
  }
  void outsideIdsTravelAsOneSegment() {
    QFETCH(QString, operation);
    signIn();
    const QString id = "a/b c?";
    if (operation == "addWatchlist") QCoro::waitFor(m_service.addWatchlist(id));
    if (operation == "removeWatchlist") QCoro::waitFor(m_service.removeWatchlist(id));
    if (operation == "deleteAlert") QCoro::waitFor(m_service.deleteAlert(id));
    QCOMPARE(server().requests().size(), 1);
    QTEST(server().requests().first().path, "path");
    // An empty query shows the '?' did not split the path.
    QVERIFY(server().requests().first().query.isEmpty());
  }

  void watchlistRoundTrip() {
    signIn();
    // Joins the ids with commas. It dereferences the optional, so it needs a list to be there.
    auto ids = [](const std::optional<QList<MarketAsset>>& list) {
      QStringList out;
      for (const MarketAsset& a : *list) out << a.id;
      return out.join(',');
    };
    const auto initial = QCoro::waitFor(m_service.listWatchlist());
    QVERIFY(initial);
    // The seeded watchlist, in the order the back end keeps it.
    QCOMPARE(ids(initial), "bitcoin,ethereum,solana");
    QCOMPARE(initial->first().symbol, "BTC");
    QCOMPARE(initial->first().rank, 1);

    const auto added = QCoro::waitFor(m_service.addWatchlist("cardano"));
    QVERIFY(added);
    // add returns the whole updated list, with the new id last.
    QCOMPARE(ids(added), "bitcoin,ethereum,solana,cardano");
    const auto removed = QCoro::waitFor(m_service.removeWatchlist("bitcoin"));
    QVERIFY(removed);
    // remove also returns the whole updated list.
    QCOMPARE(ids(removed), "ethereum,solana,cardano");
    QCOMPARE(ids(QCoro::waitFor(m_service.listWatchlist())), "ethereum,solana,cardano");
    // An asset the market doesn't know is refused.
    QVERIFY(!QCoro::waitFor(m_service.addWatchlist("no-such-coin")));
  }

  // Builds the same set of reply rows for each of the four list-returning calls, from one table of
  // Op entries.
  void sessionListReplies_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("count");  // -1: nothing

    const QString watch = kAssets + "/watchlist";
    const QString alerts = kAssets + "/alerts";
    struct Op {
      const char* name;
      const char* method;
      QString path;
      QByteArray item;
      QByteArray badItem;
      int badItemCount;  // a text of another kind costs the watchlist its row, the alerts their list; a figure costs
                         // only its cell
    };
    // The paths end in "/x" to match the id the slot passes to add and remove. listAlerts expects
    // 2 for a bad item because only a figure is of another kind there.
    const Op ops[] = {
        {"listWatchlist", "GET", watch, R"({"id":"x","name":"X","price":1})", R"({"name":5,"price":1})", 1},
        {"addWatchlist", "PUT", watch + "/x", R"({"id":"x","name":"X","price":1})", R"({"symbol":[],"price":1})", 1},
        {"removeWatchlist", "DELETE", watch + "/x", R"({"id":"x","name":"X","price":1})", R"({"icon":1,"price":1})", 1},
        {"listAlerts", "GET", alerts, R"({"_id":"a","targetPrice":5})", R"({"_id":"b","targetPrice":"5"})", 2},
    };
    for (const Op& op : ops) {
      // An answer without its list is nothing, a change's too: read as empty it would clear every
      // star, so the caller reads the watchlist again instead.
      const int noList = -1;
      // Adds a row named "operation: case" and fills the first three columns; returning QTestData&
      // lets each call chain status, body and count.
      auto row = [&](const char* what) -> QTestData& { return QTest::addRow("%s: %s", op.name, what) << op.name << op.method << op.path; };
      row("two items") << 200 << QByteArray(R"({"data":[)" + op.item + "," + op.item + "]}") << 2;
      row("payload not a list") << 200 << QByteArray(R"({"data":{"items":[]}})") << noList;
      row("no payload") << 200 << QByteArray("{}") << noList;
      // An empty list is a real answer of 0 items, unlike a missing one, which gives -1.
      row("an empty list") << 200 << QByteArray(R"({"data":[]})") << 0;
      row("an item with a member of another kind") << 200 << QByteArray(R"({"data":[)" + op.item + "," + op.badItem + "]}")
                                                   << op.badItemCount;
      // The watchlist leaves an item it cannot read out (and counts it); the alerts fail.
      row("an item not an object") << 200 << QByteArray(R"({"data":[)" + op.item + ",1]}")
                                   << (QByteArray(op.name) == "listAlerts" ? -1 : 1);
      row("not JSON") << 200 << QByteArray("ok") << -1;
      row("refused") << 401 << QByteArray(R"({"data":[]})") << -1;
      // 201 is refused for these reads, as it is for list.
      row("created is not ok") << 201 << QByteArray(R"({"data":[]})") << -1;
    }
  }
  void sessionListReplies() {
    QFETCH(QString, operation);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, count);
    signIn();
    fault(method, path, status, body);
    // Starts at -2 so an operation name that matches no branch fails the comparison instead of
    // passing as nothing.
    int got = -2;
    // Generic so one lambda fits both list types; nullopt maps to -1, the table's "nothing".
    auto size = [](const auto& list) { return list ? int(list->size()) : -1; };
    if (operation == "listWatchlist") got = size(QCoro::waitFor(m_service.listWatchlist()));
    if (operation == "addWatchlist") got = size(QCoro::waitFor(m_service.addWatchlist("x")));
    if (operation == "removeWatchlist") got = size(QCoro::waitFor(m_service.removeWatchlist("x")));
    if (operation == "listAlerts") got = size(QCoro::waitFor(m_service.listAlerts()));
    QCOMPARE(got, count);
  }

  // ---- price alerts

  void alertsRoundTrip() {
    // The back end starts this session with two alerts.
    signIn();
    const auto initial = QCoro::waitFor(m_service.listAlerts());
    QVERIFY(initial);
    QCOMPARE(initial->size(), 2);

    // A lowercase symbol and a padded note are sent; the reply brings back the symbol as "BTC" and
    // the note trimmed.
    const auto created = QCoro::waitFor(m_service.createAlert("btc", 1000000, QString("  moon  ")));
    // QVERIFY2 prints the returned error text if creation failed.
    QVERIFY2(created.first, qPrintable(created.second.value_or("")));
    QVERIFY(!created.second);
    QCOMPARE(server().lastRequest(kAssets).method, "POST");
    QCOMPARE(created.first->symbol, "BTC");
    QVERIFY(created.first->isAbove());  // the server decided: the target is above the price
    QVERIFY(created.first->active);
    QCOMPARE(created.first->note, std::optional<QString>("moon"));
    QVERIFY(created.first->priceAtCreation);
    QVERIFY(!created.first->triggeredPrice);

    // A target of 10 lies below the price, and with no note given none is stored.
    const auto below = QCoro::waitFor(m_service.createAlert("ETH", 10));
    QVERIFY(below.first);
    QVERIFY(!below.first->isAbove());
    QVERIFY(!below.first->note);

    QVERIFY(QCoro::waitFor(m_service.deleteAlert(created.first->id)));
    QVERIFY(!QCoro::waitFor(m_service.deleteAlert(created.first->id)));  // already gone
    const auto after = QCoro::waitFor(m_service.listAlerts());
    QVERIFY(after);
    // 3 = 2 seeded + 2 created − 1 deleted.
    QCOMPARE(after->size(), 3);
    for (const PriceAlert& a : *after) QVERIFY(a.id != created.first->id);
  }

  // Expected body: the symbol is sent exactly as given, with quotes escaped. The note is trimmed,
  // and left out when blank. The target is written in its shortest form: 3000.0 as 3000, 0.000012
  // as 1.2e-05.
  void createAlertBody_data() {
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<double>("target");
    QTest::addColumn<QVariant>("note");  // null: none given
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("note trimmed") << "BTC" << 70000.5 << QVariant("  take profit \n") << QByteArray(R"({"symbol":"BTC","targetPrice":70000.5,"note":"take profit"})");
    QTest::newRow("no note") << "ETH" << 3000.0 << QVariant() << QByteArray(R"({"symbol":"ETH","targetPrice":3000})");
    QTest::newRow("blank note not sent") << "ETH" << 0.000012 << QVariant("   ") << QByteArray(R"({"symbol":"ETH","targetPrice":1.2e-05})");
    QTest::newRow("symbol sent as given") << "sol \"x\"" << 150.0 << QVariant("a\"b") << QByteArray("{\"symbol\":\"sol \\\"x\\\"\",\"targetPrice\":150,\"note\":\"a\\\"b\"}");
  }
  void createAlertBody() {
    QFETCH(QString, symbol);
    QFETCH(double, target);
    QFETCH(QVariant, note);
    signIn();
    fault("POST", kAssets + "/alerts", 500, {});  // only the request matters here
    // The request is recorded with its body even though the scripted fault answers it.
    QCoro::waitFor(m_service.createAlert(symbol, target, note.isValid() ? std::optional(note.toString()) : std::nullopt));
    const DevRequest r = server().lastRequest(kAssets);
    QCOMPARE(r.method, "POST");
    QCOMPARE(r.path, kAssets + "/alerts");
    QTEST(r.body, "body");
  }

  // Expected rules: both 200 and 201 give the alert. A message, or a list of messages joined with
  // a newline, becomes the error. A known code gives ApiError's text for it, in place of the
  // message. A body that is not JSON gives the generic text. A 201 that cannot be read raises
  // AnswerLost.
  void createAlertReplies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("alertId");  // empty: no alert
    QTest::addColumn<QString>("error");    // empty: no error

    QTest::newRow("created") << 201 << QByteArray(R"({"data":{"_id":"n1","symbol":"BTC","targetPrice":70000,"direction":"above","active":true}})") << "n1" << "";
    QTest::newRow("ok") << 200 << QByteArray(R"({"data":{"id":"n2"}})") << "n2" << "";
    QTest::newRow("server's message") << 400 << QByteArray(R"({"statusCode":400,"message":"Target too close to the price"})") << "" << "Target too close to the price";
    // The two messages are joined with "\n" in the order sent.
    QTest::newRow("messages joined") << 400 << QByteArray(R"({"message":["symbol is required","targetPrice must be positive"]})") << ""
                                     << "symbol is required\ntargetPrice must be positive";
    QTest::newRow("known code") << 422 << QByteArray(R"({"code":"VALIDATION_FAILED","message":"bad"})") << "" << ApiError::textForCode("VALIDATION_FAILED");
    QTest::newRow("not JSON") << 502 << QByteArray("<html>Bad gateway</html>") << "" << kCreateFailed;
    // Accepted, so stored: an answer that cannot be read is a lost one, and the caller checks.
    // A figure of another kind costs its cell: the alert is there, without a target to show.
    QTest::newRow("created, its target of another kind") << 201 << QByteArray(R"({"data":{"_id":"n3","targetPrice":"70000"}})")
                                                         << "n3" << "";
    QTest::newRow("created but unreadable") << 201 << QByteArray(R"({"data":"n3"})") << "" << "lost";
    QTest::newRow("created without payload") << 201 << QByteArray(R"({"data":[]})") << "" << "lost";
    QTest::newRow("created but not JSON") << 201 << QByteArray("created") << "" << "lost";
  }
  // "lost" in the error column stands for an AnswerLost exception, which the try below turns into
  // that text.
  void createAlertReplies() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, alertId);
    QFETCH(QString, error);
    signIn();
    fault("POST", kAssets + "/alerts", status, body);
    QPair<std::optional<PriceAlert>, std::optional<QString>> got;
    try {
      got = TestAwait::finish(m_service.createAlert("BTC", 70000));
    } catch (const ApiCall::AnswerLost&) {
      got.second = "lost";
    }
    QCOMPARE(got.first ? got.first->id : QString(), alertId);
    QCOMPARE(got.second.value_or(QString()), error);
    // Exactly one of the alert and the error must be present.
    QVERIFY(got.first.has_value() != got.second.has_value());
  }

  // Only 200 counts as deleted; 201 and 204 do not, even with a body that says deleted.
  void deleteAlertReplies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("ok") << 200 << true;
    QTest::newRow("created") << 201 << false;
    QTest::newRow("no content") << 204 << false;
    QTest::newRow("not found") << 404 << false;
    QTest::newRow("refused session") << 401 << false;
  }
  void deleteAlertReplies() {
    QFETCH(int, status);
    signIn();
    // The same body goes with every status, so only the status decides the result.
    fault("DELETE", kAssets + "/alerts/a1", status, R"({"data":{"deleted":true}})");
    QTEST(QCoro::waitFor(m_service.deleteAlert("a1")), "deleted");
  }
};

TAVLEN_TEST(TestMarketTypes);
TAVLEN_TEST(TestMarketService);

#include "test_market_service.moc"
