/*
 * Reads and changes the user's Telegram and WhatsApp links through the messenger service. Every
 * request is built by messengerRequest with a bearer-only header form and TelegramService's time
 * limit. Status and link calls go through readRecord, which turns any failure, a thrown
 * NetworkFailure included, into nothing. Unlink calls go through unlinkAt, which returns the text
 * to show, or nothing on success, and throws AnswerLost when the request left without an answer.
 */
#include "services/messenger_service.h"

#include <QUrl>

#include "services/api_call.h"
#include "services/api_config.h"
#include "services/json_read.h"

namespace {

// success names the statuses that count as accepted; readRecord checks each reply against it
// through request.accepts.
ApiRequest messengerRequest(QByteArray method, const QString& path, ApiRequest::Success success = ApiRequest::k200) {
  ApiRequest request = ApiRequest::send(std::move(method), QUrl(ApiConfig::serviceBase(3007) + path), std::nullopt, success);
  request.headers = HeaderForm::BearerOnly;
  // WhatsApp requests use TelegramService's time limit too.
  request.timeoutMs = TelegramService::kTimeLimitMs;
  return request;
}

// The "data" object of an accepted reply read by T::fromJson; nothing on any failure, a reply
// that breaks its reading rules included.
template <class T>
QCoro::Task<std::optional<T>> readRecord(ApiRequest request) {
  try {
    const std::optional<HttpResponse> reply = co_await ApiCall::sendAsIs(request);
    // A missing reply and a status the request does not accept both end the read, before the
    // payload is looked at.
    if (!reply || !request.accepts(reply->status)) co_return std::nullopt;
    const QJsonValue data = reply->data();
    if (!data.isObject()) co_return std::nullopt;
    co_return T::fromJson(data.toObject());
  } catch (const NetworkFailure&) {
    // A NetworkFailure is folded into nothing as well, so callers see one shape for every failure.
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<QString>> unlinkAt(QString path, QString refused) {
  const ApiRequest request = messengerRequest("DELETE", path);
  const std::optional<HttpResponse> reply = co_await ApiCall::sendAsIs(request);
  // No reply at all is read as an expired session, before any status is checked.
  if (!reply) co_return QStringLiteral("Session expired.");
  // Gone out with no answer back: it may have been carried out, which the caller settles.
  if (ApiCall::answerLost(request, *reply)) throw ApiCall::AnswerLost();
  // Status 0 is kept apart from a refusal, so the user sees a connection error rather than the
  // service's refusal text.
  if (reply->status == 0) co_return QStringLiteral("Connection error.");
  if (reply->status != 200) co_return refused;
  co_return std::nullopt;
}

// Missing or null stays nothing here, where JsonRead::text alone would give an empty text, so an
// unknown phone number differs from an empty one.
std::optional<QString> optionalText(const QJsonValue& v) {
  if (JsonRead::absent(v)) return std::nullopt;
  return JsonRead::text(v);
}

}  // namespace

TelegramLinkStatus TelegramLinkStatus::fromJson(const QJsonObject& json) {
  TelegramLinkStatus s;
  s.status = JsonRead::strictStr(json.value("status"), QStringLiteral("unlinked"));
  s.telegramUsername = JsonRead::strictOptShown(json.value("telegramUsername"));
  // linkedAt goes through JsonRead::text first, so a number there becomes its decimal digits
  // before the time is read.
  s.linkedAt = JsonRead::localDateTime(QJsonValue(JsonRead::text(json.value("linkedAt"))));
  return s;
}

TelegramLinkRequest TelegramLinkRequest::fromJson(const QJsonObject& json) {
  // The code is read but not kept; the request holds only the deep link.
  JsonRead::kindOnly(JsonRead::strictStr(json.value("code")));
  return TelegramLinkRequest{JsonRead::strictStr(json.value("deepLink"))};
}

WhatsAppLinkStatus WhatsAppLinkStatus::fromJson(const QJsonObject& json) {
  WhatsAppLinkStatus s;
  // The WhatsApp status reads its fields with JsonRead::text, where Telegram's uses the strict
  // readers.
  s.status = JsonRead::text(json.value("status"), QStringLiteral("unlinked"));
  s.phoneNumber = optionalText(json.value("phoneNumber"));
  return s;
}

WhatsAppLinkRequest WhatsAppLinkRequest::fromJson(const QJsonObject& json) {
  return WhatsAppLinkRequest{JsonRead::text(json.value("code")), JsonRead::shownText(json.value("instruction"))};
}

QCoro::Task<std::optional<TelegramLinkStatus>> TelegramService::status() {
  co_return co_await readRecord<TelegramLinkStatus>(messengerRequest("GET", "/telegram/link/status"));
}

QCoro::Task<std::optional<TelegramLinkRequest>> TelegramService::generateLink() {
  // Creating a link may answer 200 or 201, and both are accepted.
  co_return co_await readRecord<TelegramLinkRequest>(messengerRequest("POST", "/telegram/link", ApiRequest::k200or201));
}

QCoro::Task<std::optional<QString>> TelegramService::unlink() {
  co_return co_await unlinkAt("/telegram/link", "Failed to unlink Telegram.");
}

QCoro::Task<std::optional<WhatsAppLinkStatus>> WhatsAppService::status() {
  co_return co_await readRecord<WhatsAppLinkStatus>(messengerRequest("GET", "/whatsapp/link/status"));
}

QCoro::Task<std::optional<WhatsAppLinkRequest>> WhatsAppService::generateLink() {
  co_return co_await readRecord<WhatsAppLinkRequest>(messengerRequest("POST", "/whatsapp/link", ApiRequest::k200or201));
}

QCoro::Task<std::optional<QString>> WhatsAppService::unlink() {
  co_return co_await unlinkAt("/whatsapp/link", "Failed to unlink WhatsApp.");
}
