#include "services/api_call.h"

#include <algorithm>

#include "services/api_error.h"
#include "services/auth_service.h"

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
int readLimitFor(int ownMs) {
  const int limit = ownMs > 0 ? ownMs : readTimeLimitMs();
  return readLimitOverride() > 0 ? std::min(limit, readLimitOverride()) : limit;
}

QCoro::Task<std::optional<QString>> tokenWithin(const Deadline& deadline, bool allowExpiry) {
  const std::optional<QString> token =
      co_await withinTime(AuthService::getValidToken(allowExpiry), deadline.remainingMs());
  // No token while a session is still held: its refresh did not answer in time, which is the
  // time-out it is, not the session's end.
  if (token && token->isEmpty() && AuthService::holdsSession()) co_return std::nullopt;
  co_return token;
}

HttpResponse unsentReply(int limitMs) {
  HttpResponse reply;
  reply.transportError = true;
  reply.timedOut = true;
  reply.notSent = true;
  reply.errorText = Http::failureText(0, true, limitMs);
  return reply;
}

bool answerLost(const ApiRequest& request, const HttpResponse& reply) {
  if (reply.notSent) return false;
  return reply.transportError && (reply.requestSent || (reply.timedOut && request.isWrite()));
}

namespace {
const QByteArray kBearer = QByteArrayLiteral("Bearer ");

// The access token a request carries, or nothing.
QString bearerIn(const Headers& headers) {
  for (const auto& [name, value] : headers)
    if (name.compare("Authorization", Qt::CaseInsensitive) == 0 && value.startsWith(kBearer))
      return QString::fromUtf8(value.mid(kBearer.size()));
  return {};
}

Headers withBearer(Headers headers, const QString& token) {
  for (auto& [name, value] : headers)
    if (name.compare("Authorization", Qt::CaseInsensitive) == 0) value = kBearer + token.toUtf8();
  return headers;
}
}  // namespace

QCoro::Task<std::optional<HttpResponse>> sendAsIs(ApiRequest request) {
  const int limit = request.isWrite() ? (request.timeoutMs > 0 ? request.timeoutMs : writeTimeLimitMs())
                                      : readLimitFor(request.timeoutMs);
  // The limit counts from here: a token refresh that hangs, or the credential store's turn, holds
  // the request within it, and the request itself gets what is left.
  const Deadline deadline(limit);
  const std::optional<std::optional<Headers>> headers = co_await withinTime(authHeaders(request.headers), limit);
  if (!headers) co_return unsentReply(limit);
  // No token: without a session, that is its end. With one still held, its refresh did not answer
  // in time (a back end that hangs), which is said as the time-out it is: the session goes on.
  if (!*headers) {
    if (AuthService::holdsSession()) co_return unsentReply(limit);
    co_return std::nullopt;
  }
  const quint64 sentUnder = AuthService::sessionNumber();
  HttpResponse reply =
      co_await Http::send(request.method, request.url, **headers, request.body, deadline.remainingMs());
  // Refused for its token (the back end checks it before it acts, so nothing was done): sent once
  // more with the token held now, which a refresh may have renewed meanwhile or renews now.
  if (const QString refused = bearerIn(**headers); reply.status == 401 && !refused.isEmpty()) {
    const std::optional<std::optional<QString>> again = co_await withinTime(
        AuthService::tokenAfterRefusal(refused, sentUnder, request.headers != HeaderForm::Optional),
        deadline.remainingMs());
    // No token in time: the request was not carried out and could not be sent again.
    if (!again || !*again || deadline.passed()) co_return unsentReply(limit);
    if (!(*again)->isEmpty())
      reply = co_await Http::send(request.method, request.url, withBearer(**headers, **again), request.body,
                                  deadline.remainingMs());
  }
  // Said in the request's own limit, not in what was left of it.
  if (reply.timedOut) reply.errorText = Http::failureText(0, true, limit);
  co_return reply;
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
