/*
 * Asks the assistant service one question and turns its HTTP reply into an AiReply. The question
 * goes as a compact JSON body through ApiCall::sendAsIs, so a failed connection comes back here as
 * a reply rather than as a thrown NetworkFailure. The file-scope test limit, when above zero,
 * replaces kTimeLimitMs.
 */
#include "services/ai_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "services/api_call.h"
#include "services/api_config.h"
#include "services/json_read.h"

namespace {
int g_aiTimeLimitForTests = 0;
}  // namespace

void AiService::setTimeLimitForTests(int ms) { g_aiTimeLimitForTests = ms; }

QCoro::Task<AiReply> AiService::ask(QString question) {
  ApiRequest request = ApiRequest::send(
      "POST", QUrl(ApiConfig::serviceBase(3012) + "/ai/chat"),
      QJsonDocument(QJsonObject{{"message", question}}).toJson(QJsonDocument::Compact));
  // Example: setTimeLimitForTests(500) gives a 500 ms limit; 0 or a negative value falls back to
  // 30000.
  request.timeoutMs = g_aiTimeLimitForTests > 0 ? g_aiTimeLimitForTests : kTimeLimitMs;
  const std::optional<HttpResponse> reply = co_await ApiCall::sendAsIs(request);
  if (!reply) co_return AiReply{std::nullopt, ApiCall::kSessionExpired};
  if (reply->transportError) co_return AiReply{std::nullopt, kUnreachable};

  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(reply->body, &parseError);
  if (parseError.error != QJsonParseError::NoError || !doc.isObject()) co_return AiReply{std::nullopt, kUnreachable};
  const QJsonObject body = doc.object();

  if (reply->status < 200 || reply->status > 299) {
    const QJsonValue message = body.value("message");
    // A refusal of the request itself stands for the same question; a time-out, a rate limit and
    // the server's own failures may pass.
    const bool refusedQuestion =
        reply->status >= 400 && reply->status <= 499 && reply->status != 408 && reply->status != 429;
    // An absent message shows kUnavailable. A 400 refusal is not retryable, while 408, 429 and any
    // 5xx keep retryable true.
    co_return AiReply{std::nullopt, JsonRead::absent(message) ? kUnavailable : JsonRead::shownText(message),
                      !refusedQuestion};
  }
  const QJsonValue data = body.value("data");
  // An accepted reply without a data object, or without an answer in it, gives an AiReply with
  // neither field set.
  if (!data.isObject()) co_return AiReply{};
  const QJsonValue answer = data.toObject().value("answer");
  if (JsonRead::absent(answer)) co_return AiReply{};
  co_return AiReply{JsonRead::shownText(answer), std::nullopt};
}
