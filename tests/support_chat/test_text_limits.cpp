// Every field whose text the back end limits, with the pastes people make: a huge one, control
// characters, right-to-left text and emoji. The field stops at the limit (never inside a
// character), control characters other than line breaks and tabs never leave the program, and
// everything else arrives as typed.
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <functional>
#include <memory>

#include "dev_fixture.h"
#include "screens/support_screen.h"
#include "screens/ticket_detail_screen.h"
#include "services/ticket_chat_connection.h"
#include "services/user_text.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "ui/detach.h"
#include "ui/overlay_host.h"
#include "widgets/assistant/ai_assistant_chat.h"
#include "widgets/kit/button.h"
#include "widgets/kit/text_area.h"
#include "widgets/kit/text_field.h"
#include "widgets/social/idea_composer.h"

namespace {
const QString kLimitsTicket = "6651a0d4c3b2e10000000002";

// One field on its screen, open: its editor, how to send, and what the back end received there
// (nothing until it did).
struct LimitedField {
  QWidget* editor = nullptr;
  int max = 0;
  std::function<void()> send;
  std::function<std::optional<QString>()> received;
};

std::optional<QString> bodyMember(DevFixture& dev, const QString& method, const QString& path, const QString& key) {
  for (const DevRequest& r : dev->requests())
    if (r.method == method && r.path == path) return QJsonDocument::fromJson(r.body).object().value(key).toString();
  return std::nullopt;
}

void pasteInto(QWidget* editor, const QString& text) {
  if (auto* line = qobject_cast<QLineEdit*>(editor)) line->insert(text);
  else if (auto* area = qobject_cast<QPlainTextEdit*>(editor)) area->insertPlainText(text);
}

QString textOf(QWidget* editor) {
  if (auto* line = qobject_cast<QLineEdit*>(editor)) return line->text();
  return qobject_cast<QPlainTextEdit*>(editor)->toPlainText();
}

using OpenField = std::function<LimitedField(SignedInWindow&)>;

LimitedField ticketForm(SignedInWindow& s, bool subject) {
  auto* screen = new SupportScreen;
  s.window.nav->push(screen);
  (void)TestWait::until([&] { return !screen->loading(); }, 5000);
  screen->newButton()->click();
  (void)TestWait::until([&] { return qobject_cast<NewTicketDialog*>(s.window.overlays->topContent()); }, 3000);
  auto* form = qobject_cast<NewTicketDialog*>(s.window.overlays->topContent());
  QLineEdit* subjectEdit = form->findChild<TextField*>("newTicketSubject")->edit();
  QPlainTextEdit* messageEdit = form->findChild<TextArea*>("newTicketMessage")->edit();
  if (subject) messageEdit->setPlainText("The other part");
  else subjectEdit->setText("The other part");
  auto* submit = form->findChild<QAbstractButton*>("newTicketSubmit");
  DevFixture* dev = &s.dev;
  const QString key = subject ? "subject" : "message";
  return {subject ? static_cast<QWidget*>(subjectEdit) : messageEdit,
          subject ? UserText::kTicketSubjectMax : UserText::kTicketMessageMax, [submit] { submit->click(); },
          [dev, key] { return bodyMember(*dev, "POST", "/api/3008/tickets", key); }};
}

LimitedField chatReply(SignedInWindow& s) {
  auto* screen = new TicketDetailScreen(kLimitsTicket);
  s.window.nav->push(screen);
  (void)TestWait::until([&] { return !screen->loading() && screen->chat() && screen->chat()->isConnected(); }, 5000);
  DevServer* server = &s.dev.server();
  const int before = [&] {
    for (const DevTicket& t : server->state().tickets)
      if (t.id == kLimitsTicket) return int(t.messages.size());
    return 0;
  }();
  return {screen->replyField()->edit(), UserText::kTicketMessageMax, [screen] { screen->_send(); },
          [server, before]() -> std::optional<QString> {
            for (const DevTicket& t : server->state().tickets)
              if (t.id == kLimitsTicket && t.messages.size() > before) return t.messages.last().body;
            return std::nullopt;
          }};
}

LimitedField ideaComposer(SignedInWindow& s, bool title) {
  detachTask(&s.window.root, [](QWidget* root) -> QCoro::Task<> { co_await IdeaComposer::open(root, std::nullopt); });
  (void)TestWait::until([&] { return qobject_cast<IdeaComposer*>(s.window.overlays->topContent()); }, 3000);
  auto* composer = qobject_cast<IdeaComposer*>(s.window.overlays->topContent());
  QLineEdit* titleEdit = composer->findChild<TextField*>("ideaComposerTitle")->edit();
  QPlainTextEdit* textEdit = composer->findChild<TextArea*>("ideaComposerDescription")->edit();
  if (title) textEdit->setPlainText("What should change, and why.");
  else titleEdit->setText("A title");
  DevFixture* dev = &s.dev;
  const QString key = title ? "title" : "description";
  return {title ? static_cast<QWidget*>(titleEdit) : textEdit, title ? UserText::kIdeaTitleMax : UserText::kIdeaTextMax,
          [composer] { composer->_submit(); },
          [dev, key] { return bodyMember(*dev, "POST", "/api/3010/hub/ideas", key); }};
}

LimitedField assistant(SignedInWindow& s) {
  auto* panel = new AiAssistantChat([] {}, &s.window.root);
  panel->setGeometry(16, 16, 360, AiAssistantChat::kHeight);
  panel->show();
  DevFixture* dev = &s.dev;
  return {panel->findChild<QPlainTextEdit*>("aiChatField"), UserText::kAssistantQuestionMax,
          [panel] { qobject_cast<QAbstractButton*>(panel->findChild<QWidget*>("aiChatSend"))->click(); },
          [dev] { return bodyMember(*dev, "POST", "/api/3012/ai/chat", "message"); }};
}
}  // namespace

class TestTextLimits : public QObject {
  Q_OBJECT

 private:
  static QList<QPair<QString, OpenField>> fields() {
    return {
        {"ticket subject", [](SignedInWindow& s) { return ticketForm(s, true); }},
        {"ticket message", [](SignedInWindow& s) { return ticketForm(s, false); }},
        {"chat reply", chatReply},
        {"idea title", [](SignedInWindow& s) { return ideaComposer(s, true); }},
        {"idea text", [](SignedInWindow& s) { return ideaComposer(s, false); }},
        {"assistant question", assistant},
    };
  }

 private Q_SLOTS:
  void init() { TicketChatConnection::setSecondForTests(20); }
  void cleanup() { TicketChatConnection::setSecondForTests(0); }

  // The pasted text ("%1" stands for the field's limit less one, in "x"; "*" for a line break),
  // and what arrives.
  void sendableText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    QTest::newRow("line breaks and tabs stay") << "a\tb\nc" << "a\tb\nc";
    QTest::newRow("carriage returns are line breaks") << "a\r\nb\rc" << "a\nb\nc";
    QTest::newRow("C0, DEL and C1 controls go") << QString::fromUtf8("a\x01" "b\x1b[0mc\x7f\xc2\x85\xc2\x9b" "d") << "ab[0mcd";
    QTest::newRow("nul goes") << (QString("a") + QChar(0) + "b") << "ab";
    QTest::newRow("right to left stays") << QString::fromUtf8("سلام ۱۲۳") << QString::fromUtf8("سلام ۱۲۳");
    QTest::newRow("emoji and joiners stay") << QString::fromUtf8("👨‍👩‍👧 👍🏽") << QString::fromUtf8("👨‍👩‍👧 👍🏽");
    QTest::newRow("a cut-off half goes") << (QString("ab") + QChar(0xD83D)) << "ab";
    QTest::newRow("a stray low half goes") << (QString("a") + QChar(0xDE00) + "b") << "ab";
  }
  void sendableText() {
    QFETCH(QString, typed);
    QTEST(UserText::sendable(typed), "sent");
  }

  void aPasteArrivesAsTheBackEndTakesIt_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("paste");
    QTest::addColumn<QString>("sent");
    const QString huge(100000, 'x');
    const QString control = QString::fromUtf8("Bell\x07 and escape\x1b[31m, del\x7f, nul") + QChar(0) +
                            QString::fromUtf8(" and next-line\xc2\x85 kept\tthe tab*the break");
    const QString controlSent = QString::fromUtf8("Bell and escape[31m, del, nul and next-line kept\tthe tab*the break");
    const QString persian = QString::fromUtf8("سلام، لطفاً کمک کنید: حساب ۱۲۳");
    const QString emoji = QString::fromUtf8("Thanks 👍🏽 see 🇮🇷 and 👨‍👩‍👧");
    for (int f = 0; f < fields().size(); ++f) {
      const QByteArray name = fields()[f].first.toUtf8();
      QTest::addRow("%s, 100,000 characters", name.constData()) << f << huge << "<max x>";
      QTest::addRow("%s, control characters", name.constData()) << f << control << controlSent;
      QTest::addRow("%s, right to left", name.constData()) << f << persian << persian;
      QTest::addRow("%s, emoji", name.constData()) << f << emoji << emoji;
      QTest::addRow("%s, an emoji across the limit", name.constData())
          << f << QString::fromUtf8("%1😀😀") << "<max-1 x>";
    }
  }
  void aPasteArrivesAsTheBackEndTakesIt() {
    QFETCH(int, field);
    QFETCH(QString, paste);
    QFETCH(QString, sent);
    SignedInWindow s;
    s.dev.server().state().supportAgent = false;
    const LimitedField f = fields()[field].second(s);
    QVERIFY(f.editor);
    s.dev->clearRequests();

    paste.replace('*', "\n").replace("%1", QString(f.max - 1, 'x'));
    if (sent == "<max x>") sent = QString(f.max, 'x');
    else if (sent == "<max-1 x>") sent = QString(f.max - 1, 'x');
    else sent.replace('*', "\n");
    pasteInto(f.editor, paste);
    QVERIFY(textOf(f.editor).size() <= f.max);
    f.send();
    QTRY_VERIFY_WITH_TIMEOUT(f.received().has_value(), 5000);
    QCOMPARE(*f.received(), sent);
  }
};

TAVLEN_TEST(TestTextLimits);
#include "test_text_limits.moc"
