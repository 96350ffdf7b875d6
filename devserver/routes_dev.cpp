#include <QJsonObject>

#include "dev_server.h"
#include "routes.h"

// Routes of the development back end itself, not of the service it stands in for.
void installDevRoutes(DevServer& server) {
  server.route("GET", "/api/health", [](const DevRequest&) {
    return DevResponse::data(QJsonObject{{"ok", true}});
  });

  // Dev only: opens a session for a user name (or e-mail) and password, so that the client's
  // start-up with a session can be exercised without the real sign-in flow.
  server.route("POST", "/api/dev/session", [&server](const DevRequest& req) {
    const QJsonObject body = req.jsonObject();
    const QString username = body.value("username").toString();
    const QString password = body.value("password").toString();
    if (username.isEmpty() || password.isEmpty())
      return DevResponse::error(400, "username and password are required");
    const DevUser* user = server.state().userByLogin(username);
    if (!user || user->password != password) return DevResponse::error(401, "Invalid credentials");
    const DevTokens tokens = server.issueTokens(user->id);
    return DevResponse::data(
        QJsonObject{{"accessToken", tokens.accessToken}, {"refreshToken", tokens.refreshToken}});
  });
}
