#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <cmath>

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

  // Dev only: scripts faults at run time, so that a running client can be tried against them
  // without a proxy. Only from this machine, and only as JSON, which a web page cannot send here
  // without the preflight this server never grants.
  // {"method": "POST", "path": "/api/3005/web3/wallets/w-1/withdraw", "status": 200, "body": "not json",
  //  "delayMs": 0, "times": 1, "drop": false, "gated": false}
  // "drop": true alone loses the answer after the route acted; with a status, the route never acts.
  // "gated": true holds the answer until POST /api/dev/faults/release lets it go.
  server.route("POST", "/api/dev/faults", [&server](const DevRequest& req) {
    if (!req.fromLoopback) return DevResponse::error(403, "faults are accepted from this machine only");
    if (!req.header("content-type").startsWith("application/json"))
      return DevResponse::error(415, "send the fault as application/json");
    const QJsonObject body = req.jsonObject();
    const QString method = body.value("method").toString().toUpper();
    const QString path = body.value("path").toString();
    // MESSAGE: a reply frame on the support chat's socket ("path": "/api/3008/chat").
    static const QStringList kMethods = {"GET", "POST", "PUT", "PATCH", "DELETE", "MESSAGE"};
    if (!kMethods.contains(method) || !path.startsWith('/'))
      return DevResponse::error(400,
                                "method (GET, POST, PUT, PATCH, DELETE or MESSAGE) and path (from /) are required");
    const int status = body.value("status").toInt(0);
    if (status != 0 && (status < 100 || status > 599)) return DevResponse::error(400, "status must be 0 or 100-599");
    DevFault fault;
    fault.status = status;
    fault.body = body.value("body").toString().toUtf8();
    fault.delayMs = std::clamp(body.value("delayMs").toInt(0), 0, 600000);
    fault.times = body.value("times").toInt(1);
    fault.drop = body.value("drop").toBool(false);
    fault.gated = body.value("gated").toBool(false);
    if (fault.times == 0) return DevResponse::error(400, "times must not be 0");
    server.scriptFault(method, path, fault);
    server.note("fault scripted: " + method + " " + path);
    return DevResponse::data(QJsonObject{{"method", method}, {"path", path}, {"times", fault.times}});
  });
  // Dev only: how long the exchange takes to carry out a futures close after answering it
  // ({"ms": 1500}; 0 at once, before it answers), as --close-lag sets it at start.
  server.route("POST", "/api/dev/close-lag", [&server](const DevRequest& req) {
    if (!req.fromLoopback) return DevResponse::error(403, "faults are accepted from this machine only");
    if (!req.header("content-type").startsWith("application/json"))
      return DevResponse::error(415, "send the lag as application/json");
    const QJsonValue ms = req.jsonObject().value("ms");
    if (!ms.isDouble() || ms.toDouble() < 0 || ms.toDouble() > 600000 || ms.toDouble() != std::floor(ms.toDouble()))
      return DevResponse::error(400, "ms must be a whole number from 0 to 600000");
    server.state().closeLagMs = ms.toInt();
    server.note("close lag: " + QString::number(ms.toInt()) + " ms");
    return DevResponse::data(QJsonObject{{"ms", ms.toInt()}});
  });
  // Lets the answers gated faults hold go: those of {"method", "path"}, or every one for an empty body.
  server.route("POST", "/api/dev/faults/release", [&server](const DevRequest& req) {
    if (!req.fromLoopback) return DevResponse::error(403, "faults are accepted from this machine only");
    const QJsonObject body = req.jsonObject();
    const QString method = body.value("method").toString();
    const QString path = body.value("path").toString();
    if (method.isEmpty() && path.isEmpty()) {
      const int held = server.heldAt();
      server.releaseHeld();
      return DevResponse::data(QJsonObject{{"released", held}});
    }
    return DevResponse::data(QJsonObject{{"released", server.release(method, path)}});
  });
  server.route("DELETE", "/api/dev/faults", [&server](const DevRequest& req) {
    if (!req.fromLoopback) return DevResponse::error(403, "faults are accepted from this machine only");
    server.clearFaults();
    return DevResponse::data(QJsonObject{{"cleared", true}});
  });
}
