// How a ticket's page applies the live events of its chat connection.
#include <QJsonObject>
#include <QTest>

#include "test_main.h"
#include "widgets/support/ticket_events.h"

namespace {
const QString kId = "6651a0d4c3b2e10000000002";
const QString kAt = "2025-03-05T08:07:00Z";

// Every test starts from this open ticket. It holds one timed user message and one support message
// with no createdAt, so duplicates can be checked both with and without a time.
Ticket loaded() {
  Ticket t;
  t.id = kId;
  t.status = "open";
  t.messages = {TicketMessage::fromJson({{"sender", "user"}, {"body", "Hello"}, {"createdAt", kAt}}),
                TicketMessage::fromJson({{"sender", "support"}, {"body", "Untimed"}})};
  return t;
}
// Wraps a message object in a "message" event. An undefined QJsonValue leaves ticketId or status
// out of the payload entirely, and status is left out unless a caller passes one.
ChatEvent messageEvent(const QJsonObject& message, const QJsonValue& ticketId = kId, const QJsonValue& status = {}) {
  QJsonObject data{{"message", message}};
  if (!ticketId.isUndefined()) data.insert("ticketId", ticketId);
  if (!status.isUndefined()) data.insert("status", status);
  return ChatEvent{"message", data};
}
}  // namespace

class TestTicketEvents : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each row changes one field of a loaded message. A message is dropped only when sender, body
  // and createdAt all match, and a createdAt present on only one side counts as a difference.
  void dedupe_data() {
    QTest::addColumn<QJsonObject>("message");
    QTest::addColumn<bool>("appended");
    QTest::newRow("same body, sender and time") << QJsonObject{{"sender", "user"}, {"body", "Hello"}, {"createdAt", kAt}} << false;
    QTest::newRow("both without a time") << QJsonObject{{"sender", "support"}, {"body", "Untimed"}} << false;
    QTest::newRow("another time") << QJsonObject{{"sender", "user"}, {"body", "Hello"}, {"createdAt", "2025-03-05T08:08:00Z"}} << true;
    QTest::newRow("another sender") << QJsonObject{{"sender", "support"}, {"body", "Hello"}, {"createdAt", kAt}} << true;
    QTest::newRow("another body") << QJsonObject{{"sender", "user"}, {"body", "Hello!"}, {"createdAt", kAt}} << true;
    QTest::newRow("time only on one") << QJsonObject{{"sender", "support"}, {"body", "Untimed"}, {"createdAt", kAt}} << true;
  }
  void dedupe() {
    QFETCH(QJsonObject, message);
    QFETCH(bool, appended);
    std::optional<Ticket> ticket = loaded();
    // Every row's event carries status "answered", so out.changed is expected whether or not the
    // message is appended.
    const auto out = TicketEvents::apply(ticket, kId, messageEvent(message, kId, "answered"), QDateTime::currentDateTime());
    QCOMPARE(out.appended, appended);
    QCOMPARE(ticket->messages.size(), appended ? 3 : 2);
    QCOMPARE(ticket->status, QString("answered"));  // a duplicate still brings its status
    QVERIFY(out.changed);
  }

  // The body differs from both loaded messages, so the message is appended even though it has no
  // time, and apply reports it as coming from support.
  void supportMessageEndsTyping() {
    std::optional<Ticket> ticket = loaded();
    const auto out = TicketEvents::apply(ticket, kId, messageEvent({{"sender", "support"}, {"body", "Hi"}}), {});
    QVERIFY(out.appended && out.supportMessage);
  }

  // Every row must leave the loaded ticket untouched and report neither changed nor supportTyping.
  void eventsForOtherTicketsChangeNothing_data() {
    QTest::addColumn<QString>("event");
    QTest::addColumn<QJsonObject>("data");
    const QJsonObject msg{{"sender", "support"}, {"body", "x"}};
    QTest::newRow("message for another") << "message" << QJsonObject{{"ticketId", "other"}, {"message", msg}};
    // A message event without a ticketId is ignored, whereas a status event without one is
    // applied, as statusAndTypingApply shows.
    QTest::newRow("message without id") << "message" << QJsonObject{{"message", msg}};
    QTest::newRow("message not an object") << "message" << QJsonObject{{"ticketId", kId}, {"message", "x"}};
    // A message object whose body is not a string and which has no sender is rejected rather than
    // appended.
    QTest::newRow("message of the wrong shape") << "message" << QJsonObject{{"ticketId", kId}, {"message", QJsonObject{{"body", 5}}}};
    QTest::newRow("status for another") << "status" << QJsonObject{{"ticketId", "other"}, {"status", "closed"}};
    QTest::newRow("status missing") << "status" << QJsonObject{{"ticketId", kId}};
    // No ticketId is given, so this status event targets the loaded ticket. It still reports no
    // change because "open" is already the status.
    QTest::newRow("status unchanged") << "status" << QJsonObject{{"status", "open"}};
    QTest::newRow("typing for another") << "typing" << QJsonObject{{"ticketId", "other"}, {"from", "support"}};
    QTest::newRow("typing from the user") << "typing" << QJsonObject{{"ticketId", kId}, {"from", "user"}};
    // Unknown event names are ignored even when their payload would otherwise change the status.
    QTest::newRow("unknown event") << "presence" << QJsonObject{{"ticketId", kId}, {"status", "closed"}};
  }
  void eventsForOtherTicketsChangeNothing() {
    QFETCH(QString, event);
    QFETCH(QJsonObject, data);
    std::optional<Ticket> ticket = loaded();
    const auto out = TicketEvents::apply(ticket, kId, ChatEvent{event, data}, {});
    QVERIFY(!out.changed && !out.supportTyping);
    QCOMPARE(ticket->messages.size(), 2);
    QCOMPARE(ticket->status, QString("open"));
  }

  void statusAndTypingApply() {
    std::optional<Ticket> ticket = loaded();
    // A status event with no ticketId applies to the current ticket, and the following call shows
    // that a matching id works as well.
    QVERIFY(TicketEvents::apply(ticket, kId, ChatEvent{"status", {{"status", "closed"}}}, {}).changed);
    QCOMPARE(ticket->status, QString("closed"));
    QVERIFY(TicketEvents::apply(ticket, kId, ChatEvent{"status", {{"ticketId", kId}, {"status", "answered"}}}, {}).changed);
    QCOMPARE(ticket->status, QString("answered"));
    QVERIFY(TicketEvents::apply(ticket, kId, ChatEvent{"typing", {{"from", "support"}}}, {}).supportTyping);
    // With no ticket loaded, apply reports no change for a message event.
    std::optional<Ticket> none;
    QVERIFY(!TicketEvents::apply(none, kId, messageEvent({{"body", "x"}}), {}).changed);
  }

  // A typing signal is due once at least 2000 ms have passed since the last one, so 1999 ms is
  // still throttled and exactly 2000 ms is due.
  void typingThrottle_data() {
    QTest::addColumn<int>("msSinceLast");
    QTest::addColumn<bool>("due");
    QTest::newRow("0 ms") << 0 << false;
    QTest::newRow("1.999 s") << 1999 << false;
    QTest::newRow("2 s") << 2000 << true;
    QTest::newRow("5 s") << 5000 << true;
  }
  void typingThrottle() {
    QFETCH(int, msSinceLast);
    QFETCH(bool, due);
    // A fixed reference time makes the outcome depend only on the millisecond offset from each
    // row.
    const QDateTime last(QDate(2025, 3, 5), QTime(8, 0));
    QCOMPARE(TicketEvents::typingDue(last, last.addMSecs(msSinceLast)), due);
    // The first keystroke signals at once.
    QVERIFY(TicketEvents::typingDue(QDateTime::fromSecsSinceEpoch(0), QDateTime::currentDateTime()));
  }
};

TAVLEN_TEST(TestTicketEvents);
#include "test_ticket_events.moc"
