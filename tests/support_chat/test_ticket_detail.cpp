// The ticket page against the development back end and its chat socket: loading, both ways a
// reply goes, the typing signal's spacing and the typing line's timing, live events, closing.
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <memory>

#include "dev_fixture.h"
#include "screens/ticket_detail_screen.h"
#include "services/ticket_chat_connection.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "test_wait.h"
#include "ui/write_hold.h"
#include "ui/server_text.h"
#include "ui/snack_bar.h"
#include "ui/text_label.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/write_flow.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_area.h"
#include "widgets/support/ticket_thread.h"

namespace {
const QString kDetailLong = "6651a0d4c3b2e10000000002";   // the long thread, open
const QString kDetailClosed = "6651a0d4c3b2e10000000003";
const QString kDetailTickets = "/api/3008/tickets/";
const QString kDetailChat = "/api/3008/chat";
constexpr int kDetailSecondMs = 20;
constexpr int kRefusedSecondMs = 60000;

QJsonObject detailMessage(const QString& ticketId, const QString& sender, const QString& body, const QString& at,
                         const QString& status = {}) {
  QJsonObject data{{"ticketId", ticketId},
                   {"message", QJsonObject{{"sender", sender}, {"authorName", "Mina"}, {"body", body}, {"createdAt", at}}}};
  if (!status.isEmpty()) data.insert("status", status);
  return data;
}
}  // namespace

class TestTicketDetail : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<SignedInWindow> m_s;
  QDateTime m_now;

  TicketDetailScreen* open(const QString& id = kDetailLong, bool waitLive = true) {
    auto* screen = new TicketDetailScreen(id);
    m_s->window.nav->push(screen);
    [&] { QTRY_VERIFY(!screen->loading()); }();
    if (waitLive) [&] { QTRY_VERIFY(screen->chat() && screen->chat()->isConnected()); }();
    // The list may keep its end through the load's layouts before the page's own scroll to the
    // end, queued by the load, has run: it runs before a test moves the reader.
    QCoreApplication::processEvents();
    return screen;
  }
  // The chat socket refused for as long as the test runs: the page stays "Connecting…". Its next
  // attempt falls long after the row: a refused socket opens before it is closed, and each reopening
  // reads the thread again, which would take the answers the row scripts for its own reads.
  void refuseChat() {
    m_s->dev->scriptFault("GET", kDetailChat, DevFault{.status = 401, .times = -1});
    TicketChatConnection::setSecondForTests(kRefusedSecondMs);
  }
  int rows(TicketDetailScreen* s) { return s->threadModel()->rowCount(); }
  static QString text(TicketDetailScreen* s, const char* name) { return s->findChild<TextLabel*>(name)->text(); }
  static bool shown(TicketDetailScreen* s, const char* name) { return s->findChild<QWidget*>(name)->isVisible(); }
  QString snack() const { return m_s->window.snacks->currentText(); }

 private Q_SLOTS:
  void init() {
    m_s = std::make_unique<SignedInWindow>();
    m_s->dev.server().state().supportAgent = false;
    TicketChatConnection::setSecondForTests(kDetailSecondMs);
    m_now = QDateTime(QDate(2026, 3, 5), QTime(9, 0));
    TicketDetailScreen::setClockForTests([this] { return m_now; });
  }
  void cleanup() {
    m_s.reset();
    TicketChatConnection::setSecondForTests(0);
    TicketDetailScreen::setClockForTests({});
    TicketDetailScreen::setTypingLineMsForTests(0);
    TicketDetailScreen::setEchoWaitMsForTests(0);
  }

  void loadsTheThreadAndGoesLive() {
    TicketDetailScreen* s = open();
    QCOMPARE(text(s, "ticketLive"), QString("Live"));
    QCOMPARE(s->findChild<ElidedLabel*>("ticketTitle")->text(), QString("Exchange API key rejected"));
    QCOMPARE(rows(s), 40);
    QCOMPARE(text(s, "ticketShortId"), QString("#000002"));
    QVERIFY(shown(s, "ticketReplyBar"));
    QVERIFY(shown(s, "ticketClose"));
    QVERIFY(!shown(s, "ticketClosedBand"));
    // The thread ends on screen.
    QTRY_VERIFY(s->thread()->visualRect(s->threadModel()->index(39)).bottom() <= s->thread()->viewport()->height());
  }

  void shortIdShowsTheLastSixCharacters_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("shown");
    QTest::newRow("24 characters") << "6651a0d4c3b2e1000000abcd" << "#00abcd";
    QTest::newRow("4 characters") << "ab12" << "#ab12";
  }
  void shortIdShowsTheLastSixCharacters() {
    QFETCH(QString, id);
    m_s->dev->scriptFault("GET", kDetailTickets + id,
                          DevFault{.status = 200, .body = QJsonDocument(QJsonObject{{"data", QJsonObject{{"_id", id},
                                                                                       {"subject", "S"},
                                                                                       {"messages", QJsonArray{}}}}})
                                            .toJson(QJsonDocument::Compact)});
    TicketDetailScreen* s = open(id, false);
    QTEST(text(s, "ticketShortId"), "shown");
  }

  // The subject, the messages and the agent's name are drawn as typed: an override reverses
  // nothing, and Persian keeps its own run.
  void serverTextsAreDrawnAsTyped() {
    const QString id = "6651a0d4c3b2e1000000beef";
    const QString override = QString(QChar(0x202E));
    const QString persian = QString::fromUtf8("\u0633\u0644\u0627\u0645");
    const QJsonArray messages{
        QJsonObject{{"sender", "user"}, {"body", "refund " + override + "gnp.exe"}, {"createdAt", "2026-03-05T08:00:00Z"}},
        QJsonObject{{"sender", "support"}, {"authorName", override + "Mina"}, {"body", persian + "\n" + "line two"},
                    {"createdAt", "2026-03-05T08:01:00Z"}}};
    const QJsonObject ticket{{"_id", id}, {"subject", "Key " + override + "detcejer"}, {"messages", messages}};
    m_s->dev->scriptFault("GET", kDetailTickets + id,
                          DevFault{.status = 200, .body = QJsonDocument(QJsonObject{{"data", ticket}}).toJson(QJsonDocument::Compact)});
    TicketDetailScreen* s = open(id, false);
    QCOMPARE(s->findChild<ElidedLabel*>("ticketTitle")->text(), QString("Key detcejer"));
    QCOMPARE(rows(s), 2);
    const int width = 400;
    QCOMPARE(s->threadModel()->laid(0, width).lines, QStringList{"refund gnp.exe"});
    QCOMPARE(s->threadModel()->laid(1, width).lines,
             (QStringList{QChar(0x2068) + persian + QChar(0x2069), "line two"}));
    QCOMPARE(TicketMessageDelegate::authorLine(*s->threadModel()->at(1)), QString::fromUtf8("Mina \u00b7 Support"));
  }

  void aClosedTicketShowsTheBand() {
    TicketDetailScreen* s = open(kDetailClosed);
    QVERIFY(shown(s, "ticketClosedBand"));
    QVERIFY(!shown(s, "ticketReplyBar"));
    QVERIFY(!shown(s, "ticketClose"));
    QVERIFY(s->chat());  // closed tickets keep their connection too
  }

  void loadFailures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::newRow("refused") << 404 << QByteArray("{}") << "Could not load this ticket.";
    QTest::newRow("malformed") << 200 << QByteArray("not json") << "Connection error. Check your server.";
    // Never an empty conversation for a ticket read without its messages.
    QTest::newRow("no messages") << 200 << QByteArray(R"({"data":{"_id":"t","subject":"S"}})")
                                 << "Connection error. Check your server.";
  }
  void loadFailures() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    m_s->dev->scriptFault("GET", kDetailTickets + kDetailLong, DevFault{.status = status, .body = body});
    TicketDetailScreen* s = open(kDetailLong, false);
    QTEST(text(s, "ticketError"), "error");
    QVERIFY(!shown(s, "ticketReplyBar"));
    s->findChild<Button*>("ticketRetry")->click();
    QTRY_COMPARE(rows(s), 40);
    QVERIFY(!s->error());
  }

  void aReplyWhileLiveGoesOverTheSocket() {
    TicketDetailScreen* s = open();
    s->replyField()->setText("  Over the socket  ");
    m_now = m_now.addSecs(5);  // a typing signal would be due again by the time it is sent
    QTest::keyClick(s->replyField()->edit(), Qt::Key_Return);  // Enter sends
    // Cleared at once, no spinner, and shown only once the echo comes back.
    QCOMPARE(s->replyField()->text(), QString());
    QVERIFY(!s->sending());
    QVERIFY(!s->findChild<Button*>("ticketSend")->isBusy());
    QCOMPARE(rows(s), 40);
    QTRY_COMPARE(rows(s), 41);
    QCOMPARE(s->threadModel()->messages().last().body, QString("Over the socket"));
    QCOMPARE(m_s->dev.sent(kDetailTickets + kDetailLong + "/messages", "POST"), 0);
    QTest::qWait(100);
    QCOMPARE(rows(s), 41);  // the echo is the only copy
    // Emptying the field after the send is not the user typing.
    const QStringList log = supportChatLog(m_s->dev.server());
    QVERIFY(log.lastIndexOf("typing") < log.indexOf("message"));
  }

  void aReplyWhileConnectingGoesByRequest_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("snack");  // empty: it was sent
    QTest::newRow("sent") << 0 << QByteArray() << "";
    QTest::newRow("refused") << 500 << QByteArray("{}") << "Could not send your reply";
    // Accepted but unreadable: the thread read again tells, and it lacks the reply.
    QTest::newRow("malformed") << 200 << QByteArray("[]") << "Could not send your reply";
  }
  void aReplyWhileConnectingGoesByRequest() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, snack);
    refuseChat();
    TicketDetailScreen* s = open(kDetailLong, false);
    QCOMPARE(text(s, "ticketLive"), QString::fromUtf8("Connecting…"));
    // Held until a second send has been tried.
    const QString messages = kDetailTickets + kDetailLong + "/messages";
    m_s->dev->scriptFault("POST", messages, DevFault{.status = status, .body = body, .gated = true});
    s->replyField()->setText("By request");
    s->_send();
    QVERIFY(s->sending());
    QVERIFY(s->findChild<Button*>("ticketSend")->isBusy());
    QTRY_COMPARE(m_s->dev->heldAt("POST", messages), 1);
    s->_send();  // one reply at a time
    QVERIFY(s->sending());
    QCOMPARE(m_s->dev->release("POST", messages), 1);
    QTRY_VERIFY(!s->sending());
    QCOMPARE(m_s->dev.sent(messages, "POST"), 1);
    if (snack.isEmpty()) {
      QCOMPARE(s->replyField()->text(), QString());
      QCOMPARE(rows(s), 41);
      QCOMPARE(s->threadModel()->messages().last().body, QString("By request"));
    } else {
      QCOMPARE(this->snack(), snack);
      QCOMPARE(s->replyField()->text(), QString("By request"));
      QCOMPARE(rows(s), 40);
    }
  }

  // A reply whose answer was lost may have arrived: the thread is read again and settles it. Held
  // there, it was sent (the field empties); missing, it was not (the field keeps it, and says so).
  // A thread read again with a message it could not read cannot say the reply is missing: that
  // message may be it, so the reply may have gone and stays held.
  void aLostReplyStaysUntilTheThreadShowsIt_data() {
    QTest::addColumn<bool>("arrived");
    QTest::addColumn<bool>("leftOut");  // the thread read again lacks it, and a message in it cannot be read
    QTest::newRow("the thread holds it") << true << false;
    QTest::newRow("the thread lacks it") << false << false;
    QTest::newRow("the thread lacks it and left one out") << false << true;
  }
  void aLostReplyStaysUntilTheThreadShowsIt() {
    QFETCH(bool, arrived);
    QFETCH(bool, leftOut);
    refuseChat();
    TicketDetailScreen* s = open(kDetailLong, false);
    m_s->dev->scriptFault("POST", kDetailTickets + kDetailLong + "/messages", DevFault{.drop = true});
    if (!arrived) {
      const QJsonObject bare{{"_id", kDetailLong},
                             {"subject", "Exchange API key rejected"},
                             {"messages", leftOut ? QJsonArray{7} : QJsonArray()}};
      m_s->dev->scriptFault("GET", kDetailTickets + kDetailLong,
                            DevFault{.status = 200, .body = QJsonDocument(QJsonObject{{"data", bare}}).toJson(QJsonDocument::Compact), .times = -1});
    }
    s->replyField()->setText("Did this arrive?");
    s->_send();
    QTRY_VERIFY(!s->sending());
    QCOMPARE(snack(), arrived   ? QString()
                      : leftOut ? TicketDetailScreen::kReplyMayHaveGone
                                : QString("Could not send your reply"));
    QVERIFY(!s->loading());  // read again quietly, the thread in place
    QTRY_COMPARE(rows(s), arrived ? 41 : 0);
    QCOMPARE(s->replyField()->text(), arrived ? QString() : QString("Did this arrive?"));
    QCOMPARE(WriteFlow::heldCount(), leftOut ? 1 : 0);
    QCOMPARE(shown(s, "ticketThreadLeftOut"), leftOut);
    QCOMPARE(m_s->dev.sent(kDetailTickets + kDetailLong + "/messages", "POST"), 1);
  }

  // A message the thread came with that could not be read is left out: the others show, and a line
  // above them says how many.
  void aMessageThatCannotBeReadIsLeftOut_data() {
    QTest::addColumn<QJsonValue>("bad");
    QTest::newRow("not a record") << QJsonValue(7);
    QTest::newRow("its body a number") << QJsonValue(QJsonObject{{"sender", "support"}, {"body", 5}});
    QTest::newRow("its author an object")
        << QJsonValue(QJsonObject{{"sender", "support"}, {"authorName", QJsonObject{}}, {"body", "Hi"}});
  }
  void aMessageThatCannotBeReadIsLeftOut() {
    QFETCH(QJsonValue, bad);
    refuseChat();
    const QJsonObject first{{"sender", "user"}, {"body", "First"}, {"createdAt", "2026-03-05T08:00:00Z"}};
    const QJsonObject third{{"sender", "support"}, {"authorName", "Mina"}, {"body", "Third"}};
    const QJsonObject ticket{{"_id", kDetailLong}, {"subject", "S"}, {"messages", QJsonArray{first, bad, third}}};
    m_s->dev->scriptFault("GET", kDetailTickets + kDetailLong,
                          DevFault{.status = 200,
                                   .body = QJsonDocument(QJsonObject{{"data", ticket}}).toJson(QJsonDocument::Compact),
                                   .times = -1});
    TicketDetailScreen* s = open(kDetailLong, false);
    QVERIFY(!s->error());
    QCOMPARE(rows(s), 2);
    QCOMPARE(s->threadModel()->at(1)->body, QString("Third"));
    QVERIFY(shown(s, "ticketThreadLeftOut"));
    QCOMPARE(text(s, "ticketThreadLeftOutText"), QString("1 message could not be read."));
    QVERIFY(shown(s, "ticketReplyBar"));
  }

  // A reply whose answer was lost while the thread could not be read stays held; the thread read
  // again quietly when the chat comes back checks it, and finds it there.
  void aHeldReplyIsCheckedByTheReadOnReconnect() {
    TicketDetailScreen* s = open();
    const QString thread = kDetailTickets + kDetailLong;
    const QString messages = thread + "/messages";
    m_s->dev->scriptFault("GET", kDetailChat, DevFault{.status = 401, .times = -1});
    m_s->dev->scriptFault("GET", thread, DevFault{.status = 500, .times = -1});
    m_s->dev->scriptFault("POST", messages, DevFault{.times = -1, .drop = true});
    dropSupportChat(m_s->dev.server());
    QTRY_VERIFY(!s->chat()->isConnected());
    s->replyField()->setText("Held while the thread is down");
    s->_send();
    QTRY_VERIFY(!s->sending());
    QCOMPARE(snack(), TicketDetailScreen::kReplyMayHaveGone);
    QCOMPARE(WriteFlow::heldCount(), 1);
    m_s->dev->clearFaults();
    QTRY_VERIFY_WITH_TIMEOUT(s->chat()->isConnected(), TestTiming::held(5000));
    QTRY_COMPARE_WITH_TIMEOUT(WriteFlow::heldCount(), 0, TestTiming::held(5000));
    QCOMPARE(m_s->dev.sent(messages, "POST"), 1);
  }

  // A reply handed to the socket is pending until its echo comes. When the socket drops first,
  // or the echo is late, it goes back into the field (before anything typed since) with a
  // notice, and the thread is read again: a reply the thread then shows leaves the field.
  void aSocketReplyWithoutItsEchoComesBack_data() {
    // The fault on the chat's "message" frame: a status, held until the page has given the echo up
    // and read the thread again, a drop.
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("late");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("settled");  // the field once the thread was read again
    QTest::addColumn<int>("rows");
    const QString both = "Lost on the way?\nand more";
    QTest::newRow("the server never read it") << 400 << false << false << both << 40;
    QTest::newRow("the socket dropped after it landed") << 0 << false << true << "and more" << 41;
    QTest::newRow("the echo came late") << 0 << true << false << "and more" << 41;
  }
  void aSocketReplyWithoutItsEchoComesBack() {
    QFETCH(int, status);
    QFETCH(bool, late);
    QFETCH(bool, drop);
    QFETCH(QString, settled);
    QFETCH(int, rows);
    TicketDetailScreen::setEchoWaitMsForTests(250);
    TicketDetailScreen* s = open();
    m_s->dev->scriptFault("MESSAGE", kDetailChat, DevFault{.status = status, .drop = drop, .gated = late});
    s->replyField()->setText("Lost on the way?");
    s->_send();
    QCOMPARE(s->replyField()->text(), QString());
    QCOMPARE(s->pendingReplies(), 1);
    s->replyField()->edit()->insertPlainText("and more");
    QTRY_COMPARE(snack(), TicketDetailScreen::kReplyMayHaveGone);
    QCOMPARE(s->pendingReplies(), 0);
    QCOMPARE(s->replyField()->text(), QString("Lost on the way?\nand more"));
    if (late) {
      QTRY_COMPARE(m_s->dev.sent(kDetailTickets + kDetailLong, "GET"), 2);
      QVERIFY(TestWait::noRequestOut());  // the thread read again has answered
      QCOMPARE(m_s->dev->release("MESSAGE", kDetailChat), 1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(this->rows(s), rows, 3000);
    QTRY_COMPARE(s->replyField()->text(), settled);
    QTest::qWait(300);
    QCOMPARE(this->rows(s), rows);  // shown once, whichever way it came
    QCOMPARE(m_s->dev.sent(kDetailTickets + kDetailLong + "/messages", "POST"), 0);
    QCOMPARE(supportChatLog(m_s->dev.server()).count("message"), 1);

    // Sent again once live: it goes, is echoed, and stays gone from the field.
    QTRY_VERIFY(s->chat()->isConnected());
    s->replyField()->setText("Lost on the way?");
    s->_send();
    QCOMPARE(s->replyField()->text(), QString());
    QTRY_COMPARE(this->rows(s), rows + 1);
    QCOMPARE(s->pendingReplies(), 0);
    QTest::qWait(400);
    QCOMPARE(s->replyField()->text(), QString());
  }

  // A reply longer than the back end takes (typing stops at it, but replies that came back join
  // what is in the field) is never handed to the socket, where it would vanish: the page says so.
  void aReplyOverTheLimitIsNotSent() {
    TicketDetailScreen* s = open();
    const QString tooLong(5001, 'x');
    s->replyField()->setText(tooLong);
    s->_send();
    QCOMPARE(snack(), TicketDetailScreen::kReplyTooLong);
    QCOMPARE(s->replyField()->text(), tooLong);
    QCOMPARE(s->pendingReplies(), 0);
    QTest::qWait(100);
    QVERIFY(!supportChatLog(m_s->dev.server()).contains("message"));
  }

  // Sent while live and echoed: nothing comes back later. The echo is read as every server text is
  // (its direction controls dropped), and still matches what was sent.
  void anEchoedReplyStaysSent_data() {
    QTest::addColumn<QString>("reply");
    QTest::newRow("plain") << "Echoed";
    QTest::newRow("an embedding U+202B to U+202C") << QString::fromUtf8("\u202bسلام Echoed 12\u202c");
    QTest::newRow("an override U+202E") << QString::fromUtf8("\u202e123456 \u202eEchoed");
  }
  void anEchoedReplyStaysSent() {
    QFETCH(QString, reply);
    TicketDetailScreen::setEchoWaitMsForTests(200);
    TicketDetailScreen* s = open();
    s->replyField()->setText(reply);
    s->_send();
    QTRY_COMPARE(rows(s), 41);
    QCOMPARE(s->threadModel()->messages().last().body, withoutBidiControls(reply));
    QCOMPARE(s->pendingReplies(), 0);
    dropSupportChat(m_s->dev.server());
    QTRY_COMPARE(text(s, "ticketLive"), QString::fromUtf8("Connecting…"));
    QTest::qWait(300);
    QCOMPARE(s->replyField()->text(), QString());
    QVERIFY(snack().isEmpty());
  }

  // Answers that came while the chat was down show once it is back: the thread is read again
  // quietly and the new messages are added in place.
  void aReconnectReadsTheThreadAgain() {
    TicketDetailScreen* s = open();
    QSignalSpy resets(s->threadModel(), &QAbstractItemModel::modelReset);
    for (DevTicket& t : m_s->dev.server().state().tickets)
      if (t.id == kDetailLong)
        t.messages.append(DevTicketMessage{"support", "Mina", "Answered while you were away",
                                           QDateTime::currentDateTimeUtc()});
    dropSupportChat(m_s->dev.server());
    QTRY_COMPARE(text(s, "ticketLive"), QString::fromUtf8("Connecting…"));
    QTRY_COMPARE(text(s, "ticketLive"), QString("Live"));
    QTRY_COMPARE(rows(s), 41);
    QVERIFY(!s->loading());
    QCOMPARE(s->threadModel()->messages().last().body, QString("Answered while you were away"));
    QCOMPARE(resets.count(), 0);
    QCOMPARE(m_s->dev.sent(kDetailTickets + kDetailLong, "GET"), 2);
  }

  void typingSignalsAreTwoWholeSecondsApart() {
    TicketDetailScreen* s = open();
    // Keystrokes at these offsets (ms) from the start: signals go at 0, 2.0 and 4.1 s.
    const int offsets[] = {0, 500, 1000, 1999, 2000, 2500, 3999, 4100, 4900};
    const QDateTime start = m_now;
    for (int ms : offsets) {
      m_now = start.addMSecs(ms);
      s->replyField()->edit()->insertPlainText("x");
    }
    QTRY_COMPARE(supportChatLog(m_s->dev.server()).count("typing"), 3);
    QTest::qWait(50);
    QCOMPARE(supportChatLog(m_s->dev.server()).count("typing"), 3);
  }

  void typingWhileConnectingSendsNothing() {
    refuseChat();
    TicketDetailScreen* s = open(kDetailLong, false);
    for (int i = 0; i < 5; ++i) {
      m_now = m_now.addSecs(3);
      s->replyField()->edit()->insertPlainText("x");
    }
    QTest::qWait(50);
    QVERIFY(!supportChatLog(m_s->dev.server()).contains("typing"));
  }

  void theTypingLineLastsThreeSecondsFromTheLastSignal() {
    TicketDetailScreen::setTypingLineMsForTests(600);  // 3 s as 600 ms
    TicketDetailScreen* s = open();
    const ChatEvent typing{"typing", QJsonObject{{"from", "support"}}};
    s->_onChatEvent(ChatEvent{"typing", QJsonObject{{"from", "user"}}});
    QVERIFY(!s->supportTyping());
    // The line's own timer runs on the clock: the waits below are time passing, and what is seen
    // is judged by when it was seen (a slow machine may sleep past a line's end).
    QElapsedTimer clock;
    s->_onChatEvent(typing);
    clock.start();
    QVERIFY(s->supportTyping());
    QVERIFY(shown(s, "ticketTyping"));
    QTest::qWait(400);
    const qint64 restartedAt = clock.elapsed();
    s->_onChatEvent(typing);  // 2 "seconds" later: the line restarts its 3
    QVERIFY(s->typingRemainingMs() > 500);
    QTest::qWait(int(std::max<qint64>(0, 650 - clock.elapsed())));  // past the first event's end
    QVERIFY2(s->supportTyping() || clock.elapsed() - restartedAt >= 570,
             qPrintable(QString("gone %1 ms after the second signal").arg(clock.elapsed() - restartedAt)));
    QTRY_VERIFY_WITH_TIMEOUT(!s->supportTyping(), 2000);
    QVERIFY(!shown(s, "ticketTyping"));

    // A support message ends it at once.
    s->_onChatEvent(typing);
    QVERIFY(s->supportTyping());
    s->_onChatEvent(ChatEvent{"message", detailMessage(kDetailLong, "support", "Try again now", "2026-03-05T09:00:00Z")});
    QVERIFY(!s->supportTyping());
    QCOMPARE(s->typingRemainingMs(), -1);
  }

  void liveEvents() {
    TicketDetailScreen* s = open();
    // Live messages are rows added in place: the thread is never rebuilt under the reader.
    QSignalSpy resets(s->threadModel(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(s->threadModel(), &QAbstractItemModel::rowsInserted);
    const QJsonObject once = detailMessage(kDetailLong, "support", "Fixed on our side", "2026-03-05T09:00:00Z");
    s->_onChatEvent(ChatEvent{"message", once});
    QCOMPARE(rows(s), 41);
    QCOMPARE(TicketMessageDelegate::authorLine(s->threadModel()->messages().last()), QString("Mina · Support"));
    // The same message again: shown once, but the status it brings still applies.
    s->_onChatEvent(ChatEvent{"message", detailMessage(kDetailLong, "support", "Fixed on our side", "2026-03-05T09:00:00Z",
                                                      "answered")});
    QCOMPARE(rows(s), 41);
    QCOMPARE(s->ticket()->status, QString("answered"));
    QCOMPARE(s->findChild<Chip*>("ticketStatusPill")->label(), QString("Answered"));
    // Another ticket's message and status change nothing.
    s->_onChatEvent(ChatEvent{"message", detailMessage("other", "support", "Not yours", "2026-03-05T09:01:00Z")});
    s->_onChatEvent(ChatEvent{"status", QJsonObject{{"ticketId", "other"}, {"status", "closed"}}});
    QCOMPARE(rows(s), 41);
    QCOMPARE(s->ticket()->status, QString("answered"));
    QCOMPARE(resets.count(), 0);
    QCOMPARE(inserted.count(), 1);
    // A status without a ticket id is this ticket's: closed hides the reply bar and the close action.
    s->_onChatEvent(ChatEvent{"status", QJsonObject{{"status", "closed"}}});
    QVERIFY(shown(s, "ticketClosedBand"));
    QVERIFY(!shown(s, "ticketReplyBar"));
    QVERIFY(!shown(s, "ticketClose"));
  }

  void aLiveDropFallsBackAndReconnects() {
    TicketDetailScreen* s = open();
    dropSupportChat(m_s->dev.server());
    QTRY_COMPARE(text(s, "ticketLive"), QString::fromUtf8("Connecting…"));
    QTRY_COMPARE(text(s, "ticketLive"), QString("Live"));
  }

  // The close is sent at once and holds the page until it has ended; a lost answer is settled by
  // the ticket read again: closed there, it is said as done, open, as refused.
  void closingAsksNothing_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<bool>("readFails");
    QTest::addColumn<QString>("snack");
    QTest::addColumn<bool>("closed");
    QTest::newRow("closed") << 0 << false << false << "Ticket closed" << true;
    QTest::newRow("refused") << 403 << false << false << "Could not close the ticket" << false;
    QTest::newRow("lost, carried out") << 0 << true << false << "Ticket closed" << true;
    QTest::newRow("lost, not carried out") << 503 << true << false << "Could not close the ticket" << false;
    QTest::newRow("lost, the read after failing") << 0 << true << true << TicketDetailScreen::kMayHaveClosed << false;
  }
  void closingAsksNothing() {
    QFETCH(int, status);
    QFETCH(bool, drop);
    QFETCH(bool, readFails);
    QFETCH(QString, snack);
    QFETCH(bool, closed);
    // A lost close is told by the page alone: no live status shows it meanwhile.
    if (drop) refuseChat();
    m_s->window.nav->push(new QWidget);  // somewhere to go back to
    TicketDetailScreen* s = open(kDetailLong, !drop);
    const QString close = kDetailTickets + kDetailLong + "/close";
    // Held until the further presses and the ways out have been tried.
    m_s->dev->scriptFault("PATCH", close, DevFault{.status = status, .body = status && !drop ? "{}" : QByteArray(),
                                                   .drop = drop, .gated = true});
    if (readFails) m_s->dev->scriptFault("GET", kDetailTickets + kDetailLong, DevFault{.status = 500, .times = -1});
    // The reader is part way up the thread; the closed ticket's copy does not move the thread.
    QScrollBar* bar = s->thread()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
    bar->setValue(bar->maximum() / 2);
    const int place = bar->value();
    QSignalSpy resets(s->threadModel(), &QAbstractItemModel::modelReset);
    const int depth = m_s->window.nav->depth();
    s->findChild<QAbstractButton*>("ticketClose")->click();
    QVERIFY(s->closing());
    s->findChild<QAbstractButton*>("ticketClose")->click();  // a second tap while the first runs
    s->_close();
    // Neither Esc nor the back arrow leaves the page before the outcome is told on it.
    QVERIFY(holdsWrite(s));
    QTRY_COMPARE(m_s->dev->heldAt("PATCH", close), 1);
    QTest::keyClick(s, Qt::Key_Escape);
    s->findChild<QAbstractButton*>("ticketBack")->click();
    QCOMPARE(m_s->window.nav->depth(), depth);
    QVERIFY(s->closing());
    QCOMPARE(m_s->dev->release("PATCH", close), 1);
    QTRY_COMPARE(this->snack(), snack);
    // A close no read could tell about waits for the ticket read again.
    QTRY_VERIFY(!s->closing());
    QCOMPARE(m_s->window.overlays->count(), 0);
    QCOMPARE(m_s->dev.sent(close, "PATCH"), 1);
    QCOMPARE(shown(s, "ticketReplyBar"), !closed);
    QCOMPARE(shown(s, "ticketClosedBand"), closed);
    QCOMPARE(shown(s, "ticketClose"), !closed);
    if (!drop) QVERIFY(s->chat()->isConnected());  // the connection outlives the close
    QCOMPARE(resets.count(), 0);
    QCOMPARE(rows(s), 40);
    QVERIFY(TestWait::quiet());
    QCOMPARE(bar->value(), place);
    QCOMPARE(m_s->dev.sent(close, "PATCH"), 1);
    // Released: the back arrow leaves.
    QVERIFY(!holdsWrite(s));
    s->findChild<QAbstractButton*>("ticketBack")->click();
    QTRY_COMPARE(m_s->window.nav->depth(), depth - 1);
  }

  // A close whose answer is lost and whose read after it fails: the ticket is read again quietly,
  // and a press meanwhile waits for that read rather than closing the ticket a second time. The
  // read shows it closed, and the page follows.
  void aLostCloseReadsTheTicketAgain() {
    refuseChat();
    TicketDetailScreen* s = open(kDetailLong, false);
    const QString close = kDetailTickets + kDetailLong + "/close";
    // Carried out, its answer lost; the read after it fails, the next one is held until let go.
    const QString read = kDetailTickets + kDetailLong;
    m_s->dev->scriptFault("PATCH", close, DevFault{.times = -1, .drop = true});
    m_s->dev->scriptFault("GET", read, DevFault{.status = 500});
    m_s->dev->scriptFault("GET", read, DevFault{.gated = true});
    s->findChild<QAbstractButton*>("ticketClose")->click();
    QTRY_COMPARE_WITH_TIMEOUT(snack(), TicketDetailScreen::kMayHaveClosed, TestTiming::held(5000));
    QVERIFY(shown(s, "ticketReplyBar"));
    // The read runs: two presses send nothing, and the page is not held by a read.
    QTRY_COMPARE(m_s->dev->heldAt("GET", read), 1);
    QVERIFY(s->closing());
    s->findChild<QAbstractButton*>("ticketClose")->click();
    s->_close();
    QVERIFY(!holdsWrite(s));
    QCOMPARE(m_s->dev->release("GET", read), 1);
    QTRY_VERIFY(shown(s, "ticketClosedBand"));
    QVERIFY(!shown(s, "ticketReplyBar"));
    QVERIFY(!shown(s, "ticketClose"));
    QTRY_VERIFY(!s->closing());
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(m_s->dev.sent(close, "PATCH"), 1);
  }

  // A quiet read sent before a close and answered after it is older than the close's answer: it
  // is dropped, and the ticket stays closed.
  void aReadOlderThanTheCloseIsDropped() {
    TicketDetailScreen* s = open();
    // What the read sent on the reconnect answers, held until the close has been answered: the
    // ticket as it stood, open.
    const QString path = kDetailTickets + kDetailLong;
    QJsonObject before;
    for (const DevTicket& t : m_s->dev.server().state().tickets)
      if (t.id == kDetailLong) {
        QJsonArray messages;
        for (const DevTicketMessage& m : t.messages)
          messages.append(QJsonObject{{"sender", m.sender}, {"authorName", m.authorName}, {"body", m.body},
                                      {"createdAt", m.createdAt.toUTC().toString(Qt::ISODateWithMs)}});
        before = {{"_id", t.id}, {"subject", t.subject}, {"category", t.category}, {"status", "open"},
                  {"username", t.username}, {"messages", messages}};
      }
    m_s->dev->scriptFault("GET", path,
                          DevFault{.status = 200, .body = QJsonDocument(QJsonObject{{"data", before}}).toJson(), .gated = true});
    dropSupportChat(m_s->dev.server());
    QTRY_COMPARE(text(s, "ticketLive"), QString::fromUtf8("Connecting…"));
    QTRY_COMPARE(text(s, "ticketLive"), QString("Live"));
    QTRY_COMPARE(m_s->dev->heldAt("GET", path), 1);
    s->findChild<QAbstractButton*>("ticketClose")->click();
    QTRY_COMPARE(snack(), QString("Ticket closed"));
    QVERIFY(shown(s, "ticketClosedBand"));
    QCOMPARE(m_s->dev->release("GET", path), 1);
    QVERIFY(TestWait::noRequestOut());
    QCoreApplication::processEvents();
    QCOMPARE(s->ticket()->status, QString("closed"));
    QVERIFY(shown(s, "ticketClosedBand"));
    QVERIFY(!shown(s, "ticketReplyBar"));
    QVERIFY(!shown(s, "ticketClose"));
  }

  // The window changes size under the thread: a reader at the end keeps the newest message whole
  // at the bottom, one part way up keeps the message at the top where it was, through the page's
  // own layout, the list's delayed one and the rows measured after them.
  void aResizeKeepsTheReadersPlace_data() {
    QTest::addColumn<bool>("atEnd");
    QTest::addColumn<int>("messages");
    QTest::addColumn<bool>("covered");
    QTest::newRow("at the end") << true << 40 << false;
    QTest::newRow("part way up") << false << 40 << false;
    // All of it in view in the wide window, more than the view holds in the narrow one.
    QTest::newRow("a short thread outgrowing the view") << true << 5 << false;
    // Another page over the thread while the window changes size: the thread takes the new size
    // only when it shows again.
    QTest::newRow("at the end, covered") << true << 40 << true;
    QTest::newRow("part way up, covered") << false << 40 << true;
  }
  void aResizeKeepsTheReadersPlace() {
    QFETCH(bool, atEnd);
    QFETCH(int, messages);
    QFETCH(bool, covered);
    // Messages of a few lines, which wrap to more lines in the narrower window's bubbles.
    for (DevTicket& t : m_s->dev.server().state().tickets)
      if (t.id == kDetailLong) {
        t.messages.resize(messages);
        for (qsizetype i = 0; i < t.messages.size(); ++i)
          t.messages[i].body += QString(" the withdrawal is still pending after the second check").repeated(1 + i % 4);
      }
    m_s->window.resize(1400, 900);
    TicketDetailScreen* s = open();
    QListView* list = s->thread();
    QScrollBar* bar = list->verticalScrollBar();
    QTRY_VERIFY(bar->value() == bar->maximum());
    QCOMPARE(bar->maximum() > 0, messages > 5);
    const QPersistentModelIndex last = s->threadModel()->index(rows(s) - 1);
    const QPersistentModelIndex anchor = s->threadModel()->index(std::min(15, rows(s) - 1));
    if (!atEnd) {
      list->scrollTo(anchor, QAbstractItemView::PositionAtTop);
      bar->setValue(bar->value() + 9);  // the top row partly scrolled away
    }
    const int top = list->visualRect(anchor).top();
    const auto verifyPlace = [&](const QString& when) {
      if (atEnd) {
        // The newest message whole at the bottom, or whole under the rest where all of it fits.
        const int bottom = list->visualRect(last).bottom(), viewBottom = list->viewport()->height() - 1;
        QVERIFY2(bar->maximum() > 0 ? bottom == viewBottom : bottom <= viewBottom, qPrintable(when));
      } else {
        QVERIFY2(list->visualRect(anchor).top() == top, qPrintable(when));
      }
    };
    for (const QSize size : {QSize(800, 900), QSize(1400, 900), QSize(800, 600), QSize(1100, 900)}) {
      if (covered) {
        m_s->window.nav->push(new QWidget);
        QTRY_VERIFY(!list->isVisible());
      }
      m_s->window.resize(size.width(), size.height());
      if (covered) {
        m_s->window.nav->pop();
        QTRY_VERIFY(list->isVisible());
      }
      const QString at = QString("%1x%2").arg(size.width()).arg(size.height());
      verifyPlace(at);
      QTest::qWait(150);  // the list's own delayed layout, and the rows measured after it
      QTRY_VERIFY(!qobject_cast<TicketMessageDelegate*>(list->itemDelegate())->sizer().measuring());
      verifyPlace(at + ", settled");
      // Laid out for the new width: a layout now moves no row.
      const QRect laid = list->visualRect(last);
      list->doItemsLayout();
      QVERIFY2(list->visualRect(last) == laid, qPrintable(at));
    }
  }

  void theReplyFieldGrowsFromOneToFiveLines() {
    TicketDetailScreen* s = open();
    TextArea* field = s->replyField();
    QCOMPARE(field->shownLines(), 1);
    const int oneLine = field->height();
    QTest::keyClick(field->edit(), Qt::Key_Return, Qt::ShiftModifier);  // a new line, not a send
    field->edit()->insertPlainText("second");
    QCOMPARE(field->shownLines(), 2);
    QVERIFY(field->height() > oneLine);
    field->setText("1\n2\n3\n4\n5\n6\n7");
    QCOMPARE(field->shownLines(), 5);
    QCOMPARE(rows(s), 40);
  }

  void theTimeText_data() {
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("text");
    QTest::newRow("morning") << QDateTime(QDate(2025, 3, 5), QTime(9, 7)) << "Mar 5, 09:07";
    QTest::newRow("evening") << QDateTime(QDate(2026, 12, 31), QTime(23, 59)) << "Dec 31, 23:59";
  }
  void theTimeText() {
    QFETCH(QDateTime, at);
    QTEST(TicketMessageDelegate::timeText(at), "text");
    QCOMPARE(TicketMessageDelegate::timeText(std::nullopt), QString());
  }

  void bubblesTakeAtMost72PercentOfTheWindow() {
    TicketMessageDelegate d;
    d.setWindowWidth(1000);
    QVERIFY(d.textWidth(1000) + 28 <= 720);
    d.setWindowWidth(600);
    QVERIFY(d.textWidth(600) + 28 <= 432);
    // A long line wraps inside the bubble instead of widening it.
    TicketThreadModel model;
    TicketMessage m;
    m.body = QString(400, 'w');
    model.append(m);
    const auto& laid = model.laid(0, d.textWidth(600));
    QVERIFY(laid.lines.size() > 1);
    QVERIFY(laid.widest <= d.textWidth(600));
  }
};

TAVLEN_TEST(TestTicketDetail);

#include "test_ticket_detail.moc"
