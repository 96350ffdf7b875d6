#include <QJsonObject>
#include <QRandomGenerator>

#include "dev_server.h"
#include "routes.h"

namespace {
// A fresh opaque refresh token, as the issuer makes them.
QString newRefreshToken() {
  QByteArray bytes(32, Qt::Uninitialized);
  for (char& c : bytes) c = char(QRandomGenerator::system()->bounded(256));
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
}  // namespace

// Account service (3001): keeping a session alive and ending it.
void installAuthRoutes(DevServer& server) {
  // Each refresh rotates the refresh token: the one just used stops working.
  server.route("POST", "/api/3001/auth/refresh", [&server](const DevRequest& req) {
    const QJsonValue given = req.jsonObject().value("refreshToken");
    if (!given.isString() || given.toString().isEmpty())
      return DevResponse::error(400, "refreshToken is required", "VALIDATION_FAILED");
    const auto session = server.refreshLookup(given.toString());
    if (!session) return DevResponse::error(401, "Invalid refresh token", "AUTH_INVALID_REFRESH_TOKEN");
    DevSession& stored = server.state().sessions[session->id];
    stored.refreshToken = newRefreshToken();
    return DevResponse::data(QJsonObject{{"access_token", server.accessTokenFor(stored.userId, stored.id)},
                                         {"refresh_token", stored.refreshToken}});
  });

  // Ends one of the caller's own sessions.
  server.routeAuth("POST", "/api/3001/auth/logout", [&server](const DevRequest& req) {
    const QJsonValue given = req.jsonObject().value("sessionId");
    if (!given.isString() || given.toString().isEmpty())
      return DevResponse::error(400, "sessionId is required", "VALIDATION_FAILED");
    const auto it = server.state().sessions.constFind(given.toString());
    if (it == server.state().sessions.cend() || it->userId != req.userId)
      return DevResponse::error(404, "Session not found", "USER_SESSION_NOT_FOUND");
    server.revokeSession(given.toString());
    return DevResponse::data(QJsonObject{{"sessionId", given.toString()}});
  });
}
