#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/json_read.h"
#include "ui/value_notifier.h"

// One inbox item.
struct AppNotification {
  QString id;
  QString title;
  QString body;
  QString type = QStringLiteral("info");  // "success", "warning", "error", else shown as "info"
  bool isRead = false;
  std::optional<QDateTime> createdAt;  // local time

  bool operator==(const AppNotification&) const = default;

  // What tells this item from the others across reads: its id, or for an item the back end sent
  // without one, what it says and when (the same item read again gives the same key).
  QString key() const;

  // Throws ReplyParseError when "title", "body" or "type" is present but not text, or "isRead" is
  // present but not a boolean: the inbox cannot show such an item, and leaves it out.
  static AppNotification fromJson(const QJsonObject& json);
};

// One page of the inbox, 20 items a page.
struct NotificationPage {
  JsonRead::Rows<AppNotification> data;  // with the items that could not be read counted
  int total = 0;
  int page = 1;
  int pages = 1;

  // The page as the service answers it ("data", "total", "page", "pages"); asked is the page asked
  // for, which an answer that does not say takes. An item that is not an object or has a member of
  // the wrong kind is left out and counted; a list or a count of the wrong kind throws
  // ReplyParseError.
  static NotificationPage fromJson(const QJsonObject& payload, int asked);
};

// The client of the notification service. Keeps no state of its own except the application-wide
// unread count, which the dock's bell and the inbox show. No call has a time limit; a 401 is an
// ordinary failure here and never ends the session.
//
// Without a session nothing is sent: list gives nothing, the writes give false. list and the writes
// let a failed connection or an unreadable reply reach the caller as NetworkFailure;
// refreshUnreadCount swallows every failure.
class NotificationService {
 public:
  static constexpr int kPageSize = 20;

  // The number of unread notifications, 0 at start. Changed only by the calls below.
  static ValueNotifier<int>& unreadCount();
  // Whether the count is the server's word: notYet at start and for another account, until the
  // first read ends; read once a read answered it (or a write settled it); failed after a read that
  // did not. Only a count that is read may be shown as the count: a view claims no number, and
  // not that none is unread, otherwise, and speaks of a failure only when one happened.
  enum class CountRead { notYet, read, failed };
  static ValueNotifier<CountRead>& unreadCountState();
  // Asks the server for the count; on anything but a numeric count the count stays as it was.
  // Gives the count it read, or nothing.
  static QCoro::Task<std::optional<int>> refreshUnreadCount();

  QCoro::Task<std::optional<NotificationPage>> list(bool unreadOnly, int page = 1);
  // Each lowers or clears the unread count itself once the server has agreed.
  QCoro::Task<bool> markRead(QString id);
  QCoro::Task<bool> markAllRead();
  // Deletes one item; wasUnread says whether it counted as unread. (`delete` is a C++ keyword.)
  QCoro::Task<bool> remove(QString id, bool wasUnread);
};
