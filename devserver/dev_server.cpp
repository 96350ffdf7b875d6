/*
 * Runs a loopback HTTP back end for tests: handlers are registered against path patterns, each
 * request is parsed into a DevRequest, matched by resolve and answered through send, which writes
 * the raw HTTP response. Scripted faults can replace the answer, delay it, hold it until release,
 * or drop the connection after the route has run. Access tokens are HMAC-signed with a secret made
 * per instance and stay valid only while their session is in m_state. Before writing, send can
 * null a coin's prices, rewrite rows and lengthen shown texts, and shortenRequest undoes the
 * lengthening on what clients send back.
 */
#include "dev_server.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocketServer>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Encoding and decoding share these flags, so a token this server writes always decodes here.
constexpr auto kB64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray b64url(const QByteArray& bytes) { return bytes.toBase64(kB64Url); }

std::optional<QByteArray> fromB64url(const QByteArray& text) {
  // The abort flag makes any character outside the alphabet fail the decode instead of being
  // skipped.
  auto r = QByteArray::fromBase64Encoding(text, kB64Url | QByteArray::AbortOnBase64DecodingErrors);
  if (!r) return std::nullopt;
  return r.decoded;
}

QByteArray randomBytes(int count) {
  QByteArray bytes(count, Qt::Uninitialized);
  for (char& c : bytes) c = char(QRandomGenerator::system()->bounded(256));
  return bytes;
}

QByteArray compactJson(const QJsonValue& v) {
  if (v.isObject()) return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
  if (v.isArray()) return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
  // QJsonDocument holds only objects and arrays: write a scalar as the one element of an array.
  const QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
  // Strips the array's brackets, so the string abc becomes ["abc"] and then "abc".
  return wrapped.mid(1, wrapped.size() - 2);
}

QJsonObject parseObject(const QByteArray& bytes) {
  return QJsonDocument::fromJson(bytes).object();
}

QByteArray sign(const QByteArray& input, const QByteArray& secret) {
  return QMessageAuthenticationCode::hash(input, secret, QCryptographicHash::Sha256);
}

// Compares in time independent of where the first difference is.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= uchar(a[i]) ^ uchar(b[i]);
  return diff == 0;
}

QString methodName(QHttpServerRequest::Method m) {
  switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: return "UNKNOWN";
  }
}

// Written by hand: the responder's own status line throws on codes its table lacks, and tests
// script arbitrary codes.
QByteArray reasonPhrase(int status) {
  // Unknown codes get a generic phrase, so any scripted number still makes a well-formed status
  // line.
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

QString bearerToken(const DevRequest& request) {
  const QByteArray value = request.header("authorization").trimmed();
  // The scheme is matched without regard to case, and 7 is the length of "bearer ". Any other
  // header gives an empty token, which isValidAccess rejects because it does not split into three
  // parts.
  if (!value.toLower().startsWith("bearer ")) return {};
  return QString::fromLatin1(value.mid(7).trimmed());
}

}  // namespace

// ---- DevResponse

std::optional<int> DevRequest::queryInt(const QString& key, int fallback, int min, int max) const {
  // An absent key gives the fallback. A present value that is not an integer or lies outside [min,
  // max] gives nullopt, so the handler can refuse it; for example, limit=0 with min 1.
  if (!query.hasQueryItem(key)) return fallback;
  bool ok = false;
  const int v = query.queryItemValue(key).toInt(&ok);
  if (!ok || v < min || v > max) return std::nullopt;
  return v;
}

DevResponse DevResponse::json(int status, const QJsonValue& value) {
  DevResponse r;
  r.status = status;
  r.body = compactJson(value);
  return r;
}

DevResponse DevResponse::data(const QJsonValue& value) {
  return json(200, QJsonObject{{"data", value}});
}

std::optional<int> DevRequest::positiveParam(const QString& key, int fallback) const {
  if (!query.hasQueryItem(key)) return fallback;
  bool ok = false;
  // Unlike queryInt, this reads the fully decoded value. "0", "-3" and "x" all give nullopt.
  const int v = query.queryItemValue(key, QUrl::FullyDecoded).toInt(&ok);
  if (!ok || v < 1) return std::nullopt;
  return v;
}

DevResponse DevResponse::error(int status, const QString& message, const QString& code) {
  QJsonObject o{{"statusCode", status}, {"message", message}};
  if (!code.isEmpty()) o.insert("code", code);
  return json(status, o);
}

DevResponse DevResponse::badRequest(const QString& message, const QString& code) {
  return error(400, message, code);
}

DevResponse DevResponse::invalid(const QStringList& messages, const QString& code) {
  // The validation shape: message is an array, and "error": "Bad Request" appears only when no
  // code is given.
  QJsonObject o{{"statusCode", 400}, {"message", QJsonArray::fromStringList(messages)}};
  if (code.isEmpty()) o.insert("error", "Bad Request");
  else o.insert("code", code);
  return json(400, o);
}

DevResponse::PageRows DevResponse::pageRows(int total, int page, int limit) {
  // With total 25 and limit 10, page 3 gives rows 20 to 25, and page 5 clamps both ends to 25,
  // giving an empty page. Page 0 clamps to 0, and a negative total counts as 0.
  const qint64 first = std::clamp<qint64>(qint64(page - 1) * limit, 0, std::max(0, total));
  const qint64 end = std::clamp<qint64>(first + limit, first, std::max(0, total));
  return {int(first), int(end)};
}

DevResponse DevResponse::paged(int total, int page, int limit, const std::function<QJsonValue(int)>& row,
                               const QString& listKey) {
  const PageRows span = pageRows(total, page, limit);
  QJsonArray rows;
  for (int i = span.first; i < span.end; ++i) rows.append(row(i));
  // limit must be positive, since it divides here. pages is at least 1; total 25 and limit 10 give
  // 3.
  const qint64 pages = std::max<qint64>(1, (qint64(total) + limit - 1) / limit);
  return data(QJsonObject{{listKey, rows}, {"total", total}, {"page", page}, {"pages", pages}});
}

DevResponse DevResponse::raw(int status, QByteArray body, QByteArray contentType) {
  DevResponse r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

DevResponse DevResponse::redirect(const QUrl& location) {
  // No body and no content type; Location carries the encoded URL.
  return raw(302, {}, {}).withHeader("Location", location.toEncoded());
}

DevResponse& DevResponse::withHeader(QByteArray name, QByteArray value) {
  // Headers are appended, so duplicates are kept and written in order.
  headers.append({std::move(name), std::move(value)});
  return *this;
}

// ---- DevServer

DevServer::DevServer(QObject* parent)
    : QAbstractHttpServer(parent), m_state(DevState::seeded()), m_secret(randomBytes(32)) {}

DevServer::~DevServer() = default;

namespace {
// Hands each connection either to the HTTP side or, when its first request asks for a websocket
// upgrade, to the server's websocket side. The HTTP server's own upgrade path (Qt 6.4) drops the
// connection at the first frame a client sends, so upgrades never reach it.
class SplittingTcpServer : public QTcpServer {
 public:
  // Only a reference is held, so the websocket server must outlive this listener.
  SplittingTcpServer(QWebSocketServer& webSockets, QObject* parent) : QTcpServer(parent), m_webSockets(webSockets) {}

 protected:
  // The socket belongs to this object until sniff hands it on. Every readyRead runs sniff again
  // until the headers are complete, and a socket that closes first deletes itself.
  void incomingConnection(qintptr handle) override {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
      delete socket;
      return;
    }
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { sniff(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }

 private:
  static constexpr qint64 kHeadLimit = 64 * 1024;

  void sniff(QTcpSocket* socket) {
    if (!socket->isOpen()) return;
    // peek leaves the bytes in the socket, so whichever side takes the connection reads the whole
    // request from its start.
    const QByteArray head = socket->peek(kHeadLimit);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0 && head.size() < kHeadLimit) return;  // the headers are not all here yet
    // Both of this object's connections are cut, the readyRead and the self-deletion, so the new
    // owner alone manages the socket's lifetime.
    socket->disconnect(this);
    disconnect(socket, nullptr, socket, nullptr);
    const QByteArray headers = head.left(end).toLower();
    // The headers are lower-cased, so the upgrade header matches in any case, but only at the
    // start of a line after the request line.
    if (headers.contains("\r\nupgrade: websocket")) {
      m_webSockets.handleConnection(socket);
      // The data has already arrived and no new signal would come for it, so readyRead is raised
      // again for the new owner.
      Q_EMIT socket->readyRead();
      return;
    }
    // The socket is queued as a pending connection, which the bound HTTP server takes when
    // newConnection is emitted.
    addPendingConnection(socket);
    Q_EMIT newConnection();
    Q_EMIT socket->readyRead();  // what arrived so far is still unread
  }

  QWebSocketServer& m_webSockets;
};
}  // namespace

quint16 DevServer::listen(quint16 port) {
  auto* tcp = new SplittingTcpServer(m_webSockets, this);
  // Only loopback is served. On failure the listener is deleted and the stored port becomes 0,
  // which apiBase then shows.
  if (!tcp->listen(QHostAddress::LocalHost, port)) {
    delete tcp;
    return m_port = 0;
  }
  bind(tcp);
  m_port = tcp->serverPort();
  return m_port;
}

QString DevServer::apiBase() const { return QString("http://127.0.0.1:%1/api").arg(m_port); }

void DevServer::route(const QString& method, const QString& pattern, Handler handler) {
  addRoute(method, pattern, false, std::move(handler));
}

void DevServer::routeAuth(const QString& method, const QString& pattern, Handler handler) {
  addRoute(method, pattern, true, std::move(handler));
}

void DevServer::addRoute(const QString& method, const QString& pattern, bool auth, Handler handler) {
  // The method is upper-cased to match what methodName produces. The pattern is split on '/' just
  // as resolve splits the request path, so segment counts line up.
  m_routes.append(Route{method.toUpper(), pattern.split('/'), auth, std::move(handler)});
}

void DevServer::scriptFault(const QString& method, const QString& path, DevFault fault) {
  // Faults are kept in the order they are scripted; takeFault uses the first whose method and path
  // match exactly. The path is the encoded path, without the query.
  m_faults.append(Fault{method.toUpper(), path, std::move(fault)});
}

void DevServer::clearFaults() { m_faults.clear(); }

std::optional<DevFault> DevServer::takeFault(const DevRequest& request) {
  for (qsizetype i = 0; i < m_faults.size(); ++i) {
    Fault& f = m_faults[i];
    if (f.method != request.method || f.path != request.path) continue;
    const DevFault fault = f.fault;
    // A positive count goes down by one per use, so times 2 serves two requests and is then
    // removed; a count of zero or less stays for good. The copy returned carries the count from
    // before the decrement.
    if (f.fault.times > 0 && --f.fault.times == 0) m_faults.removeAt(i);
    return fault;
  }
  return std::nullopt;
}

std::optional<DevFault> DevServer::takeFaultFor(const QString& method, const QString& path) {
  // Lets a caller consult the fault script with only a method and a path; counts are used up just
  // as for a real request.
  DevRequest request;
  request.method = method;
  request.path = path;
  return takeFault(request);
}

DevRequest DevServer::lastRequest(const QString& pathPrefix) const {
  // Searches newest first. An empty prefix gives the latest request, and no match gives a default
  // DevRequest.
  for (auto it = m_requests.crbegin(); it != m_requests.crend(); ++it)
    if (it->path.startsWith(pathPrefix)) return *it;
  return {};
}

// ---- tokens

DevTokens DevServer::issueTokens(const QString& userId, std::optional<int> accessSeconds) {
  // Each call makes a new session, stored under its id, with a random refresh token. The access
  // token carries that id as session_state, which is what ties it to the session.
  DevSession s;
  s.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  s.userId = userId;
  s.refreshToken = QString::fromLatin1(b64url(randomBytes(32)));
  s.createdAt = QDateTime::currentDateTimeUtc();
  m_state.sessions.insert(s.id, s);
  return {accessTokenFor(userId, s.id, accessSeconds), s.refreshToken, s.id};
}

QString DevServer::accessTokenFor(const QString& userId, const QString& sessionId,
                                  std::optional<int> accessSeconds) const {
  // For example, with a clock of 1000 and accessSeconds 60, exp is 1060, and isValidAccess accepts
  // the token while the clock reads less than 1060.
  const qint64 now = tokenClock();
  const QJsonObject header{{"alg", "HS256"}, {"typ", "JWT"}};
  const QJsonObject claims{{"sub", userId},
                           {"iat", now},
                           {"exp", now + accessSeconds.value_or(m_accessLifetime)},
                           {"session_state", sessionId}};
  const QByteArray input = b64url(compactJson(header)) + '.' + b64url(compactJson(claims));
  // The signature covers header.claims under this instance's secret, so tokens issued by another
  // server instance fail verification.
  return QString::fromLatin1(input + '.' + b64url(sign(input, m_secret)));
}

// Dropping the session makes its access tokens fail isValidAccess at once, and refreshLookup can
// no longer find its refresh token.
void DevServer::revokeSession(const QString& sessionId) { m_state.sessions.remove(sessionId); }

// m_clockAhead shifts both issuing and checking, so raising it ages tokens already handed out.
qint64 DevServer::tokenClock() const { return QDateTime::currentSecsSinceEpoch() + m_clockAhead; }

bool DevServer::isValidAccess(const QString& token, DevRequest* into) const {
  const QList<QByteArray> parts = token.toLatin1().split('.');
  if (parts.size() != 3) return false;
  const auto signature = fromB64url(parts[2]);
  // The signature is checked before the claims are decoded or trusted.
  if (!signature || !sameBytes(*signature, sign(parts[0] + '.' + parts[1], m_secret))) return false;
  const auto claimBytes = fromB64url(parts[1]);
  if (!claimBytes) return false;
  const QJsonObject claims = parseObject(*claimBytes);
  // A missing exp reads as 0, so such a token is rejected.
  if (claims.value("exp").toInteger() <= tokenClock()) return false;
  const QString userId = claims.value("sub").toString();
  const QString sessionId = claims.value("session_state").toString();
  const auto session = m_state.sessions.constFind(sessionId);
  // The session must still exist and must belong to the same user as sub.
  if (session == m_state.sessions.cend() || session->userId != userId) return false;
  // into is filled only when every check has passed.
  if (into) {
    into->userId = userId;
    into->sessionId = sessionId;
  }
  return true;
}

std::optional<DevSession> DevServer::refreshLookup(const QString& refreshToken) const {
  // A spent token is refused even if a session still holds it; otherwise the sessions are searched
  // one by one.
  if (refreshToken.isEmpty() || m_state.spentRefreshTokens.contains(refreshToken)) return std::nullopt;
  for (const DevSession& s : m_state.sessions)
    if (s.refreshToken == refreshToken) return s;
  return std::nullopt;
}

// ---- serving

std::pair<DevServer::Handler, std::optional<DevResponse>> DevServer::resolve(DevRequest& request) const {
  // A leading '/' gives an empty first segment, which the patterns match as a literal.
  const QStringList segments = request.path.split('/');
  const Route* best = nullptr;
  QList<bool> bestShape;  // true for each literal segment
  QStringList allowed;
  for (const Route& r : m_routes) {
    if (r.segments.size() != segments.size()) continue;
    QList<bool> shape;
    bool matches = true;
    for (qsizetype i = 0; i < segments.size() && matches; ++i) {
      const bool param = r.segments[i].startsWith(':');
      const QString segment = QUrl::fromPercentEncoding(segments[i].toUtf8());
      // A parameter segment matches any non-empty decoded text; a literal must match the decoded
      // text exactly.
      matches = param ? !segment.isEmpty() : segment == r.segments[i];
      shape.append(!param);
    }
    if (!matches) continue;
    // A route whose path matches but whose method differs is noted for the 405 Allow list.
    if (r.method != request.method) {
      if (!allowed.contains(r.method)) allowed.append(r.method);
      continue;
    }
    // QList<bool> compares lexicographically, so the route with a literal at the earliest
    // differing segment wins. For /api/users/me, the pattern /api/users/me beats /api/users/:id.
    // Ties keep the route registered first.
    if (!best || bestShape < shape) {
      best = &r;
      bestShape = shape;
    }
  }
  if (!best) {
    if (allowed.isEmpty()) return {nullptr, DevResponse::error(404, "Not Found")};
    allowed.sort();
    return {nullptr, DevResponse::error(405, "Method Not Allowed")
                         .withHeader("Allow", allowed.join(", ").toLatin1())};
  }
  // Parameter names drop the ':' and their values are percent-decoded.
  for (qsizetype i = 0; i < segments.size(); ++i)
    if (best->segments[i].startsWith(':'))
      request.params.insert(best->segments[i].mid(1), QUrl::fromPercentEncoding(segments[i].toUtf8()));

  const bool saysJson = request.header("content-type").contains("json");
  // handleRequest leaves json undefined when parsing fails, so a non-empty body declared as JSON
  // that did not parse is refused here.
  if (saysJson && !request.body.trimmed().isEmpty() && request.json.isUndefined())
    return {nullptr, DevResponse::error(400, "Malformed JSON body")};

  // A valid token identifies the caller on any route; only routeAuth insists on one.
  const bool signedIn = isValidAccess(bearerToken(request), &request);
  // The checks run in this order: no route (404 or 405), then a malformed body (400), then a
  // missing or invalid token (401).
  if (best->auth && !signedIn) return {nullptr, DevResponse::error(401, "Unauthorized")};
  return {best->handler, std::nullopt};
}

bool DevServer::handleRequest(const QHttpServerRequest& httpRequest, QTcpSocket* socket) {
  QElapsedTimer clock;
  clock.start();

  DevRequest request;
  request.method = methodName(httpRequest.method());
  request.path = httpRequest.url().path(QUrl::FullyEncoded);
  request.query = httpRequest.query();
  for (const auto& [name, value] : httpRequest.headers()) {
    // Header names are lower-cased, and repeated headers are joined with ", ".
    QByteArray& slot = request.headers[name.toLower()];
    slot = slot.isEmpty() ? value : slot + ", " + value;
  }
  request.body = httpRequest.body();
  // A null socket counts as not loopback.
  request.fromLoopback = socket && socket->peerAddress().isLoopback();
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
  // On a parse error json stays undefined, which resolve treats as a malformed body.
  if (parseError.error == QJsonParseError::NoError)
    request.json = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());

  // The long-text trial: a text the client sends back is the sample's own again.
  if (m_longTexts > 0) shortenRequest(request);
  // The request is resolved before it is logged, so the logged copy carries its params and its
  // user.
  const auto resolved = resolve(request);
  m_requests.append(request);
  Q_EMIT requestLogged(request);

  // A matching fault is used up even when the route itself refuses the request.
  const std::optional<DevFault> fault = takeFault(request);
  // An answer held back is judged when it goes, as by a back end that was paused: a token that ran
  // out or a session that ended meanwhile is refused then.
  const bool heldBack = fault && (fault->gated || fault->delayMs > 0);
  // Everything is captured by value because the lambda may run after handleRequest has returned.
  auto answer = [this, request, resolved, fault, heldBack] {
    DevRequest now = request;
    const auto judged = heldBack ? resolve(now) : resolved;
    if (fault && fault->status != 0) {
      // With carryOut the handler runs for its effects and its answer is thrown away; it does not
      // run if resolution already refused the request.
      if (fault->carryOut && !judged.second) judged.first(now);
      return DevResponse::raw(fault->status, fault->body, "application/json");
    }
    return judged.second ? *judged.second : judged.first(now);
  };

  if (fault && fault->drop) {
    QPointer<QTcpSocket> alive(socket);
    // The drop goes through answerWhen, so a drop can be delayed or gated like any other answer.
    auto drop = [this, alive, answer, request, clock] {
      answer();  // the route runs: what it changes stays changed
      if (alive) alive->abort();
      logLine(request, QStringLiteral("dropped"), clock);
    };
    answerWhen(*fault, request.method, request.path, drop);
    return true;
  }
  if (!fault || (fault->delayMs <= 0 && !fault->gated)) {
    QHttpServerResponder responder = makeResponder(httpRequest, socket);
    send(responder, request, answer(), clock);
    return true;
  }
  // A delayed answer must not hold up other connections: keep the responder and come back later.
  // The socket goes away if the client gives up first; then there is nobody to answer.
  auto responder = std::make_shared<QHttpServerResponder>(makeResponder(httpRequest, socket));
  QPointer<QTcpSocket> alive(socket);
  answerWhen(*fault, request.method, request.path, [this, responder, alive, request, answer, clock] {
    if (alive && alive->isOpen()) send(*responder, request, answer(), clock);
    else logLine(request, QStringLiteral("gone"), clock);
  });
  return true;
}

void DevServer::answerWhen(const DevFault& fault, const QString& method, const QString& path,
                           std::function<void()> run) {
  // A gated fault with a delay first waits out the delay and only then joins the held list.
  if (fault.gated) {
    auto hold = [this, method = method.toUpper(), path, run = std::move(run)] {
      m_gated.append(Gated{method, path, run});
    };
    if (fault.delayMs > 0) later(fault.delayMs, std::move(hold));
    else hold();
    return;
  }
  if (fault.delayMs <= 0) run();
  else later(fault.delayMs, std::move(run));
}

int DevServer::release(const QString& method, const QString& path, int most) {
  QList<std::function<void()>> going;
  // A negative most releases every match. Matches leave in the order they were held, and i stays
  // in place after a removal.
  for (qsizetype i = 0; i < m_gated.size() && (most < 0 || going.size() < most);) {
    if (m_gated[i].method == method.toUpper() && m_gated[i].path == path) {
      going.append(std::move(m_gated[i].run));
      m_gated.removeAt(i);
    } else {
      ++i;
    }
  }
  // Callbacks run only after the list has been updated, so a run that gates again is not released
  // by this same call.
  for (const auto& run : going) run();
  return int(going.size());
}

int DevServer::heldAt(const QString& method, const QString& path) const {
  // When both method and path are empty, every held answer is counted.
  if (method.isEmpty() && path.isEmpty()) return int(m_gated.size());
  return int(std::count_if(m_gated.begin(), m_gated.end(),
                           [&](const Gated& g) { return g.method == method.toUpper() && g.path == path; }));
}

void DevServer::later(int ms, std::function<void()> run) {
  // Prunes timers that have already fired and deleted themselves.
  m_held.removeAll(nullptr);
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);  // a held answer never comes early
  // Each timer deletes itself after firing. Its context is this server, so timers still pending go
  // away with the server.
  connect(timer, &QTimer::timeout, this, [timer, run = std::move(run)] {
    timer->deleteLater();
    run();
  });
  m_held.append(timer);
  timer->start(ms);
}

void DevServer::releaseHeld() {
  // Restarting each active timer at 0 makes it fire on the next pass of the event loop, while
  // gated answers run right away. The list is swapped out first, so anything gated during these
  // runs stays held.
  for (const QPointer<QTimer>& timer : std::as_const(m_held))
    if (timer && timer->isActive()) timer->start(0);
  const QList<Gated> going = std::exchange(m_gated, {});
  for (const Gated& g : going) g.run();
}

void DevServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
  // handleRequest answers everything itself; this only satisfies the interface.
  QHttpServerResponder responder = makeResponder(request, socket);
  QElapsedTimer clock;
  clock.start();
  // An empty DevRequest is passed, so the log line shows an empty method and path.
  send(responder, DevRequest{}, DevResponse::error(404, "Not Found"), clock);
}

namespace {
// The keys whose strings the client only shows (never sends back as a key or reads as a state).
bool isShownText(const QString& key) {
  static const QSet<QString> keys{"name",        "title",       "label",       "description", "body",
                                  "note",        "summary",     "subject",     "reason",      "planName",
                                  "firstName",   "lastName",    "instruction", "authorName",  "aiRationale",
                                  "strategyName", "tagline",    "bankName",    "exchangeName", "content",
                                  "preview",     "lastPreview", "headline",    "fullName",    "displayName",
                                  "source",      "buyVenue",    "sellVenue",   "userAgent",   "apiKeyHint",
                                  "timeframe",   "error"};
  // Matching is exact and case-sensitive.
  return keys.contains(key);
}

// Texts the client shows that are also keys it sends back (a symbol, a strategy's name, the
// exchange of a position) or that it reads as a kind (a DeFi position's type): lengthened only in
// the answers that show them, where the client has no further use for them than showing and
// sending back; a request that carries one back is read with its sample text (shortText).
QSet<QString> shownHereToo(const QString& method, const QString& path) {
  // History and calendar paths match for any method.
  if (path.contains(QStringLiteral("/position-history")) || path.contains(QStringLiteral("/pnl-calendar")))
    return {QStringLiteral("symbol"), QStringLiteral("exchange")};
  if (path.endsWith(QStringLiteral("/web3/defi"))) return {QStringLiteral("type")};
  // An account's open orders and transfers: their pair, kind, network and state are shown in the
  // account's tables; a transfer's type (a deposit or a withdrawal) is read as a kind and stays.
  const bool read = method == QStringLiteral("GET");
  if (read && path.contains(QStringLiteral("/exchange/connections/")) && path.endsWith(QStringLiteral("/orders")))
    return {QStringLiteral("type"), QStringLiteral("status")};
  if (read && path.contains(QStringLiteral("/exchange/connections/")) && path.endsWith(QStringLiteral("/transfers")))
    return {QStringLiteral("asset"), QStringLiteral("network"), QStringLiteral("status")};
  if (path.startsWith(QStringLiteral("/api/3011/signals")))
    return {QStringLiteral("symbol"), QStringLiteral("strategy")};
  return {};
}

// The key is passed down to array elements, so ["a","b"] under "name" has both strings lengthened.
// Empty strings are kept as they are.
QJsonValue lengthened(const QJsonValue& v, int length, const QSet<QString>& also, const QString& key = {}) {
  if (v.isObject()) {
    QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) it.value() = lengthened(it.value(), length, also, it.key());
    return o;
  }
  if (v.isArray()) {
    QJsonArray a = v.toArray();
    for (qsizetype i = 0; i < a.size(); ++i) a[i] = lengthened(a[i], length, also, key);
    return a;
  }
  if (v.isString() && !v.toString().isEmpty() && (isShownText(key) || also.contains(key)))
    return DevServer::longText(v.toString(), length);
  return v;
}
// v with `change` made to every object in it, however deep, inner ones first.
QJsonValue eachObject(const QJsonValue& v, const std::function<void(QJsonObject&)>& change) {
  if (v.isObject()) {
    QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) it.value() = eachObject(it.value(), change);
    // change runs after the children are done, so it sees objects that are already changed.
    change(o);
    return o;
  }
  if (v.isArray()) {
    QJsonArray a = v.toArray();
    for (qsizetype i = 0; i < a.size(); ++i) a[i] = eachObject(a[i], change);
    return a;
  }
  return v;
}

// Every object listing the coin `symbol` with a price, its price made null.
QJsonValue unquoted(const QJsonValue& v, const QString& symbol) {
  return eachObject(v, [&symbol](QJsonObject& o) {
    // Only the row's symbol is upper-cased, so symbol must be given in upper case to match. The
    // price is nulled only where the key is already present.
    if (o.contains("price") && o.value("symbol").toString().toUpper() == symbol) o.insert("price", QJsonValue::Null);
  });
}

// Every object of v whose `key` is the text `id`, with `member` set to `value` (removed when undefined).
QJsonValue rowChanged(const QJsonValue& v, const DevServer::RowChange& c) {
  // With no member, array elements whose key equals id are replaced whole by value. An object is
  // only searched, so the top-level body is never replaced.
  if (c.member.isEmpty()) {
    // The row itself, where a list holds it.
    if (v.isObject()) {
      QJsonObject o = v.toObject();
      for (auto it = o.begin(); it != o.end(); ++it) it.value() = rowChanged(it.value(), c);
      return o;
    }
    if (!v.isArray()) return v;
    QJsonArray a = v.toArray();
    for (qsizetype i = 0; i < a.size(); ++i)
      a[i] = a[i].isObject() && a[i].toObject().value(c.key) == QJsonValue(c.id) ? c.value : rowChanged(a[i], c);
    return a;
  }
  return eachObject(v, [&c](QJsonObject& o) {
    // id is compared as a JSON string, so a numeric 7 in the row does not match "7".
    if (o.value(c.key) != QJsonValue(c.id)) return;
    if (c.value.isUndefined())
      o.remove(c.member);
    else
      o.insert(c.member, c.value);
  });
}

// Every text of a request read with its sample text where the long-text trial lengthened it.
QJsonValue shortened(const QJsonValue& v, int length) {
  if (v.isObject()) {
    QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) it.value() = shortened(it.value(), length);
    return o;
  }
  if (v.isArray()) {
    QJsonArray a = v.toArray();
    for (qsizetype i = 0; i < a.size(); ++i) a[i] = shortened(a[i], length);
    return a;
  }
  // Every string is tried; shortText returns all but exact long texts unchanged.
  return v.isString() ? QJsonValue(DevServer::shortText(v.toString(), length)) : v;
}
}  // namespace

QString DevServer::shortText(const QString& text, int length) {
  // longText puts a line break and then the long word right after the sample text.
  const qsizetype cut = text.indexOf(QLatin1Char('\n'));
  // No line break, or one at the very start, means there is no sample text. A length of 0 or less
  // means the trial is off.
  if (cut <= 0 || length <= 0) return text;
  const QString sample = text.left(cut);
  // The long text is rebuilt and compared in full, so a user's text that merely contains a line
  // break survives. For example, longText("BTC", 400) shortens back to "BTC".
  return text == longText(sample, length) ? sample : text;
}

void DevServer::shortenRequest(DevRequest& request) const {
  // Each path segment is decoded, shortened, and re-encoded only if it changed, so untouched
  // segments keep their original encoding.
  QStringList segments = request.path.split(QLatin1Char('/'));
  for (QString& segment : segments) {
    const QString text = QUrl::fromPercentEncoding(segment.toUtf8());
    const QString shorter = shortText(text, m_longTexts);
    if (shorter != text) segment = QString::fromLatin1(QUrl::toPercentEncoding(shorter));
  }
  request.path = segments.join(QLatin1Char('/'));
  QList<std::pair<QString, QString>> items = request.query.queryItems(QUrl::FullyDecoded);
  bool queryChanged = false;
  for (auto& [name, value] : items) {
    const QString shorter = shortText(value, m_longTexts);
    queryChanged = queryChanged || shorter != value;
    value = shorter;
  }
  // The query is rebuilt only when some value changed.
  if (queryChanged) {
    QUrlQuery query;
    for (const auto& [name, value] : items)
      query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name)), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    request.query = query;
  }
  if (request.json.isObject() || request.json.isArray()) {
    const QJsonValue shorter = shortened(request.json, m_longTexts);
    // The body is rewritten compactly to match json, so a handler reading either one sees the same
    // data.
    if (shorter != request.json) {
      request.json = shorter;
      request.body = shorter.isObject() ? QJsonDocument(shorter.toObject()).toJson(QJsonDocument::Compact)
                                        : QJsonDocument(shorter.toArray()).toJson(QJsonDocument::Compact);
    }
  }
}

QString DevServer::longText(const QString& text, int length) {
  // For text "BTC" and length 200, this gives 305 characters before the loop, which is skipped, so
  // the result is "BTC\n" followed by 196 W characters.
  QString out = text + QLatin1Char('\n');
  // One word longer than any line, then words and line breaks.
  out += QString(300, QLatin1Char('W')) + QLatin1Char(' ');
  int words = 0;
  while (out.size() < length) {
    out += text.left(24) + QStringLiteral(" lorem ipsum");
    // Every eighth chunk ends in CRLF; the others end in a space.
    out += ++words % 8 == 0 ? QStringLiteral("\r\n") : QStringLiteral(" ");
  }
  return out.left(length);
}

void DevServer::send(QHttpServerResponder& responder, const DevRequest& request,
                     const DevResponse& given, const QElapsedTimer& clock) const {
  // Three rewrites run in order: null the chosen coin's prices, apply each row change, then
  // lengthen shown texts. Each applies only to JSON bodies.
  DevResponse response = given;
  if (!m_unquoted.isEmpty() && request.path.startsWith("/api/3004/assets") && response.status / 100 == 2 &&
      response.contentType.startsWith("application/json")) {
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    if (doc.isObject())
      response.body = QJsonDocument(unquoted(doc.object(), m_unquoted).toObject()).toJson(QJsonDocument::Compact);
  }
  // Changes apply in the order they were given, so a later change sees what an earlier one did.
  for (const RowChange& change : m_rowChanges) {
    if (!request.path.startsWith(change.pathPrefix) || response.status / 100 != 2 ||
        !response.contentType.startsWith("application/json"))
      continue;
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    if (doc.isObject())
      response.body = QJsonDocument(rowChanged(doc.object(), change).toObject()).toJson(QJsonDocument::Compact);
  }
  if (m_longTexts > 0 && response.contentType.startsWith("application/json")) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &error);
    // A refusal's text too; its code and status stay as they are.
    const QSet<QString> also = response.status / 100 == 2 ? shownHereToo(request.method, request.path) : QSet<QString>{};
    // 1xx and 3xx answers are never lengthened.
    const bool shown = response.status / 100 == 2 || response.status >= 400;
    if (error.error == QJsonParseError::NoError && shown) {
      const QJsonValue body = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
      QJsonValue longer;
      if (response.status / 100 == 2) {
        longer = lengthened(body, m_longTexts, also);
      } else {
        QJsonObject o = body.toObject();
        // Only the message is lengthened, with "message" passed as an extra key so that a string,
        // or the array of strings from invalid, qualifies. A body that is not an object is left as
        // it was.
        if (o.contains(QStringLiteral("message"))) o.insert(QStringLiteral("message"), lengthened(o.value(QStringLiteral("message")), m_longTexts, {QStringLiteral("message")}, QStringLiteral("message")));
        longer = doc.isObject() ? QJsonValue(o) : body;
      }
      response.body = longer.isObject() ? QJsonDocument(longer.toObject()).toJson(QJsonDocument::Compact)
                                        : QJsonDocument(longer.toArray()).toJson(QJsonDocument::Compact);
    }
  }
  // 204 and 304 carry no body, so Content-Type and Content-Length are left out as well.
  const bool noBody = response.status == 204 || response.status == 304;
  // The status line goes straight to the socket; the headers and body then go through the
  // responder.
  responder.socket()->write("HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                            reasonPhrase(response.status) + "\r\n");
  if (!response.contentType.isEmpty() && !noBody)
    responder.writeHeader("Content-Type", response.contentType);
  for (const auto& [name, value] : response.headers) responder.writeHeader(name, value);
  if (!noBody) responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
  responder.writeBody(noBody ? QByteArray() : response.body);

  logLine(request, QString::number(response.status), clock);
}

void DevServer::logLine(const DevRequest& request, const QString& outcome, const QElapsedTimer& clock) const {
  // The path is logged without its query, and headers not at all: tokens stay out of the log.
  if (!m_log) return;
  // The time shown is the number of milliseconds since handleRequest started its clock.
  std::fprintf(m_log, "%s %s %s %lld ms\n", qPrintable(request.method), qPrintable(request.path), qPrintable(outcome),
               static_cast<long long>(clock.elapsed()));
  std::fflush(m_log);
}

void DevServer::note(const QString& line) const {
  if (!m_log) return;
  std::fprintf(m_log, "%s\n", qPrintable(line));
  std::fflush(m_log);
}

std::optional<DevServer::RowChange> DevServer::readRowChange(const QString& given, QString* error) {
  // The expected form is PREFIX|KEY=ID|MEMBER=JSON.
  const QStringList fields = given.split('|');
  const qsizetype idAt = fields.value(1).indexOf('='), valueAt = fields.value(2).indexOf('=');
  // value() gives an empty string for a missing field, so its indexOf is -1. idAt of 0 rejects an
  // empty key, while the member may be empty. error must point to a string, since each failure
  // writes to it.
  if (fields.size() != 3 || idAt <= 0 || valueAt < 0) {
    *error = QStringLiteral("invalid --change-row: ") + given;
    return std::nullopt;
  }
  // An undefined value is what takes the member out; a default QJsonValue would be null.
  RowChange change{fields[0], fields[1].left(idAt), fields[1].mid(idAt + 1), fields[2].left(valueAt),
                   QJsonValue(QJsonValue::Undefined)};
  const QByteArray json = fields[2].mid(valueAt + 1).toUtf8();
  // An empty JSON part with a member removes that member from matching rows.
  if (json.trimmed().isEmpty()) {
    if (change.member.isEmpty()) {
      *error = QStringLiteral("--change-row without MEMBER needs the row to put in place: ") + given;
      return std::nullopt;
    }
    return change;
  }
  // The brackets let scalars parse. For example, "/api/3004/assets|id=7|price=null" sets price to
  // null in rows whose id is the string "7".
  const QJsonDocument doc = QJsonDocument::fromJson("[" + json + "]");
  if (!doc.isArray() || doc.array().size() != 1) {
    *error = QStringLiteral("invalid JSON in --change-row: ") + QString::fromUtf8(json);
    return std::nullopt;
  }
  change.value = doc.array().first();
  return change;
}
