// The account operations of AuthService around a session: password sign-in with the hand-off to
// the second factor, browser sign-in, sign-up, e-mail verification, password reset and the
// second factor. The session itself lives in auth_service.cpp.
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <memory>

#include "services/api_call.h"
#include "services/api_config.h"
#include "services/api_error.h"
#include "services/auth_service.h"
#include "services/browser_sign_in.h"
#include "services/http.h"
#include "services/json_read.h"
#include "services/open_url/open_url.h"
#include "ui/async.h"
#include "ui/server_text.h"
#include "ui/time_limit.h"

namespace {

constexpr int kBrowserSignInMs = 300 * 1000;
const QString kConnectionError = QStringLiteral("Connection error. Please try again.");

std::optional<int>& browserTimeoutOverride() {
  static std::optional<int> ms;
  return ms;
}

QUrl endpoint(const QString& path) { return QUrl(ApiConfig::serviceBase(3001) + path); }

Headers jsonHeaders() { return Headers{{"Content-Type", "application/json"}}; }

// A sign-in, a code check or a change of the second factor that hangs on a connection that never
// answers would leave its screen or dialog busy for good: it has the time limit writes have, and a
// read the one reads have.
int limitFor(const QByteArray& method) {
  return method == "GET" ? ApiCall::readTimeLimitMs() : ApiCall::writeTimeLimitMs();
}

// Sends; a request that gets no HTTP answer at all (or none within its limit) reaches the caller
// as NetworkFailure.
// limitMs 0: the method's own limit.
QCoro::Task<HttpResponse> send(QByteArray method, QString path, Headers headers, std::optional<QJsonObject> body,
                               int limitMs = 0) {
  HttpResponse reply;
  const int limit = limitMs > 0 ? limitMs : limitFor(method);
  if (body)
    reply = co_await Http::sendJson(method, endpoint(path), headers, *body, limit);
  else
    reply = co_await Http::send(method, endpoint(path), headers, std::nullopt, limit);
  if (reply.transportError) throw NetworkFailure(reply.errorText);
  co_return reply;
}

QCoro::Task<HttpResponse> post(QString path, QJsonObject body, Headers headers = jsonHeaders()) {
  co_return co_await send("POST", std::move(path), std::move(headers), std::move(body));
}

// A change of the account's security: a request that left and got no answer may have been carried
// out, which the caller must be able to tell apart (AnswerLost).
QCoro::Task<HttpResponse> postChange(QString path, QJsonObject body, Headers headers, int limitMs = 0) {
  const HttpResponse reply =
      co_await Http::sendJson("POST", endpoint(path), headers, body, limitMs > 0 ? limitMs : limitFor("POST"));
  if (ApiCall::answerLost(ApiRequest::send("POST", endpoint(path)), reply)) throw ApiCall::AnswerLost();
  if (reply.transportError) throw NetworkFailure(reply.errorText);
  co_return reply;
}

// The reply's "message" when it is text, its items on separate lines when it is a list, else the
// fallback. An empty message also gives the fallback: a refusal must never read as success.
QString _extractError(const HttpResponse& reply, const QString& fallback) {
  const QJsonObject body = JsonRead::obj(reply.json());
  const QJsonValue message = body.value("message");
  QString text;
  if (message.isString()) {
    text = message.toString();
  } else if (message.isArray()) {
    QStringList lines;
    for (const QJsonValue& item : message.toArray())
      if (item.isString()) lines.append(item.toString());
    text = lines.join('\n');
  }
  return text.trimmed().isEmpty() ? fallback : isolatedRun(text);
}

// The reply's "data" when it is an object, else the whole body; nothing when the body is not an
// object at all.
std::optional<QJsonObject> _unwrap(const HttpResponse& reply) {
  const QJsonValue body = reply.json();
  if (!body.isObject()) return std::nullopt;
  const QJsonValue data = body.toObject().value("data");
  if (data.isObject()) return data.toObject();
  return body.toObject();
}

QJsonObject unwrapOrFail(const HttpResponse& reply) {
  const auto o = _unwrap(reply);
  if (!o) throw NetworkFailure(QStringLiteral("Unreadable reply"));
  return *o;
}

// The token for a request of the second factor, within the request's limit: a refresh that hangs
// fails the request at its limit, as no answer does (nothing was sent).
QCoro::Task<QString> tokenFor(const Deadline& deadline) {
  const std::optional<QString> token = co_await ApiCall::tokenWithin(deadline);
  if (!token) throw NetworkFailure(ApiCall::unsentReply(deadline.limitMs()).errorText);
  co_return *token;
}

QCoro::Task<std::optional<QJsonObject>> _authGet(QString path) {
  const Deadline deadline(limitFor("GET"));
  const QString token = co_await tokenFor(deadline);
  if (token.isEmpty()) co_return std::nullopt;
  const Headers headers{{"Authorization", "Bearer " + token.toUtf8()}};
  const std::optional<QJsonObject> noBody;
  const HttpResponse reply = co_await send("GET", path, headers, noBody, deadline.remainingMs());
  if (!reply.isOk()) co_return std::nullopt;
  co_return unwrapOrFail(reply);
}

QCoro::Task<std::optional<QJsonObject>> _authPost(QString path, QJsonObject body) {
  const Deadline deadline(limitFor("POST"));
  const QString token = co_await tokenFor(deadline);
  if (token.isEmpty()) co_return std::nullopt;
  const Headers headers{{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token.toUtf8()}};
  const HttpResponse reply = co_await postChange(path, body, headers, deadline.remainingMs());
  if (!reply.isOk()) co_return std::nullopt;
  co_return unwrapOrFail(reply);
}

// The access and refresh token of a sign-in reply; the access token must be text.
std::pair<QString, QString> sessionTokens(const QJsonObject& data) {
  const QJsonValue access = data.value("access_token");
  if (!access.isString() || access.toString().isEmpty()) throw NetworkFailure(QStringLiteral("No access token"));
  return {access.toString(), JsonRead::str(data.value("refresh_token"))};
}

// A sign-in's answer is waited for as long as a write is; past that the caller hears no answer
// came, but the request stays out this much longer, because a back end that hung may still open
// the session and answer. That late session belongs to nobody: it is ended at the back end as soon
// as its answer comes, and nothing else is told.
constexpr int kLateSignInAnswerMs = 10 * 60 * 1000;

QCoro::Task<HttpResponse> sendSignIn(QString path, QJsonObject body, std::shared_ptr<bool> gaveUp) {
  const HttpResponse reply =
      co_await Http::sendJson("POST", endpoint(path), jsonHeaders(), body, kLateSignInAnswerMs);
  if (*gaveUp && reply.isCreated()) {
    try {
      const QJsonValue access = unwrapOrFail(reply).value("access_token");
      if (access.isString() && !access.toString().isEmpty())
        co_await AuthService::_endAbandonedSession(access.toString());
    } catch (...) {
    }
  }
  co_return reply;
}

// POST of a request that opens a session (the password sign-in, the second factor's check).
QCoro::Task<HttpResponse> postSignIn(QString path, QJsonObject body) {
  const int limit = limitFor("POST");
  auto gaveUp = std::make_shared<bool>(false);
  const std::optional<HttpResponse> reply = co_await withinTime(sendSignIn(path, body, gaveUp), limit);
  if (!reply) {
    *gaveUp = true;
    throw NetworkFailure(Http::failureText(0, true, limit));
  }
  if (reply->transportError) throw NetworkFailure(reply->errorText);
  co_return *reply;
}

// Closes the listener however the browser sign-in ends; deleted later, as its last request may
// still be on the stack.
struct ListenerDeleter {
  void operator()(BrowserSignInListener* l) const {
    l->close();
    l->deleteLater();
  }
};

}  // namespace

QCoro::Task<LoginResult> AuthService::login(QString username, QString password, bool remember) {
  const QJsonObject body{{"username", username}, {"password", password}, {"rememberMe", remember}};
  const HttpResponse reply = co_await postSignIn("/auth/login", body);
  LoginResult result;
  if (reply.isCreated()) {
    const QJsonObject data = unwrapOrFail(reply);
    const QJsonValue temp = data.value("tempToken");
    if (data.value("requiresTwoFactor").toBool(false) && temp.isString() && !temp.toString().isEmpty()) {
      result.success = true;
      result.requiresTwoFactor = true;
      result.tempToken = temp.toString();
      co_return result;
    }
    const auto [access, refresh] = sessionTokens(data);
    co_await _storeSession(access, refresh, remember);
    result.success = true;
    co_return result;
  }
  if (reply.status == 429) {
    const QString fallback = QStringLiteral("Too many attempts. Please wait and try again.");
    ApiError error = ApiError::fromHttp(reply, fallback);
    if (error.message.trimmed().isEmpty()) error.message = fallback;
    result.message = error.displayMessage();
    co_return result;
  }
  result.message = QStringLiteral("Invalid email or password.");
  co_return result;
}

namespace {
// The browser sign-in that is waiting now, if any: a cancel closes its listener.
QPointer<BrowserSignInListener>& waitingBrowserSignIn() {
  static QPointer<BrowserSignInListener> listener;
  return listener;
}

// Counts installed and forgotten sessions, so that tokens arriving after another sign-in (or a
// sign-out) are known to be late.
quint64& browserSessionEpoch() {
  static quint64 epoch = 0;
  static const bool listening = [] {
    QObject::connect(&AuthService::sessionChanged(), &NotifierBase::changed, &AuthService::sessionChanged(),
                     [] { ++browserSessionEpoch(); });
    return true;
  }();
  Q_UNUSED(listening);
  return epoch;
}

// The confirm step of the browser sign-in that is waiting now, if any. Its read of the account and
// the question take their time after the listener has closed; a cancel meanwhile is its "no".
struct ConfirmWait {
  Completer<bool> answer;
  bool cancelled = false;
};
std::shared_ptr<ConfirmWait>& waitingConfirm() {
  static std::shared_ptr<ConfirmWait> wait;
  return wait;
}

// The user's answer to confirm, or false as soon as the sign-in is cancelled. A confirm still
// running then goes on by itself, and its answer is dropped.
QCoro::Task<bool> confirmUnlessCancelled(std::function<QCoro::Task<bool>()> confirm, std::shared_ptr<ConfirmWait> wait) {
  [](std::function<QCoro::Task<bool>()> ask, std::shared_ptr<ConfirmWait> into) -> QCoro::Task<> {
    bool confirmed = false;
    try {
      if (ask) confirmed = co_await ask();
    } catch (...) {
      confirmed = false;
    }
    into->answer.complete(confirmed);
  }(std::move(confirm), wait);
  co_return co_await wait->answer.future();
}
}  // namespace

void AuthService::cancelGoogleSignIn() {
  if (BrowserSignInListener* listener = waitingBrowserSignIn()) listener->close();
  if (const std::shared_ptr<ConfirmWait> wait = waitingConfirm()) {
    wait->cancelled = true;
    // Not inside the press that cancels: the sign-in's ending signs out and re-renders its screen.
    QTimer::singleShot(0, [wait] { wait->answer.complete(false); });
  }
}

QCoro::Task<bool> AuthService::loginWithGoogle(std::function<QCoro::Task<bool>()> confirm) {
  std::unique_ptr<BrowserSignInListener, ListenerDeleter> listener(new BrowserSignInListener);
  // Taken: another browser sign-in is waiting, or another program holds the port.
  if (!listener->listenOnLoopback(BrowserSignInListener::port())) co_return false;
  // No browser to finish the sign-in in: there is nothing to wait for.
  if (!openUrl(endpoint("/auth/google"))) co_return false;
  waitingBrowserSignIn() = listener.get();
  const quint64 epoch = browserSessionEpoch();
  Future<BrowserSignInListener::Result> pending = listener->result(browserTimeoutOverride().value_or(kBrowserSignInMs));
  const BrowserSignInListener::Result result = co_await pending;
  listener.reset();
  switch (result.outcome) {
    case BrowserSignInListener::Outcome::Tokens:
      // Another sign-in (or a sign-out) happened while the browser was busy: these tokens are
      // late and never replace that session.
      if (epoch != browserSessionEpoch()) co_return false;
      {
        // Any page or program on this machine can deliver tokens to the listener: the session
        // becomes this program's only once the user has seen whose it is.
        _holdSession(result.accessToken, result.refreshToken);
        const auto wait = std::make_shared<ConfirmWait>();
        waitingConfirm() = wait;
        const auto notWaiting = qScopeGuard([wait] {
          if (waitingConfirm() == wait) waitingConfirm().reset();
        });
        bool confirmed = co_await confirmUnlessCancelled(confirm, wait);
        // Signed in or out some other way meanwhile: that stands.
        if (!_heldSession()) co_return false;
        // The browser keeps its copies (its history holds the callback's address): the pair is
        // traded once, so only tokens that never passed through the browser are kept. Without a
        // refresh token there is nothing to trade, and the access token lives out its short life.
        if (confirmed && !_heldSession()->second.isEmpty()) confirmed = co_await _exchangeHeldSession();
        // Cancelled while the exchange ran: the user's word comes last.
        if (wait->cancelled) confirmed = false;
        const std::optional<std::pair<QString, QString>> held = _heldSession();
        if (!held) co_return false;
        if (!confirmed) {
          co_await logout();
          co_return false;
        }
        co_await _storeSession(held->first, held->second, true);
        co_return true;
      }
    case BrowserSignInListener::Outcome::TimedOut:
      throw SignInTimedOut();
    case BrowserSignInListener::Outcome::NoTokens:
    case BrowserSignInListener::Outcome::Closed:
      break;
  }
  co_return false;
}

QCoro::Task<std::optional<QString>> AuthService::register_(QString username, QString email, QString password,
                                                           std::optional<QString> referralCode) {
  QJsonObject body{{"username", username}, {"email", email}, {"password", password}};
  if (referralCode && !referralCode->trimmed().isEmpty()) body.insert("referralCode", referralCode->trimmed());
  // The account may exist once the request has left: a lost answer is told apart (AnswerLost).
  const HttpResponse reply = co_await postChange("/auth/register", body, jsonHeaders());
  if (reply.isCreated()) co_return std::nullopt;
  co_return _extractError(reply, QStringLiteral("Registration failed. Please try again."));
}

QCoro::Task<std::pair<bool, std::optional<QString>>> AuthService::resendVerification(QString email) {
  using Answer = std::pair<bool, std::optional<QString>>;
  try {
    const QJsonObject body{{"email", email.trimmed()}};
    const HttpResponse reply = co_await post("/auth/resend-verification", body);
    if (!reply.isCreated()) co_return Answer{false, _extractError(reply, QStringLiteral("Could not send a new code."))};
    const QJsonValue data = reply.data();
    if (data.isObject() && data.toObject().value("sent") == QJsonValue(false)) {
      const QJsonValue retry = data.toObject().value("retryAfterSeconds");
      if (retry.isDouble() && std::isfinite(retry.toDouble()))
        co_return Answer{false, QStringLiteral("Please wait %1s before asking for another code.")
                                    .arg(qint64(std::trunc(retry.toDouble())))};
      co_return Answer{false, QStringLiteral("Please wait before asking for another code.")};
    }
    co_return Answer{true, std::nullopt};
  } catch (...) {
    co_return Answer{false, kConnectionError};
  }
}

QCoro::Task<std::optional<QString>> AuthService::verifyEmail(QString email, QString code) {
  try {
    const QJsonObject body{{"email", email.trimmed()}, {"otp", code.trimmed()}};
    const HttpResponse reply = co_await post("/auth/verify-email", body);
    if (reply.isCreated()) co_return std::nullopt;
    co_return _extractError(reply, QStringLiteral("That code did not work. Try again."));
  } catch (...) {
    co_return kConnectionError;
  }
}

QCoro::Task<std::optional<QString>> AuthService::forgotPassword(QString email) {
  const QJsonObject body{{"email", email}};
  // A code may have been mailed once the request has left: a lost answer is told apart (AnswerLost).
  const HttpResponse reply = co_await postChange("/auth/forgot-password", body, jsonHeaders());
  if (reply.isCreated()) co_return std::nullopt;
  co_return _extractError(reply, QStringLiteral("Could not send the code. Please try again."));
}

QCoro::Task<ResetOtpResult> AuthService::verifyResetOtp(QString email, QString code) {
  const QJsonObject body{{"email", email}, {"otp", code}};
  const HttpResponse reply = co_await post("/auth/verify-otp", body);
  ResetOtpResult result;
  if (!reply.isCreated()) {
    result.error = _extractError(reply, QStringLiteral("The code is invalid or has expired."));
    co_return result;
  }
  const QJsonValue token = JsonRead::obj(reply.data()).value("resetToken");
  if (token.isString() && !token.toString().isEmpty())
    result.token = token.toString();
  else
    result.error = QStringLiteral("Unexpected response. Please try again.");
  co_return result;
}

QCoro::Task<std::optional<QString>> AuthService::resetPassword(QString resetToken, QString newPassword) {
  const QJsonObject body{{"resetToken", resetToken}, {"newPassword", newPassword}};
  const HttpResponse reply = co_await postChange("/auth/reset-password", body, jsonHeaders());
  if (reply.isCreated()) co_return std::nullopt;
  co_return _extractError(reply, QStringLiteral("Could not reset the password. Please try again."));
}

std::optional<QString> AuthService::newPasswordProblem(const QString& password) {
  for (const QChar c : password) {
    const QChar::Category kind = c.category();
    if (kind == QChar::Other_Control || kind == QChar::Separator_Line || kind == QChar::Separator_Paragraph)
      return kPasswordControl;
  }
  if (!password.isEmpty() && password.trimmed().isEmpty()) return kPasswordOnlyBlanks;
  return std::nullopt;
}

QCoro::Task<std::optional<bool>> AuthService::twoFactorStatus() {
  // The limit counts from here: a refresh in flight before the request is part of the wait.
  const Deadline deadline(twoFactorStatusLimitMs());
  const std::optional<QString> token = co_await ApiCall::tokenWithin(deadline);
  if (!token || token->isEmpty()) co_return std::nullopt;
  const Headers headers{{"Authorization", "Bearer " + token->toUtf8()}};
  const HttpResponse reply = co_await Http::get(endpoint("/auth/2fa/status"), headers, deadline.remainingMs());
  if (!reply.isOk()) co_return std::nullopt;
  // Only a yes or no counts: a reply of another shape says nothing of the account.
  const std::optional<QJsonObject> data = _unwrap(reply);
  const QJsonValue enabled = data ? data->value("enabled") : QJsonValue();
  if (!enabled.isBool()) co_return std::nullopt;
  co_return enabled.toBool();
}

int AuthService::twoFactorStatusLimitMs() { return ApiCall::readLimitFor(kTwoFactorStatusLimitMs); }

QCoro::Task<std::optional<TwoFactorSetup>> AuthService::setupTwoFactor() {
  const auto data = co_await _authGet("/auth/2fa/setup");
  if (!data) co_return std::nullopt;
  const QJsonValue qr = data->value("qrCode");
  const QJsonValue secret = data->value("secret");
  // An accepted reply without the two texts is not a refusal: the dialog says it could not reach a
  // readable answer, as it does for a lost one, rather than that the setup was refused.
  if (!qr.isString() || !secret.isString()) throw NetworkFailure(QStringLiteral("the reply holds no setup"));
  co_return TwoFactorSetup{qr.toString(), secret.toString()};
}

QCoro::Task<std::optional<QStringList>> AuthService::enableTwoFactor(QString secret, QString code) {
  const QJsonObject body{{"secret", secret}, {"code", code}};
  const auto data = co_await _authPost("/auth/2fa/enable", body);
  if (!data) co_return std::nullopt;
  // A reply without its codes is not the promised answer: "now active" over an empty box would
  // leave the user with no way back in should the authenticator be lost.
  const QJsonValue list = data->value("backupCodes");
  QStringList codes;
  for (const QJsonValue& v : JsonRead::arr(list))
    if (v.isString() && !v.toString().isEmpty()) codes.append(v.toString());
  if (!list.isArray() || codes.isEmpty()) throw NetworkFailure(QStringLiteral("the reply holds no backup codes"));
  co_return codes;
}

QCoro::Task<std::optional<QString>> AuthService::disableTwoFactor(QString password, std::optional<QString> code,
                                                                  std::optional<QString> backupCode) {
  const Deadline deadline(limitFor("POST"));
  const QString token = co_await tokenFor(deadline);
  if (token.isEmpty()) co_return QStringLiteral("Session expired.");
  QJsonObject body{{"password", password}};
  if (code) body.insert("code", *code);
  if (backupCode) body.insert("backupCode", *backupCode);
  const Headers headers{{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token.toUtf8()}};
  const HttpResponse reply = co_await postChange("/auth/2fa/disable", body, headers, deadline.remainingMs());
  if (reply.isOk()) co_return std::nullopt;
  co_return _extractError(reply, QStringLiteral("Failed to disable 2FA."));
}

QCoro::Task<bool> AuthService::verifyTwoFactor(QString tempToken, QString code, bool remember) {
  const QJsonObject body{{"tempToken", tempToken}, {"code", code}};
  const HttpResponse reply = co_await postSignIn("/auth/2fa/verify", body);
  if (!reply.isOk()) co_return false;
  const auto [access, refresh] = sessionTokens(unwrapOrFail(reply));
  // Remembered only when the sign-in asked for it: "Remember me" left off keeps the session out of
  // the credential store whichever way the sign-in ends.
  co_await _storeSession(access, refresh, remember);
  co_return true;
}

void AuthService::setBrowserSignInTimeoutForTests(std::optional<int> ms) { browserTimeoutOverride() = ms; }
