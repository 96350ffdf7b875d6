#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/json_read.h"

// One message of a ticket's thread.
struct TicketMessage {
  QString sender = QStringLiteral("user");  // "user" (the ticket's owner) or "support"
  QString authorName;
  QString body;
  std::optional<QDateTime> createdAt;  // local time

  bool isSupport() const { return sender == QLatin1String("support"); }
  // Throws ReplyParseError when "authorName" or "body" is present but not text.
  static TicketMessage fromJson(const QJsonObject& json);
};

// One support ticket with its thread, oldest message first.
struct Ticket {
  QString id;  // empty when the server sent neither "_id" nor "id": such a ticket cannot be opened
  QString subject;
  QString category = QStringLiteral("general");
  QString status = QStringLiteral("open");  // "open", "answered" or "closed"
  QString username;
  JsonRead::Rows<TicketMessage> messages;  // with the messages that could not be read counted
  std::optional<QDateTime> lastMessageAt;  // local time

  bool hasId() const { return !id.isEmpty(); }
  std::optional<QString> lastPreview() const;
  // Throws ReplyParseError when a text member is present but not text or "messages" is not a list;
  // a message that cannot be read is left out and counted.
  static Ticket fromJson(const QJsonObject& json);
};

struct TicketPage {
  JsonRead::Rows<Ticket> data;  // with the tickets that could not be read counted
};

// The client of the support service. Holds no state; every call needs a session and has no time
// limit. A 401 is an ordinary failure here and never ends the session. Network failures and
// replies of the wrong shape are not caught: they reach the caller as NetworkFailure (a write
// whose answer was lost as ApiCall::AnswerLost, since the back end may have acted on it).
class SupportService {
 public:
  static constexpr int kPageSize = 20;

  QCoro::Task<std::optional<TicketPage>> myTickets();
  // (the ticket, nothing) on 200 or 201, else (nothing, the text to show).
  QCoro::Task<QPair<std::optional<Ticket>, std::optional<QString>>> create(QString subject, QString message,
                                                                           QString category);
  QCoro::Task<std::optional<Ticket>> ticket(QString id);
  QCoro::Task<std::optional<Ticket>> reply(QString id, QString message);
  QCoro::Task<std::optional<Ticket>> close(QString id);
};
