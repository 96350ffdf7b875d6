// Every field whose text the back end limits, with the pastes people make: a huge one, control
// characters, right-to-left text and emoji. The field stops at the limit (never inside a
// character), control characters other than line breaks and tabs never leave the program, and
// everything else arrives as typed.
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QMimeData>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>
#include <functional>
#include <memory>

#include "dev_fixture.h"
#include "screens/support_screen.h"
#include "screens/ticket_detail_screen.h"
#include "services/json_read.h"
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

// A paste as Ctrl+V makes it: through the clipboard, which takes another path into a document
// than typing does.
void pasteInto(QWidget* editor, const QString& text) {
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    line->insert(text);
  } else if (auto* area = qobject_cast<QPlainTextEdit*>(editor)) {
    QGuiApplication::clipboard()->setText(text);
    area->paste();
  }
}

// A text dragged from elsewhere and dropped at the end of what the editor holds.
void dropInto(QPlainTextEdit* editor, const QString& text) {
  QMimeData mime;
  mime.setText(text);
  const QPoint at = editor->cursorRect(editor->textCursor()).center();
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(editor->viewport(), &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(editor->viewport(), &move);
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(editor->viewport(), &drop);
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

  // What was sent and what a reader makes of the server's copy compare after the same cleaning:
  // direction controls the user typed go out as typed, and the reader drops them.
  void aTextSentMatchesItsReadBack_data() {
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("stored");  // as the back end holds it and sends it back
    QTest::addColumn<bool>("same");
    const QString override = QString::fromUtf8("\u202e123456 \u202eabc");
    const QString embedding = QString::fromUtf8("\u202bسلام abc\u202c");
    QTest::newRow("an override") << override << override << true;
    QTest::newRow("an embedding and its pop") << embedding << embedding << true;
    QTest::newRow("an isolate left open") << QString::fromUtf8("abc\u2067def") << QString::fromUtf8("abc\u2067def") << true;
    QTest::newRow("paired isolates") << QString::fromUtf8("\u2067abc\u2069 d") << QString::fromUtf8("\u2067abc\u2069 d") << true;
    QTest::newRow("stored without its controls and trimmed") << QString::fromUtf8("\u202e abc") << "abc" << true;
    QTest::newRow("a control character the sender drops") << QString::fromUtf8("a\x01" "b") << "ab" << true;
    QTest::newRow("another text") << override << QString::fromUtf8("\u202e123456 abd") << false;
    QTest::newRow("a mark is text") << "abc" << QString::fromUtf8("abc\u200f") << false;
  }
  void aTextSentMatchesItsReadBack() {
    QFETCH(QString, sent);
    QFETCH(QString, stored);
    QFETCH(bool, same);
    const QString read = JsonRead::shown(QJsonValue(stored));
    QCOMPARE(UserText::sameText(UserText::sendable(sent).trimmed(), read), same);
    QCOMPARE(UserText::sameTexts({"x", UserText::sendable(sent)}, {"x", read}), same);
    QVERIFY(!UserText::sameTexts({sent}, {read, read}));
  }

  // Each way text comes into a multi-line field with a limit: the bare kit box (limit 10) and two
  // fields of the program. "<" stands for text before the cursor and ">" for text after it; what is
  // added is x's, far past the limit, and only its end goes.
  void aMultiLineFieldHoldsItsLimit_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    for (const char* field : {"kit", "assistant question", "ticket message"})
      for (const char* way : {"paste", "drop", "set by code"}) {
        QTest::addRow("%s, %s into an empty field", field, way) << field << way << "" << "";
        QTest::addRow("%s, %s after text", field, way) << field << way << "ab" << "";
      }
    QTest::addRow("kit, paste between texts") << "kit" << "paste" << "ab" << "cd";
    QTest::addRow("assistant question, paste between texts") << "assistant question" << "paste" << "ab" << "cd";
    QTest::addRow("ticket message, drop between texts") << "ticket message" << "drop" << "ab" << "cd";
  }
  void aMultiLineFieldHoldsItsLimit() {
    QFETCH(QString, field);
    QFETCH(QString, way);
    QFETCH(QString, before);
    QFETCH(QString, after);
    SignedInWindow s;
    QPlainTextEdit* editor = nullptr;
    int max = 10;
    if (field == "kit") {
      auto* area = new TextArea("hint", 1, 4, &s.window.root);
      area->setMaxLength(max);
      area->show();
      editor = area->edit();
    } else {
      for (const auto& [name, open] : fields())
        if (name == field) {
          const LimitedField f = open(s);
          editor = qobject_cast<QPlainTextEdit*>(f.editor);
          max = f.max;
        }
    }
    QVERIFY(editor);
    editor->setPlainText(before + after);
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(int(before.size()));
    editor->setTextCursor(cursor);
    // The longest the document ever held: a paste or a drop past the limit never reaches it whole,
    // where laying out 100,000 characters held the window for seconds.
    // (A change into an empty document counts its closing paragraph mark as well.)
    int held = 0;
    connect(editor->document(), &QTextDocument::contentsChange, editor,
            [&](int, int, int added) { held = std::max(held, added); });
    const QString added(100000, 'x');
    if (way == "paste") pasteInto(editor, added);
    else if (way == "drop") dropInto(editor, added);
    else editor->setPlainText(before + added + after);
    const QString expected = before + QString(max - before.size() - after.size(), 'x') + after;
    QCOMPARE(editor->toPlainText().size(), expected.size());
    QCOMPARE(editor->toPlainText(), expected);
    if (way != "set by code") {
      QCOMPARE(editor->textCursor().position(), max - int(after.size()));
      QVERIFY2(held <= max + 1, qPrintable(QString("the document took %1 characters at once").arg(held)));
    }
  }

  // A field whose limit cuts a paste says so under it, with its own limit; the line goes once the
  // text is short of the limit again.
  void aCutPasteIsSaidUnderTheField_data() {
    QTest::addColumn<QString>("field");
    for (const auto& [name, open] : fields()) QTest::newRow(qPrintable(name)) << name;
  }
  void aCutPasteIsSaidUnderTheField() {
    QFETCH(QString, field);
    SignedInWindow s;
    LimitedField f;
    for (const auto& [name, open] : fields())
      if (name == field) f = open(s);
    QVERIFY(f.editor);
    const auto notes = [&] {
      QStringList shown;
      for (QLabel* note : s.window.root.window()->findChildren<QLabel*>("textCutNote"))
        if (note->isVisible()) shown << note->text();
      return shown;
    };
    QCOMPARE(notes(), QStringList());
    f.editor->setFocus();
    QGuiApplication::clipboard()->setText(QString(100000, 'x'));
    if (auto* line = qobject_cast<QLineEdit*>(f.editor)) {
      line->clear();
      QTest::keySequence(line, QKeySequence::Paste);
    } else {
      auto* area = qobject_cast<QPlainTextEdit*>(f.editor);
      area->clear();
      area->paste();
    }
    QCOMPARE(textOf(f.editor).size(), f.max);
    QTRY_COMPARE(notes(), QStringList{QStringLiteral("Only the first %1 characters were kept")
                                          .arg(QLocale(QLocale::English).toString(f.max))});
    QTest::keyClick(f.editor, Qt::Key_Backspace);
    QCOMPARE(textOf(f.editor).size(), f.max - 1);
    QTRY_COMPARE(notes(), QStringList());
  }

  // A paste cut at the limit fills the box at once, as typing the same text would: the kit box and
  // the ticket's message grow to their most lines, the assistant's question to its three.
  void aCutPasteGrowsTheBox_data() {
    QTest::addColumn<QString>("field");
    QTest::newRow("kit") << "kit";
    QTest::newRow("ticket message") << "ticket message";
    QTest::newRow("assistant question") << "assistant question";
  }
  void aCutPasteGrowsTheBox() {
    QFETCH(QString, field);
    SignedInWindow s;
    QPlainTextEdit* editor = nullptr;
    if (field == "kit") {
      auto* area = new TextArea("hint", 1, 4, &s.window.root);
      area->setMaxLength(5000);
      area->setFixedWidth(300);
      area->show();
      editor = area->edit();
    } else {
      for (const auto& [name, open] : fields())
        if (name == field) editor = qobject_cast<QPlainTextEdit*>(open(s).editor);
    }
    QVERIFY(editor);
    const int lineHeight = QFontMetrics(editor->font()).lineSpacing();
    const int before = editor->height();
    pasteInto(editor, QString(100000, 'x'));
    QVERIFY(editor->toPlainText().size() < 100000);
    // Without waiting: the box is fitted by the change itself.
    if (auto* area = qobject_cast<TextArea*>(editor->parentWidget()))
      QCOMPARE(area->shownLines(), field == "kit" ? 4 : 5);
    else
      QCOMPARE(editor->height(), before + 2 * lineHeight);
  }

  // The page's own text (an idea being edited) may be longer than the limit: it is kept, can be
  // shortened, and takes no more.
  void thePagesOwnTextIsKept() {
    SignedInWindow s;
    auto* area = new TextArea("hint", 1, 4, &s.window.root);
    area->setMaxLength(4);
    area->show();
    area->setText("abcdef");
    QCOMPARE(area->text(), QString("abcdef"));
    area->edit()->moveCursor(QTextCursor::End);
    QTest::keyClick(area->edit(), Qt::Key_G);
    QCOMPARE(area->text(), QString("abcdef"));
    QTest::keyClick(area->edit(), Qt::Key_Backspace);
    QCOMPARE(area->text(), QString("abcde"));
    pasteInto(area->edit(), "xyz");
    QCOMPARE(area->text(), QString("abcde"));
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
