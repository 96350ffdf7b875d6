// The support client against the development back end: what it sends, how it reads replies and
// which failures reach the caller.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <memory>

#include "await_task.h"

#include "dev_fixture.h"
#include "services/api_call.h"
#include "services/api_config.h"
#include "services/auth_service.h"
#include "services/support_service.h"
#include "test_main.h"

using TestAwait::finish;

namespace {
// Path prefix of the ticket endpoints; every scripted fault and every request lookup below is
// keyed by this path or by paths built from it.
const QString kTickets = "/api/3008/tickets";
// Seeded: the demo user's long thread, and a ticket of another user.
const QString kLongThread = "6651a0d4c3b2e10000000002";
const QString kOthersTicket = "6651a0d4c3b2e10000000005";

// Wraps a value as the "data" member of a reply, in compact JSON, the envelope the service reads
// on success; json() below builds a bare object, used for error replies that carry "message" and
// "code" at the top.
QByteArray body(const QJsonValue& data) {
  return QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact);
}
QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
}  // namespace

class TestSupportService : public QObject {
  Q_OBJECT

 private:
  // Recreated in each init(), so faults scripted and requests recorded by one test never reach the
  // next.
  std::unique_ptr<DevFixture> m_dev;
  // Saved once before any test; cleanup() restores it because failuresReachTheCaller points the
  // config at an unreachable base.
  QString m_base;
  // Counts calls to AuthService::onSessionExpired; the tests assert it stays zero, because these
  // failures must never end the session.
  int m_expired = 0;

  // Runs the task to its end and names the result with one word, so data rows can compare plain
  // strings; any other exception propagates and fails the test.
  template <class T>
  QString outcome(QCoro::Task<std::optional<T>> task) {
    try {
      return finish(std::move(task)) ? "value" : "nothing";
    } catch (const ApiCall::AnswerLost&) {
      return "lost";
    } catch (const NetworkFailure&) {
      return "network failure";
    }
  }

 private Q_SLOTS:
  void initTestCase() { m_base = ApiConfig::apiBase(); }
  void init() {
    // Auth is reset before the fixture is built and signed in, so a session left by an earlier
    // test cannot carry over.
    AuthService::resetForTests();
    m_dev = std::make_unique<DevFixture>();
    m_dev->signIn();
    m_expired = 0;
    AuthService::onSessionExpired = [this] { ++m_expired; };
  }
  void cleanup() {
    // Cleared before the reset so nothing later calls a lambda that still holds this test object.
    AuthService::onSessionExpired = nullptr;
    AuthService::resetForTests();
    m_dev.reset();
    ApiConfig::setApiBase(m_base);
  }

  void readsTicketsAndMessages() {
    // When both keys are present, "_id" wins over "id", and a numeric "_id" becomes its text: 42
    // reads as "42".
    const QJsonObject withBoth{{"_id", 42}, {"id", "other"}, {"subject", "S"}};
    const Ticket both = Ticket::fromJson(withBoth);
    QCOMPARE(both.id, QString("42"));
    // A ticket with only an id falls back to category "general" and status "open", with no
    // messages, preview or last-message time.
    const Ticket bare = Ticket::fromJson(QJsonObject{{"id", "abc"}});
    QCOMPARE(bare.id, QString("abc"));
    QCOMPARE(bare.category, QString("general"));
    QCOMPARE(bare.status, QString("open"));
    QVERIFY(bare.messages.isEmpty());
    QVERIFY(!bare.lastPreview());
    QVERIFY(!bare.lastMessageAt);
    QVERIFY(!Ticket::fromJson(QJsonObject{{"subject", "no id"}}).hasId());

    // A message without a sender counts as the user's own; a numeric sender becomes its text, 7 as
    // "7".
    const TicketMessage own = TicketMessage::fromJson(QJsonObject{{"body", "hi"}});
    QCOMPARE(own.sender, QString("user"));
    QVERIFY(!own.isSupport());
    QVERIFY(TicketMessage::fromJson(QJsonObject{{"sender", "support"}}).isSupport());
    QCOMPARE(TicketMessage::fromJson(QJsonObject{{"sender", 7}}).sender, QString("7"));

    // A time with "Z" is kept as local time for the same instant; text that is not a date gives no
    // time rather than throwing.
    const TicketMessage timed = TicketMessage::fromJson(QJsonObject{{"createdAt", "2025-03-05T08:07:00Z"}});
    QVERIFY(timed.createdAt);
    QCOMPARE(timed.createdAt->timeSpec(), Qt::LocalTime);
    QCOMPARE(timed.createdAt->toUTC(), QDateTime(QDate(2025, 3, 5), QTime(8, 7), Qt::UTC));
    QVERIFY(!TicketMessage::fromJson(QJsonObject{{"createdAt", "yesterday"}}).createdAt);

    // The preview is taken from the last message in list order, not the first.
    const Ticket thread = Ticket::fromJson(QJsonObject{
        {"_id", "t"}, {"messages", QJsonArray{QJsonObject{{"body", "first"}}, QJsonObject{{"body", "last"}}}}});
    QCOMPARE(thread.lastPreview().value(), QString("last"));
  }

  // Each row gives one ticket member the wrong JSON type; fromJson throws NetworkFailure instead
  // of falling back to a default.
  void refusesMembersOfTheWrongKind_data() {
    QTest::addColumn<QJsonObject>("ticket");
    QTest::newRow("subject") << QJsonObject{{"subject", 1}};
    QTest::newRow("category") << QJsonObject{{"category", true}};
    QTest::newRow("status") << QJsonObject{{"status", QJsonArray{}}};
    QTest::newRow("username") << QJsonObject{{"username", 3}};
    QTest::newRow("messages not a list") << QJsonObject{{"messages", "none"}};
  }
  void refusesMembersOfTheWrongKind() {
    QFETCH(QJsonObject, ticket);
    QVERIFY_THROWS_EXCEPTION(NetworkFailure, Ticket::fromJson(ticket));
  }

  // A message of the thread that cannot be read costs its own row: it is left out and counted, and
  // the ticket and its other messages stay.
  void leavesOutAMessageItCannotRead_data() {
    QTest::addColumn<QJsonValue>("message");
    QTest::newRow("message not an object") << QJsonValue("hi");
    QTest::newRow("authorName") << QJsonValue(QJsonObject{{"authorName", 5}});
    QTest::newRow("body") << QJsonValue(QJsonObject{{"body", QJsonObject{}}});
  }
  void leavesOutAMessageItCannotRead() {
    QFETCH(QJsonValue, message);
    // The unreadable message comes first, so the one that stays is also the last and supplies the
    // preview.
    const Ticket t = Ticket::fromJson(
        QJsonObject{{"_id", "t"}, {"subject", "S"}, {"messages", QJsonArray{message, QJsonObject{{"body", "kept"}}}}});
    QCOMPARE(t.subject, QString("S"));
    QCOMPARE(t.messages.size(), 1);
    QCOMPARE(t.messages.leftOut, 1);
    QCOMPARE(t.lastPreview().value(), QString("kept"));
  }

  void listsTheFirstPageOnly() {
    // The seeded demo user has four tickets; the request must ask for page 1 with a limit of 20
    // and nothing more.
    const auto page = finish(SupportService().myTickets());
    QVERIFY(page);
    QCOMPARE(page->data.size(), 4);  // the demo user's, not another user's
    QCOMPARE(m_dev->server().lastRequest(kTickets).query.toString(), QString("page=1&limit=20"));
    for (const Ticket& t : page->data) QVERIFY(t.id != kOthersTicket);
  }

  // How each reading call answers a scripted reply: a value, nothing, or a failure that reaches
  // the caller.
  void readingCallOutcomes_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("expected");
    const QByteArray ticket = body(QJsonObject{{"_id", kLongThread}, {"messages", QJsonArray{}}});
    // A list reply nests a second "data" array and a numeric "total" inside the outer envelope.
    const QByteArray list = body(QJsonObject{{"data", QJsonArray{}}, {"total", 0}});
    QTest::newRow("list 200") << "list" << 200 << list << "value";
    // Each call accepts exactly one success status: list, ticket and close need 200, and reply
    // needs 201, so 201 on a list gives nothing.
    QTest::newRow("list 201") << "list" << 201 << list << "nothing";
    QTest::newRow("list 401") << "list" << 401 << QByteArray("{}") << "nothing";
    // A body that is not JSON or has the wrong shape throws NetworkFailure rather than giving
    // nothing; a total sent as text counts as the wrong shape.
    QTest::newRow("list not JSON") << "list" << 200 << QByteArray("<html>") << "network failure";
    QTest::newRow("list data a list") << "list" << 200 << body(QJsonArray{}) << "network failure";
    QTest::newRow("list inner not a list") << "list" << 200 << body(QJsonObject{{"data", 1}}) << "network failure";
    QTest::newRow("list total as text") << "list" << 200 << body(QJsonObject{{"data", QJsonArray{}}, {"total", "3"}})
                                        << "network failure";
    QTest::newRow("ticket 200") << "ticket" << 200 << ticket << "value";
    QTest::newRow("ticket 201") << "ticket" << 201 << ticket << "nothing";
    QTest::newRow("ticket 404") << "ticket" << 404 << QByteArray("{}") << "nothing";
    QTest::newRow("ticket data a list") << "ticket" << 200 << body(QJsonArray{}) << "network failure";
    // Read without its conversation, a ticket would show as one nobody has written in.
    QTest::newRow("ticket without its messages") << "ticket" << 200 << body(QJsonObject{{"_id", kLongThread}})
                                                 << "network failure";
    QTest::newRow("reply 201") << "reply" << 201 << ticket << "value";
    QTest::newRow("reply 500") << "reply" << 500 << QByteArray("{}") << "nothing";
    QTest::newRow("close 200") << "close" << 200 << ticket << "value";
    QTest::newRow("close 201") << "close" << 201 << ticket << "nothing";
  }
  void readingCallOutcomes() {
    QFETCH(QString, call);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, expected);
    // Any call name other than list, reply or close falls through to the single-ticket GET path.
    const QString path = call == "list"    ? kTickets
                         : call == "reply" ? kTickets + "/" + kLongThread + "/messages"
                         : call == "close" ? kTickets + "/" + kLongThread + "/close"
                                           : kTickets + "/" + kLongThread;
    const QString method = call == "reply" ? "POST" : call == "close" ? "PATCH" : "GET";
    // The dev server answers this method and path with the scripted status and body in place of
    // its own reply.
    m_dev->server().scriptFault(method, path, DevFault{.status = status, .body = reply});
    SupportService s;
    QString got;
    if (call == "list") got = outcome(s.myTickets());
    else if (call == "ticket") got = outcome(s.ticket(kLongThread));
    else if (call == "reply") got = outcome(s.reply(kLongThread, "hello"));
    else got = outcome(s.close(kLongThread));
    QCOMPARE(got, expected);
    QCOMPARE(m_expired, 0);  // a 401 here never ends the session
  }

  // create returns a pair: the new ticket, or a text to show, and never both in these rows.
  void createAnswers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("error");  // empty: a ticket
    QTest::newRow("201") << 201 << body(QJsonObject{{"_id", "n1"}}) << "";
    QTest::newRow("200") << 200 << body(QJsonObject{{"_id", "n1"}}) << "";
    // An unknown code keeps the server's own messages, joined by line breaks; a known code is
    // replaced by the program's text; a body that is not JSON, or a 401, gives the generic text.
    QTest::newRow("two messages, unknown code")
        << 400 << json(QJsonObject{{"message", QJsonArray{"subject is too long", "message is empty"}}, {"code", "X_Y"}})
        << "subject is too long\nmessage is empty";
    QTest::newRow("known code") << 404 << json(QJsonObject{{"message", "nope"}, {"code", "SUPPORT_TICKET_NOT_FOUND"}})
                                << "تیکت پیدا نشد.";
    QTest::newRow("not JSON") << 502 << QByteArray("Bad gateway") << "Could not open the ticket.";
    QTest::newRow("401") << 401 << QByteArray("{}") << "Could not open the ticket.";
  }
  void createAnswers() {
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, error);
    m_dev->server().scriptFault("POST", kTickets, DevFault{.status = status, .body = reply});
    const auto [ticket, text] = finish(SupportService().create("Subject", "Message", "billing"));
    if (error.isEmpty()) {
      QVERIFY(ticket);
      QVERIFY(!text);
    } else {
      QVERIFY(!ticket);
      QCOMPARE(text.value(), error);
    }
    QCOMPARE(m_expired, 0);
  }

  void createSendsItsFieldsInOrder() {
    // The request body is compared byte for byte, so both the field order and the untrimmed
    // subject are checked.
    const auto [ticket, text] = finish(SupportService().create("  Card declined ", "It fails.", "billing"));
    QVERIFY2(ticket, qPrintable(text.value_or("")));
    QCOMPARE(m_dev->server().lastRequest(kTickets).body,
             QByteArray(R"({"subject":"  Card declined ","message":"It fails.","category":"billing"})"));
    QCOMPARE(ticket->subject, QString("Card declined"));  // the back end trims; the client sends as given
    QCOMPARE(ticket->messages.size(), 1);
    QVERIFY(ticket->hasId());
    // The new ticket is now the first of the list.
    QCOMPARE(finish(SupportService().myTickets())->data.first().id, ticket->id);
  }

  void theBackEndValidatesNewTickets() {
    // The back end rejects a blank subject, an empty message and an unknown category, and all of
    // its messages reach the caller in one text.
    const auto [ticket, text] = finish(SupportService().create(" ", "", "holidays"));
    QVERIFY(!ticket);
    QVERIFY(text->contains("subject should not be empty"));
    QVERIFY(text->contains("message should not be empty"));
    QVERIFY(text->contains("category must be one of"));
  }

  void withoutASessionNothingIsSent() {
    // With no session, create answers with the session-expired text and the other calls give
    // nothing; the empty request log shows that none of them was sent.
    AuthService::resetForTests();
    m_dev->server().clearRequests();
    const auto [ticket, text] = finish(SupportService().create("a", "b", "general"));
    QCOMPARE(text.value(), QString("Session expired. Please sign in again."));
    QVERIFY(!finish(SupportService().myTickets()));
    QVERIFY(!finish(SupportService().ticket(kLongThread)));
    QVERIFY(!finish(SupportService().reply(kLongThread, "x")));
    QVERIFY(!finish(SupportService().close(kLongThread)));
    QVERIFY(m_dev->server().requests().isEmpty());
  }

  void idsStayOneSegment() {
    // The id is percent-encoded as one path segment, so "/", "?", "=" and "#" in it cannot change
    // the path, query or fragment; the back end then finds no such ticket.
    QVERIFY(!finish(SupportService().ticket("../notifications?x=1#y")));
    const DevRequest r = m_dev->server().lastRequest(kTickets);
    QCOMPARE(r.path, QString("/api/3008/tickets/..%2Fnotifications%3Fx%3D1%23y"));
  }

  void anotherUsersTicketIsRefused() {
    // For another user's ticket, each call gives nothing rather than throwing.
    QVERIFY(!finish(SupportService().ticket(kOthersTicket)));
    QVERIFY(!finish(SupportService().reply(kOthersTicket, "hi")));
    QVERIFY(!finish(SupportService().close(kOthersTicket)));
  }

  void replyAndCloseChangeTheThread() {
    // A reply is appended as the last message and leaves the ticket open; once the ticket is
    // closed, a further reply gives nothing.
    const auto replied = finish(SupportService().reply(kLongThread, "One more thing"));
    QVERIFY(replied);
    QCOMPARE(replied->messages.last().body, QString("One more thing"));
    QCOMPARE(replied->status, QString("open"));
    const auto closed = finish(SupportService().close(kLongThread));
    QCOMPARE(closed->status, QString("closed"));
    QVERIFY(!finish(SupportService().reply(kLongThread, "too late")));
  }

  void failuresReachTheCaller() {
    // A dropped answer on create reaches the caller as AnswerLost, and on reply it also reports
    // "lost"; an unreachable base gives NetworkFailure.
    m_dev->server().scriptFault("POST", kTickets, DevFault{.drop = true});
    QVERIFY_THROWS_EXCEPTION(ApiCall::AnswerLost, finish(SupportService().create("Lost", "Answer", "general")));
    const QString replyPath = kTickets + "/" + kLongThread + "/messages";
    m_dev->server().scriptFault("POST", replyPath, DevFault{.drop = true});
    QCOMPARE(outcome(SupportService().reply(kLongThread, "lost")), QString("lost"));
    ApiConfig::setApiBase(unreachableApiBase());
    QCOMPARE(outcome(SupportService().myTickets()), QString("network failure"));
  }
};

TAVLEN_TEST(TestSupportService);
#include "test_support_service.moc"
