/*
 * Serves the signed-in user's inbox from a per-user list of notifications in server state. It
 * offers a paged listing that can keep only unread items, an unread count, and ways to mark items
 * read or delete them. Each handler reaches only the list stored under the caller's userId, so an
 * id from another inbox answers 404.
 */
#include <QJsonArray>
#include <QJsonObject>

#include "dev_server.h"
#include "routes.h"

namespace {

constexpr int kInboxDefaultLimit = 20;
constexpr int kInboxMaxLimit = 100;

QJsonObject notificationJson(const DevNotification& n) {
  // The id goes out under the key "_id", and a recorded time is sent in UTC.
  QJsonObject json{{"_id", n.id}, {"title", n.title}, {"body", n.body}, {"type", n.type}, {"isRead", n.isRead}};
  // An item whose time was never recorded comes without one.
  if (n.createdAt.isValid()) json.insert("createdAt", n.createdAt.toUTC().toString(Qt::ISODateWithMs));
  return json;
}

int unreadOf(const QList<DevNotification>& inbox) {
  int unread = 0;
  for (const DevNotification& n : inbox)
    if (!n.isRead) ++unread;
  return unread;
}

}  // namespace

// Notification service (3003): the signed-in user's inbox.
void installNotificationRoutes(DevServer& server) {
  server.routeAuth("GET", "/api/3003/notifications", [&server](const DevRequest& req) {
    const auto page = req.queryInt("page", 1, 1, 100000);
    const auto limit = req.queryInt("limit", kInboxDefaultLimit, 1, kInboxMaxLimit);
    if (!page || !limit) return DevResponse::badRequest("page and limit must be positive whole numbers");
    const QString unreadOnly = req.query.queryItemValue("unreadOnly");
    if (!unreadOnly.isEmpty() && unreadOnly != "true" && unreadOnly != "false")
      return DevResponse::badRequest("unreadOnly must be true or false");
    QList<DevNotification> matching;
    // value() hands back an empty list for a user with no inbox without adding one. An absent or
    // false unreadOnly keeps every item.
    for (const DevNotification& n : server.state().notifications.value(req.userId))
      if (unreadOnly != "true" || !n.isRead) matching.append(n);
    return DevResponse::paged(int(matching.size()), *page, *limit, [&](int i) { return notificationJson(matching[i]); });
  });

  server.routeAuth("GET", "/api/3003/notifications/unread-count", [&server](const DevRequest& req) {
    return DevResponse::data(QJsonObject{{"count", unreadOf(server.state().notifications.value(req.userId))}});
  });

  server.routeAuth("PATCH", "/api/3003/notifications/read-all", [&server](const DevRequest& req) {
    // Counts only items that were unread: 3 unread of 5 answers 3, and a second call answers 0.
    int updated = 0;
    // Indexing here creates an empty inbox for a user without one, which then answers 0.
    for (DevNotification& n : server.state().notifications[req.userId])
      if (!n.isRead) {
        n.isRead = true;
        ++updated;
      }
    return DevResponse::data(QJsonObject{{"updated", updated}});
  });

  server.routeAuth("PATCH", "/api/3003/notifications/:id/read", [&server](const DevRequest& req) {
    // Marking an already read item succeeds again and returns it unchanged.
    for (DevNotification& n : server.state().notifications[req.userId])
      if (n.id == req.params.value("id")) {
        n.isRead = true;
        return DevResponse::data(notificationJson(n));
      }
    return DevResponse::error(404, "Notification not found", "NOTIFICATION_NOT_FOUND");
  });

  server.routeAuth("DELETE", "/api/3003/notifications/:id", [&server](const DevRequest& req) {
    auto& inbox = server.state().notifications[req.userId];
    for (qsizetype i = 0; i < inbox.size(); ++i)
      if (inbox[i].id == req.params.value("id")) {
        // Only the first item with that id is removed.
        inbox.removeAt(i);
        return DevResponse::data(QJsonObject{{"deleted", true}});
      }
    return DevResponse::error(404, "Notification not found", "NOTIFICATION_NOT_FOUND");
  });
}
