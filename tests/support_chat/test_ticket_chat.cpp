// The ticket chat connection against the development back end's real websocket.
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <memory>

#include "await_task.h"

#include "dev_fixture.h"
#include "services/api_config.h"
#include "services/auth_service.h"
#include "services/ticket_chat_connection.h"
#include "test_main.h"

namespace {
const QString kTicket = "6651a0d4c3b2e10000000002";  // the demo user's long thread
constexpr int kSecondMs = 20;                          // one backoff second in these tests
}  // namespace

class TestTicketChat : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<DevFixture> m_dev;
  QString m_base;
  QList<ChatEvent> m_events;

  std::unique_ptr<TicketChatConnection> open(TicketChatConnection::Handler handler = {}) {
    if (!handler) handler = [this](const ChatEvent& e) { m_events.append(e); };
    auto chat = std::make_unique<TicketChatConnection>(handler, kTicket);
    return chat;
  }
  QStringList log() { return supportChatLog(m_dev->server()); }

 private Q_SLOTS:
  void initTestCase() { m_base = ApiConfig::apiBase(); }
  void init() {
    AuthService::resetForTests();
    m_dev = std::make_unique<DevFixture>();
    m_dev->signIn();
    m_dev->server().state().supportAgent = false;
    m_events.clear();
    TicketChatConnection::setSecondForTests(kSecondMs);
  }
  void cleanup() {
    TicketChatConnection::setSecondForTests(0);
    AuthService::resetForTests();
    m_dev.reset();
    ApiConfig::setApiBase(m_base);
  }

  void backoffTable_data() {
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("seconds");
    const int table[][2] = {{0, 2}, {1, 4}, {2, 8}, {3, 16}, {4, 30}, {5, 30}, {6, 30}, {120, 30}, {100000, 30}};
    for (const auto& row : table) QTest::addRow("%d", row[0]) << row[0] << row[1];
  }
  void backoffTable() {
    QFETCH(int, attempts);
    QFETCH(int, seconds);
    QCOMPARE(TicketChatConnection::reconnectDelaySeconds(attempts), seconds);
  }

  void theTokenIsOneQueryValue_data() {
    QTest::addColumn<QString>("token");
    QTest::newRow("signed token") << "eyJhbGciOi.eyJzdWIiOi.c2lnbmF0dXJl";
    QTest::newRow("query characters") << "a&token=forged#frag";
    QTest::newRow("plus, percent and blank") << "a+b%2Fc d";
  }
  void theTokenIsOneQueryValue() {
    QFETCH(QString, token);
    const QUrl url = TicketChatConnection::chatUrl(token);
    QCOMPARE(url.path(), QString("/api/3008/chat"));
    QVERIFY(url.fragment().isEmpty());
    const QUrlQuery query(url);
    QCOMPARE(query.allQueryItemValues("token", QUrl::FullyDecoded), QStringList{token});
    QCOMPARE(query.queryItems().size(), 1);
  }

  void subscribesFirstOnEveryConnect() {
    auto chat = open();
    QSignalSpy changes(&chat->connected(), &NotifierBase::changed);
    QTRY_VERIFY(chat->isConnected());
    QCOMPARE(chat->attempts(), 0);
    QTRY_COMPARE(log(), QStringList({"connect", "subscribe"}));

    dropSupportChat(m_dev->server());
    QTRY_VERIFY(!chat->isConnected());
    QCOMPARE(chat->attempts(), 1);  // retried after the first delay, 2 s
    QTRY_VERIFY(chat->isConnected());
    QTRY_COMPARE(log(), QStringList({"connect", "subscribe", "connect", "subscribe"}));
    QCOMPARE(changes.count(), 3);

    // A message over the socket is echoed with the ticket's status.
    chat->sendMessage("Over the socket");
    QTRY_COMPARE(m_events.size(), 1);
    QCOMPARE(m_events[0].event, QString("message"));
    QCOMPARE(m_events[0].data.value("ticketId").toString(), kTicket);
    QCOMPARE(m_events[0].data.value("message").toObject().value("body").toString(), QString("Over the socket"));
    QCOMPARE(m_events[0].data.value("status").toString(), QString("open"));
  }

  // The count of failures starts again only once a socket stayed open: its first frame, or
  // some seconds without a close. A server that accepts and closes at once backs off like one
  // that cannot be reached, instead of being asked again every 2 s.
  void theCountStartsAgainOnlyOnceASocketStayedOpen() {
    auto chat = open();
    QTRY_VERIFY(log().contains("subscribe"));
    dropSupportChat(m_dev->server());
    QTRY_VERIFY(!chat->isConnected());
    QTRY_VERIFY(chat->isConnected());
    QCOMPARE(chat->attempts(), 1);  // a handshake alone proves nothing
    sendToSupportChat(m_dev->server(), "not json");  // any frame does
    QTRY_COMPARE(chat->attempts(), 0);

    dropSupportChat(m_dev->server());
    QTRY_VERIFY(!chat->isConnected());
    QTRY_VERIFY(chat->isConnected());
    QCOMPARE(chat->attempts(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(chat->attempts(), 0, TicketChatConnection::kStableSeconds * kSecondMs * 4);  // or time

    // The server now accepts every socket and closes it at once.
    m_dev->server().scriptFault("GET", "/api/3008/chat", DevFault{.status = 401, .times = -1});
    dropSupportChat(m_dev->server());
    QTRY_VERIFY_WITH_TIMEOUT(chat->attempts() >= 5, 5000);
    QCOMPARE(TicketChatConnection::reconnectDelaySeconds(chat->attempts() - 1), 30);
  }

  void unreachableServiceKeepsRetrying() {
    ApiConfig::setApiBase(unreachableApiBase());
    auto chat = open();
    QTRY_VERIFY_WITH_TIMEOUT(chat->attempts() >= 5, 5000);
    QVERIFY(chat->reconnectPending());
    QVERIFY(!chat->isConnected());
    chat->sendMessage("dropped");  // nothing to send on, and nothing raised
    chat->dispose();
    QVERIFY(!chat->reconnectPending());
  }

  void withoutASessionItRetriesQuietly() {
    AuthService::resetForTests();
    auto chat = open();
    QTRY_VERIFY(chat->attempts() >= 2);
    QVERIFY(!chat->isConnected());
    QVERIFY(log().isEmpty());
  }

  void refusesOtherPathsAndBadTokens() {
    // The server closes an upgrade to another path, or without a valid token, before it counts.
    ApiConfig::setApiBase(m_dev.get()->apiBase() + "/elsewhere");
    auto elsewhere = open();
    QTRY_VERIFY(elsewhere->attempts() >= 1);
    ApiConfig::setApiBase(m_dev.get()->apiBase());
    m_dev->server().state().sessions.clear();  // the token no longer belongs to an open session
    auto revoked = open();
    QTRY_VERIFY(revoked->attempts() >= 1);
    QVERIFY(log().isEmpty());
  }

  void disposeDuringTheHandshake() {
    auto chat = open();
    QSignalSpy changes(&chat->connected(), &NotifierBase::changed);
    QTRY_VERIFY(chat->handshaking());
    chat->dispose();
    // The server completes the upgrade; the socket that opens is closed at once, unsubscribed.
    QTRY_COMPARE(log().count("connect"), 1);
    QTRY_COMPARE(supportChatPeers(m_dev->server()), 0);
    QTest::qWait(20 * kSecondMs);
    QVERIFY(!chat->isConnected());
    QCOMPARE(changes.count(), 0);
    QVERIFY(!chat->reconnectPending());
    QCOMPARE(log(), QStringList({"connect"}));
  }

  void disposeClosesAnOpenSocket() {
    auto chat = open();
    QTRY_VERIFY(chat->isConnected());
    chat->dispose();
    QVERIFY(!chat->reconnectPending());
    QTest::qWait(10 * kSecondMs);
    QCOMPARE(log().count("connect"), 1);  // no reconnect follows
    chat->sendMessage("after dispose");
    QTest::qWait(5 * kSecondMs);
    QVERIFY(!log().contains("message"));
  }

  void badFramesAreDropped() {
    bool throwNext = true;
    auto chat = open([&](const ChatEvent& e) {
      if (throwNext) {
        throwNext = false;
        throw std::runtime_error("handler failed");
      }
      m_events.append(e);
    });
    QTRY_VERIFY(chat->isConnected());
    QTRY_VERIFY(log().contains("subscribe"));
    for (const char* frame : {R"({"event":"status","data":{"status":"closed"}})",  // the handler throws on this one
                              "not json", "[1,2]", R"({"event":"message","data":[1]})", R"({"event":"typing"})",
                              R"({"data":{"x":1}})", R"({"event":"status","data":null})", R"({"event":5})"})
      sendToSupportChat(m_dev->server(), QString::fromUtf8(frame));
    QTRY_COMPARE(m_events.size(), 4);
    QCOMPARE(m_events[0].event, QString("typing"));
    QVERIFY(m_events[0].data.isEmpty());
    QCOMPARE(m_events[1].event, QString(""));
    QCOMPARE(m_events[1].data.value("x").toInt(), 1);
    QCOMPARE(m_events[2].event, QString("status"));
    QVERIFY(m_events[2].data.isEmpty());
    QCOMPARE(m_events[3].event, QString("5"));
    QVERIFY(chat->isConnected());
    QCOMPARE(log().count("connect"), 1);
  }

  void theAgentAnswers() {
    m_dev->server().state().supportAgent = true;
    m_dev->server().state().supportTypingAfterMs = 50;
    m_dev->server().state().supportAnswerAfterMs = 100;
    auto chat = open();
    QTRY_VERIFY(log().contains("subscribe"));
    chat->sendMessage("Is anyone there?");
    QTRY_COMPARE(m_events.size(), 3);
    QCOMPARE(m_events[1].event, QString("typing"));
    QCOMPARE(m_events[1].data.value("from").toString(), QString("support"));
    QCOMPARE(m_events[2].data.value("message").toObject().value("sender").toString(), QString("support"));
    QCOMPARE(m_events[2].data.value("status").toString(), QString("answered"));
  }
};

TAVLEN_TEST(TestTicketChat);
#include "test_ticket_chat.moc"
