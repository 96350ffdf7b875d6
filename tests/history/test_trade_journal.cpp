/*
 * Tests the trade journal sheet inside a signed-in window that talks to a dev server. The tag and
 * note-length rules are checked directly through TradeJournal's static functions. The note
 * editor's limit on typing and pasting, the Tab order and the focus hand-off after a chip is
 * pressed are checked on the live widget. The save flow is checked against the PUT requests the
 * server records. Each test builds a fresh window in init and drops it with the AuthService state
 * in cleanup. open() starts the sheet as an awaited task whose outcome fills in when the sheet
 * closes.
 */
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <memory>

#include "await_task.h"
#include "dev_fixture.h"
#include "fixture.h"
#include "services/auth_service.h"
#include "test_main.h"
#include "signed_in_window.h"
#include "ui/overlay_host.h"
#include "widgets/history/trade_journal_sheet.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"

namespace {
// Must name the same connection id, "cx-1", that open() passes to the sheet, or no save request
// would match it.
const QString kTradeJournalPath = "/api/3006/exchange/connections/cx-1/journal";
int journalPuts(DevServer& server) {
  int n = 0;
  // Each request whose method is PUT and whose path matches exactly adds one through the
  // bool-to-int conversion. Requests to any other path are ignored.
  for (const DevRequest& r : server.requests()) n += r.method == "PUT" && r.path == kTradeJournalPath;
  return n;
}
}  // namespace

// The journal sheet: the tag and note rules, one save at a time, and what it completes with.
class TestTradeJournal : public QObject {
  Q_OBJECT

  std::unique_ptr<SignedInWindow> m_s;

  // Opens the sheet; the outcome fills in when it closes.
  std::shared_ptr<TestAwait::Outcome<std::optional<JournalEntry>>> open(std::optional<JournalEntry> entry = {},
                                                                        double net = 12.5) {
    // The sheet is parented to the window root so that sheet() can find it. The default net of
    // 12.5 is used unless a test passes its own.
    auto out = TestAwait::start(showTradeJournalSheet(&m_s->window.root, "cx-1", entry, "BTCUSDT", "ph-1-7", net));
    // Polls for at most 50 rounds of 20 ms, about one second. It returns the outcome even if the
    // sheet never appeared, which is why some tests follow with QVERIFY(s).
    for (int i = 0; i < 50 && !sheet(); ++i) QTest::qWait(20);
    return out;
  }
  // findChild returns the first sheet it finds, so the tests rely on there being only one open
  // sheet at a time.
  TradeJournalSheet* sheet() { return m_s->window.root.findChild<TradeJournalSheet*>(); }

 private Q_SLOTS:
  void init() {
    // A new 900 by 700 window for every test, so no sheet, server request or fault carries over
    // from the last one.
    m_s = std::make_unique<SignedInWindow>(900, 700);
  }
  void cleanup() {
    m_s.reset();
    // Runs after the window is destroyed, so nothing still alive can use the auth state being
    // reset.
    AuthService::resetForTests();
  }

  void tagRules_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("existing");
    // acceptTag returns nullopt on refusal, and tagRules maps that to an empty string through
    // value_or.
    QTest::addColumn<QString>("stored");  // empty: refused
    QStringList twelve;
    for (int i = 0; i < 12; ++i) twelve.append(QString("t%1").arg(i));
    QTest::newRow("trimmed and lower-cased") << "  FOMO " << QStringList{} << "fomo";
    QTest::newRow("a repeat is refused") << "Fomo" << QStringList{"fomo"} << "";
    QTest::newRow("blank is refused") << "   " << QStringList{} << "";
    // The limit counts UTF-16 units: 24 letters are accepted and 25 are refused.
    QTest::newRow("24 units accepted") << QString(24, 'a') << QStringList{} << QString(24, 'a');
    QTest::newRow("25 units refused") << QString(25, 'a') << QStringList{} << "";
    // The surrounding spaces are trimmed before counting, so 26 typed units store as 24.
    QTest::newRow("24 counted after trimming") << " " + QString(24, 'b') + " " << QStringList{} << QString(24, 'b');
    // 11 letters plus 7 emoji of two units each makes 25 units, which is refused although a reader
    // sees only 18 characters.
    QTest::newRow("an emoji counts two units") << QString(11, 'x') + QString::fromUtf8("😀😀😀😀😀😀😀")
                                             << QStringList{} << "";
    // Twelve tags already present means the new one is refused; with eleven, as in the next row,
    // it is stored.
    QTest::newRow("no 13th tag") << "new" << twelve << "";
    QTest::newRow("the 12th is fine") << "new" << twelve.mid(0, 11) << "new";
  }
  void tagRules() {
    QFETCH(QString, typed);
    QFETCH(QStringList, existing);
    QFETCH(QString, stored);
    const auto tag = TradeJournal::acceptTag(typed, existing);
    QCOMPARE(tag.value_or(QString()), stored);
  }

  void noteLength_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("perceived");
    QTest::addColumn<QString>("cutToTwo");
    QTest::newRow("plain") << "abc" << 3 << "ab";
    // Each emoji is one perceived character even though it takes two UTF-16 units, so cutting to
    // two keeps both whole.
    QTest::newRow("emoji pair is one") << QString::fromUtf8("😀😀x") << 3 << QString::fromUtf8("😀😀");
    QTest::newRow("combining mark stays with its letter") << QString::fromUtf8("e\u0301e\u0301e") << 3
                                                          << QString::fromUtf8("e\u0301e\u0301");
    // Emoji joined into one family glyph count as one character, and the cut keeps the joined
    // glyph whole.
    QTest::newRow("family emoji is one") << QString::fromUtf8("👨‍👩‍👧ab") << 3 << QString::fromUtf8("👨‍👩‍👧a");
    QTest::newRow("Persian") << QString::fromUtf8("سلام") << 4 << QString::fromUtf8("سل");
    QTest::newRow("empty") << "" << 0 << "";
  }
  void noteLength() {
    QFETCH(QString, text);
    QFETCH(int, perceived);
    QFETCH(QString, cutToTwo);
    QCOMPARE(TradeJournal::perceivedLength(text), perceived);
    QCOMPARE(TradeJournal::cutToPerceived(text, 2), cutToTwo);
  }

  void noteRefusesInputPastTheLimit() {
    open();
    QPlainTextEdit* note = sheet()->noteEdit();
    // 1999 letters plus one emoji makes 2000 perceived characters (2001 UTF-16 units), exactly the
    // limit.
    const QString full = QString(1999, 'a') + QString::fromUtf8("😀");
    note->setPlainText(full);
    QCOMPARE(sheet()->counterText(), QString("2000 / 2000"));
    note->moveCursor(QTextCursor::End);
    // Typing at the end while at the limit is refused outright, so the text is unchanged.
    QTest::keyClicks(note, "zz");
    QCOMPARE(note->toPlainText(), full);
    QCOMPARE(sheet()->counterText(), QString("2000 / 2000"));
  }

  // A paste into the empty note, as Ctrl+V brings it, stops at the limit in the characters a
  // reader sees: an emoji counts one and is never cut in half. The note grows from two lines to
  // its four at once.
  void aPasteIntoTheEmptyNoteStopsAtTheLimit_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");
    // Only the first 2000 of the 100,000 letters are kept.
    QTest::newRow("100,000 letters") << QString(100000, 'x') << QString(2000, 'x');
    QString emoji;
    for (int i = 0; i < 3000; ++i) emoji += QString::fromUtf8("😀");
    // The first 4000 UTF-16 units are exactly 2000 whole emoji, which is the limit in perceived
    // characters.
    QTest::newRow("3,000 emoji") << emoji << emoji.left(4000);
  }
  void aPasteIntoTheEmptyNoteStopsAtTheLimit() {
    QFETCH(QString, pasted);
    open();
    QPlainTextEdit* note = sheet()->noteEdit();
    QVERIFY(note->toPlainText().isEmpty());
    const int before = note->height();
    QApplication::clipboard()->setText(pasted);
    note->setFocus();
    note->paste();
    QTEST(note->toPlainText(), "kept");
    QCOMPARE(sheet()->counterText(), QString("2000 / 2000"));
    // The growth from two to four lines is measured as two line spacings of the note's own font.
    QCOMPARE(note->height(), before + 2 * QFontMetrics(note->font()).lineSpacing());
  }

  // Input refused at the limit never costs what was already written, wherever the cursor stands;
  // a paste that does not fit whole keeps the part that fits.
  void noteKeepsItsEndWhenInputLandsInTheMiddle() {
    open();
    QPlainTextEdit* note = sheet()->noteEdit();
    // 1995 letters plus "TAIL!" makes exactly 2000.
    const QString full = QString(1995, 'a') + "TAIL!";
    note->setPlainText(full);
    note->moveCursor(QTextCursor::Start);
    QTest::keyClicks(note, "zz");
    QCOMPARE(note->toPlainText(), full);
    // The refused keystrokes also leave the cursor where it was, at the start.
    QCOMPARE(note->textCursor().position(), 0);

    // 1995 characters leaves room for 5, so only "01234" of the ten pasted at position 3 fits.
    note->setPlainText(QString(1990, 'a') + "TAIL!");
    QTextCursor c = note->textCursor();
    c.setPosition(3);
    note->setTextCursor(c);
    note->insertPlainText("0123456789");
    // The result is 3 + 5 + 1987 + 5 = 2000 characters, with the tail intact.
    QCOMPARE(note->toPlainText(), "aaa01234" + QString(1987, 'a') + "TAIL!");
    // The cursor ends after the inserted part, at 3 + 5 = 8.
    QCOMPARE(note->textCursor().position(), 8);
    QCOMPARE(sheet()->counterText(), QString("2000 / 2000"));
  }

  // Every Tab stop of the sheet is something the user can see, with and without tags.
  void everyTabStopIsVisible_data() {
    QTest::addColumn<QStringList>("tags");
    QTest::newRow("no tags") << QStringList{};
    QTest::newRow("two tags") << QStringList{"plan", "trend"};
  }
  void everyTabStopIsVisible() {
    QFETCH(QStringList, tags);
    open(JournalEntry{"", tags});
    TradeJournalSheet* s = sheet();
    QVERIFY(s);
    m_s->window.root.activateWindow();
    s->noteEdit()->setFocus();
    QTRY_VERIFY(s->noteEdit()->hasFocus());
    QStringList order;
    // Capped at 30 Tab presses, so a cycle that never returns to the note fails the test instead
    // of looping forever.
    for (int i = 0; i < 30; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* f = QApplication::focusWidget();
      QVERIFY(f);
      // The bounding rectangle is empty when the widget is fully clipped, which catches stops
      // scrolled or laid out out of sight.
      const QRect onScreen = f->visibleRegion().boundingRect();
      QVERIFY2(f->isVisible() && !onScreen.isEmpty(),
               qPrintable(QString("%1 (%2)").arg(f->metaObject()->className(), f->objectName())));
      // A scroll area shows no focus of its own: a stop on one is a stop the user cannot see.
      QVERIFY2(!qobject_cast<QAbstractScrollArea*>(f) || f == s->noteEdit(), qPrintable(f->objectName()));
      // The cycle closes once focus wraps back to the note, so the note itself is never recorded
      // in order.
      if (f == s->noteEdit()) break;  // round the whole sheet
      order << f->objectName();
    }
    // In reading order, Save last.
    QStringList expected;
    // One "journalTag" stop per existing tag, then the tag field and its add button.
    for (int i = 0; i < tags.size(); ++i) expected << "journalTag";
    expected << "journalTagEdit" << "journalAddTag";
    while (expected.size() < order.size() - 1) expected << "journalSuggestion";
    expected << "journalSave";
    QCOMPARE(order, expected);
  }

  void tagsAndSuggestions() {
    open(JournalEntry{"", {"plan", "trend"}});
    TradeJournalSheet* s = sheet();
    // A tag already on the entry is not offered as a suggestion.
    QVERIFY(!s->suggestions().contains("plan"));
    QTest::keyClicks(s->tagEdit(), "  FOMO ");
    QTest::keyClick(s->tagEdit(), Qt::Key_Return);
    QCOMPARE(s->tags(), QStringList({"plan", "trend", "fomo"}));
    QVERIFY(s->tagEdit()->text().isEmpty());
    QVERIFY(!s->suggestions().contains("fomo"));
    QTest::keyClicks(s->tagEdit(), "fomo");
    QTest::keyClick(s->tagEdit(), Qt::Key_Return);
    // A refused duplicate stays in the field instead of being cleared, so the user can see and
    // edit it.
    QCOMPARE(s->tagEdit()->text(), QString("fomo"));  // refused, kept
    s->removeTag("fomo");
    QVERIFY(s->suggestions().contains("fomo"));
    // A removed tag returns to its original place among the suggestions, at index 5, not at the
    // end.
    QCOMPARE(s->suggestions().indexOf("fomo"), 5);  // back in list order
  }

  // A tag chip or a suggestion pressed from the keyboard is rebuilt away; the focus stays in the
  // sheet on what took its place, with its ring, and Esc still closes the sheet.
  void pressedChipHandsItsFocusOn_data() {
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<QStringList>("tagsAfter");
    QTest::addColumn<QString>("focusAfter");
    QTest::newRow("a suggestion") << QStringList{} << "journalSuggestion" << QStringList{"breakout"}
                                  << "journalSuggestion";
    QTest::newRow("a tag, another left") << QStringList{"plan", "trend"} << "journalTag" << QStringList{"trend"}
                                         << "journalTag";
    // With no chip left to take the focus, it falls back to the tag field.
    QTest::newRow("the last tag") << QStringList{"plan"} << "journalTag" << QStringList{} << "journalTagEdit";
  }
  void pressedChipHandsItsFocusOn() {
    QFETCH(QStringList, tags);
    QFETCH(QString, pressed);
    QFETCH(QStringList, tagsAfter);
    QFETCH(QString, focusAfter);
    auto out = open(JournalEntry{"", tags});
    TradeJournalSheet* s = sheet();
    QVERIFY(s);
    m_s->window.root.activateWindow();
    QTRY_VERIFY(s->isActiveWindow());
    auto* chip = s->findChild<Chip*>(pressed);
    QVERIFY(chip);
    // TabFocusReason is used because the focus ring is shown for keyboard focus, which the next
    // line checks.
    chip->setFocus(Qt::TabFocusReason);
    QVERIFY(chip->showsFocusRing());
    QTest::keyClick(chip, Qt::Key_Space);
    QTRY_COMPARE(s->tags(), tagsAfter);
    QWidget* f = QApplication::focusWidget();
    QVERIFY2(f && s->isAncestorOf(f) && f->isVisible(), "the focus left the sheet");
    QCOMPARE(f->objectName(), focusAfter);
    if (auto* c = qobject_cast<Chip*>(f)) QVERIFY(c->showsFocusRing());
    // Escape closes the sheet without saving, so the outcome completes holding nullopt.
    QTest::keyClick(f, Qt::Key_Escape);
    QTRY_VERIFY(out->done);
    QVERIFY(!out->value->has_value());
  }

  void tagTooltipShowsTheTagAsWritten() {
    // Tags that look like markup or entities must appear literally and not be interpreted.
    open(JournalEntry{"", {"<b>fomo</b>", "r&amp;d"}});
    const QList<QWidget*> chips = sheet()->findChildren<QWidget*>("journalTag");
    QCOMPARE(chips.size(), 2);
    QStringList tips;
    for (QWidget* chip : chips) tips << shownToolTip(chip);
    // The tooltips are sorted because findChildren does not promise to return the chips in tag
    // order.
    tips.sort();
    QCOMPARE(tips, QStringList({"Remove <b>fomo</b>", "Remove r&amp;d"}));
  }

  void oneSaveAtATimeAndItsResult() {
    auto out = open(JournalEntry{"old", {"plan"}});
    sheet()->noteEdit()->setPlainText("  Entered late  ");
    // The gated fault holds the PUT at the server until release() lets it through.
    m_s->dev.server().scriptFault("PUT", kTradeJournalPath, DevFault{.gated = true});
    sheet()->saveButton()->click();
    QVERIFY(sheet()->isBusy());
    // A second click while busy must not send another request.
    sheet()->saveButton()->click();
    // Waits until the server is holding exactly one PUT, which proves the held request reached it.
    QTRY_COMPARE(m_s->dev.server().heldAt("PUT", kTradeJournalPath), 1);
    QVERIFY(sheet()->isBusy());
    sheet()->saveButton()->click();
    // release reports one held request freed, and the third click above added none.
    QCOMPARE(m_s->dev.server().release("PUT", kTradeJournalPath), 1);
    QTRY_VERIFY(out->done);
    QCOMPARE(journalPuts(m_s->dev.server()), 1);
    QVERIFY(out->value->has_value());
    // The note is trimmed before saving, and the existing tags are kept as they were.
    QCOMPARE((*out->value)->note, QString("Entered late"));
    QCOMPARE((*out->value)->tags, QStringList({"plan"}));
    QCOMPARE(AppToast::currentText(), QString("Journal saved."));
  }

  void failedSaveKeepsTheSheet() {
    auto out = open();
    sheet()->noteEdit()->setPlainText("keep me");
    sheet()->addTag("swing");
    // The server's own message "down" is not shown; the toast uses a fixed text instead.
    m_s->dev.server().scriptFault("PUT", kTradeJournalPath, DevFault{.status = 500, .body = R"({"message":"down"})"});
    sheet()->saveButton()->click();
    QTRY_COMPARE(AppToast::currentText(), QString("Could not save the journal entry."));
    // A failed save leaves the sheet open, with its note and tags kept and the busy state cleared.
    QVERIFY(!out->done);
    QCOMPARE(sheet()->noteEdit()->toPlainText(), QString("keep me"));
    QCOMPARE(sheet()->tags(), QStringList({"swing"}));
    QVERIFY(!sheet()->isBusy());
    // The test expects the scripted fault not to affect this second PUT, so the outcome completes.
    sheet()->saveButton()->click();  // again, now accepted
    QTRY_VERIFY(out->done);
    QCOMPARE((*out->value)->note, QString("keep me"));
  }

  void noteLosesControlCharactersBeforeSaving_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    // Only the ESC character is removed; the printable rest of each colour code stays in the note.
    QTest::newRow("terminal colour codes") << "\x1b[31mstop\x1b[0m hit" << "[31mstop[0m hit";
    // BEL, NUL, DEL and the C1 character U+0085 are all dropped.
    QTest::newRow("bell, NUL, DEL and C1") << QString("a\u0007b") + QChar(0) + "c\u007fd\u0085e" << "abcde";
    // Newlines and tabs are control characters too, yet they are kept.
    QTest::newRow("line breaks and tabs kept") << "plan:\n\tentry\n\texit" << "plan:\n\tentry\n\texit";
    QTest::newRow("only controls") << "\u0001\u0002" << "";
  }
  void noteLosesControlCharactersBeforeSaving() {
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    auto out = open();
    sheet()->noteEdit()->setPlainText(typed);
    sheet()->saveButton()->click();
    QTRY_VERIFY(out->done);
    // Checks the "note" field of the JSON body the server received, not the editor's text.
    QCOMPARE(m_s->dev.server().lastRequest(kTradeJournalPath).json.toObject().value("note").toString(), saved);
  }

  void blankNoteNoTagsSavesAnEmptyEntry() {
    // The existing note "x" is replaced by blanks, which trim to an empty note.
    auto out = open(JournalEntry{"x", {}});
    sheet()->noteEdit()->setPlainText("   ");
    sheet()->saveButton()->click();
    QTRY_VERIFY(out->done);
    QVERIFY((*out->value)->isEmpty());
    // The empty note is still sent explicitly as "note":"" and is not left out of the request.
    QVERIFY(m_s->dev.server().lastRequest(kTradeJournalPath).body.contains(R"("note":"")"));
  }

  void dismissedGivesNothing() {
    auto out = open();
    sheet()->addTag("x");
    // Closing through the overlay host gives no value and sends no PUT, even with the tag just
    // added.
    m_s->window.overlays->dismissTop();
    QTRY_VERIFY(out->done);
    QVERIFY(!out->value->has_value());
    QCOMPARE(journalPuts(m_s->dev.server()), 0);
  }
};

TAVLEN_TEST(TestTradeJournal);
#include "test_trade_journal.moc"
