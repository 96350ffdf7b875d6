#include "services/http.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
// For its error codes only: the transport, and Qt Network with it, is a module (NetworkTransport).
#include <QNetworkReply>
#include <algorithm>
#include <cmath>

#include "platform/network_transport.h"
#include "services/api_call.h"
#include "services/device_name.h"

QJsonValue HttpResponse::json() const {
  QJsonParseError err;
  // Wrapping lets a bare number, text or list parse too.
  const QJsonDocument doc = QJsonDocument::fromJson("[" + body + "]", &err);
  if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) return QJsonValue();
  return doc.array().at(0);
}

QJsonValue HttpResponse::data() const {
  const QJsonValue v = json();
  if (!v.isObject()) return QJsonValue(QJsonValue::Undefined);
  return v.toObject().value("data");
}

namespace {
bool httpMayRepeat(const QByteArray& method) { return method == "GET" || method == "HEAD"; }

int g_timeLimitCapForTests = 0;
int g_inFlight = 0;

// Counts a request from its start to its end, on every path out of send().
struct CountedInFlight {
  CountedInFlight() { ++g_inFlight; }
  ~CountedInFlight() { --g_inFlight; }
  CountedInFlight(const CountedInFlight&) = delete;
  CountedInFlight& operator=(const CountedInFlight&) = delete;
};
}  // namespace

namespace Http {
void setTimeLimitCapForTests(int ms) { g_timeLimitCapForTests = ms; }
int inFlightForTests() { return g_inFlight; }

QString failureText(int networkError, bool timedOut, int timeoutMs) {
  if (timedOut) {
    if (timeoutMs <= 0) return QStringLiteral("no answer in time");
    const int seconds = (timeoutMs + 999) / 1000;
    return "no answer within " + QString::number(seconds) + (seconds == 1 ? " second" : " seconds");
  }
  switch (QNetworkReply::NetworkError(networkError)) {
    case QNetworkReply::ConnectionRefusedError:
      return QStringLiteral("the connection was refused");
    case QNetworkReply::RemoteHostClosedError:
      return QStringLiteral("the server closed the connection");
    case QNetworkReply::HostNotFoundError:
      return QStringLiteral("the server could not be found");
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::InsecureRedirectError:
      return QStringLiteral("a secure connection could not be made");
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
      return QStringLiteral("the network is not available");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
      return QStringLiteral("the proxy could not be reached");
    case QNetworkReply::ContentReSendError:
      return QStringLiteral("the connection dropped before the answer");
    default:
      return QStringLiteral("the connection failed");
  }
}

QNetworkAccessManager* manager() { return NetworkTransport::manager(); }

namespace {
QCoro::Task<HttpResponse> sendOn(NetworkTransport::Lane lane, QByteArray method, QUrl url, Headers headers,
                                 std::optional<QByteArray> body, int timeoutMs) {
  const CountedInFlight counted;
  // The network layer reads "%2E" as "." and folds "." and ".." segments away, which would send
  // the request to another address. Such a path only comes from an outside value: it is not sent.
  const QStringList segments = url.path(QUrl::FullyEncoded).toLower().replace("%2e", ".").split('/');
  if (segments.contains(QStringLiteral(".")) || segments.contains(QStringLiteral(".."))) {
    HttpResponse refused;
    refused.transportError = true;
    refused.errorText = QStringLiteral("the address is not valid");
    co_return refused;
  }
  // The back end lists each sign-in with the agent of its request (the password's, the second
  // factor's, a refresh's): every request names this program, or the network library's own stands.
  const bool named = std::any_of(headers.begin(), headers.end(),
                                 [](const auto& h) { return h.first.compare("User-Agent", Qt::CaseInsensitive) == 0; });
  if (!named) headers.append({"User-Agent", DeviceName::userAgent()});
  if (timeoutMs <= 0) timeoutMs = ApiCall::readTimeLimitMs();
  const int limit = g_timeLimitCapForTests > 0 ? qMin(timeoutMs, g_timeLimitCapForTests) : timeoutMs;
  const NetworkTransport::Result answer =
      co_await NetworkTransport::send(method, std::move(url), std::move(headers), std::move(body), limit, lane);
  HttpResponse r;
  r.requestSent = answer.requestSent;
  if (answer.replyGone) {
    r.transportError = true;
    // A broken installation, not the network: checking the connection would not help.
    r.errorText = answer.noModule ? QStringLiteral("the program's network module is missing; install Tavlen again")
                                  : failureText(QNetworkReply::UnknownNetworkError, false, timeoutMs);
    co_return r;
  }
  const auto error = QNetworkReply::NetworkError(answer.networkError);
  // A time limit that ends a reply after its status line leaves half a body: no answer either.
  const bool cut = error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError;
  if (answer.hasStatus && !cut) {
    r.status = answer.status;
    r.body = answer.body;
  } else {
    r.transportError = true;
    r.timedOut = cut;
    // Only a request that was already written needs writing again.
    if (error == QNetworkReply::ContentReSendError) r.requestSent = true;
    // A write without a body never reports itself sent; a connection the server closed after it
    // was opened may have carried it whole, so it counts as sent.
    if (!httpMayRepeat(method) && error == QNetworkReply::RemoteHostClosedError) r.requestSent = true;
    r.errorText = failureText(error, r.timedOut, timeoutMs);
  }
  co_return r;
}

}  // namespace

QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, Headers headers, std::optional<QByteArray> body,
                               int timeoutMs) {
  co_return co_await sendOn(NetworkTransport::Lane::Shared, std::move(method), std::move(url), std::move(headers),
                            std::move(body), timeoutMs);
}

QCoro::Task<HttpResponse> sendAhead(QByteArray method, QUrl url, Headers headers, QJsonValue body, int timeoutMs) {
  co_return co_await sendOn(NetworkTransport::Lane::Ahead, std::move(method), std::move(url), std::move(headers),
                            toBody(body), timeoutMs);
}

QCoro::Task<HttpResponse> get(QUrl url, Headers headers, int timeoutMs) {
  co_return co_await send("GET", std::move(url), std::move(headers), std::nullopt, timeoutMs);
}

QByteArray toBody(const QJsonValue& v) {
  if (v.isObject()) return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
  if (v.isArray()) return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
  const QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
  return wrapped.mid(1, wrapped.size() - 2);
}

QByteArray objectBody(const QList<QPair<QString, QJsonValue>>& members) {
  QByteArray out = "{";
  for (const auto& [key, value] : members) {
    if (out.size() > 1) out += ',';
    out += toBody(key) + ':' + toBody(value);
  }
  return out + '}';
}

QCoro::Task<HttpResponse> sendJson(QByteArray method, QUrl url, Headers headers, QJsonValue body, int timeoutMs) {
  co_return co_await send(std::move(method), std::move(url), std::move(headers), toBody(body), timeoutMs);
}

QByteArray jsonNumber(double value) {
  if (!std::isfinite(value)) return "0.0";  // JSON has no infinity or NaN
  if (std::trunc(value) == value && std::fabs(value) < 1e15) return QByteArray::number(qint64(value)) + ".0";
  QByteArray text = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
  // "1e-07" -> "1e-7", "1e+20" -> "1e20"
  const qsizetype e = text.indexOf('e');
  if (e >= 0) {
    QByteArray exponent = text.mid(e + 1);
    const bool negative = exponent.startsWith('-');
    if (exponent.startsWith('-') || exponent.startsWith('+')) exponent.remove(0, 1);
    while (exponent.size() > 1 && exponent.startsWith('0')) exponent.remove(0, 1);
    text = text.left(e + 1) + (negative ? "-" : "") + exponent;
  }
  return text;
}

QString segment(const QString& value) {
  // "." and ".." would otherwise be read as "this folder" and "the folder above" and move the request.
  if (value == QLatin1String(".")) return QStringLiteral("%2E");
  if (value == QLatin1String("..")) return QStringLiteral("%2E%2E");
  return queryValue(value);
}

QString queryValue(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }
}  // namespace Http
