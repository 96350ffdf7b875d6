#include "services/api_call.h"

#include "services/api_error.h"

namespace ApiCall {

QString errorText(const HttpResponse& reply, const QString& fallback) {
  return ApiError::fromHttp(reply, fallback).displayMessage();
}

QJsonValue data(const HttpResponse& reply) {
  const QJsonValue body = reply.json();
  if (!body.isObject()) throw ReplyParseError("reply is not a JSON object");
  return body.toObject().value("data");
}

namespace {
int& writeLimitOverride() {
  static int ms = 0;
  return ms;
}
int& readLimitOverride() {
  static int ms = 0;
  return ms;
}
}  // namespace

int writeTimeLimitMs() { return writeLimitOverride() > 0 ? writeLimitOverride() : kWriteTimeLimitMs; }
void setWriteTimeLimitForTests(int ms) { writeLimitOverride() = ms; }
int readTimeLimitMs() { return readLimitOverride() > 0 ? readLimitOverride() : kReadTimeLimitMs; }
void setReadTimeLimitForTests(int ms) { readLimitOverride() = ms; }

bool answerLost(const ApiRequest& request, const HttpResponse& reply) {
  return reply.transportError && (reply.requestSent || (reply.timedOut && request.isWrite()));
}

QCoro::Task<std::optional<HttpResponse>> sendAsIs(ApiRequest request) {
  const std::optional<Headers> headers = co_await authHeaders(request.headers);
  if (!headers) co_return std::nullopt;
  const int limit = request.timeoutMs > 0 ? request.timeoutMs
                    : request.isWrite()     ? writeTimeLimitMs()
                                            : readTimeLimitMs();
  co_return co_await Http::send(request.method, request.url, *headers, request.body, limit);
}

QCoro::Task<std::optional<HttpResponse>> send(ApiRequest request) {
  std::optional<HttpResponse> reply = co_await sendAsIs(request);
  if (reply && answerLost(request, *reply)) throw AnswerLost();
  if (reply && reply->transportError) throw NetworkFailure(kUnreachable);
  co_return reply;
}

QCoro::Task<std::optional<QJsonValue>> publicData(QUrl url) {
  const HttpResponse reply = co_await Http::get(std::move(url), {}, readTimeLimitMs());
  if (reply.transportError || reply.status != 200) co_return std::nullopt;
  co_return reply.data();
}

QCoro::Task<std::optional<QString>> write(ApiRequest request, QString fallback) {
  const std::optional<HttpResponse> reply = co_await send(request);
  if (!reply) co_return kSessionExpired;
  if (request.accepts(reply->status)) co_return std::nullopt;
  co_return errorText(*reply, fallback);
}

}  // namespace ApiCall
