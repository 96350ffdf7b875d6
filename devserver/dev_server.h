#pragma once
#include <QAbstractHttpServer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocketServer>
#include <cstdio>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>
#include <utility>

#include "dev_state.h"

class QHttpServerResponder;

// One request as the development back end received it.
struct DevRequest {
  QString method;                        // "GET", "POST", …
  QString path;                          // as sent (percent-encoded), without the query
  QUrlQuery query;
  QMap<QByteArray, QByteArray> headers;  // lower-case names
  QByteArray body;
  QJsonValue json;                       // the parsed body; undefined when absent or not JSON
  QHash<QString, QString> params;        // ":name" segments of the matched route, decoded
  QString userId;                        // from a valid bearer token, else empty
  QString sessionId;
  bool fromLoopback = false;             // the peer's address is a loopback one

  QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
  // A positive whole number from the query; the fallback when absent, nothing when malformed.
  std::optional<int> positiveParam(const QString& key, int fallback) const;
  QJsonObject jsonObject() const { return json.toObject(); }
  // A query number as the back end's validation reads it: whole and within bounds, the fallback
  // when absent, nothing when malformed.
  std::optional<int> queryInt(const QString& key, int fallback, int min, int max) const;
};

struct DevResponse {
  int status = 200;
  QByteArray body;
  QByteArray contentType = "application/json";  // empty: no Content-Type header
  QList<std::pair<QByteArray, QByteArray>> headers;

  static DevResponse json(int status, const QJsonValue& value);
  static DevResponse data(const QJsonValue& value);  // 200 {"data": value}
  static DevResponse error(int status, const QString& message, const QString& code = {});
  // 400 for one broken rule, as a single message.
  static DevResponse badRequest(const QString& message, const QString& code = QStringLiteral("VALIDATION_FAILED"));
  // 400 with every broken rule as a list under "message", the form request validation answers in;
  // without a code it names the status under "error" instead.
  static DevResponse invalid(const QStringList& messages, const QString& code = {});
  // Page `page` (from 1) of a list of `total` rows at `limit` a page, as the back end pages its lists:
  // the page's rows, each written by `row`, under `listKey`, with "total", "page" and "pages" (at
  // least 1).
  static DevResponse paged(int total, int page, int limit, const std::function<QJsonValue(int)>& row,
                           const QString& listKey = QStringLiteral("data"));
  // The rows [first, end) of page `page` (from 1) at `limit` a page, within 0..total: reckoned in
  // 64 bits, so a page far beyond the end is an empty page, not an overflow.
  struct PageRows {
    int first;
    int end;
  };
  static PageRows pageRows(int total, int page, int limit);
  static DevResponse raw(int status, QByteArray body, QByteArray contentType);
  static DevResponse redirect(const QUrl& location);  // 302
  DevResponse& withHeader(QByteArray name, QByteArray value);
};

// A scripted answer for the next `times` requests with this method and exact path (as sent, without
// the query). Faults come before routing and tokens, and queue in the order they were scripted.
// status 0 answers normally, after delayMs; a negative `times` keeps the fault until cleared.
// `drop` closes the connection without an answer. Alone, it runs the route first (its change happens,
// the answer is lost on the way back); with a status it does not (nothing happens, as when the
// connection is cut before the back end acts), unless `carryOut` asks for it.
struct DevFault {
  int status = 0;
  QByteArray body;  // sent as it is, so it may be malformed JSON
  int delayMs = 0;
  int times = 1;
  bool drop = false;
  // With a status: the route runs first (what it changes stays changed), and only its answer is
  // replaced, as when the back end acts and its reply comes back garbled.
  bool carryOut = false;
  // The answer (or the drop) waits until the test lets it go (DevServer::release, releaseHeld) or
  // the server ends, however long that takes: a row that orders two events (a read still out while
  // a write lands) holds the first for exactly as long as it needs, with no clock. The route runs
  // when the answer goes, so what it reads is what stands then, the token it carries included (one
  // that ran out meanwhile is refused). Comes after delayMs, if both.
  bool gated = false;
};

struct DevTokens {
  QString accessToken;
  QString refreshToken;
  QString sessionId;
};

// The development back end: a loopback HTTP server with a route table, bearer tokens it issues
// and checks itself, scripted faults and a log of what it received. Tests start it in-process on
// port 0; tavlen-devserver runs it for the client.
class DevServer : public QAbstractHttpServer {
  Q_OBJECT

 public:
  using Handler = std::function<DevResponse(const DevRequest&)>;

  explicit DevServer(QObject* parent = nullptr);
  ~DevServer() override;

  // 127.0.0.1 only. Returns the port, 0 on failure.
  quint16 listen(quint16 port = 0);
  quint16 port() const { return m_port; }
  QString apiBase() const;  // "http://127.0.0.1:PORT/api"

  DevState& state() { return m_state; }
  // Every websocket upgrade on the server's port arrives here, whatever its path; whoever takes
  // its connections checks the path and the token.
  QWebSocketServer& webSockets() { return m_webSockets; }

  // Patterns are full paths ("/api/3001/user/follow/:username"); where several match, the one
  // with a literal segment earliest wins, so "/x/summary" beats "/x/:id".
  void route(const QString& method, const QString& pattern, Handler handler);
  // The same, answering 401 unless the request carries a valid bearer token from this server.
  void routeAuth(const QString& method, const QString& pattern, Handler handler);

  void scriptFault(const QString& method, const QString& path, DevFault fault);
  void clearFaults();
  // Answers every answer a fault is holding back now, as if its delay had run out (and lets every
  // gate go): a test that has seen what it needs while the answer was out need not sit out the rest.
  void releaseHeld();
  // Lets the answers that gated faults hold for this method and path go, in the order they came:
  // at most `most` of them (all when negative). Returns how many went.
  int release(const QString& method, const QString& path, int most = -1);
  // How many answers gated faults hold now for this method and path (any, when both are empty):
  // a test waits for its request to be held before it goes on.
  int heldAt(const QString& method = {}, const QString& path = {}) const;
  // Takes the next fault scripted for a method and path that do not pass through the route table
  // (the chat's websocket upgrade), as a request there would.
  std::optional<DevFault> takeFaultFor(const QString& method, const QString& path);
  // Runs what answers a request for this method and path now, after the fault's delay, or once
  // released: as the fault says. For what does not pass through the route table (a chat frame).
  void answerWhen(const DevFault& fault, const QString& method, const QString& path, std::function<void()> run);

  QList<DevRequest> requests() const { return m_requests; }
  void clearRequests() { m_requests.clear(); }
  // The latest request whose path starts with pathPrefix; an empty request when there is none.
  DevRequest lastRequest(const QString& pathPrefix = {}) const;
  // One line per request (method, path without query, status, milliseconds) to `out`; a request
  // dropped by a fault reads "dropped" and one whose client left before a delayed answer "gone"
  // in place of the status. nullptr, the default, logs nothing.
  void setRequestLog(std::FILE* out) { m_log = out; }
  // One line for the person running the back end (the codes a real one would e-mail), on the
  // request log; nothing without one.
  void note(const QString& line) const;

  // Opens a session for the user. accessSeconds defaults to the access lifetime (900 s);
  // a negative value gives a token that has already expired.
  DevTokens issueTokens(const QString& userId, std::optional<int> accessSeconds = {});
  QString accessTokenFor(const QString& userId, const QString& sessionId,
                         std::optional<int> accessSeconds = {}) const;
  void setAccessLifetime(int seconds) { m_accessLifetime = seconds; }
  // The clock access tokens are issued and judged by moves on by seconds, as for a back end that was
  // paused that long or a client that slept: a token issued before runs out by it.
  void passTime(int seconds) { m_clockAhead += seconds; }
  // Every name and text the answers show (a name, title, label, description, body, note, …) made
  // `length` characters long (10,000 the longest trial) with line breaks and a word longer than any
  // line: a trial of how the client lays out the longest text a server may send. The symbols, the
  // exchanges and types of positions and the strategies' names the history, DeFi and signals answers
  // show, and the message of a refusal, too. Ids, user names, states and figures stay as they are,
  // and a text sent back is read as the sample it was made from, so every screen still works. 0
  // sends them as they are.
  void setLongTexts(int length) { m_longTexts = length; }
  // The asset service answers the coin `symbol` with a null price everywhere it lists it (the asset
  // list, the watchlist, the movers): a coin not quoted yet. Empty quotes every coin.
  void setUnquoted(const QString& symbol) { m_unquoted = symbol.toUpper(); }
  // One row of a good answer changed, as a proxy between the two ends would change it: in every
  // successful JSON answer under `pathPrefix`, each object whose member `key` is the text `id` gets
  // `member` set to `value` (left out when `value` is undefined); with no `member`, the row of a list
  // itself is replaced by `value` (a row that is not a record). The other rows stay as they are.
  struct RowChange {
    QString pathPrefix;
    QString key;
    QString id;
    QString member;
    QJsonValue value;
  };
  void changeRow(RowChange change) { m_rowChanges.append(std::move(change)); }
  // A change as the command line writes it, "PATH|KEY=ID|MEMBER=JSON": nothing after MEMBER= leaves
  // the member out (null sends null); with no MEMBER the JSON is the row put in its place, so it is
  // needed. Nothing, with `error` set, when the text says no change.
  static std::optional<RowChange> readRowChange(const QString& given, QString* error);
  // Answers go out as the back end gives them again (an answer held back too, once released).
  void clearRowChanges() { m_rowChanges.clear(); }
  // The text as the long-text trial sends it.
  static QString longText(const QString& text, int length);
  // The sample text a long text was made from (any other text as it is): what the trial reads in
  // a request, so that a symbol or a name the client sends back still finds its record.
  // Only a text exactly as longText(sample, length) made it counts: a text cut short by the client
  // is read as sent, so the trial still catches it.
  static QString shortText(const QString& text, int length);
  // The loopback port of the client's browser sign-in listener, where "/auth/google" sends the
  // browser back (the client's own, unless a test moves both).
  quint16 browserCallbackPort() const { return m_browserCallbackPort; }
  void setBrowserCallbackPort(quint16 port) { m_browserCallbackPort = port; }
  // What a user's on-chain wallets are worth now in dollars, from the wallet routes, for the
  // routes of other areas that add them up (the net-worth history); 0 before they are installed.
  void setWalletsValue(std::function<double(const QString& userId)> value) { m_walletsValue = std::move(value); }
  double walletsValueUsd(const QString& userId) const { return m_walletsValue ? m_walletsValue(userId) : 0; }
  void revokeSession(const QString& sessionId);
  // Checks signature, expiry and that the session is still open; fills userId and sessionId.
  bool isValidAccess(const QString& token, DevRequest* into = nullptr) const;
  std::optional<DevSession> refreshLookup(const QString& refreshToken) const;

 Q_SIGNALS:
  void requestLogged(const DevRequest& request);

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  struct Route {
    QString method;
    QStringList segments;
    bool auth = false;
    Handler handler;
  };
  struct Fault {
    QString method;
    QString path;
    DevFault fault;
  };
  void addRoute(const QString& method, const QString& pattern, bool auth, Handler handler);
  // Matches the route and checks the token; gives the handler to run, or the answer when the
  // request stops here (404, 405, 400, 401).
  std::pair<Handler, std::optional<DevResponse>> resolve(DevRequest& request) const;
  // The path, the query's values and the body's texts read through shortText.
  void shortenRequest(DevRequest& request) const;
  std::optional<DevFault> takeFault(const DevRequest& request);
  void logLine(const DevRequest& request, const QString& outcome, const QElapsedTimer& clock) const;
  void send(QHttpServerResponder& responder, const DevRequest& request, const DevResponse& response,
            const QElapsedTimer& clock) const;

  DevState m_state;
  QWebSocketServer m_webSockets{QStringLiteral("tavlen-devserver"), QWebSocketServer::NonSecureMode};
  QList<Route> m_routes;
  QList<Fault> m_faults;
  QList<QPointer<QTimer>> m_held;  // the delays of answers held back by a fault
  struct Gated {
    QString method;
    QString path;
    std::function<void()> run;
  };
  QList<Gated> m_gated;  // the answers gated faults hold until released
  void later(int ms, std::function<void()> run);
  QList<DevRequest> m_requests;
  QByteArray m_secret;
  quint16 m_port = 0;
  int m_accessLifetime = 900;
  qint64 m_clockAhead = 0;  // seconds passTime moved the token clock on
  qint64 tokenClock() const;
  int m_longTexts = 0;
  QString m_unquoted;
  QList<RowChange> m_rowChanges;
  quint16 m_browserCallbackPort = 53131;
  std::FILE* m_log = nullptr;
  std::function<double(const QString&)> m_walletsValue;
};
