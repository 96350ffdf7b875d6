// The assistant panel with its client, against the development back end, and with a stand-in for
// the speech recognizer.
#include <QAbstractButton>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <memory>

#include "await_task.h"
#include "fixture.h"
#include "readable_labels.h"
#include "platform/speech_recognizer.h"
#include "services/ai_service.h"
#include "services/auth_service.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "test_timing.h"
#include "ui/text_label.h"
#include "widgets/assistant/ai_assistant_chat.h"

namespace {
const QString kChat = "/api/3012/ai/chat";

// A recognizer whose answers the test decides and whose handlers the test calls.
class FakeRecognizer : public SpeechRecognizer {
 public:
  bool available = true;
  int listens = 0;
  int stops = 0;
  int cancels = 0;
  bool active = false;
  ErrorHandler onError;
  StatusHandler onStatus;
  ResultHandler onResult;

  QCoro::Task<bool> initialize(ErrorHandler error, StatusHandler status) override {
    onError = std::move(error);
    onStatus = std::move(status);
    co_return available;
  }
  void listen(ResultHandler result) override {
    ++listens;
    active = true;
    onResult = std::move(result);
    if (onStatus) onStatus(kListening);
  }
  QCoro::Task<> stop() override {
    ++stops;
    active = false;
    if (onStatus) onStatus(kDone);
    co_return;
  }
  void cancel() override {
    ++cancels;
    active = false;
  }
  bool isListening() const override { return active; }
};

QPlainTextEdit* fieldOf(AiAssistantChat* panel) { return child<QPlainTextEdit>(panel, "aiChatField"); }

void type(AiAssistantChat* panel, const QString& text) {
  fieldOf(panel)->setFocus();
  fieldOf(panel)->setPlainText(text);
  fieldOf(panel)->moveCursor(QTextCursor::End);
}

void clickSend(AiAssistantChat* panel) { QTest::mouseClick(child<QAbstractButton>(panel, "aiChatSend"), Qt::LeftButton); }

QString lastEntry(AiAssistantChat* panel) {
  return panel->entries().isEmpty() ? QString() : panel->entries().last().text;
}
}  // namespace

class TestAiAssistant : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<SignedInWindow> m_session;
  std::unique_ptr<FakeRecognizer> m_speech;
  std::unique_ptr<SpeechRecognizer> m_moduleSpeech;
  QPointer<AiAssistantChat> m_panel;

  AiAssistantChat* open() {
    m_panel = new AiAssistantChat([] {}, &m_session->window.root);
    m_panel->setGeometry(16, 16, 360, AiAssistantChat::kHeight);
    m_panel->show();
    return m_panel;
  }
  DevServer& server() { return m_session->dev.server(); }

 private Q_SLOTS:
  void init() {
    m_speech = std::make_unique<FakeRecognizer>();
    SpeechRecognizer::setSharedForTests(m_speech.get());
    m_session = std::make_unique<SignedInWindow>();
  }
  void cleanup() {
    delete m_panel;
    m_session.reset();
    SpeechRecognizer::setSharedForTests(nullptr);
    m_speech.reset();
    m_moduleSpeech.reset();
    AiService::setTimeLimitForTests(0);
  }

  // What the conversation shows for each kind of reply; the question goes alone with the session.
  void replies_data() {
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("status");  // 0: the back end answers itself
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("failed");  // no answer: drawn as a failure
    QTest::addColumn<bool>("retry");   // with Retry under it
    QTest::newRow("a sample") << "How does Fast Toman Withdraw work?" << 0 << QByteArray()
                              << "Fast Toman Withdraw sells the crypto you choose" << false << false;
    QTest::newRow("anything else") << "Can I export my trades?" << 0 << QByteArray()
                                   << "I can help with Tavlen's features" << false << false;
    QTest::newRow("503 with message") << "q" << 503 << QByteArray(R"({"message":"Assistant is resting <b>now</b>"})")
                                      << "Assistant is resting <b>now</b>" << true << true;
    QTest::newRow("503 without message") << "q" << 503 << QByteArray(R"({"error":"busy"})")
                                         << "The AI assistant is unavailable." << true << true;
    QTest::newRow("502 HTML page") << "q" << 502
                                   << QByteArray("<html><body><h1>502 Bad Gateway</h1></body></html>")
                                   << "Could not connect to the AI assistant." << true << true;
    QTest::newRow("200 not JSON") << "q" << 200 << QByteArray("ok") << "Could not connect to the AI assistant." << true << true;
    QTest::newRow("200 a list") << "q" << 200 << QByteArray("[]") << "Could not connect to the AI assistant." << true << true;
    QTest::newRow("data a list") << "q" << 200 << QByteArray(R"({"data":[]})") << "No answer received." << true << true;
    QTest::newRow("no answer") << "q" << 200 << QByteArray(R"({"data":{}})") << "No answer received." << true << true;
    QTest::newRow("answer a number") << "q" << 201 << QByteArray(R"({"data":{"answer":42}})") << "42" << false << false;
    // The back end refuses the question itself: asking it again would be refused again.
    QTest::newRow("400 too long") << "q" << 400
                                  << QByteArray(R"({"message":"message is too long","code":"AI_MESSAGE_TOO_LONG"})")
                                  << "message is too long" << true << false;
    QTest::newRow("429 rate limited") << "q" << 429 << QByteArray(R"({"message":"Slow down"})") << "Slow down" << true
                                      << true;
  }
  void replies() {
    QFETCH(QString, question);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    QFETCH(bool, failed);
    QFETCH(bool, retry);
    if (status) server().scriptFault("POST", kChat, DevFault{.status = status, .body = body});
    AiAssistantChat* panel = open();
    type(panel, "  " + question + "\n");
    clickSend(panel);
    QCOMPARE(panel->entries().size(), 1);
    QCOMPARE(panel->entries().first().fromUser, true);
    QCOMPARE(panel->entries().first().text, question);
    QCOMPARE(fieldOf(panel)->toPlainText(), QString());
    QTRY_COMPARE(panel->entries().size(), 2);
    QCOMPARE(panel->entries().last().fromUser, false);
    QVERIFY2(lastEntry(panel).startsWith(shown), qPrintable(lastEntry(panel)));
    // A failure is drawn as one, never as the assistant's answer; Retry only where asking again may answer.
    QCOMPARE(panel->entries().last().failed, failed);
    QCOMPARE(panel->findChildren<QWidget*>("aiChatRetry").size(), retry ? 1 : 0);
    // Server text stays plain text in its bubble.
    const auto bubbles = panel->findChildren<QWidget*>(failed ? "aiChatFailureBubble" : "aiChatAnswerBubble");
    QCOMPARE(bubbles.size(), 1);
    QVERIFY(bubbles.first()->maximumWidth() <= AiAssistantChat::kBubbleMaxWidth);
    QCOMPARE(bubbles.first()->findChild<QLabel*>("aiChatBubbleText")->textFormat(), Qt::PlainText);
    QVERIFY(!panel->busy());
    QVERIFY(fieldOf(panel)->isEnabled());

    const DevRequest sent = server().lastRequest(kChat);
    QCOMPARE(sent.method, QString("POST"));
    QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
    QVERIFY(sent.header("Authorization").startsWith("Bearer "));
    QCOMPARE(sent.jsonObject(), QJsonObject({{"message", question}}));
  }

  // Busy locks the field and both buttons; a reply that never comes ends as a connection failure.
  void timeOutWhileBusy() {
    AiService::setTimeLimitForTests(TestTiming::held(400));
    // Never answered within the row: the time limit ends it.
    server().scriptFault("POST", kChat, DevFault{.gated = true});
    AiAssistantChat* panel = open();
    type(panel, "Still there?");
    clickSend(panel);
    QVERIFY(panel->busy());
    QVERIFY(!fieldOf(panel)->isEnabled());
    QVERIFY(!child<QAbstractButton>(panel, "aiChatSend")->isEnabled());
    QVERIFY(!child<QAbstractButton>(panel, "aiChatMic")->isEnabled());
    QVERIFY(child<QWidget>(panel, "aiChatSpinner")->isVisible());
    QTRY_COMPARE(lastEntry(panel), QString("Could not connect to the AI assistant."));
    QVERIFY(!panel->busy());
    QVERIFY(child<QAbstractButton>(panel, "aiChatMic")->isEnabled());
    QVERIFY(!child<QWidget>(panel, "aiChatSpinner")->isVisible());
  }

  // Retry on a failure asks the same question once more; its answer lands below as an answer.
  void retryAsksAgain() {
    server().scriptFault("POST", kChat, DevFault{.status = 503, .body = "{}"});
    AiAssistantChat* panel = open();
    type(panel, "Can I export my trades?");
    clickSend(panel);
    QTRY_COMPARE(panel->entries().size(), 2);
    QVERIFY(panel->entries().last().failed);
    QCOMPARE(lastEntry(panel), AiService::kUnavailable);
    auto* retry = child<QAbstractButton>(panel, "aiChatRetry");
    QTest::mouseClick(retry, Qt::LeftButton);
    QVERIFY(panel->busy());
    QVERIFY(!retry->isVisible());
    QTRY_COMPARE(panel->entries().size(), 3);
    QVERIFY(!panel->entries().last().failed);
    QVERIFY(lastEntry(panel).startsWith("I can help with Tavlen's features"));
    QCOMPARE(m_session->dev.sent(kChat), 2);
    QCOMPARE(server().lastRequest(kChat).jsonObject(), QJsonObject({{"message", "Can I export my trades?"}}));
  }

  // New entries land below; the list stays where the user left it.
  void listDoesNotScrollByItself() {
    AiAssistantChat* panel = open();
    auto* bar = child<QScrollArea>(panel, "aiChatList")->verticalScrollBar();
    for (const QString q : {"How does Fast Toman Withdraw work?", "Explain today's market movement."}) {
      const int before = panel->entries().size();
      type(panel, q);
      clickSend(panel);
      QTRY_COMPARE(panel->entries().size(), before + 2);
      TestWait::settled();
      QCOMPARE(bar->value(), 0);
    }
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum() / 2);
    const int position = bar->value();
    type(panel, "What is my USDT balance?");
    clickSend(panel);
    QTRY_COMPARE(panel->entries().size(), 6);
    TestWait::settled();
    QCOMPARE(bar->value(), position);
  }

  // The back end refuses what the panel never sends, in its own words.
  void backEndRefusesBlankQuestions() {
    const AiReply reply = TestAwait::finish(AiService().ask("   "));
    QCOMPARE(reply.answer, std::nullopt);
    QCOMPARE(reply.error, std::optional<QString>("message is required"));
  }

  void withoutSessionNothingIsSent() {
    AuthService::resetForTests();
    AiAssistantChat* panel = open();
    type(panel, "Hello?");
    clickSend(panel);
    QTRY_COMPARE(lastEntry(panel), QString("Session expired. Please sign in again."));
    QCOMPARE(m_session->dev.sent(kChat), 0);
  }

  // Blank questions send nothing; Enter writes a new line and Ctrl+Enter sends; two in a row each go alone.
  // The field, locked while the answer comes, has the keyboard back after it.
  void blanksAndKeys_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("spaces") << "    ";
    QTest::newRow("lines and tabs") << "\n\t \n";
  }
  void blanksAndKeys() {
    QFETCH(QString, text);
    QWidget* window = m_session->window.root.window();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    AiAssistantChat* panel = open();
    type(panel, text);
    clickSend(panel);
    QTest::keyClick(fieldOf(panel), Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(panel->entries().isEmpty());
    QVERIFY(child<QWidget>(panel, "aiChatEmpty")->isVisible());
    QCOMPARE(m_session->dev.sent(kChat), 0);

    type(panel, "first");
    QTest::keyClick(fieldOf(panel), Qt::Key_Return);
    QCOMPARE(fieldOf(panel)->toPlainText(), QString("first\n"));
    QVERIFY(panel->entries().isEmpty());
    QTest::keyClick(fieldOf(panel), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(panel->entries().size(), 1);
    QVERIFY(!child<QWidget>(panel, "aiChatEmpty")->isVisible());
    // Locked while the answer comes, the field's focus waits in the panel, on none of its controls.
    QVERIFY(!fieldOf(panel)->isEnabled());
    QWidget* waiting = QApplication::focusWidget();
    QVERIFY(waiting && panel->isAncestorOf(waiting) && !(waiting->focusPolicy() & Qt::TabFocus));
    QTRY_COMPARE(panel->entries().size(), 2);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(fieldOf(panel)));
    type(panel, "second");
    clickSend(panel);
    QTRY_COMPARE(panel->entries().size(), 4);
    QCOMPARE(m_session->dev.sent(kChat), 2);
    QCOMPARE(server().lastRequest(kChat).jsonObject(), QJsonObject({{"message", "second"}}));
  }

  // A second send while the first waits is ignored.
  void oneQuestionAtATime() {
    // Held until the second send has been tried.
    server().scriptFault("POST", kChat, DevFault{.gated = true});
    AiAssistantChat* panel = open();
    type(panel, "one");
    clickSend(panel);
    QTRY_COMPARE(server().heldAt("POST", kChat), 1);
    fieldOf(panel)->setEnabled(true);  // even if the field were reached, Ctrl+Enter is ignored
    type(panel, "two");
    QTest::keyClick(fieldOf(panel), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(panel->entries().size(), 1);
    QCOMPARE(server().release("POST", kChat), 1);
    QTRY_COMPARE(panel->entries().size(), 2);
    QCOMPARE(m_session->dev.sent(kChat), 1);
  }

  // The sample questions type at one character a tick, hold 14 ticks, erase, then the next follows.
  void hintTicks_data() {
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("hint");
    const QString first = "What is my USDT balance?";  // 24 characters
    QTest::newRow("before the first tick") << 0 << "Ask a Tavlen question...";
    QTest::newRow("one") << 1 << "W";
    QTest::newRow("typed whole") << 24 << first;
    QTest::newRow("held 14") << 24 + 14 << first;
    QTest::newRow("erasing on the 15th") << 24 + 15 << first.chopped(1);
    QTest::newRow("all but one erased") << 24 + 14 + 23 << "W";
    QTest::newRow("erased: the hint text") << 24 + 14 + 24 << "Ask a Tavlen question...";
    QTest::newRow("next sample") << 24 + 14 + 25 << "H";
    const int second = 34;  // "How does Fast Toman Withdraw work?"
    const int cycle2 = 24 + 14 + 24 + second + 14 + second;
    QTest::newRow("third sample") << cycle2 + 1 << "E";
    const int third = 32;  // "Explain today's market movement."
    QTest::newRow("back to the first") << cycle2 + third + 14 + third + 1 << "W";
  }
  void hintTicks() {
    QFETCH(int, ticks);
    QFETCH(QString, hint);
    AiAssistantChat* panel = open();
    auto* timer = child<QTimer>(panel, "aiHintTimer");
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 75);
    timer->stop();  // the test ticks it
    for (int i = 0; i < ticks; ++i) panel->hintTick();
    QCOMPARE(fieldOf(panel)->placeholderText(), hint);
  }

  void hintFreezesWhileTyping() {
    AiAssistantChat* panel = open();
    child<QTimer>(panel, "aiHintTimer")->stop();
    for (int i = 0; i < 3; ++i) panel->hintTick();
    QCOMPARE(fieldOf(panel)->placeholderText(), QString("Wha"));
    type(panel, " ");
    for (int i = 0; i < 40; ++i) panel->hintTick();
    QCOMPARE(panel->hintShown(), QString("Wha"));
    type(panel, "");
    panel->hintTick();
    QCOMPARE(fieldOf(panel)->placeholderText(), QString("What"));
  }

  // The hint's timer wakes nothing while the hint cannot show: text in the field, or the panel closed.
  void hintSleepsWhileItCannotShow() {
    AiAssistantChat* panel = open();
    auto* timer = child<QTimer>(panel, "aiHintTimer");
    QVERIFY(timer->isActive());
    type(panel, "balance");
    QVERIFY(!timer->isActive());
    type(panel, "");
    QVERIFY(timer->isActive());
    panel->hide();
    QVERIFY(!timer->isActive());
    panel->show();
    QVERIFY(timer->isActive());
  }

  void closingForgetsTheConversation() {
    AiAssistantChat* panel = open();
    type(panel, "remember me");
    clickSend(panel);
    QTRY_COMPARE(panel->entries().size(), 2);
    delete m_panel;
    panel = open();
    QVERIFY(panel->entries().isEmpty());
    QCOMPARE(child<TextLabel>(panel, "aiChatEmpty")->text(), QString("Try: \u201CHow does Fast Toman Withdraw work?\u201D"));
  }

  // --- speech through the stand-in ---

  // The panel's own texts (the invitation, the intro, a microphone error) read on it in both themes.
  void labelsRead_data() {
    addThemeRows();
  }
  void labelsRead() {
    QFETCH(bool, dark);
    const ThemeForTest theme(dark);
    m_speech->available = false;
    AiAssistantChat* panel = open();
    QTest::mouseClick(child<QAbstractButton>(panel, "aiChatMic"), Qt::LeftButton);
    QTRY_VERIFY(!panel->micError().isEmpty());
    QCOMPARE(unreadableLabels(panel, AppColors{dark}.surface()).join(" / "), QString());
  }

  void refusedMicrophoneThenAllowed() {
    m_speech->available = false;
    AiAssistantChat* panel = open();
    auto* mic = child<QAbstractButton>(panel, "aiChatMic");
    QCOMPARE(shownToolTip(mic), QString("Ask by voice"));
    QTest::mouseClick(mic, Qt::LeftButton);
    QTRY_COMPARE(panel->micError(), QString("Please allow microphone access for Tavlen, then try again."));
    QVERIFY(child<QWidget>(panel, "aiChatMicError")->isVisible());
    QCOMPARE(m_speech->listens, 0);
    QVERIFY(!panel->listening());
    // Typing still works.
    type(panel, "typed instead");
    clickSend(panel);
    QTRY_COMPARE(panel->entries().size(), 2);

    m_speech->available = true;
    QTest::mouseClick(mic, Qt::LeftButton);
    QTRY_VERIFY(panel->listening());
    QCOMPARE(panel->micError(), QString());
    QVERIFY(!child<QWidget>(panel, "aiChatMicError")->isVisible());
    QCOMPARE(shownToolTip(mic), QString("Stop listening"));
  }

  // An installation without the speech module: the microphone says speech is unavailable (not
  // that access was refused), every press alike, and typing still works.
  void speechModuleMissing() {
    m_moduleSpeech = SpeechRecognizer::fromModule({QDir::tempPath() + "/no-tavlen-modules-here"});
    SpeechRecognizer::setSharedForTests(m_moduleSpeech.get());
    AiAssistantChat* panel = open();
    auto* mic = child<QAbstractButton>(panel, "aiChatMic");
    for (int press = 0; press < 2; ++press) {
      QTest::mouseClick(mic, Qt::LeftButton);
      QTRY_COMPARE(panel->micError(), QString("Speech input is unavailable."));
      QVERIFY(!panel->listening());
    }
    QVERIFY(child<QWidget>(panel, "aiChatMicError")->isVisible());
    type(panel, "typed instead");
    clickSend(panel);
    QTRY_COMPARE(panel->entries().size(), 2);
  }

  void failureWhileListening() {
    AiAssistantChat* panel = open();
    QTest::mouseClick(child<QAbstractButton>(panel, "aiChatMic"), Qt::LeftButton);
    QTRY_VERIFY(panel->listening());
    m_speech->onError("audio device lost");
    QVERIFY(!panel->listening());
    QCOMPARE(panel->micError(), QString("Microphone is unavailable."));
  }

  // Partial words fill the field as they come; the final one ends listening and nothing is sent.
  void partialThenFinal() {
    AiAssistantChat* panel = open();
    auto* mic = child<QAbstractButton>(panel, "aiChatMic");
    QTest::mouseClick(mic, Qt::LeftButton);
    QTRY_VERIFY(panel->listening());
    m_speech->onResult(SpeechResult{"what is", false});
    QCOMPARE(fieldOf(panel)->toPlainText(), QString("what is"));
    QCOMPARE(fieldOf(panel)->textCursor().position(), 7);
    QVERIFY(panel->listening());
    m_speech->onResult(SpeechResult{"what is my balance", true});
    QCOMPARE(fieldOf(panel)->toPlainText(), QString("what is my balance"));
    QVERIFY(!panel->listening());
    QCOMPARE(shownToolTip(mic), QString("Ask by voice"));
    QVERIFY(panel->entries().isEmpty());
    QCOMPARE(m_session->dev.sent(kChat), 0);
  }

  void micButtonStopsListening() {
    AiAssistantChat* panel = open();
    auto* mic = child<QAbstractButton>(panel, "aiChatMic");
    QTest::mouseClick(mic, Qt::LeftButton);
    QTRY_VERIFY(panel->listening());
    QTest::mouseClick(mic, Qt::LeftButton);
    QTRY_VERIFY(!panel->listening());
    QCOMPARE(m_speech->stops, 1);
    QCOMPARE(m_speech->listens, 1);
  }

  // Closing the panel while it listens ends the session; what arrives later goes nowhere.
  void closingCancelsListening() {
    AiAssistantChat* panel = open();
    QTest::mouseClick(child<QAbstractButton>(panel, "aiChatMic"), Qt::LeftButton);
    QTRY_VERIFY(panel->listening());
    delete m_panel;
    QCOMPARE(m_speech->cancels, 1);
    QVERIFY(!m_speech->isListening());
    m_speech->onResult(SpeechResult{"too late", true});
    m_speech->onStatus(SpeechRecognizer::kDone);
    m_speech->onError("late");
  }

  void closingWithoutSpeechLeavesTheRecognizer() {
    open();
    delete m_panel;
    QCOMPARE(m_speech->cancels, 0);
  }
};

TAVLEN_TEST(TestAiAssistant);
#include "test_ai_assistant.moc"
