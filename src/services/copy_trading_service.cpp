#include "services/copy_trading_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <cmath>
#include <functional>

#include "services/api_call.h"
#include "services/api_config.h"
#include "services/json_read.h"

namespace {

const QString kCopyPath = QStringLiteral("/exchange/copy-trading");

ApiRequest copyRequest(QByteArray method, const QString& path, std::optional<QByteArray> body = std::nullopt) {
  ApiRequest r = ApiRequest::send(std::move(method), QUrl(CopyTradingService::_baseUrl() + path), std::move(body));
  r.timeoutMs = CopyTradingService::kTimeLimitMs;
  return r;
}

// The subscription's own path: its id is one path segment, whatever it holds.
QString subscriptionPath(const QString& id) { return kCopyPath + "/" + Http::segment(id); }

// A whole number cut toward zero; 0 for anything else (or beyond the range of int).
int copyWhole(const QJsonValue& v) {
  if (!v.isDouble()) return 0;
  const double t = std::trunc(v.toDouble());
  return std::fabs(t) < 2147483648.0 ? int(t) : 0;
}

// The reply's "data" object's list member, each object read by T::fromJson; nothing for any other
// shape (a "data" that is not an object, a member that is missing or not a list): read as empty, it
// would say nobody is copied while a copy runs. An item a reader rejects, or without its id, is left
// out and counted.
template <class T>
QCoro::Task<std::optional<JsonRead::Rows<T>>> copyList(QString path, QString member) {
  const std::optional<HttpResponse> reply = co_await ApiCall::sendAsIs(copyRequest("GET", path));
  if (!reply || reply->transportError || reply->status != 200) co_return std::nullopt;
  const QJsonValue body = reply->json();
  if (!body.isObject()) co_return std::nullopt;
  const QJsonValue data = body.toObject().value("data");
  if (!data.isObject()) co_return std::nullopt;
  try {
    co_return JsonRead::requiredList<T>(data.toObject().value(member));
  } catch (const ReplyParseError&) {
    co_return std::nullopt;
  }
}

QString copyNetworkError(const HttpResponse& reply) {
  return "Network error: " + reply.errorText;
}

}  // namespace

CopySubscription CopySubscription::fromJson(const QJsonObject& json) {
  CopySubscription s;
  s.id = JsonRead::text(json.value("id"));
  s.leaderUsername = JsonRead::text(json.value("leaderUsername"));
  s.exchange = JsonRead::text(json.value("exchange"));
  s.connectionId = JsonRead::text(json.value("connectionId"));
  s.maxPerTradeUsd = JsonRead::maybeFigure(json.value("maxPerTradeUsd"));
  s.status = JsonRead::text(json.value("status"), QStringLiteral("active"));
  // "leaderUserId" and the items of "symbols" are read as text and not kept; only a
  // "symbols" of another kind than a list spoils the record.
  const QJsonValue symbols = json.value("symbols");
  if (!JsonRead::absent(symbols) && !symbols.isArray()) JsonRead::wrongKind("symbols that are not a list");
  return s;
}

CopiedPosition CopiedPosition::fromJson(const QJsonObject& json) {
  CopiedPosition p;
  p.id = JsonRead::text(json.value("id"));
  p.symbol = JsonRead::shownText(json.value("symbol"));
  p.side = JsonRead::text(json.value("side"));
  p.qty = JsonRead::maybeFigure(json.value("qty"));
  p.leverage = copyWhole(json.value("leverage"));
  p.state = JsonRead::text(json.value("state"));
  if (!JsonRead::absent(json.value("error"))) p.error = JsonRead::shownText(json.value("error"));
  // "createdAt" is not kept, but one that is there and not a date spoils the record.
  const QJsonValue created = json.value("createdAt");
  if (!JsonRead::absent(created) && (!created.isString() || !JsonRead::parseIsoTime(created.toString())))
    JsonRead::wrongKind("a createdAt that is not a date");
  return p;
}

CopyConnection CopyConnection::fromJson(const QJsonObject& json) {
  CopyConnection c;
  c.id = JsonRead::text(json.value("id"));
  c.exchange = JsonRead::text(json.value("exchange"));
  const QJsonValue label = json.value("label");
  c.label = JsonRead::shownText(JsonRead::absent(label) ? json.value("exchange") : label);
  c.apiKeyHint = JsonRead::shownText(json.value("apiKeyHint"));
  return c;
}

QString CopyTradingService::_baseUrl() { return ApiConfig::serviceBase(3006); }

QString CopyTradingService::_errorFrom(const HttpResponse& reply, const QString& fallback) {
  const QJsonValue body = reply.json();
  if (!body.isObject()) return fallback;
  const QJsonValue message = body.toObject().value("message");
  if (message.isString() && !message.toString().isEmpty()) return JsonRead::shown(message);
  if (message.isArray() && !message.toArray().isEmpty()) return JsonRead::shownText(message.toArray().first());
  return fallback;
}

namespace {
// A change to copying: nothing once accepted, else the text to show, the status after `failure`
// when the server gives none. The request left and no answer came: copying may have begun, paused
// or resumed, which a plain failure would hide, so the caller reads the list again.
QCoro::Task<std::optional<QString>> copyChange(ApiRequest request, QString failure) {
  const std::optional<HttpResponse> reply = co_await ApiCall::sendAsIs(request);
  if (!reply) co_return CopyTradingService::kNotSignedIn;
  if (ApiCall::answerLost(request, *reply)) throw ApiCall::AnswerLost();
  if (reply->transportError) co_return copyNetworkError(*reply);
  if (request.accepts(reply->status)) co_return std::nullopt;
  co_return CopyTradingService::_errorFrom(*reply, failure + " (" + QString::number(reply->status) + ").");
}
}  // namespace

QCoro::Task<std::optional<JsonRead::Rows<CopySubscription>>> CopyTradingService::mine() {
  return copyList<CopySubscription>(kCopyPath, "subscriptions");
}

QCoro::Task<std::optional<JsonRead::Rows<CopiedPosition>>> CopyTradingService::positions() {
  return copyList<CopiedPosition>(kCopyPath + "/positions", "positions");
}

QCoro::Task<std::optional<JsonRead::Rows<CopyConnection>>> CopyTradingService::eligibleConnections() {
  return copyList<CopyConnection>(kCopyPath + "/connections", "connections");
}

QCoro::Task<std::optional<QString>> CopyTradingService::start(QString leaderUsername, QString connectionId,
                                                              double maxPerTradeUsd) {
  const QByteArray body = "{\"leaderUsername\":" + Http::toBody(leaderUsername) +
                          ",\"connectionId\":" + Http::toBody(connectionId) +
                          ",\"maxPerTradeUsd\":" + Http::jsonNumber(maxPerTradeUsd) + "}";
  ApiRequest request = copyRequest("POST", kCopyPath, body);
  request.success = ApiRequest::k200or201;
  co_return co_await copyChange(request, "Could not start copying");
}

QCoro::Task<std::optional<QString>> CopyTradingService::setPaused(QString subscriptionId, bool paused) {
  const QByteArray body = paused ? R"({"status":"paused"})" : R"({"status":"active"})";
  co_return co_await copyChange(copyRequest("PATCH", subscriptionPath(subscriptionId) + "/status", body),
                                "Could not update");
}

QCoro::Task<std::optional<int>> CopyTradingService::stop(QString subscriptionId) {
  const ApiRequest request = copyRequest("DELETE", subscriptionPath(subscriptionId));
  const std::optional<HttpResponse> reply = co_await ApiCall::sendAsIs(request);
  if (!reply) co_return std::nullopt;
  if (ApiCall::answerLost(request, *reply)) throw ApiCall::AnswerLost();
  if (reply->transportError || reply->status != 200) co_return std::nullopt;
  const QJsonValue body = reply->json();
  // Accepted, so copying ended, but how many positions it left open is unknown: the caller must read
  // the list, as after a lost answer, rather than report a failure that invites a second stop.
  if (!body.isObject()) throw ApiCall::AnswerLost();
  const QJsonValue data = body.toObject().value("data");
  if (!data.isObject()) co_return 0;
  co_return copyWhole(data.toObject().value("positionsStillOpen"));
}
