#include "services/http.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QLocale>
#include <QPointer>
#include <cmath>
#include <cstring>

#include <QCoro/QCoroNetworkReply>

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
// A request body the network layer can read only once. When a connection drops after a request
// was written and before its answer, Qt writes the request again on a new connection whenever it
// can rewind the body; for an order or a withdrawal that would act twice. With this body the
// second write fails (ContentReSendError) and the caller learns that the outcome is unknown.
class HttpOnceBody : public QIODevice {
 public:
  explicit HttpOnceBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
  bool isSequential() const override { return true; }
  bool reset() override { return false; }
  qint64 size() const override { return m_data.size(); }
  qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }

 protected:
  qint64 readData(char* out, qint64 max) override {
    const qint64 n = qMin(max, qint64(m_data.size()) - m_read);
    if (n <= 0) return -1;
    std::memcpy(out, m_data.constData() + m_read, size_t(n));
    m_read += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray m_data;
  qint64 m_read = 0;
};

bool httpMayRepeat(const QByteArray& method) { return method == "GET" || method == "HEAD"; }

int g_timeLimitCapForTests = 0;
}  // namespace

namespace Http {
void setTimeLimitCapForTests(int ms) { g_timeLimitCapForTests = ms; }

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

QNetworkAccessManager& manager() {
  static QNetworkAccessManager* m = [] {
    auto* nam = new QNetworkAccessManager;
    nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    return nam;
  }();
  return *m;
}

QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, Headers headers, std::optional<QByteArray> body,
                               int timeoutMs) {
  // The network layer reads "%2E" as "." and folds "." and ".." segments away, which would send
  // the request to another address. Such a path only comes from an outside value: it is not sent.
  const QStringList segments = url.path(QUrl::FullyEncoded).toLower().replace("%2e", ".").split('/');
  if (segments.contains(QStringLiteral(".")) || segments.contains(QStringLiteral(".."))) {
    HttpResponse refused;
    refused.transportError = true;
    refused.errorText = QStringLiteral("the address is not valid");
    co_return refused;
  }
  QNetworkRequest req(url);
  for (const auto& [name, value] : headers) req.setRawHeader(name, value);
  if (timeoutMs > 0)
    req.setTransferTimeout(g_timeLimitCapForTests > 0 ? qMin(timeoutMs, g_timeLimitCapForTests) : timeoutMs);
  QNetworkReply* reply = nullptr;
  if (httpMayRepeat(method)) {
    reply = body ? manager().sendCustomRequest(req, method, *body) : manager().sendCustomRequest(req, method);
  } else {
    // Anything that may change something on the back end is written at most once.
    const QByteArray data = body.value_or(QByteArray());
    req.setHeader(QNetworkRequest::ContentLengthHeader, data.size());
    req.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto* once = new HttpOnceBody(data);
    reply = manager().sendCustomRequest(req, method, once);
    once->setParent(reply);
  }
  QPointer<QNetworkReply> guard(reply);
  bool sent = false;
  QObject::connect(reply, &QNetworkReply::requestSent, reply, [&sent] { sent = true; });
  QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [&sent](qint64 bytes, qint64) {
    if (bytes > 0) sent = true;
  });
  co_await reply;
  HttpResponse r;
  r.requestSent = sent;
  if (!guard) {
    r.transportError = true;
    r.errorText = failureText(QNetworkReply::UnknownNetworkError, false, timeoutMs);
    co_return r;
  }
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // A time limit that ends a reply after its status line leaves half a body: no answer either.
  const bool cut = reply->error() == QNetworkReply::OperationCanceledError ||
                   reply->error() == QNetworkReply::TimeoutError;
  if (status.isValid() && !cut) {
    r.status = status.toInt();
    // An aborted reply is closed: reading it would only complain that the device is not open.
    if (reply->isOpen()) r.body = reply->readAll();
  } else {
    r.transportError = true;
    r.timedOut = cut;
    // Only a request that was already written needs writing again.
    if (reply->error() == QNetworkReply::ContentReSendError) r.requestSent = true;
    // A write without a body never reports itself sent; a connection the server closed after it
    // was opened may have carried it whole, so it counts as sent.
    if (!httpMayRepeat(method) && reply->error() == QNetworkReply::RemoteHostClosedError) r.requestSent = true;
    r.errorText = failureText(reply->error(), r.timedOut, timeoutMs);
  }
  reply->deleteLater();
  co_return r;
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
  return QString::fromLatin1(QUrl::toPercentEncoding(value));
}
}  // namespace Http
