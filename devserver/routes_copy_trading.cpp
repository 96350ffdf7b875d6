/*
 * Serves the copy-trading routes from an in-memory store that the handler lambdas share through a
 * shared pointer, apart from the server's DevState. Each user's subscriptions and mirrored
 * positions are created on their first request: the demo user is seeded with sample data, and
 * everyone else starts empty. Eligible connections are not stored here; they come from the
 * copyConnections callback in DevState. When that callback is unset, the connection list is empty
 * and no subscription can be created.
 */
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <memory>

#include "dev_server.h"
#include "routes.h"

namespace {

const QString kCopyBase = QStringLiteral("/api/3006/exchange/copy-trading");

struct CopySub {
  QString id;
  QString leaderUserId;
  QString leaderUsername;
  QString connectionId;
  QString exchange;
  // The per-trade cap in US dollars; the create route accepts only values above zero.
  double maxPerTradeUsd = 0;
  // The status route sets only "active" or "paused"; seeding uses the same two values.
  QString status = "active";
  QDateTime createdAt;

  QJsonObject toJson() const {
    return {{"id", id},
            {"leaderUserId", leaderUserId},
            {"leaderUsername", leaderUsername},
            {"connectionId", connectionId},
            {"exchange", exchange},
            {"maxPerTradeUsd", maxPerTradeUsd},
            {"status", status},
            {"symbols", QJsonArray{}},
            {"createdAt", createdAt.toUTC().toString(Qt::ISODateWithMs)}};
  }
};

struct CopyPos {
  QString id;
  QString subscriptionId;
  QString symbol;
  QString side;
  double qty = 0;
  int leverage = 0;
  QString state;
  QString error;  // empty: none
  QDateTime createdAt;

  QJsonObject toJson() const {
    QJsonObject o{{"id", id},       {"symbol", symbol}, {"side", side},
                  {"qty", qty},     {"leverage", leverage}, {"state", state},
                  {"createdAt", createdAt.toUTC().toString(Qt::ISODateWithMs)}};
    // An empty error is sent as JSON null rather than "".
    o.insert("error", error.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(error));
    return o;
  }
  // Only these two states count toward positionsStillOpen when a subscription is deleted; the
  // match is case-sensitive.
  bool stillOpen() const { return state == "open" || state == "closing"; }
};

struct CopyUser {
  QList<CopySub> subs;
  QList<CopyPos> positions;  // newest first
};

struct CopyState {
  QHash<QString, CopyUser> users;
  // One counter serves both subscriptions and positions, so ids are unique across both prefixes,
  // such as cs-1, cs-2, cp-3.
  int nextId = 1;
  // Post-increment makes the first call return the prefix plus "1".
  QString newId(const QString& prefix) { return prefix + QString::number(nextId++); }
};

DevResponse copyInvalid(const QString& message) {
  return DevResponse::invalid({message});
}

// The demo user copies two sample traders, one of them paused, and has positions in every state.
CopyUser copySeed(CopyState& s, DevState& state, const QString& userId) {
  CopyUser u;
  // Without the callback, seeding behaves as if there were no connections.
  const QList<QJsonObject> conns = state.copyConnections ? state.copyConnections(userId) : QList<QJsonObject>{};
  // Seeding needs the demo id and at least two eligible connections; userOf stores the result, so
  // a connection added later does not seed again.
  if (userId != "u-demo" || conns.size() < 2) return u;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const auto sub = [&](const QString& leader, const QJsonObject& conn, double max, const QString& status) {
    const DevUser* trader = state.user(leader);
    return CopySub{s.newId("cs-"), leader, trader ? trader->username : QString(), conn.value("id").toString(),
                   conn.value("exchange").toString(), max, status, now.addDays(-12)};
  };
  // The subscriptions take their ids first, and the positions take the next numbers from the same
  // counter.
  u.subs = {sub("u-nova", conns[0], 500, "active"), sub("u-kian", conns[1], 250, "paused")};
  const QString a = u.subs[0].id, b = u.subs[1].id;
  const auto pos = [&](const QString& subId, const QString& symbol, const QString& side, double qty, int leverage,
                       const QString& st, const QString& error, int minutesAgo) {
    // minutesAgo is converted to seconds, so 20 places the position 1200 seconds before now.
    return CopyPos{s.newId("cp-"), subId, symbol, side, qty, leverage, st, error, now.addSecs(-60 * minutesAgo)};
  };
  u.positions = {
      pos(a, "BTCUSDT", "long", 0.015, 10, "open", {}, 20),
      pos(a, "ETHUSDT", "short", 2, 5, "pending", {}, 35),
      pos(a, "DOGEUSDT", "long", 1500, 20, "failed", "Insufficient futures margin: needed $84.20, 12.05 available.", 50),
      pos(a, "AVAXUSDT", "long", 3, 0, "open", {}, 90),
      pos(b, "SOLUSDT", "LONG", 12, 3, "closing", {}, 140),
      pos(b, "XRPUSDT", "short", 0, 0, "closed", {}, 600),
  };
  return u;
}

}  // namespace

// Copy trading (exchange service 3006): the leaders a user copies, the positions mirrored for them,
// and the connections allowed to place them (the user's live accounts with futures).
void installCopyTradingRoutes(DevServer& server) {
  auto s = std::make_shared<CopyState>();
  DevServer* srv = &server;
  auto userOf = [s, srv](const DevRequest& req) -> CopyUser& {
    auto it = s->users.find(req.userId);
    // Creates the caller's entry on the first lookup and returns a reference into the hash.
    if (it == s->users.end()) it = s->users.insert(req.userId, copySeed(*s, srv->state(), req.userId));
    return *it;
  };
  auto subOf = [userOf](const DevRequest& req) -> CopySub* {
    for (CopySub& sub : userOf(req).subs)
      if (sub.id == req.params.value("id")) return &sub;
    return nullptr;
  };
  auto notFound = [] { return DevResponse::error(404, "Copy subscription not found", "COPY_SUBSCRIPTION_NOT_FOUND"); };

  server.routeAuth("GET", kCopyBase, [userOf](const DevRequest& req) {
    QJsonArray out;
    for (const CopySub& sub : userOf(req).subs) out.append(sub.toJson());
    return DevResponse::data(QJsonObject{{"subscriptions", out}});
  });

  server.routeAuth("GET", kCopyBase + "/positions", [userOf](const DevRequest& req) {
    QJsonArray out;
    for (const CopyPos& p : userOf(req).positions) out.append(p.toJson());
    return DevResponse::data(QJsonObject{{"positions", out}});
  });

  server.routeAuth("GET", kCopyBase + "/connections", [srv](const DevRequest& req) {
    QJsonArray out;
    if (srv->state().copyConnections)
      for (const QJsonObject& c : srv->state().copyConnections(req.userId)) out.append(c);
    return DevResponse::data(QJsonObject{{"connections", out}});
  });

  server.routeAuth("POST", kCopyBase, [s, srv, userOf](const DevRequest& req) {
    const QJsonObject b = req.jsonObject();
    const QString leader = b.value("leaderUsername").toString();
    const DevUser* target = srv->state().userByLogin(leader);
    // The leader is found through userByLogin, but the name must equal the username exactly, case
    // included.
    if (!target || target->username != leader) return DevResponse::error(404, "Trader not found", "USER_NOT_FOUND");
    if (target->id == req.userId) return copyInvalid("You cannot copy yourself.");
    QJsonObject conn;
    if (srv->state().copyConnections)
      for (const QJsonObject& c : srv->state().copyConnections(req.userId))
        if (c.value("id").toString() == b.value("connectionId").toString()) conn = c;
    if (conn.isEmpty()) return copyInvalid("connectionId must be one of your futures connections");
    const QJsonValue max = b.value("maxPerTradeUsd");
    // isDouble rejects strings and missing values, and the comparison rejects zero and negatives.
    if (!max.isDouble() || !(max.toDouble() > 0)) return copyInvalid("maxPerTradeUsd must be a positive number");
    CopyUser& u = userOf(req);
    for (const CopySub& sub : u.subs)
      if (sub.leaderUserId == target->id) return DevResponse::error(409, "You already copy this trader.", "COPY_EXISTS");
    u.subs.append(CopySub{s->newId("cs-"), target->id, target->username, conn.value("id").toString(),
                          conn.value("exchange").toString(), max.toDouble(), "active", QDateTime::currentDateTimeUtc()});
    return DevResponse::json(201, QJsonObject{{"data", u.subs.last().toJson()}});
  });

  server.routeAuth("PATCH", kCopyBase + "/:id/status", [subOf, notFound](const DevRequest& req) {
    CopySub* sub = subOf(req);
    if (!sub) return notFound();
    const QString status = req.jsonObject().value("status").toString();
    if (status != "active" && status != "paused") return copyInvalid("status must be one of: active, paused");
    sub->status = status;
    return DevResponse::data(sub->toJson());
  });

  server.routeAuth("DELETE", kCopyBase + "/:id", [userOf, notFound](const DevRequest& req) {
    CopyUser& u = userOf(req);
    for (qsizetype i = 0; i < u.subs.size(); ++i) {
      if (u.subs[i].id != req.params.value("id")) continue;
      int stillOpen = 0;
      // Open positions are counted before the subscription is removed; the positions stay in the
      // list, and only the count is reported.
      for (const CopyPos& p : u.positions)
        if (p.subscriptionId == u.subs[i].id && p.stillOpen()) ++stillOpen;
      u.subs.removeAt(i);
      return DevResponse::data(QJsonObject{{"positionsStillOpen", stillOpen}});
    }
    return notFound();
  });
}
