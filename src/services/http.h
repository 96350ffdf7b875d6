#pragma once
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <exception>
#include <optional>

#include <QCoro/QCoroTask>

class QNetworkAccessManager;

// Request headers in the order they are sent.
using Headers = QList<QPair<QByteArray, QByteArray>>;

// What came back. status is 0 when no HTTP answer arrived (no connection, time limit).
struct HttpResponse {
  int status = 0;
  QByteArray body;
  bool transportError = false;  // no HTTP answer at all
  bool timedOut = false;
  // The request was written to the connection. A transport failure after that leaves open whether
  // the back end acted on it.
  bool requestSent = false;
  // The time ran out before the request could be sent (its token was still being refreshed): no
  // answer, and nothing the back end could have acted on.
  bool notSent = false;
  // Why no answer came, in our own plain words ("no answer within 12 seconds", "the connection was
  // refused"): the text a screen may put after "Network error: ". Never the network library's own.
  QString errorText;

  bool isOk() const { return status == 200; }
  bool isCreated() const { return status == 200 || status == 201; }
  // The parsed body, or a null value when it is not JSON.
  QJsonValue json() const;
  // The reply's "data" member (undefined when the body is not an object).
  QJsonValue data() const;
};

// A failure that reaches the calling screen ("Connection error. Check your server.").
struct NetworkFailure : std::exception {
  explicit NetworkFailure(QString m) : message(std::move(m)) {}
  QString message;
  const char* what() const noexcept override { return "network failure"; }
};

// The one way every client talks to the back end.
namespace Http {
// The one network manager, from the network module; nullptr without it.
QNetworkAccessManager* manager();

// Why a request got no answer, in plain words, from the network layer's error and the request's
// time limit in milliseconds.
QString failureText(int networkError, bool timedOut, int timeoutMs);

// Tests: every time limit above ms ends after ms instead (0 puts them back). The texts keep the
// limit the request asked for.
void setTimeLimitCapForTests(int ms);
// Requests sent and not yet answered (or failed): tests wait for it to reach 0 and stay there, so a
// screen's reads have ended, however slowly the machine runs them.
int inFlightForTests();

// Nothing is sent without a time limit: timeoutMs 0 means the read time limit
// (ApiCall::readTimeLimitMs), so a request that names none still ends.
QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, Headers headers = {},
                               std::optional<QByteArray> body = std::nullopt, int timeoutMs = 0);
// The same on connections of its own: it leaves at once, however many requests are still waiting
// for their answers (a sign-out while reads hang).
QCoro::Task<HttpResponse> sendAhead(QByteArray method, QUrl url, Headers headers, QJsonValue body, int timeoutMs);
QCoro::Task<HttpResponse> get(QUrl url, Headers headers = {}, int timeoutMs = 0);
// JSON bodies: the value is written compactly.
QCoro::Task<HttpResponse> sendJson(QByteArray method, QUrl url, Headers headers, QJsonValue body, int timeoutMs = 0);

QByteArray toBody(const QJsonValue& v);
// A JSON object body with its members in the order given (QJsonObject would sort them).
QByteArray objectBody(const QList<QPair<QString, QJsonValue>>& members);
// A number as a JSON body writes it: the shortest text that reads back the same value, whole
// numbers with ".0" (2 gives "2.0") and exponents without padding ("1e-7").
QByteArray jsonNumber(double value);
// An outside value (an id, a token, an address) as one path segment.
QString segment(const QString& value);
// An outside value as one query value: "&", "=", "+" and "#" inside it stay data.
QString queryValue(const QString& value);
}  // namespace Http
