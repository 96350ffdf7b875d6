/*
 * Tests a local HTTP development server end to end by sending real requests from a
 * QNetworkAccessManager over loopback and checking status, headers and bodies: route matching,
 * reply forms, bearer tokens, scripted faults, delays and held answers, long-text trials,
 * command-line row changes, the request log and the sign-in route. Each test function gets a fresh
 * server from init(), with every app route plus echo and fixed-answer test routes, and loses it in
 * cleanup(), so no state carries from one test to the next. The start/finish/call helpers turn a
 * request into a Reply value. A second class checks that the sample backtest reports keep every
 * trade inside their time window whatever the hour.
 */
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QUuid>
#include <cstdio>
#include <memory>

#include "backtest_reports.h"
#include "dev_server.h"
#include "routes.h"
#include "test_main.h"

namespace {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// A finished HTTP exchange reduced to plain values. status stays 0 when no HTTP answer arrived, as
// with a dropped connection or a timeout.
struct Reply {
  int status = 0;
  QByteArray body;
  QJsonObject json;
  // Stored lower-cased by finish(), so lookups such as "content-type" or "allow" find the header
  // whatever case the server used.
  QMap<QByteArray, QByteArray> headers;  // lower-case names
};

// A body that is not a JSON object, such as raw bytes or an empty 204 body, gives an empty object
// rather than failing.
QJsonObject parse(const QByteArray& body) { return QJsonDocument::fromJson(body).object(); }

// Compact, key-sorted JSON, used to rebuild a token's claims segment the way the server itself
// would encode it.
QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Reads one dot-separated token segment as base64url JSON; the same decoder serves both the header
// and the claims.
QJsonObject decodeSegment(const QString& segment) {
  return parse(QByteArray::fromBase64(segment.toLatin1(), QByteArray::Base64UrlEncoding));
}

// The exact body of every refused bearer request: bearerTokens compares the whole object, so no
// extra member may appear.
const QJsonObject kUnauthorized{{"statusCode", 401}, {"message", "Unauthorized"}};

}  // namespace

// Each slot runs against its own server: init() builds and binds it, cleanup() destroys it, so
// faults, sessions and logged requests start empty.
class TestDevServer : public QObject {
  Q_OBJECT

 private:
  // Rebuilt per test in init(); held by pointer so cleanup() can end it and its listener before
  // the next test.
  std::unique_ptr<DevServer> m_server;
  QNetworkAccessManager m_nam;

  // Sends a request without waiting, so a test can keep several in flight; finish() collects the
  // answer later.
  QNetworkReply* start(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body = {},
                       const Headers& headers = {}) {
    QNetworkRequest request(QUrl(QString("http://127.0.0.1:%1%2").arg(m_server->port()).arg(pathAndQuery)));
    // Redirects are not followed, so a 302 and its Location header reach the test instead of a
    // request to the redirect target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A JSON content type is set only when there is a body; the caller's headers are applied after
    // it, so a test can send another Content-Type, as the 415 check does.
    if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    return m_nam.sendCustomRequest(request, method, body);
  }

  // Waits up to five seconds for an unfinished reply; after a timeout the status attribute is
  // unset and reads as 0.
  static Reply finish(QNetworkReply* reply) {
    if (!reply->isFinished()) QSignalSpy(reply, &QNetworkReply::finished).wait(5000);
    Reply r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    r.json = parse(r.body);
    // Header names are lower-cased here so every check in this class can look them up one way.
    for (const auto& [name, value] : reply->rawHeaderPairs()) r.headers.insert(name.toLower(), value);
    // deleteLater rather than delete, since the reply may still be in use by the network manager's
    // event handling.
    reply->deleteLater();
    return r;
  }

  Reply call(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body = {},
             const Headers& headers = {}) {
    // The blocking form of start() plus finish(), for tests that need one answer at a time.
    return finish(start(method, pathAndQuery, body, headers));
  }

  // The header value is "Bearer " followed by the token's Latin-1 bytes; tokens here are ASCII.
  static Headers bearer(const QString& token) { return {{"Authorization", "Bearer " + token.toLatin1()}}; }

 private Q_SLOTS:
  void init() {
    // A new server per test, so routes added inside a test (longTexts adds two) never leak into
    // the next one.
    m_server = std::make_unique<DevServer>();
    installAllRoutes(*m_server);
    // Routes that only echo what matched, to test the table itself.
    auto echo = [](const QString& name) {
      // Answers with the route's name and every path parameter it matched, so the routing table
      // can be checked without any app logic.
      return [name](const DevRequest& req) {
        QJsonObject params;
        for (auto it = req.params.cbegin(); it != req.params.cend(); ++it) params.insert(it.key(), it.value());
        return DevResponse::data(QJsonObject{{"route", name}, {"params", params}});
      };
    };
    m_server->route("GET", "/api/t/items/:id", echo("item"));
    // Registered after the ":id" pattern yet expected to win for "summary", so matching prefers a
    // literal segment to a parameter regardless of order.
    m_server->route("GET", "/api/t/items/summary", echo("summary"));
    m_server->route("POST", "/api/t/items/:id/notes/:note", echo("note"));
    m_server->route("GET", "/api/t/redirect", [](const DevRequest&) {
      return DevResponse::redirect(QUrl("http://127.0.0.1:1/callback?code=x"));
    });
    m_server->route("GET", "/api/t/file", [](const DevRequest&) {
      // The explicit length keeps the bytes after the embedded zero byte; without it the array
      // would end at that zero.
      return DevResponse::raw(200, QByteArray("PK\x03\x04\x00\xff", 6), "application/octet-stream");
    });
    m_server->route("GET", "/api/t/taken", [](const DevRequest&) {
      return DevResponse::error(409, "Taken", "USERNAME_TAKEN");
    });
    // A 204 must carry no body, so the "ignored" text is expected to be dropped, as the "no
    // content" row checks.
    m_server->route("DELETE", "/api/t/empty", [](const DevRequest&) { return DevResponse::raw(204, "ignored", {}); });
    m_server->route("GET", "/api/t/bad", [](const DevRequest&) { return DevResponse::badRequest("name is required"); });
    // Five rows, 0 to 4, paged as the list routes page theirs.
    m_server->route("GET", "/api/t/paged", [](const DevRequest& req) {
      // Page and limit come from the query with defaults 1 and 2, so five rows give three pages:
      // [0,1], [2,3] and [4].
      return DevResponse::paged(5, *req.positiveParam("page", 1), *req.positiveParam("limit", 2),
                                [](int i) { return QJsonValue(i); });
    });
    // listen() returning 0 means no port was bound, and every later request would fail, so the
    // test stops here.
    QVERIFY(m_server->listen() != 0);
  }

  // Destroying the server closes its listener and any held connections before the next test's
  // server starts.
  void cleanup() { m_server.reset(); }

  void listensOnLoopbackOnly() {
    QCOMPARE(m_server->apiBase(), QString("http://127.0.0.1:%1/api").arg(m_server->port()));
    const auto servers = m_server->servers();
    // Exactly one listening socket, and it is bound to the loopback address, so the server is not
    // reachable from other machines.
    QCOMPARE(servers.size(), 1);
    QCOMPARE(servers.first()->serverAddress(), QHostAddress(QHostAddress::LocalHost));
  }

  void routing_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QJsonObject>("params");

    // Path parameters arrive as strings, so "42" stays text in the echoed params.
    QTest::newRow("param") << QByteArray("GET") << "/api/t/items/42" << 200 << "item" << QJsonObject{{"id", "42"}};
    QTest::newRow("literal beats param") << QByteArray("GET") << "/api/t/items/summary" << 200 << "summary"
                                         << QJsonObject{};
    // The parameter is percent-decoded after the path is split, so an encoded slash stays inside
    // one segment: "a%2Fb%20c" becomes "a/b c".
    QTest::newRow("encoded param is decoded") << QByteArray("GET") << "/api/t/items/a%2Fb%20c" << 200 << "item"
                                              << QJsonObject{{"id", "a/b c"}};
    QTest::newRow("query is not part of the path") << QByteArray("GET") << "/api/t/items/7?page=2" << 200
                                                   << "item" << QJsonObject{{"id", "7"}};
    QTest::newRow("two params") << QByteArray("POST") << "/api/t/items/7/notes/n1" << 200 << "note"
                                << QJsonObject{{"id", "7"}, {"note", "n1"}};
    // The failing rows expect an empty route and params; routing() then checks the error body
    // instead.
    QTest::newRow("unknown path") << QByteArray("GET") << "/api/nothing" << 404 << "" << QJsonObject{};
    // A parameter must match a non-empty segment, so "/api/t/items/" finds no route.
    QTest::newRow("empty param segment") << QByteArray("GET") << "/api/t/items/" << 404 << "" << QJsonObject{};
    // Paths are matched segment by segment with no trailing-slash folding, so an extra empty
    // segment means no match.
    QTest::newRow("trailing slash") << QByteArray("GET") << "/api/t/items/42/" << 404 << "" << QJsonObject{};
    // A path that matches under another method gives 405 rather than 404, with an Allow header.
    QTest::newRow("wrong method") << QByteArray("DELETE") << "/api/t/items/42" << 405 << "" << QJsonObject{};
    // The same 405 holds for a literal app route, not only for parameter routes.
    QTest::newRow("wrong method on literal") << QByteArray("POST") << "/api/health" << 405 << ""
                                             << QJsonObject{};
  }

  void routing() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, route);
    QFETCH(QJsonObject, params);

    // POST rows get a "{}" body, which also makes start() send a JSON content type.
    const Reply r = call(method, path, method == "POST" ? QByteArray("{}") : QByteArray());
    QCOMPARE(r.status, status);
    if (status == 200) {
      QCOMPARE(r.json["data"]["route"].toString(), route);
      QCOMPARE(r.json["data"]["params"].toObject(), params);
    } else {
      // Every error answer carries its status in "statusCode" and a non-empty "message".
      QCOMPARE(r.json["statusCode"].toInt(), status);
      QVERIFY(!r.json["message"].toString().isEmpty());
    }
    // A 405 must say which methods the path does take.
    if (status == 405) QVERIFY(!r.headers.value("allow").isEmpty());
  }

  // The long-text trial: every shown text of an answer is as long as asked, with line breaks and a
  // word wider than any line; keys, states and error answers stay as they were.
  void longTexts() {
    // Mixes shown texts with keys, states and a nested row so one answer checks both what is
    // lengthened and what is left alone.
    m_server->route("GET", "/api/t/record", [](const DevRequest&) {
      return DevResponse::data(QJsonObject{{"id", "a-1"}, {"name", "Bitcoin"}, {"status", "active"},
                                           {"rows", QJsonArray{QJsonObject{{"title", "First"}, {"symbol", "BTC"}}}},
                                           {"source", "CoinDesk"}, {"apiKeyHint", "a1b2"}, {"userAgent", "Firefox"}});
    });
    // From here on every shown text in an answer is stretched to exactly this many characters.
    m_server->setLongTexts(10000);
    const Reply r = call("GET", "/api/t/record");
    QCOMPARE(r.status, 200);
    const QString name = r.json["data"]["name"].toString();
    QCOMPARE(name.size(), 10000);
    // The lengthened text begins with the original value and a line break, then filler.
    QVERIFY(name.startsWith("Bitcoin\n"));
    // A run of 300 'W' characters is wider than any line, so a client's word wrapping can't hide
    // the length.
    QVERIFY(name.contains(QString(300, QChar('W'))));
    QVERIFY(name.count('\n') > 10);
    const QJsonObject row = r.json["data"].toObject()["rows"].toArray().at(0).toObject();
    // Texts inside nested arrays and objects are lengthened too, not only top-level members.
    QCOMPARE(row["title"].toString().size(), 10000);
    // A news source, a key's hint, a session's browser: shown texts too.
    for (const char* key : {"source", "apiKeyHint", "userAgent"}) QCOMPARE(r.json["data"][key].toString().size(), 10000);
    // A symbol inside a row is a key and keeps its value; the id and status below are likewise
    // kept.
    QCOMPARE(row["symbol"].toString(), QString("BTC"));
    QCOMPARE(r.json["data"]["id"].toString(), QString("a-1"));
    QCOMPARE(r.json["data"]["status"].toString(), QString("active"));
    // A refusal's text is lengthened; its code and status are not.
    const Reply refused = call("GET", "/api/t/taken");
    QCOMPARE(refused.status, 409);
    QCOMPARE(refused.json["code"].toString(), QString("USERNAME_TAKEN"));
    QCOMPARE(refused.json["message"].toString().size(), 10000);
    QVERIFY(refused.json["message"].toString().startsWith("Taken\n"));

    // The signals' symbols and strategies are shown lengthened, and read back as their samples
    // from a path, a query and a body.
    m_server->route("POST", "/api/3011/signals/t-echo/:symbol", [](const DevRequest& req) {
      // The "symbol" member is itself lengthened on the way out, while "id" is a key and shows
      // what the handler actually received.
      return DevResponse::data(QJsonObject{{"symbol", req.params.value("symbol")},
                                           {"id", req.params.value("symbol")},
                                           {"query", req.query.queryItemValue("strategy", QUrl::FullyDecoded)},
                                           {"sent", req.jsonObject().value("symbol").toString()}});
    });
    // The same lengthening the server applies to shown texts, built here so the client can send it
    // back as a real client would.
    const QString symbol = DevServer::longText("BTC/USDT", 10000);
    const QString strategy = DevServer::longText("Breakout", 10000);
    // Both the path segment and the query value are percent-encoded, since the lengthened texts
    // hold line breaks and the symbol holds a slash.
    const Reply echoed = call("POST",
                              "/api/3011/signals/t-echo/" + QString::fromLatin1(QUrl::toPercentEncoding(symbol)) +
                                  "?strategy=" + QString::fromLatin1(QUrl::toPercentEncoding(strategy)),
                              QJsonDocument(QJsonObject{{"symbol", symbol}}).toJson(QJsonDocument::Compact),
                              {{"Content-Type", "application/json"}});
    QCOMPARE(echoed.status, 200);
    // The echoed "symbol" is a shown text, so it comes back lengthened, equal to what was sent.
    QCOMPARE(echoed.json["data"]["symbol"].toString(), symbol);
    QCOMPARE(echoed.json["data"]["id"].toString(), QString("BTC/USDT"));
    QCOMPARE(echoed.json["data"]["query"].toString(), QString("Breakout"));
    QCOMPARE(echoed.json["data"]["sent"].toString(), QString("BTC/USDT"));
    // Elsewhere a symbol is a key and stays as it is (above); a text that merely holds a line break
    // is read as sent.
    QCOMPARE(DevServer::shortText("Line one\nline two", 10000), QString("Line one\nline two"));
    // A long text the client cut short is read as it came, so the trial still sees the fault.
    const QString whole = DevServer::longText("Main", 10000);
    // shortText gives back the original only for the whole lengthened form; a plain text with a
    // line break is returned unchanged.
    QCOMPARE(DevServer::shortText(whole, 10000), QString("Main"));
    // A lengthened text cut to 500 characters is not restored, so an answer that truncated it
    // stays visibly wrong.
    QCOMPARE(DevServer::shortText(whole.left(500), 10000), whole.left(500));
    // The length can be changed between requests; with 105 the same "name" comes back 105
    // characters long.
    m_server->setLongTexts(105);
    const Reply shorter = call("GET", "/api/t/record");
    // Checked without re-adding the route: routes added earlier in the same test stay on this
    // server.
    QCOMPARE(shorter.json["data"]["name"].toString().size(), 105);
  }

  void responseForms_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");

    // Success answers wrap their payload in "data"; bodies are compact JSON with keys in sorted
    // order, so the comparison is byte for byte.
    QTest::newRow("health") << QByteArray("GET") << "/api/health" << 200 << QByteArray("application/json")
                            << QByteArray(R"({"data":{"ok":true}})");
    // An error built with a code holds code, message and statusCode and nothing else.
    QTest::newRow("error with code") << QByteArray("GET") << "/api/t/taken" << 409 << QByteArray("application/json")
                                     << QByteArray(R"({"code":"USERNAME_TAKEN","message":"Taken","statusCode":409})");
    QTest::newRow("binary") << QByteArray("GET") << "/api/t/file" << 200 << QByteArray("application/octet-stream")
                            << QByteArray("PK\x03\x04\x00\xff", 6);
    // A redirect has neither a content type nor a body; its Location header is checked in
    // responseForms.
    QTest::newRow("redirect") << QByteArray("GET") << "/api/t/redirect" << 302 << QByteArray() << QByteArray();
    QTest::newRow("no content") << QByteArray("DELETE") << "/api/t/empty" << 204 << QByteArray() << QByteArray();
    // badRequest carries the fixed code VALIDATION_FAILED and the given message.
    QTest::newRow("one broken rule") << QByteArray("GET") << "/api/t/bad" << 400 << QByteArray("application/json")
                                     << QByteArray(R"({"code":"VALIDATION_FAILED","message":"name is required","statusCode":400})");
    // Five rows, limit 2: page 1 holds rows 0 and 1, and pages is ceil(5/2) = 3.
    QTest::newRow("first page") << QByteArray("GET") << "/api/t/paged" << 200 << QByteArray("application/json")
                                << QByteArray(R"({"data":{"data":[0,1],"page":1,"pages":3,"total":5}})");
    // Page 3 starts at index (3-1)*2 = 4, so it holds the single last row.
    QTest::newRow("last page, short") << QByteArray("GET") << "/api/t/paged?page=3" << 200
                                      << QByteArray("application/json")
                                      << QByteArray(R"({"data":{"data":[4],"page":3,"pages":3,"total":5}})");
    // Page 4 starts at index 6, past the five rows: an empty list with the same total and page
    // count, not an error.
    QTest::newRow("page past the end") << QByteArray("GET") << "/api/t/paged?page=4" << 200
                                       << QByteArray("application/json")
                                       << QByteArray(R"({"data":{"data":[],"page":4,"pages":3,"total":5}})");
    // Where page times limit passes what an int holds, still an empty page.
    QTest::newRow("page far past the end") << QByteArray("GET") << "/api/t/paged?page=2147483647&limit=1000" << 200
                                           << QByteArray("application/json")
                                           << QByteArray(R"({"data":{"data":[],"page":2147483647,"pages":1,"total":5}})");
    // The signals feed pages in its own reply form, on the same reckoning.
    QTest::newRow("signals page far past the end")
        << QByteArray("GET") << "/api/3011/signals?page=42949673&limit=100&symbol=NONE" << 200 << QByteArray("application/json")
        << QByteArray(R"({"data":{"data":[],"limit":100,"page":42949673,"total":0}})");
  }

  void responseForms() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);

    // Signed in, for the list routes that want a session (the test routes take none).
    const Reply r = call(method, path, {}, bearer(m_server->issueTokens("u-demo").accessToken));
    QCOMPARE(r.status, status);
    // A missing header reads as an empty array, which is what the redirect and no-content rows
    // expect.
    QCOMPARE(r.headers.value("content-type"), contentType);
    QCOMPARE(r.body, body);
    if (status == 302) QCOMPARE(r.headers.value("location"), QByteArray("http://127.0.0.1:1/callback?code=x"));
  }

  void bearerTokens_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    // Each of these kinds must end in 401, from no header at all to a well-formed token whose
    // session was revoked.
    for (const char* kind : {"none", "not bearer", "garbage", "tampered claims", "foreign signature",
                             "other server", "expired", "revoked"})
      QTest::newRow(kind) << QString(kind) << 401;
    // Two accepted forms: the plain token and the same token under a lower-case "bearer" scheme.
    QTest::newRow("valid") << "valid" << 200;
    QTest::newRow("lower-case scheme") << "lower-case scheme" << 200;
  }

  void bearerTokens() {
    QFETCH(QString, kind);
    QFETCH(int, status);

    // A second user's tokens supply a valid signature and a real session id for the forged cases.
    const DevTokens good = m_server->issueTokens("u-demo");
    const DevTokens other = m_server->issueTokens("u-other");
    const QStringList parts = good.accessToken.split('.');
    Headers headers = bearer(good.accessToken);
    if (kind == "none") {
      headers.clear();
    } else if (kind == "not bearer") {
      headers = {{"Authorization", "Basic " + good.accessToken.toLatin1()}};
    } else if (kind == "garbage") {
      headers = bearer("abc.def.ghi");
    } else if (kind == "tampered claims") {
      // Rewrites the claims to another user and that user's session but keeps the original
      // signature, so only a signature check over the changed claims refuses it.
      QJsonObject claims = decodeSegment(parts[1]);
      claims["sub"] = "u-other";
      claims["session_state"] = other.sessionId;
      // Encoded as base64url without padding, in the same form the server uses for its own
      // segments.
      const QString forged = QString::fromLatin1(compact(claims).toBase64(QByteArray::Base64UrlEncoding |
                                                                           QByteArray::OmitTrailingEquals));
      headers = bearer(parts[0] + '.' + forged + '.' + parts[2]);
    } else if (kind == "foreign signature") {
      // A real signature from the same server, but made over other claims, so it doesn't match
      // this header and claims.
      headers = bearer(parts[0] + '.' + parts[1] + '.' + other.accessToken.split('.')[2]);
    } else if (kind == "other server") {
      // A token from a second server instance, well formed and correctly signed by that instance,
      // must be refused by this one.
      DevServer elsewhere;
      headers = bearer(elsewhere.issueTokens("u-demo").accessToken);
    } else if (kind == "expired") {
      // A lifetime of -1 gives a token that is already expired when it is issued.
      headers = bearer(m_server->issueTokens("u-demo", -1).accessToken);
    } else if (kind == "revoked") {
      // The header still carries the good token; only its session is ended, so the refusal must
      // come from the session check.
      m_server->revokeSession(good.sessionId);
    } else if (kind == "lower-case scheme") {
      headers = {{"Authorization", "bearer " + good.accessToken.toLatin1()}};
    }

    const Reply r = call("GET", "/api/3001/user/me", {}, headers);
    QCOMPARE(r.status, status);
    if (status == 401) {
      // All refusals share one body, so a client can't tell from the answer which check failed.
      QCOMPARE(r.json, kUnauthorized);
      // A refused request is still logged, but with no user attached to it.
      QVERIFY(m_server->lastRequest().userId.isEmpty());
    } else {
      QCOMPARE(r.json["data"]["id"].toString(), "u-demo");
      QCOMPARE(m_server->lastRequest().userId, "u-demo");
      // The request log records both the user and the session taken from the accepted token.
      QCOMPARE(m_server->lastRequest().sessionId, good.sessionId);
    }
  }

  void tokenContents() {
    // A 60-second access lifetime, checked below as exp minus iat.
    m_server->setAccessLifetime(60);
    const DevTokens t = m_server->issueTokens("u-demo");
    const QStringList parts = t.accessToken.split('.');
    QCOMPARE(parts.size(), 3);
    // Every segment must be unpadded base64url: no '=', '+' or '/'.
    for (const QString& p : parts) QVERIFY2(!p.contains('=') && !p.contains('+') && !p.contains('/'), qPrintable(p));
    QCOMPARE(decodeSegment(parts[0]), (QJsonObject{{"alg", "HS256"}, {"typ", "JWT"}}));
    const QJsonObject claims = decodeSegment(parts[1]);
    QCOMPARE(claims["sub"].toString(), "u-demo");
    QCOMPARE(claims["exp"].toInteger() - claims["iat"].toInteger(), 60);
    // iat is the issue time in seconds; five seconds of slack cover a slow run.
    QVERIFY(qAbs(claims["iat"].toInteger() - QDateTime::currentSecsSinceEpoch()) <= 5);
    QCOMPARE(claims["session_state"].toString(), t.sessionId);
    // The session id must parse as a UUID, and the same id sits in the session_state claim.
    QVERIFY(!QUuid::fromString(t.sessionId).isNull());

    DevRequest into;
    // The validator fills the given request with the user and session on success; the pointer may
    // be left out, as below.
    QVERIFY(m_server->isValidAccess(t.accessToken, &into));
    QCOMPARE(into.userId, "u-demo");
    QCOMPARE(into.sessionId, t.sessionId);

    // The refresh token is opaque and names the session; revoking ends both tokens.
    QVERIFY(!t.refreshToken.contains('.'));
    QCOMPARE(m_server->refreshLookup(t.refreshToken)->id, t.sessionId);
    QCOMPARE(m_server->refreshLookup(t.refreshToken)->userId, "u-demo");
    // Unknown and empty refresh tokens both find no session.
    QVERIFY(!m_server->refreshLookup("not-a-token"));
    QVERIFY(!m_server->refreshLookup(QString()));
    // Each issue gives a new refresh token, even for the same user.
    QVERIFY(m_server->issueTokens("u-demo").refreshToken != t.refreshToken);
    m_server->revokeSession(t.sessionId);
    // Revoking ends the access token at once, even before its expiry.
    QVERIFY(!m_server->isValidAccess(t.accessToken));
    QVERIFY(!m_server->refreshLookup(t.refreshToken));
  }

  void faults_data() {
    QTest::addColumn<QByteArray>("faultMethod");
    QTest::addColumn<QString>("faultPath");
    QTest::addColumn<int>("faultStatus");
    QTest::addColumn<QByteArray>("faultBody");
    QTest::addColumn<int>("times");
    QTest::addColumn<QString>("requestPath");
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<QByteArray>("firstBody");
    // After clearFaults, the same request must get this normal answer again.
    QTest::addColumn<int>("normal");  // the answer once the faults are cleared

    const QByteArray ok(R"({"data":{"ok":true}})");
    // A fault with a count of 1 answers once with its status and body, then the route answers
    // normally.
    QTest::newRow("status and body once") << QByteArray("GET") << "/api/health" << 500
                                          << QByteArray(R"({"message":"boom"})") << 1 << "/api/health"
                                          << QList<int>{500, 200} << QByteArray(R"({"message":"boom"})") << 200;
    // The body is sent exactly as given, even as broken JSON under a 200, so a client's parse
    // failure can be tested.
    QTest::newRow("malformed body") << QByteArray("GET") << "/api/health" << 200 << QByteArray("{\"data\": [1,")
                                    << 1 << "/api/health" << QList<int>{200, 200} << QByteArray("{\"data\": [1,") << 200;
    QTest::newRow("twice") << QByteArray("GET") << "/api/health" << 503 << QByteArray() << 2 << "/api/health"
                           << QList<int>{503, 503, 200} << QByteArray() << 200;
    // A count of -1 keeps the fault until it is cleared; after three 429s the cleared route
    // answers 200.
    QTest::newRow("until cleared") << QByteArray("GET") << "/api/health" << 429 << QByteArray() << -1
                                   << "/api/health" << QList<int>{429, 429, 429} << QByteArray() << 200;
    // Faults match on the path alone, so a query string does not stop one from firing.
    QTest::newRow("query ignored") << QByteArray("GET") << "/api/health" << 502 << QByteArray() << 1
                                   << "/api/health?token=x" << QList<int>{502, 200} << QByteArray() << 200;
    // The fault is set on POST while the test sends GET, so GET answers normally and the unused
    // fault is dropped by clearFaults.
    QTest::newRow("other method untouched") << QByteArray("POST") << "/api/health" << 500 << QByteArray() << 1
                                            << "/api/health" << QList<int>{200} << ok << 200;
    // Paths must match exactly; "/api/health/x" does not match "/api/health", and the missing
    // route itself was never requested here.
    QTest::newRow("other path untouched") << QByteArray("GET") << "/api/health/x" << 500 << QByteArray() << 1
                                          << "/api/health" << QList<int>{200} << ok << 200;
    // The fault fires before the token check; with no header the normal answer is 401, which shows
    // the check still runs once the fault is used up.
    QTest::newRow("before authentication") << QByteArray("GET") << "/api/3001/user/me" << 500 << QByteArray("x")
                                           << 1 << "/api/3001/user/me" << QList<int>{500, 401} << QByteArray("x") << 401;
    // Faults apply even where no route exists: 418 once, then the normal 404.
    QTest::newRow("on unknown path") << QByteArray("GET") << "/api/nowhere" << 418 << QByteArray() << 1
                                     << "/api/nowhere" << QList<int>{418, 404} << QByteArray() << 404;
    // Any status may be scripted, including one outside the usual set.
    QTest::newRow("uncommon status") << QByteArray("GET") << "/api/health" << 299 << QByteArray() << 1
                                     << "/api/health" << QList<int>{299, 200} << QByteArray() << 200;
  }

  void faults() {
    QFETCH(QByteArray, faultMethod);
    QFETCH(QString, faultPath);
    QFETCH(int, faultStatus);
    QFETCH(QByteArray, faultBody);
    QFETCH(int, times);
    QFETCH(QString, requestPath);
    QFETCH(QList<int>, statuses);
    QFETCH(QByteArray, firstBody);
    QFETCH(int, normal);

    // All requests below are GET, so the method column decides whether the fault can fire at all.
    m_server->scriptFault(QString::fromLatin1(faultMethod), faultPath, {.status = faultStatus, .body = faultBody, .times = times});
    for (qsizetype i = 0; i < statuses.size(); ++i) {
      const Reply r = call("GET", requestPath);
      QCOMPARE(r.status, statuses[i]);
      // Only the first answer is compared with the fault's body; later ones may be normal answers.
      if (i == 0) QCOMPARE(r.body, firstBody);
    }
    m_server->clearFaults();
    const Reply after = call("GET", requestPath);
    QCOMPARE(after.status, normal);
    // The normal answer must not repeat the fault's body; an empty fault body can't be told apart,
    // so that case is skipped.
    QVERIFY(faultBody.isEmpty() || after.body != faultBody);
    // Every request is logged, faulted or not, plus the one after clearing.
    QCOMPARE(m_server->requests().size(), statuses.size() + 1);
  }

  void faultsQueueInOrder() {
    // The first fault takes a single answer, shown by the 503 on the second request.
    m_server->scriptFault("GET", "/api/health", {.status = 500});
    // A second fault on the same method and path queues behind the first instead of replacing it.
    m_server->scriptFault("GET", "/api/health", {.status = 503, .times = 2});
    QList<int> seen;
    for (int i = 0; i < 4; ++i) seen << call("GET", "/api/health").status;
    // 500 once, 503 twice, then the normal answer once both faults are used up.
    QCOMPARE(seen, (QList<int>{500, 503, 503, 200}));
  }

  // A running back end takes faults over HTTP: as JSON only, per path, for a count, then cleared.
  void faultsScriptedAtRunTime() {
    // The method is sent lower-case and still matches GET requests below.
    const QByteArray fault = R"({"method":"get","path":"/api/health","status":502,"body":"<html>","times":2})";
    QCOMPARE(call("POST", "/api/dev/faults", fault).status, 200);
    // The first two GETs get the scripted answer; the body is sent as given, not wrapped as JSON.
    QCOMPARE(call("GET", "/api/health").body, QByteArray("<html>"));
    QCOMPARE(call("GET", "/api/health").status, 502);
    QCOMPARE(call("GET", "/api/health").status, 200);
    // A form post, as a web page could send without asking, is refused.
    QCOMPARE(call("POST", "/api/dev/faults", fault, {{"Content-Type", "text/plain"}}).status, 415);
    // A path without a leading slash is refused with 400 rather than stored as a fault that never
    // matches.
    QCOMPARE(call("POST", "/api/dev/faults", R"({"method":"GET","path":"health"})").status, 400);
    // Dropping with a count of -1 closes every matching connection without answering, including
    // any resend.
    QCOMPARE(call("POST", "/api/dev/faults", R"({"method":"GET","path":"/api/health","drop":true,"times":-1})").status,
             200);
    // With no HTTP answer, the status attribute stays unset and reads 0.
    QCOMPARE(call("GET", "/api/health").status, 0);  // the connection closes without an answer
    // DELETE on the same route clears every fault, including the endless drop.
    QCOMPARE(call("DELETE", "/api/dev/faults").status, 200);
    QCOMPARE(call("GET", "/api/health").status, 200);
  }

  // The command line's row change, as the echo route then answers: an empty value leaves the member
  // out, null and any other JSON are sent as written, and a text that says no change is refused.
  void rowChangeFromCommandLine_data() {
    // The change as given on the command line: a path, a field and value picking the row, then a
    // member and its JSON value, all separated by '|'.
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QJsonValue>("params");  // the echo's "params" of /api/t/items/x after the change

    // The echo's params as they are with no change applied, expected for every refused change.
    const QJsonValue untouched = QJsonObject{{"id", "x"}};
    // An empty value removes the member, so the matched row's "id" disappears from the answer.
    QTest::newRow("no value: member left out") << "/api/t/items|id=x|id=" << true << QJsonValue(QJsonObject{});
    // A value of blanks only counts as empty and also removes the member.
    QTest::newRow("blanks: member left out") << "/api/t/items|id=x|id=  " << true << QJsonValue(QJsonObject{});
    // The JSON literal null keeps the member and sets it to null, unlike an empty value.
    QTest::newRow("null: member null") << "/api/t/items|id=x|id=null" << true
                                       << QJsonValue(QJsonObject{{"id", QJsonValue::Null}});
    // The value is read as JSON, so a text must be quoted.
    QTest::newRow("text") << "/api/t/items|id=x|id=\"y\"" << true << QJsonValue(QJsonObject{{"id", "y"}});
    // A member the row did not have is added alongside the existing ones.
    QTest::newRow("new member") << "/api/t/items|id=x|note=5" << true
                                << QJsonValue(QJsonObject{{"id", "x"}, {"note", 5}});
    // The row selector "id=z" matches no row of the echo's answer, so nothing changes.
    QTest::newRow("other id untouched") << "/api/t/items|id=z|id=" << true << untouched;
    // An empty member name is refused with an error text.
    QTest::newRow("no member, no row") << "/api/t/items|id=x|=" << false << untouched;
    // A value that does not parse as JSON is refused rather than sent as text.
    QTest::newRow("bad JSON") << "/api/t/items|id=x|id={" << false << untouched;
    // "1,2" is not one JSON value, so the change is refused.
    QTest::newRow("two values") << "/api/t/items|id=x|id=1,2" << false << untouched;
    // The row selector needs a field name before '='.
    QTest::newRow("no key") << "/api/t/items|=x|id=1" << false << untouched;
    // A change needs all three fields; a path and a selector alone are refused.
    QTest::newRow("two fields") << "/api/t/items|id=x" << false << untouched;
  }
  void rowChangeFromCommandLine() {
    QFETCH(QString, given);
    QFETCH(bool, accepted);
    QFETCH(QJsonValue, params);

    QString error;
    // On refusal the reader returns no change and fills the error text; on success the error stays
    // empty, as the next two checks require.
    const std::optional<DevServer::RowChange> change = DevServer::readRowChange(given, &error);
    QCOMPARE(change.has_value(), accepted);
    QCOMPARE(error.isEmpty(), accepted);
    // A refused change is not applied, so the answer below must be the untouched params.
    if (change) m_server->changeRow(*change);
    const Reply r = call("GET", "/api/t/items/x");
    QCOMPARE(r.status, 200);
    // The answer is taken from the echo route after any change, so the test sees what a client
    // would.
    QCOMPARE(r.json["data"].toObject()["params"], params);
  }

  void delayedAnswerDoesNotBlockOthers_data() {
    QTest::addColumn<int>("faultStatus");
    QTest::addColumn<int>("slowStatus");
    // Status 0 means the route's normal answer, only late.
    QTest::newRow("normal answer, late") << 0 << 200;
    // A scripted status arrives after the same delay.
    QTest::newRow("scripted status, late") << 504 << 504;
  }

  void delayedAnswerDoesNotBlockOthers() {
    QFETCH(int, faultStatus);
    QFETCH(int, slowStatus);

    // Long enough that the fast request surely finishes first if the server serves requests while
    // one is held.
    constexpr int kDelay = 800;
    m_server->scriptFault("GET", "/api/health", {.status = faultStatus, .delayMs = kDelay});
    QStringList order;
    QElapsedTimer clock;
    clock.start();
    // Sent without waiting, so the fast request can follow while this one is held.
    QNetworkReply* slow = start("GET", "/api/health");
    connect(slow, &QNetworkReply::finished, this, [&] { order << "slow"; });
    // Waits until the server has logged the slow request, so the fast one is sent only after the
    // first is held.
    QTRY_COMPARE(m_server->requests().size(), 1);  // received, and held
    QNetworkReply* fast = start("GET", "/api/t/items/1");
    // The lambdas capture order by reference; both run before this test ends, within the QTRY wait
    // below.
    connect(fast, &QNetworkReply::finished, this, [&] { order << "fast"; });

    QTRY_COMPARE(order.size(), 2);
    // The fast request finishes first, so a delayed answer does not hold up the server's other
    // connections.
    QCOMPARE(order, (QStringList{"fast", "slow"}));
    // 20 ms of slack allow for timer granularity when measuring the 800 ms delay.
    QVERIFY2(clock.elapsed() >= kDelay - 20, qPrintable(QString::number(clock.elapsed())));
    // finish() returns at once for replies that already finished, and deletes them.
    QCOMPARE(finish(slow).status, slowStatus);
    QCOMPARE(finish(fast).status, 200);
  }

  void delayedAnswerToClientThatLeft() {
    // A 200 ms delay on the normal answer; only the delay is scripted.
    m_server->scriptFault("GET", "/api/health", {.delayMs = 200});
    QNetworkReply* reply = start("GET", "/api/health");
    QTRY_COMPARE(m_server->requests().size(), 1);
    // The client closes its connection while the answer is still pending.
    reply->abort();
    reply->deleteLater();
    // Waits past the 200 ms delay so the server tries to answer the client that left.
    QTest::qWait(350);
    // The server must still answer normally after writing to a closed connection.
    QCOMPARE(call("GET", "/api/health").status, 200);
  }

  // A gated answer waits however long the test takes while other requests pass, and goes only when
  // released: by its path, all at once, or over HTTP for a running back end.
  void gatedAnswerWaitsForRelease_data() {
    QTest::addColumn<int>("faultStatus");
    QTest::addColumn<QString>("how");
    QTest::newRow("normal answer, by path") << 0 << "path";
    QTest::newRow("scripted status, all at once") << 503 << "all";
    QTest::newRow("scripted status, over HTTP") << 502 << "http";
  }
  void gatedAnswerWaitsForRelease() {
    QFETCH(int, faultStatus);
    QFETCH(QString, how);
    // A gated fault holds the answer until it is released, with no timer.
    m_server->scriptFault("GET", "/api/health", DevFault{.status = faultStatus, .gated = true});
    QNetworkReply* held = start("GET", "/api/health");
    // heldAt takes the method in any case; the held count becomes 1 once the request has arrived.
    QTRY_COMPARE(m_server->heldAt("get", "/api/health"), 1);
    QCOMPARE(call("GET", "/api/t/items/1").status, 200);
    // The fault has a count of one, so a second GET to the same path passes at once.
    QCOMPARE(call("GET", "/api/health").status, 200);  // the fault held one answer only
    QVERIFY(!held->isFinished());
    // Releasing a path with nothing held releases nothing and leaves the held answer waiting.
    QCOMPARE(m_server->release("GET", "/api/t/items/1"), 0);
    // With no arguments, heldAt counts held answers on every path.
    QCOMPARE(m_server->heldAt(), 1);
    if (how == "path")
      QCOMPARE(m_server->release("GET", "/api/health"), 1);
    else if (how == "all")
      m_server->releaseHeld();
    else {
      // The running server releases held answers over HTTP and reports how many went.
      const Reply released = call("POST", "/api/dev/faults/release", R"({"method":"GET","path":"/api/health"})");
      QCOMPARE(released.json["data"]["released"].toInt(), 1);
    }
    // A status of 0 means the route's normal answer, 200 for the health route.
    QCOMPARE(finish(held).status, faultStatus ? faultStatus : 200);
    // After release nothing stays held, whichever way was used.
    QCOMPARE(m_server->heldAt(), 0);
  }

  void requestLog() {
    // The signal fires once per logged request, carrying a copy of it.
    QSignalSpy logged(m_server.get(), &DevServer::requestLogged);
    const QByteArray body = R"({"username":"demo","password":"wrong"})";
    // A failed sign-in is logged with its query, headers and body as sent, the Authorization
    // header included.
    call("POST", "/api/dev/session?lang=en", body, {{"X-Trace", "abc"}, {"Authorization", "Bearer nope"}});
    // Issuing tokens is not a request, so the log still holds three entries after the three calls.
    const DevTokens t = m_server->issueTokens("u-demo");
    call("GET", "/api/3001/user/me", {}, bearer(t.accessToken));
    // A request to an unknown path is logged too.
    call("GET", "/api/missing");

    QCOMPARE(logged.size(), 3);
    const QList<DevRequest> all = m_server->requests();
    QCOMPARE(all.size(), 3);
    const DevRequest& first = all[0];
    QCOMPARE(first.method, "POST");
    QCOMPARE(first.path, "/api/dev/session");
    // The logged path has no query; the query is kept apart.
    QCOMPARE(first.query.queryItemValue("lang"), "en");
    QCOMPARE(first.header("X-Trace"), QByteArray("abc"));
    // header() finds the name in any case, while the headers map is keyed lower-case.
    QCOMPARE(first.headers.value("x-trace"), QByteArray("abc"));
    QCOMPARE(first.headers.value("authorization"), QByteArray("Bearer nope"));
    QCOMPARE(first.body, body);
    QCOMPARE(first.jsonObject()["username"].toString(), "demo");
    // Its bearer token is not valid, so no user is attached.
    QVERIFY(first.userId.isEmpty());
    QCOMPARE(logged[0][0].value<DevRequest>().path, "/api/dev/session");

    QCOMPARE(m_server->lastRequest().path, "/api/missing");
    // With a path prefix, lastRequest gives the latest request under that prefix; here the
    // signed-in one, with its user.
    QCOMPARE(m_server->lastRequest("/api/3001").userId, "u-demo");
    // With no match it gives an empty request, whose method is empty.
    QVERIFY(m_server->lastRequest("/api/3009").method.isEmpty());
    m_server->clearRequests();
    QVERIFY(m_server->requests().isEmpty());
  }

  void logLineKeepsTokensOut() {
    // A temporary file stands in for the log stream, so the written line can be read back.
    std::FILE* out = std::tmpfile();
    QVERIFY(out);
    m_server->setRequestLog(out);
    const DevTokens t = m_server->issueTokens("u-demo");
    // The refresh token travels in the query and the access token in the header; neither may reach
    // the log.
    call("GET", "/api/3001/user/me?token=" + t.refreshToken, {}, bearer(t.accessToken));
    // Stops logging before the file is read and closed.
    m_server->setRequestLog(nullptr);

    std::rewind(out);
    // One byte short of the buffer is read, so the zero at the end keeps constData() a terminated
    // string for QVERIFY2.
    char buffer[512] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
    std::fclose(out);
    const QByteArray log(buffer, qsizetype(n));
    // A line is method, path without query, status, then a time ending in " ms".
    QVERIFY2(log.startsWith("GET /api/3001/user/me 200 "), log.constData());
    QVERIFY(log.endsWith(" ms\n"));
    QVERIFY(!log.contains(t.accessToken.toLatin1()));
    QVERIFY(!log.contains(t.refreshToken.toLatin1()));
    // Not even the auth scheme appears in the line.
    QVERIFY(!log.contains("Bearer"));
  }

  void logCountsDroppedRequests() {
    std::FILE* out = std::tmpfile();
    QVERIFY(out);
    m_server->setRequestLog(out);
    // Drops one GET: its connection closes with no answer.
    m_server->scriptFault("GET", "/api/health", DevFault{.drop = true});
    // Starts the count from here, so the log lines match only this test's requests.
    m_server->clearRequests();
    // The dropped request shows in the log, yet the call still ends in 200.
    QCOMPARE(call("GET", "/api/health").status, 200);  // the network layer sends the GET again
    m_server->setRequestLog(nullptr);

    std::rewind(out);
    char buffer[512] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
    std::fclose(out);
    const QList<QByteArray> lines = QByteArray(buffer, qsizetype(n)).trimmed().split('\n');
    // One line for every request that arrived, the dropped one included.
    QVERIFY2(lines.size() == m_server->requests().size(), buffer);
    // A dropped request is logged with "dropped" where a status would stand.
    QVERIFY2(lines.first().startsWith("GET /api/health dropped "), buffer);
    QVERIFY2(lines.last().startsWith("GET /api/health 200 "), buffer);
  }

  void devSession_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    // Sign-in by user name with the sample password.
    QTest::newRow("user name") << QByteArray(R"({"username":"demo","password":"demo1234"})") << 200;
    // An e-mail address also signs in, matched without regard to case.
    QTest::newRow("e-mail, any case") << QByteArray(R"({"username":"Demo@Tavlen.dev","password":"demo1234"})")
                                      << 200;
    // Missing fields, a non-text password, no body or broken JSON give 400.
    QTest::newRow("no password") << QByteArray(R"({"username":"demo"})") << 400;
    QTest::newRow("no user name") << QByteArray(R"({"password":"demo1234"})") << 400;
    QTest::newRow("password not text") << QByteArray(R"({"username":"demo","password":1234})") << 400;
    QTest::newRow("no body") << QByteArray() << 400;
    QTest::newRow("malformed JSON") << QByteArray(R"({"username":"demo",)") << 400;
    // A wrong password and an unknown user both give 401.
    QTest::newRow("wrong password") << QByteArray(R"({"username":"demo","password":"demo12345"})") << 401;
    QTest::newRow("unknown user") << QByteArray(R"({"username":"nobody","password":"demo1234"})") << 401;
  }

  void devSession() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);

    const Reply r = call("POST", "/api/dev/session", body);
    QCOMPARE(r.status, status);
    // Failed sign-ins return only the error form, with no data and no session created.
    if (status != 200) {
      QCOMPARE(r.json["statusCode"].toInt(), status);
      QVERIFY(!r.json.contains("data"));
      QVERIFY(m_server->state().sessions.isEmpty());
      return;
    }
    const QString access = r.json["data"]["accessToken"].toString();
    const QString refresh = r.json["data"]["refreshToken"].toString();
    // The refresh token from the answer names a live session.
    QVERIFY(m_server->refreshLookup(refresh));

    // The access token from the answer is accepted by the user route.
    const Reply me = call("GET", "/api/3001/user/me", {}, bearer(access));
    QCOMPARE(me.status, 200);
    const QJsonObject expected{{"id", "u-demo"},      {"username", "demo"},     {"email", "demo@tavlen.dev"},
                               {"firstName", "Dara"}, {"lastName", "Niknam"},   {"emailVerified", true},
                               {"avatar", QJsonValue::Null}};
    // The whole answer is compared, so any added or missing member of the user object fails.
    QCOMPARE(me.json, (QJsonObject{{"data", expected}}));
  }
};

// The sample backtests place their trades by UTC day and minute before the window's end: whatever
// the time of day, every trade lies inside the window and none closes after it.
class TestBacktestReports : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Covers hours around midnight and the last minute of the day, where a day-and-minute offset
  // could cross into the next day.
  void tradesLieInsideTheWindow_data() {
    QTest::addColumn<QTime>("time");
    QTest::newRow("midnight") << QTime(0, 0);
    QTest::newRow("seven past midnight") << QTime(0, 7);
    QTest::newRow("before one") << QTime(0, 59);
    QTest::newRow("early morning") << QTime(3, 10);
    QTest::newRow("noon") << QTime(12, 0);
    QTest::newRow("last minute") << QTime(23, 59);
  }
  void tradesLieInsideTheWindow() {
    QFETCH(QTime, time);
    const QJsonObject strategy{{"id", "s"}, {"name", "Test"}, {"timeframe", "1h"}, {"side", "long"}};
    // Both sample sets (0 and 1) and -1, each with 7, 30 and 90 days.
    for (const int demo : {0, 1, -1}) {
      for (const int days : {7, 30, 90}) {
        const QString where = QString("demo %1, %2 days").arg(demo).arg(days);
        const QJsonObject atNoon =
            backtestReport(strategy, days, demo, QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC));
        const QJsonObject r = backtestReport(strategy, days, demo, QDateTime(QDate(2026, 3, 10), time, Qt::UTC));
        const double from = r["from"].toDouble(), to = r["to"].toDouble();
        const QJsonArray trades = r["trades"].toArray();
        // The hour does not change how many trades a report has.
        QVERIFY2(trades.size() == atNoon["trades"].toArray().size(), qPrintable(where));
        for (const QJsonValue& v : trades) {
          const QJsonObject t = v.toObject();
          // Each trade's bar time lies within the report's from and to, both ends included.
          QVERIFY2(t["barTime"].toDouble() >= from && t["barTime"].toDouble() <= to, qPrintable(where));
          // Trades with an exit must close no later than the window's end.
          if (t.contains("exitAt")) QVERIFY2(t["exitAt"].toDouble() <= to, qPrintable(where));
        }
      }
    }
  }
};

// Both classes are registered with the shared test entry point.
TAVLEN_TEST(TestDevServer);
TAVLEN_TEST(TestBacktestReports);

#include "test_devserver.moc"
