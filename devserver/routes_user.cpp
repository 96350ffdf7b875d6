/*
 * Serves the signed-in user's account routes from the shared DevState. These cover the profile, a
 * monthly goal stored as one JSON object per user, spreadsheet export, password change and
 * choosing an avatar from one's own uploads. They also cover paged login logs and the session
 * list, which merges sign-in sessions with device sessions and can revoke either kind. Follows are
 * stored as username lists keyed by the follower's id, and a referral code is created the first
 * time one is read. Handlers refer to the user by id, except follows, which match on exact
 * username text.
 */
#include <QJsonArray>
#include <cmath>
#include <QJsonObject>
#include <algorithm>

#include "dev_server.h"
#include "routes.h"
#include "xlsx_writer.h"

namespace {

constexpr int kDefaultLogLimit = 20;
constexpr int kMaxLogLimit = 100;
// The message on a too-short password repeats this 8 as literal text.
constexpr int kMinPasswordLength = 8;

// Unset times become JSON null instead of an empty string.
QJsonValue isoOrNull(const QDateTime& t) {
  return t.isValid() ? QJsonValue(t.toUTC().toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null);
}

QJsonValue tokenOrNull(const QString& token) {
  return token.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(token);
}

// Exact, case-sensitive comparison; the first match wins and nullptr means no such user.
DevUser* userByName(DevState& state, const QString& username) {
  for (DevUser& u : state.users)
    if (u.username == username) return &u;
  return nullptr;
}

// current marks the session that made this request, which the caller works out by comparing
// session ids.
QJsonObject sessionJson(const DevSession& s, bool current) {
  QJsonObject o{{"sessionId", s.id},
                // Sessions this server issued were opened over loopback, the only address it serves.
                {"ipAddress", s.ipAddress.isEmpty() ? QStringLiteral("127.0.0.1") : s.ipAddress},
                {"createdAt", isoOrNull(s.createdAt)},
                {"current", current}};
  // The session asking is active at this very moment; one never seen since sign-in has no time.
  const QDateTime seen = current ? QDateTime::currentDateTimeUtc() : s.lastActiveAt;
  if (seen.isValid()) o.insert("lastActiveAt", seen.toUTC().toString(Qt::ISODateWithMs));
  // Left out entirely when there is no device text.
  if (!s.deviceInfo.isEmpty()) o.insert("deviceInfo", s.deviceInfo);
  return o;
}

}  // namespace

// Account service (3001): the signed-in user.
void installUserRoutes(DevServer& server) {
  server.routeAuth("GET", "/api/3001/user/me", [&server](const DevRequest& req) {
    const DevUser* user = server.state().user(req.userId);
    // A valid sign-in whose user no longer exists answers 404.
    if (!user) return DevResponse::error(404, "User not found");
    return DevResponse::data(user->profileJson());
  });

  // The monthly investing goal: none until the user saves one ({"data": null} then).
  server.routeAuth("GET", "/api/3001/user/me/goal", [&server](const DevRequest& req) {
    const auto it = server.state().goals.constFind(req.userId);
    // The stored object is returned as saved by the POST below.
    return DevResponse::data(it == server.state().goals.constEnd() ? QJsonValue(QJsonValue::Null) : QJsonValue(*it));
  });
  server.routeAuth("POST", "/api/3001/user/me/goal", [&server](const DevRequest& req) {
    const QJsonObject b = req.jsonObject();
    const QJsonValue goal = b.value("goalUsd");
    const QJsonValue start = b.value("startingBalanceUsd");
    // The goal must be finite and above zero and the starting balance finite and not negative,
    // e.g. goal 0 is refused, while start 0 is accepted.
    if (!goal.isDouble() || !start.isDouble() || !(goal.toDouble() > 0) || start.toDouble() < 0 ||
        !std::isfinite(goal.toDouble()) || !std::isfinite(start.toDouble()))
      return DevResponse::badRequest("goalUsd and startingBalanceUsd must be numbers");
    // Saving again replaces the whole goal and answers 200; the first save answers 201.
    const bool existed = server.state().goals.contains(req.userId);
    const QJsonObject stored{{"id", "goal-" + req.userId}, {"goalUsd", goal}, {"startingBalanceUsd", start}};
    server.state().goals.insert(req.userId, stored);
    return DevResponse::json(existed ? 200 : 201, QJsonObject{{"data", stored}});
  });
  server.routeAuth("DELETE", "/api/3001/user/me/goal", [&server](const DevRequest& req) {
    // Succeeds whether or not a goal existed.
    server.state().goals.remove(req.userId);
    return DevResponse::data(QJsonObject{{"deleted", true}});
  });

  // Tables send their rows; the account service renders the workbook.
  server.routeAuth("POST", "/api/3001/user/export/xlsx", [](const DevRequest& req) {
    static const QStringList kTypes{"text", "number", "currency", "percent", "date"};
    const QJsonObject body = req.jsonObject();
    const QJsonValue sheetName = body.value("sheetName");
    const QJsonValue columns = body.value("columns");
    const QJsonValue rows = body.value("rows");
    // At least one column is required, while an empty rows array is allowed.
    if (!sheetName.isString() || !columns.isArray() || columns.toArray().isEmpty() || !rows.isArray())
      return DevResponse::badRequest("sheetName, columns and rows are required");
    for (const QJsonValue& c : columns.toArray()) {
      const QJsonObject col = c.toObject();
      // A column that is not an object reads as an empty object and fails this check.
      if (!col.value("key").isString() || !col.value("label").isString() ||
          !kTypes.contains(col.value("type").toString()))
        return DevResponse::badRequest("each column needs key, label and a known type");
    }
    for (const QJsonValue& r : rows.toArray())
      if (!r.isObject()) return DevResponse::badRequest("rows must be objects");
    // The workbook bytes are sent as they are, with the spreadsheet media type.
    return DevResponse::raw(200, writeXlsx(sheetName.toString(), columns.toArray(), rows.toArray()),
                            "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  });

  server.routeAuth("POST", "/api/3001/user/me/change-password", [&server](const DevRequest& req) {
    DevUser* user = server.state().user(req.userId);
    if (!user) return DevResponse::error(404, "User not found", "USER_NOT_FOUND");
    const QJsonObject body = req.jsonObject();
    const QJsonValue current = body.value("currentPassword");
    const QJsonValue next = body.value("newPassword");
    // The checks run in this order: presence, new-password length, current password, then
    // sameness. A short new password is therefore reported even when the current one is wrong.
    if (!current.isString() || current.toString().isEmpty() || !next.isString())
      return DevResponse::badRequest("currentPassword and newPassword are required");
    if (next.toString().size() < kMinPasswordLength)
      return DevResponse::invalid({"newPassword must be longer than or equal to 8 characters"}, "VALIDATION_FAILED");
    // Passwords are compared as plain text against the stored value.
    if (current.toString() != user->password)
      return DevResponse::error(400, "Current password is incorrect", "USER_CURRENT_PASSWORD_INCORRECT");
    if (next.toString() == user->password)
      return DevResponse::error(400, "New password must differ from the current one", "USER_PASSWORD_SAME");
    user->password = next.toString();
    return DevResponse::data(QJsonObject{{"success", true}});
  });

  server.routeAuth("POST", "/api/3001/user/me/set-avatar", [&server](const DevRequest& req) {
    DevUser* user = server.state().user(req.userId);
    if (!user) return DevResponse::error(404, "User not found", "USER_NOT_FOUND");
    const QJsonValue token = req.jsonObject().value("avatarToken");
    if (!token.isString() || token.toString().isEmpty())
      return DevResponse::badRequest("avatarToken is required");
    // The token is the key of an uploaded file in state.files.
    const auto file = server.state().files.constFind(token.toString());
    // Someone else's upload is not yours to show: answered as if it did not exist.
    if (file == server.state().files.cend() || file->ownerId != user->id)
      return DevResponse::error(404, "File not found", "FILE_NOT_FOUND");
    // The avatar field holds the file token, not file data.
    user->avatar = token.toString();
    return DevResponse::data(user->profileJson());
  });

  server.routeAuth("GET", "/api/3001/user/me/login-logs", [&server](const DevRequest& req) {
    const auto page = req.queryInt("page", 1, 1, 1000000);
    const auto limit = req.queryInt("limit", kDefaultLogLimit, 1, kMaxLogLimit);
    if (!page || !limit) return DevResponse::badRequest("page and limit must be positive whole numbers");
    // value() returns a copy, or an empty list for a user without logs, which pages as zero items.
    const QList<DevLoginLog> logs = server.state().loginLogs.value(req.userId);
    return DevResponse::paged(int(logs.size()), *page, *limit, [&](int i) {
      const DevLoginLog& l = logs[i];
      return QJsonObject{{"loginAt", isoOrNull(l.loginAt)},
                         {"success", l.success},
                         {"ipAddress", l.ipAddress},
                         {"userAgent", l.userAgent}};
    });
  });

  server.routeAuth("GET", "/api/3001/user/me/sessions", [&server](const DevRequest& req) {
    QList<std::pair<DevSession, bool>> mine;
    // Copies are collected so sorting does not reorder state; only a sign-in session can be
    // current.
    for (const DevSession& s : server.state().sessions)
      if (s.userId == req.userId) mine.append({s, s.id == req.sessionId});
    // Device sessions are listed too but are never the current one.
    for (const DevSession& s : server.state().deviceSessions)
      if (s.userId == req.userId) mine.append({s, false});
    // The current session first, then the most recently opened.
    std::sort(mine.begin(), mine.end(), [](const auto& a, const auto& b) {
      // Of two entries that differ in being current, the current one sorts first; ties go by
      // createdAt, newest first.
      if (a.second != b.second) return a.second;
      return a.first.createdAt > b.first.createdAt;
    });
    QJsonArray sessions;
    for (const auto& [s, current] : mine) sessions.append(sessionJson(s, current));
    return DevResponse::data(QJsonObject{{"sessions", sessions}});
  });

  server.routeAuth("DELETE", "/api/3001/user/me/sessions/:sessionId", [&server](const DevRequest& req) {
    const QString id = req.params.value("sessionId");
    DevState& state = server.state();
    // Sign-in sessions are revoked through the server, device sessions are simply erased, and
    // another user's session answers 404 like an unknown one.
    if (auto it = state.sessions.constFind(id); it != state.sessions.cend() && it->userId == req.userId) {
      server.revokeSession(id);
    } else if (auto dev = state.deviceSessions.find(id);
               dev != state.deviceSessions.end() && dev->userId == req.userId) {
      state.deviceSessions.erase(dev);
    } else {
      return DevResponse::error(404, "Session not found", "USER_SESSION_NOT_FOUND");
    }
    return DevResponse::data(QJsonObject{{"revoked", true}});
  });

  server.routeAuth("POST", "/api/3001/user/follow/:username", [&server](const DevRequest& req) {
    const QString name = req.params.value("username");
    const DevUser* target = userByName(server.state(), name);
    if (!target) return DevResponse::error(404, "User not found", "USER_NOT_FOUND");
    // Compares ids, so the caller cannot follow their own username.
    if (target->id == req.userId) return DevResponse::error(400, "You cannot follow yourself", "BAD_REQUEST");
    // operator[] creates the caller's list on first follow; names are stored as given in the path.
    QStringList& followed = server.state().following[req.userId];
    // Following twice changes nothing, so it creates nothing either.
    if (followed.contains(name)) return DevResponse::data(QJsonObject{{"following", true}});
    followed.append(name);
    return DevResponse::json(201, QJsonObject{{"data", QJsonObject{{"following", true}}}});
  });

  server.routeAuth("DELETE", "/api/3001/user/follow/:username", [&server](const DevRequest& req) {
    const QString name = req.params.value("username");
    // Only the target's existence is checked; unfollowing someone not followed still answers
    // following false.
    if (!userByName(server.state(), name)) return DevResponse::error(404, "User not found", "USER_NOT_FOUND");
    server.state().following[req.userId].removeAll(name);
    return DevResponse::data(QJsonObject{{"following", false}});
  });

  server.routeAuth("GET", "/api/3001/user/me/following", [&server](const DevRequest& req) {
    QJsonArray list;
    for (const QString& name : server.state().following.value(req.userId)) {
      const DevUser* u = userByName(server.state(), name);
      // A followed name whose user is gone, or who has no avatar, gets a null avatar.
      list.append(QJsonObject{{"username", name}, {"avatar", tokenOrNull(u ? u->avatar : QString())}});
    }
    return DevResponse::data(list);
  });

  server.routeAuth("GET", "/api/3001/user/referral", [&server](const DevRequest& req) {
    DevState& state = server.state();
    if (!state.user(req.userId)) return DevResponse::error(404, "User not found", "USER_NOT_FOUND");
    // operator[] creates the referral record on first read, and the code is kept once set.
    DevReferral& r = state.referrals[req.userId];
    // Every account has a code; one that has none yet gets it on first look.
    if (r.code.isEmpty()) r.code = QString("TAV-%1").arg(req.userId.toUpper().remove("U-"));
    return DevResponse::data(QJsonObject{{"code", r.code},
                                         {"referrals", r.referrals},
                                         {"redeemed", r.redeemed},
                                         {"monthsEarned", r.monthsEarned},
                                         {"inviteUrl", "https://tavlen.app/invite/" + r.code}});
  });
}
