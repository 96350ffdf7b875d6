/*
 * Client of the user service (serviceBase 3001) and the file service (3002): profile, password
 * change, login history, sessions, following, referral and avatar upload. Every request is built
 * by userRequest, and the data types read reply JSON through JsonRead. The short reads and changes
 * go through sendAsIs with a 12-second limit, and each failure there becomes nothing or a text to
 * show. The other calls use send, so an unreadable body can throw NetworkFailure or
 * ReplyParseError. fetchMe reads through RequestCache under "user/me", and setAvatar invalidates
 * that entry.
 */
#include "services/user_service.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

#include "services/api_call.h"
#include "services/api_config.h"
#include "services/api_error.h"
#include "services/auth_service.h"
#include "services/http.h"
#include "services/json_read.h"
#include "services/request_cache.h"
#include "ui/worker.h"

namespace {

// Limit for the short reads and changes; shortCallOverride replaces it whenever the override is
// above 0.
constexpr int kShortCallMs = 12000;
constexpr int kLoginLogsPerPage = 20;

const QString kUserSessionExpired = QStringLiteral("Session expired.");
const QString kUserConnectionError = QStringLiteral("Connection error.");

int& shortCallOverride() {
  static int ms = 0;
  return ms;
}
// setTimeLimitForTests(50) gives 50 ms; 0 or a negative value brings back 12000.
int shortCallMs() { return shortCallOverride() > 0 ? shortCallOverride() : kShortCallMs; }

QString userBase() { return ApiConfig::serviceBase(3001); }
QString fileBase() { return ApiConfig::serviceBase(3002); }
QUrl userUrl(const QString& path) { return QUrl(userBase() + path); }

// The user and file services' requests: a body is JSON, every reply but a created upload is 200.
ApiRequest userRequest(QByteArray method, QUrl url, HeaderForm headers, std::optional<QJsonObject> body = std::nullopt,
                       int timeoutMs = 0) {
  ApiRequest request = ApiRequest::send(std::move(method), std::move(url));
  // Only a given body is serialized; bodiless requests carry none.
  if (body) request.body = Http::toBody(*body);
  request.headers = headers;
  request.timeoutMs = timeoutMs;
  return request;
}

// The reply as a JSON object, or a failure for the caller when the body is not one.
QJsonObject readableObject(const HttpResponse& r) {
  const QJsonValue v = r.json();
  // A body that is not an object reaches the caller as an unreachable-network failure, not as a
  // parse error.
  if (!v.isObject()) throw NetworkFailure(ApiCall::kUnreachable);
  return v.toObject();
}

}  // namespace

// ---- data types

UserProfile UserProfile::fromJson(const QJsonObject& json) {
  UserProfile p;
  p.id = JsonRead::text(json.value("id"));
  p.username = JsonRead::str(json.value("username"));
  p.email = JsonRead::str(json.value("email"));
  p.firstName = JsonRead::shown(json.value("firstName"));
  p.lastName = JsonRead::shown(json.value("lastName"));
  p.emailVerified = JsonRead::flag(json.value("emailVerified"));
  p.avatar = JsonRead::optStr(json.value("avatar"));
  return p;
}

QString UserProfile::fullName() const {
  // Only non-empty parts are joined, so "Ada" with no last name gives "Ada", and two empty names
  // give "".
  QStringList parts;
  if (!firstName.isEmpty()) parts << firstName;
  if (!lastName.isEmpty()) parts << lastName;
  return parts.join(' ');
}

QString UserProfile::initials() const {
  // The username is used, else the email, and its first two characters are upper-cased: "bob"
  // gives "BO", "x" gives "X", and with both empty the result is "?".
  const QString source = username.isEmpty() ? email : username;
  if (source.isEmpty()) return QStringLiteral("?");
  return source.left(2).toUpper();
}

LoginLog LoginLog::fromJson(const QJsonObject& json) {
  LoginLog l;
  l.loginAt = JsonRead::localDateTime(json.value("loginAt"));
  l.success = JsonRead::flag(json.value("success"));
  l.ipAddress = JsonRead::str(json.value("ipAddress"));
  l.userAgent = JsonRead::shown(json.value("userAgent"));
  return l;
}

UserSession UserSession::fromJson(const QJsonObject& json) {
  UserSession s;
  s.sessionId = JsonRead::str(json.value("sessionId"));
  s.ipAddress = JsonRead::str(json.value("ipAddress"));
  std::optional<QString> device = JsonRead::optStr(json.value("deviceInfo"));
  // The device text passes through withoutBidiControls before it can be shown.
  if (device) device = withoutBidiControls(*device);
  // Records whether the server named the device, since deviceInfo otherwise holds the "Unknown
  // device" placeholder.
  s.deviceNamed = device.has_value();
  s.deviceInfo = device.value_or(QStringLiteral("Unknown device"));
  // createdAt is never left empty: an unreadable or missing time becomes the moment of reading.
  // lastActiveAt may stay empty.
  s.createdAt = JsonRead::localDateTime(json.value("createdAt")).value_or(QDateTime::currentDateTime());
  s.lastActiveAt = JsonRead::localDateTime(json.value("lastActiveAt"));
  return s;
}

FollowedTrader FollowedTrader::fromJson(const QJsonObject& json) {
  return FollowedTrader{JsonRead::str(json.value("username")), JsonRead::str(json.value("avatar"))};
}

ReferralInfo ReferralInfo::fromJson(const QJsonObject& json) {
  ReferralInfo r;
  r.code = JsonRead::text(json.value("code"));
  // A missing count reads as 0 through value_or.
  r.referrals = int(JsonRead::strictOptInt(json.value("referrals")).value_or(0));
  r.redeemed = JsonRead::trueOnly(json.value("redeemed"));
  r.monthsEarned = int(JsonRead::strictOptInt(json.value("monthsEarned")).value_or(0));
  r.inviteUrl = JsonRead::text(json.value("inviteUrl"));
  return r;
}

// ---- UserService

void UserService::setTimeLimitForTests(int ms) { shortCallOverride() = ms; }

QString UserService::avatarUrl(const QString& fileToken) {
  // The token goes in as one path segment, so that nothing in it can reach another path.
  return fileBase() + "/file/download/" + Http::segment(fileToken);
}

QString UserService::_mimeFromName(const QString& name) {
  // The text after the last dot, lower-cased. With no dot, lastIndexOf gives -1 and the whole name
  // is used. So "photo.JPG" gives image/jpeg, "a.tar.gz" gives octet-stream, and a bare "png"
  // gives image/png.
  const QString ext = name.mid(name.lastIndexOf('.') + 1).toLower();
  if (ext == "png") return QStringLiteral("image/png");
  if (ext == "jpg" || ext == "jpeg") return QStringLiteral("image/jpeg");
  if (ext == "gif") return QStringLiteral("image/gif");
  if (ext == "webp") return QStringLiteral("image/webp");
  return QStringLiteral("application/octet-stream");
}

QCoro::Task<std::optional<UserProfile>> UserService::fetchMe() {
  // Goes through the "user/me" cache entry, the same one setAvatar invalidates.
  co_return co_await RequestCache::read<std::optional<UserProfile>>(QStringLiteral("user/me"),
                                                                    [] { return _fetchMe(); });
}

QCoro::Task<std::optional<UserProfile>> UserService::_fetchMe() {
  // Read before the await, so the 401 handling below is told which session the request belonged
  // to, even if another began while it was in flight.
  const quint64 session = AuthService::sessionNumber();
  const std::optional<HttpResponse> r = co_await ApiCall::send(userRequest("GET", userUrl("/user/me"), HeaderForm::BearerOnly));
  if (!r) co_return std::nullopt;
  if (r->status == 200) {
    const QJsonValue data = readableObject(*r).value("data");
    // A 200 whose "data" is not an object is a failure; no profile is built from it.
    if (!data.isObject()) throw NetworkFailure(ApiCall::kUnreachable);
    co_return UserProfile::fromJson(data.toObject());
  }
  // Only a 401 touches the session; every other status just gives nothing.
  if (r->status == 401) co_await AuthService::_handleSessionExpired(session);
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> UserService::changePassword(QString currentPassword, QString newPassword) {
  // Built before the await: the compiler cannot keep an initializer list across a suspension.
  const QJsonObject body{{"currentPassword", currentPassword}, {"newPassword", newPassword}};
  const std::optional<HttpResponse> r = co_await ApiCall::send(
      userRequest("POST", userUrl("/user/me/change-password"), HeaderForm::BearerThenJson, body));
  if (!r) co_return ApiCall::kSessionExpired;
  // Only a created status counts as success; success is nothing, failure is a text.
  if (r->isCreated()) co_return std::nullopt;
  const QString fallback = QStringLiteral("Could not change your password. Please try again.");
  const ApiError error = ApiError::fromHttp(*r, fallback);
  // A refusal whose own text is empty still needs words the user can act on.
  if (ApiError::textForCode(error.code).isEmpty() && error.message.isEmpty()) co_return fallback;
  co_return error.displayMessage();
}

QCoro::Task<std::optional<LoginLogPage>> UserService::fetchLoginLogs(int page) {
  QUrl url = userUrl("/user/me/login-logs");
  QUrlQuery query;
  query.addQueryItem("page", QString::number(page));
  query.addQueryItem("limit", QString::number(kLoginLogsPerPage));
  url.setQuery(query);
  const std::optional<HttpResponse> r = co_await ApiCall::send(userRequest("GET", url, HeaderForm::BearerOnly));
  // Any failure or non-200 status gives nothing, whereas a 200 of the wrong shape throws just
  // below.
  if (!r || r->status != 200) co_return std::nullopt;
  // A reply of another shape is no history at all, never an empty one.
  const QJsonValue outer = readableObject(*r).value("data");
  if (!outer.isObject() || !outer.toObject().value("data").isArray())
    throw ReplyParseError(QStringLiteral("login history of another shape"));
  const QJsonObject data = outer.toObject();
  LoginLogPage result;
  result.data = JsonRead::requiredList<LoginLog>(data.value("data"));
  // Members the server leaves out take defaults: total 0, page the one requested, pages 1. A reply
  // holding only "data" for page 3 therefore reads as page 3 of 1.
  result.total = JsonRead::integer(data.value("total"), 0);
  result.page = JsonRead::integer(data.value("page"), page);
  result.pages = JsonRead::integer(data.value("pages"), 1);
  co_return result;
}

namespace {
// The short reads (sessions, following, referral): the body of a 200 reply that is a JSON object;
// nothing for anything else.
QCoro::Task<std::optional<QJsonObject>> shortRead(QString path) {
  const std::optional<HttpResponse> r = co_await ApiCall::sendAsIs(
      userRequest("GET", userUrl(path), HeaderForm::BearerOnly, std::nullopt, shortCallMs()));
  // Every failure, including a non-200 status, becomes nothing; nothing here throws for a bad
  // body.
  if (!r || r->status != 200) co_return std::nullopt;
  const QJsonValue reply = r->json();
  if (!reply.isObject()) co_return std::nullopt;
  co_return reply.toObject();
}
}  // namespace

QCoro::Task<std::optional<QList<UserSession>>> UserService::listSessions() {
  // The 401 flag of readSessions is dropped here; callers that need it call readSessions.
  co_return (co_await readSessions()).sessions;
}

namespace {
// The sessions in a 200 answer's body; nothing when the body holds no list of them.
std::optional<QList<UserSession>> sessionsIn(const QJsonObject& root) {
  // The list may sit under "data" or at the top: {"data":{"sessions":[...]}} and
  // {"sessions":[...]} both read.
  const QJsonObject holder = root.value("data").isObject() ? root.value("data").toObject() : root;
  const QJsonValue sessions = holder.value("sessions");
  // A reply without the list is no list at all, never "no other sessions".
  if (!sessions.isArray()) return std::nullopt;
  QList<UserSession> result;
  for (const QJsonValue& item : sessions.toArray()) {
    // One entry that is not an object discards the whole list, rather than being skipped.
    if (!item.isObject()) return std::nullopt;
    result.append(UserSession::fromJson(item.toObject()));
  }
  return result;
}
}  // namespace

QCoro::Task<UserService::SessionsRead> UserService::readSessions() {
  const std::optional<HttpResponse> r = co_await ApiCall::sendAsIs(
      userRequest("GET", userUrl("/user/me/sessions"), HeaderForm::BearerOnly, std::nullopt, shortCallMs()));
  SessionsRead read;
  if (!r) co_return read;
  // Set for a 401 only, so a caller can tell that case apart; no session is ended here.
  read.sessionUnknown = r->status == 401;
  if (r->status != 200) co_return read;
  const QJsonValue reply = r->json();
  if (reply.isObject()) read.sessions = sessionsIn(reply.toObject());
  co_return read;
}

namespace {
// The short bodiless changes (revoke, follow, unfollow): nothing on success, else the text to show.
QCoro::Task<std::optional<QString>> shortChange(QByteArray method, QUrl url, bool acceptCreated, QString notFound,
                                                QString failed, bool lostThrows = false) {
  const ApiRequest request = userRequest(method, url, HeaderForm::BearerOnly, std::nullopt, shortCallMs());
  const std::optional<HttpResponse> r = co_await ApiCall::sendAsIs(request);
  if (!r) co_return kUserSessionExpired;
  // With lostThrows, a change whose answer was lost throws instead of returning a text, because
  // the back end may have acted. Revoke, follow and unfollow all pass true.
  if (lostThrows && ApiCall::answerLost(request, *r)) throw ApiCall::AnswerLost();
  if (r->transportError || r->status == 0) co_return kUserConnectionError;
  // Follow counts a created status as success; revoke and unfollow need 200.
  if (acceptCreated ? r->isCreated() : r->status == 200) co_return std::nullopt;
  if (r->status == 404) co_return notFound;
  co_return failed;
}
}  // namespace

QCoro::Task<std::optional<QString>> UserService::revokeSession(QString sessionId) {
  co_return co_await shortChange("DELETE", userUrl("/user/me/sessions/" + Http::segment(sessionId)), false,
                                 QStringLiteral("Session not found or already ended."),
                                 QStringLiteral("Failed to revoke session."), true);
}

QCoro::Task<std::optional<QString>> UserService::follow(QString username) {
  co_return co_await shortChange("POST", userUrl("/user/follow/" + Http::segment(username)), true,
                                 QStringLiteral("User not found."), QStringLiteral("Failed to follow."), true);
}

QCoro::Task<std::optional<QString>> UserService::unfollow(QString username) {
  co_return co_await shortChange("DELETE", userUrl("/user/follow/" + Http::segment(username)), false,
                                 QStringLiteral("User not found."), QStringLiteral("Failed to unfollow."), true);
}

QCoro::Task<std::optional<JsonRead::Rows<FollowedTrader>>> UserService::listFollowing() {
  const std::optional<QJsonObject> body = co_await shortRead("/user/me/following");
  if (!body) co_return std::nullopt;
  // A list that is missing or not a list of objects is a reply we cannot read, never "you follow
  // nobody". A trader that cannot be read is left out and counted.
  try {
    co_return JsonRead::requiredList<FollowedTrader>(body->value("data"));
  } catch (const ReplyParseError&) {
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<ReferralInfo>> UserService::referral() {
  const std::optional<QJsonObject> body = co_await shortRead("/user/referral");
  if (!body) co_return std::nullopt;
  const QJsonValue data = body->value("data");
  if (!data.isObject()) co_return std::nullopt;
  try {
    co_return ReferralInfo::fromJson(data.toObject());
  } catch (const ReplyParseError&) {
    co_return std::nullopt;  // a count that is not a number
  }
}

const QString UserService::kUploadTooLarge = QStringLiteral("The picture is larger than 10 MB. Choose a smaller one.");

namespace {
enum class LocalRead { Read, Unreadable, TooLarge };
struct EncodedFile {
  // Unreadable is the default, so the bare `return {}` below means unreadable.
  LocalRead outcome = LocalRead::Unreadable;
  QString base64;
};

// Runs on a worker: a photo of several megabytes takes a while to read and encode.
EncodedFile readAndEncode(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Read no more than the limit allows, whatever the file claims its size is.
  const QByteArray bytes = file.read(UserService::kUploadLimitBytes + 1);
  if (file.error() != QFileDevice::NoError) return {};
  if (bytes.size() > UserService::kUploadLimitBytes) return {LocalRead::TooLarge, {}};
  // Base64 output is plain ASCII, so Latin-1 decoding keeps it exact.
  return {LocalRead::Read, QString::fromLatin1(bytes.toBase64())};
}
}  // namespace

QCoro::Task<std::optional<QString>> UserService::uploadAvatar(QString localPath) {
  // localPath is captured by value, because the lambda runs on another thread after this frame
  // suspends.
  const EncodedFile encoded = co_await onWorker<EncodedFile>([localPath] { return readAndEncode(localPath); });
  // A file that is too large and one that cannot be read throw different exceptions, so the caller
  // can tell them apart.
  if (encoded.outcome == LocalRead::TooLarge) throw LocalFileTooLarge(localPath);
  if (encoded.outcome != LocalRead::Read) throw LocalFileFailure(localPath);
  const QString name = QFileInfo(localPath).fileName();
  const QJsonObject body{{"filename", name},
                         {"originalName", name},
                         {"mimeType", _mimeFromName(name)},
                         {"data", encoded.base64}};
  const std::optional<HttpResponse> r =
      co_await ApiCall::send(userRequest("POST", QUrl(fileBase() + "/file/upload-file"), HeaderForm::BearerThenJson, body));
  // Only a created status counts; anything else gives nothing, while a created reply whose body is
  // not an object throws in readableObject.
  if (!r || !r->isCreated()) co_return std::nullopt;
  const QJsonValue token = readableObject(*r).value("data");
  // An empty token names no file; using it would point the avatar at nothing.
  if (!token.isString() || token.toString().isEmpty()) co_return std::nullopt;
  co_return token.toString();
}

QCoro::Task<bool> UserService::setAvatar(QString fileToken) {
  const QJsonObject body{{"avatarToken", fileToken}};
  std::optional<HttpResponse> r;
  try {
    // Only AnswerLost is caught; other exceptions pass through with the cache left as it was.
    r = co_await ApiCall::send(userRequest("POST", userUrl("/user/me/set-avatar"), HeaderForm::BearerThenJson, body));
  } catch (const ApiCall::AnswerLost&) {
    // It may have been set: the profile is read anew next time, not from the cache.
    RequestCache::invalidate(QStringLiteral("user/me"));
    throw;
  }
  // On a refusal the cached profile stays valid, since nothing changed.
  if (!r || !r->isCreated()) co_return false;
  // On success the next fetchMe reads the profile anew and so sees the new avatar.
  RequestCache::invalidate(QStringLiteral("user/me"));
  co_return true;
}
