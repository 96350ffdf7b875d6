// The ticket list and the new-ticket form against the development back end.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <memory>

#include "dev_fixture.h"
#include "screens/support_screen.h"
#include "screens/ticket_detail_screen.h"
#include "services/ticket_chat_connection.h"
#include "signed_in_window.h"
#include "test_main.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "widgets/common/elided_label.h"
#include "widgets/kit/button.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/text_area.h"
#include "widgets/kit/text_field.h"
#include "widgets/common/toast.h"

namespace {
// Builds the support screen inside a signed-in window backed by a development server, and checks
// the ticket list and the new-ticket form through their widgets, found by object name. init gives
// each test a fresh SignedInWindow, turns off the server's supportAgent flag and sets the chat
// connection's test second to 20; cleanup undoes both. open sizes the window, pushes a
// SupportScreen on the navigator and waits for its first load. form clicks the New button and
// waits for the dialog to become the top overlay. Server reads are counted with sent, so a test
// can tell whether a reload happened.
const QString kListPath = "/api/3008/tickets";

// Wraps tickets in the paged reply shape, data inside data with total, page and pages, so one page
// holds them all. It serves a list the seeded server would not produce.
QByteArray listReply(const QJsonArray& tickets) {
  return QJsonDocument(QJsonObject{{"data", QJsonObject{{"data", tickets}, {"total", tickets.size()}, {"page", 1},
                                                        {"pages", 1}}}})
      .toJson(QJsonDocument::Compact);
}
}  // namespace

class TestSupportScreen : public QObject {
  Q_OBJECT

 private:
  // Rebuilt for every test; cleanup resets it before the test second goes back to 0.
  std::unique_ptr<SignedInWindow> m_s;

  // The navigator and the overlay host are each sized to the whole root by hand, at the given
  // width and 800 high. The lambda run in place gives QTRY_VERIFY a void function to return from
  // on failure, since open itself returns a pointer.
  SupportScreen* open(int width = 1100) {
    m_s->window.root.resize(width, 800);
    m_s->window.nav->setGeometry(m_s->window.root.rect());
    m_s->window.overlays->setGeometry(m_s->window.root.rect());
    auto* screen = new SupportScreen;
    m_s->window.nav->push(screen);
    [&] { QTRY_VERIFY(!screen->loading()); }();
    return screen;
  }
  // Counts GET requests on the list path.
  int listReads() const { return m_s->dev.sent(kListPath, "GET"); }
  // QPointer copies turn null when a card is deleted, so comparing two kept lists shows whether
  // every card survived as the same widget.
  QList<QPointer<QWidget>> kept(SupportScreen* s) const {
    const QList<QWidget*> shown = cards(s);
    return {shown.begin(), shown.end()};
  }
  // Only visible cards count; hidden widgets with the same object name are left out.
  QList<QWidget*> cards(SupportScreen* s) const {
    QList<QWidget*> out;
    for (QWidget* w : s->findChildren<QWidget*>("ticketCard"))
      if (w->isVisible()) out << w;
    return out;
  }
  // The dialog is taken as the overlay host's top content, so it must be the newest overlay.
  NewTicketDialog* form(SupportScreen* s) {
    s->newButton()->click();
    [&] { QTRY_VERIFY(qobject_cast<NewTicketDialog*>(m_s->window.overlays->topContent())); }();
    return qobject_cast<NewTicketDialog*>(m_s->window.overlays->topContent());
  }

 private Q_SLOTS:
  void init() {
    m_s = std::make_unique<SignedInWindow>();
    m_s->dev.server().state().supportAgent = false;
    TicketChatConnection::setSecondForTests(20);
  }
  void cleanup() {
    m_s.reset();
    TicketChatConnection::setSecondForTests(0);
  }

  // The New button's label switches between 699 and 700 pixels of window width.
  void newButtonFollowsTheWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("label");
    QTest::newRow("699") << 699 << "New";
    QTest::newRow("700") << 700 << "New ticket";
  }
  void newButtonFollowsTheWidth() {
    QFETCH(int, width);
    SupportScreen* s = open(width);
    QTEST(s->newButton()->label(), "label");
  }

  void listsTheTickets() {
    SupportScreen* s = open();
    // Relies on the development server's seeded tickets: four of them, the first open in the
    // exchange category and the third with no messages.
    QCOMPARE(cards(s).size(), 4);
    QWidget* first = cards(s).first();
    QCOMPARE(first->findChild<Chip*>("ticketStatusPill")->label(), QString("Open"));
    QVERIFY(first->findChild<TextLabel*>("ticketMeta")->text().startsWith("Exchange · "));
    // The ticket without messages: no preview, and the separator with nothing after it.
    QWidget* empty = cards(s).at(2);
    QCOMPARE(empty->findChild<TextLabel*>("ticketMeta")->text(), QString("General · "));
  }

  // A ticket whose texts are far wider than the window (a pasted log, a long subject, one word
  // without a break) elides inside its card: every card ends inside the list, chevron and all.
  void longTextsStayInsideTheWindow_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("message");
    // 217 copies of a 23-character phrase, less the last space: 4990 characters with spaces to
    // break at.
    const QString log = QString("Why is my order stuck? ").repeated(217).trimmed();
    QTest::newRow("long message, 800") << 800 << "Pasted log" << log;
    QTest::newRow("long message, 1400") << 1400 << "Pasted log" << log;
    QTest::newRow("long subject, 800") << 800 << QString("Withdrawal stuck ").repeated(11).trimmed() << "Help";
    // "0x" plus 1249 copies of a four-character group: 4998 characters with nowhere to break.
    QTest::newRow("one long word, 800") << 800 << "Hash" << QString("0x") + QString("ab12").repeated(1249);
  }
  void longTextsStayInsideTheWindow() {
    QFETCH(int, width);
    QFETCH(QString, subject);
    QFETCH(QString, message);
    DevTicket t;
    t.id = "6651a0d4c3b2e10000000099";
    t.userId = "u-demo";
    t.username = "demo";
    t.subject = subject;
    t.category = "general";
    t.status = "open";
    t.messages.append({"user", "demo", message, QDateTime::currentDateTimeUtc()});
    t.lastMessageAt = QDateTime::currentDateTimeUtc();
    // Prepended so the long ticket is the first card, the one whose preview is checked below.
    m_s->dev.server().state().tickets.prepend(t);
    SupportScreen* s = open(width);
    QVERIFY(QTest::qWaitForWindowExposed(&m_s->window.root));
    QCOMPARE(cards(s).size(), 5);
    auto* scroll = s->findChild<QScrollArea*>("supportList");
    QWidget* viewport = scroll->viewport();
    // The list is never made wider than its window: the scroll area would widen it to its minimum.
    QVERIFY2(scroll->widget()->minimumSizeHint().width() <= viewport->width(),
             qPrintable(QString("the list needs %1 in a window %2 wide")
                            .arg(scroll->widget()->minimumSizeHint().width())
                            .arg(viewport->width())));
    TestWait::laidOut();
    for (QWidget* card : cards(s)) {
      // Each card's rectangle is mapped into viewport coordinates, so its right edge is compared
      // with the viewport's own width.
      const QRect edge(card->mapTo(viewport, QPoint(0, 0)), card->size());
      QVERIFY2(edge.right() < viewport->width(),
               qPrintable(QString("card ends at %1 in a list %2 wide").arg(edge.right()).arg(viewport->width())));
      auto* subjectLabel = card->findChild<ElidedLabel*>("ticketSubject");
      // The subject label's right edge must also fall inside its card.
      QVERIFY(subjectLabel->mapTo(card, QPoint(subjectLabel->width(), 0)).x() < card->width());
    }
    const QStringList preview = cards(s).first()->findChild<ElidedLabel*>("ticketPreview")->visibleLines();
    QCOMPARE(preview.size(), 1);
    // The preview shows one line. For a long message that line ends in the ellipsis character
    // U+2026; messages under 10 characters are exempt.
    QVERIFY(message.size() < 10 || preview.first().endsWith(QChar(0x2026)));
  }

  // Two ways a full load fails, each with its own text: a refused status, and a 200 whose inner
  // data is an object instead of a list.
  void aFailedReloadReplacesTheList_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::newRow("refused") << 500 << QByteArray("{}")
                             << "Could not load your tickets. Check that the support service is running.";
    QTest::newRow("malformed") << 200 << QByteArray(R"({"data":{"data":{}}})") << "Connection error. Check your server.";
  }
  void aFailedReloadReplacesTheList() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    SupportScreen* s = open();
    QCOMPARE(s->tickets().size(), 4);
    m_s->dev->scriptFault("GET", kListPath, DevFault{.status = status, .body = body});
    // _load is the full load, which empties the list on failure, unlike reload in the tests below.
    s->_load();
    QTRY_VERIFY(!s->loading());
    QVERIFY(s->tickets().isEmpty());
    QVERIFY(cards(s).isEmpty());
    QTEST(s->findChild<TextLabel*>("supportError")->text(), "error");
    // The fault covers only the one read here, so Retry brings back the four tickets.
    s->findChild<Button*>("supportRetry")->click();
    QTRY_COMPARE(cards(s).size(), 4);
  }

  // A list long enough to scroll: the demo's tickets and a dozen more.
  void addTickets() {
    for (int n = 10; n < 22; ++n) {
      DevTicket t;
      // n padded to ten digits gives 24-character ids like the seeded ones, e.g. n = 10 gives
      // "6651a0d4c3b2e1" followed by "0000000010".
      t.id = QString("6651a0d4c3b2e1%1").arg(n, 10, 10, QChar('0'));
      t.userId = "u-demo";
      t.username = "demo";
      t.subject = QString("Question %1").arg(n);
      t.category = "general";
      t.status = "open";
      m_s->dev.server().state().tickets.append(t);
    }
  }
  // Scrolled down, with the keyboard focus on the last card but one.
  QWidget* focusNearTheEnd(SupportScreen* s) {
    QWidget* focused = cards(s).at(cards(s).size() - 2);
    auto* scroll = s->findChild<QScrollArea*>("supportList");
    // Waits until the list can scroll before jumping to the bottom; at a maximum of 0 there would
    // be no place to keep.
    [&] { QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0); }();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    focused->setFocus(Qt::TabFocusReason);
    return focused;
  }

  // Read again on the way back from a ticket or after one was made, the list changes in place:
  // the changed ticket's card shows its new subject, every card stays the widget it was, and the
  // focus and the scroll place stay.
  void aQuietReloadChangesOneCardInPlace() {
    addTickets();
    SupportScreen* s = open(1100);
    // Shrunk to 500 high after opening so the 16 cards overflow and the list scrolls; the
    // navigator is resized to match.
    m_s->window.root.resize(1100, 500);
    m_s->window.nav->setGeometry(m_s->window.root.rect());
    QVERIFY(QTest::qWaitForWindowActive(&m_s->window.root));
    // Four seeded tickets plus the twelve added.
    QCOMPARE(cards(s).size(), 16);
    const QList<QPointer<QWidget>> before = kept(s);
    QWidget* focused = focusNearTheEnd(s);
    auto* bar = s->findChild<QScrollArea*>("supportList")->verticalScrollBar();
    const int offset = bar->value();
    // The subject changes on the server only; the screen learns of it through the reload.
    m_s->dev.server().state().tickets[8].subject = "Question 13, answered at last";
    const int reads = listReads();
    s->reload();
    // reload returns without entering the loading state, unlike a full load.
    QVERIFY(!s->loading());
    QTRY_COMPARE(listReads(), reads + 1);
    QTRY_COMPARE(cards(s).at(7)->findChild<ElidedLabel*>("ticketSubject")->text(), QString("Question 13, answered at last"));
    // The same widgets in the same order, none deleted.
    QCOMPARE(kept(s), before);
    QVERIFY(focused->hasFocus());
    QCOMPARE(bar->value(), offset);
  }

  // A quiet read that fails keeps the tickets shown, under the shared line with the failure's
  // text and Retry; Retry reads again and the line goes.
  void aFailedQuietReloadKeepsTheTickets_data() { aFailedReloadReplacesTheList_data(); }
  void aFailedQuietReloadKeepsTheTickets() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    SupportScreen* s = open();
    const QList<QPointer<QWidget>> before = kept(s);
    auto* line = s->findChild<QWidget*>("supportStale");
    QVERIFY(line->isHidden());
    m_s->dev->scriptFault("GET", kListPath, DevFault{.status = status, .body = body});
    s->reload();
    // isVisibleTo(s) asks whether the line would show with the screen, whatever the window's own
    // state.
    QTRY_VERIFY(line->isVisibleTo(s));
    QCOMPARE(s->findChild<TextLabel*>("supportStaleText")->text(), error);
    QCOMPARE(s->error(), std::optional<QString>(error));
    QCOMPARE(kept(s), before);
    QCOMPARE(s->tickets().size(), 4);
    // The full-page error label stays hidden; for a quiet failure the stale line takes its place.
    QVERIFY(!s->findChild<TextLabel*>("supportError")->isVisibleTo(s));
    s->findChild<Button*>("supportStaleRetry")->click();
    QTRY_VERIFY(line->isHidden());
    QVERIFY(!s->error());
    QCOMPARE(kept(s), before);
  }

  void aTicketWithoutAnIdShowsButDoesNotOpen() {
    // The one ticket has a subject and a status but no id.
    m_s->dev->scriptFault("GET", kListPath,
                          DevFault{.status = 200, .body = listReply({QJsonObject{{"subject", "No id"}, {"status", "answered"}}})});
    SupportScreen* s = open();
    QCOMPARE(cards(s).size(), 1);
    const int depth = int(m_s->window.nav->depth());
    QTest::mouseClick(cards(s).first(), Qt::LeftButton);
    // Waits for quiet so any page the click set off would already have been pushed.
    QVERIFY(TestWait::quiet());
    QCOMPARE(int(m_s->window.nav->depth()), depth);
  }

  // A ticket row opens on Enter and on Space as on a click, and the ticket's reply field takes the
  // focus once it shows, so what the user types goes into the reply.
  void aTicketOpensByKeyboardReadyForTheReply_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
  }
  void aTicketOpensByKeyboardReadyForTheReply() {
    QFETCH(int, key);
    SupportScreen* s = open();
    // Keys reach the card only in the active window, so the window is activated and awaited first.
    QApplication::setActiveWindow(&m_s->window.root);
    QVERIFY(QTest::qWaitForWindowActive(&m_s->window.root));
    QWidget* card = cards(s).first();
    card->setFocus(Qt::TabFocusReason);
    QTest::keyClick(card, Qt::Key(key));
    TicketDetailScreen* ticket = nullptr;
    // The assignment inside QTRY_VERIFY keeps the last page looked at; the extra parentheses mark
    // it as intended.
    QTRY_VERIFY((ticket = qobject_cast<TicketDetailScreen*>(m_s->window.nav->currentPage())));
    auto* reply = ticket->findChild<TextArea*>("ticketReply");
    QVERIFY(reply);
    QTRY_VERIFY(reply->isVisible());
    // Focus belongs on the text area's inner edit widget, not on the TextArea itself.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(reply->edit()));
    QTest::keyClicks(QApplication::focusWidget(), "thanks a lot");
    QCOMPARE(reply->text(), QString("thanks a lot"));
  }

  void comingBackFromATicketReloads() {
    SupportScreen* s = open();
    const int before = listReads();
    QTest::mouseClick(cards(s).first(), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<TicketDetailScreen*>(m_s->window.nav->currentPage()));
    // Waits for the ticket's own read, so the pop comes after the page has loaded.
    QTRY_COMPARE(m_s->dev.sent("/api/3008/tickets/6651a0d4c3b2e10000000002", "GET"), 1);
    m_s->window.nav->pop();
    // Going back pops the detail page, and the list reads again exactly once.
    QTRY_COMPARE(listReads(), before + 1);
  }

  // The routes go with the ticket page on top (as when the window closes): the ticket's route
  // ends inside the going navigator, where the list must not start a reload of a screen that is
  // being destroyed.
  void closingTheWindowOnATicketPage() {
    QPointer<SupportScreen> s = open();
    QTest::mouseClick(cards(s).first(), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<TicketDetailScreen*>(m_s->window.nav->currentPage()));
    QPointer<QWidget> ticket = m_s->window.nav->currentPage();
    QTRY_COMPARE(m_s->dev.sent("/api/3008/tickets/6651a0d4c3b2e10000000002", "GET"), 1);
    const int before = listReads();
    // The toast's navigator is cleared before the navigator is deleted.
    AppToast::setNavigator(nullptr);
    // Deleting the navigator takes both pages with it; nav is then nulled so nothing later reaches
    // the deleted widget.
    delete m_s->window.nav;
    m_s->window.nav = nullptr;
    // Both QPointers are null, showing the screen and the ticket page were destroyed with the
    // navigator.
    QVERIFY(!s);
    QVERIFY(!ticket);
    QVERIFY(TestWait::quiet());
    // No list read follows the destruction.
    QCOMPARE(listReads(), before);
  }

  // Texts are judged after trimming, so spaces or a newline count as empty. Qt Test pairs this
  // table with its slot by name, so the slot need not follow it directly.
  void theFormNeedsBothTexts_data() {
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("message");
    QTest::newRow("blank subject") << "   " << "Help";
    QTest::newRow("empty message") << "Help" << "";
    QTest::newRow("blank message") << "Help" << " \n ";
  }
  // Enter in the subject moves on to the next control instead of sending a half-filled form.
  void enterInTheSubjectMovesOn() {
    SupportScreen* s = open();
    NewTicketDialog* d = form(s);
    QVERIFY(QTest::qWaitForWindowActive(&m_s->window.root));
    d->subjectField()->edit()->setFocus(Qt::TabFocusReason);
    d->subjectField()->setText("Withdrawal stuck");
    QTest::keyClick(d->subjectField()->edit(), Qt::Key_Return);
    QWidget* now = QApplication::focusWidget();
    // Focus lands on another widget inside the dialog, with no error shown and no POST sent.
    QVERIFY(now && now != d->subjectField()->edit() && d->isAncestorOf(now));
    QVERIFY(!d->error());
    QVERIFY(TestWait::quiet());
    QCOMPARE(m_s->dev.sent(kListPath, "POST"), 0);
  }

  void theFormNeedsBothTexts() {
    QFETCH(QString, subject);
    QFETCH(QString, message);
    SupportScreen* s = open();
    NewTicketDialog* d = form(s);
    d->subjectField()->setText(subject);
    d->messageField()->setText(message);
    d->findChild<Button*>("newTicketSubmit")->click();
    QCOMPARE(d->error(), std::optional<QString>("Please enter a subject and a message."));
    // A refused submit keeps both texts exactly as typed, untrimmed.
    QCOMPARE(d->subjectField()->text(), subject);
    QCOMPARE(d->messageField()->text(), message);
    QVERIFY(TestWait::quiet());
    QCOMPARE(m_s->dev.sent(kListPath, "POST"), 0);
  }

  // The category chips wrap at the form's width: each stays whole inside the form, none covers
  // another, and the message field starts below the last row.
  void categoryChipsWrapInsideTheForm_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("rows");
    // 260 wide gives three rows of chips, 1000 wide one row.
    QTest::newRow("narrow") << 260 << 3;
    QTest::newRow("wide") << 1000 << 1;
  }
  void categoryChipsWrapInsideTheForm() {
    QFETCH(int, width);
    QFETCH(int, rows);
    NewTicketDialog* d = form(open());
    // heightForWidth gives the height the dialog needs at that width, and activate lays it out now
    // instead of on a later pass of the event loop.
    d->resize(width, d->heightForWidth(width));
    d->layout()->activate();
    QList<QRect> boxes;
    QSet<int> tops;
    for (const QString& key : NewTicketDialog::categories()) {
      auto* chip = d->findChild<QWidget*>("newTicketCategory_" + key);
      QVERIFY(chip && chip->isVisible());
      const QRect box(chip->mapTo(d, QPoint(0, 0)), chip->size());
      QVERIFY2(d->rect().contains(box), qPrintable(key));
      // Each chip keeps its preferred width: wrapping moves chips to a new row instead of
      // shrinking them.
      QCOMPARE(chip->width(), chip->sizeHint().width());
      for (const QRect& other : boxes) QVERIFY2(!other.intersects(box), qPrintable(key));
      boxes << box;
      tops << box.top();
    }
    // The number of distinct chip tops is the number of rows.
    QCOMPARE(tops.size(), rows);
    auto* message = d->findChild<QWidget*>("newTicketMessage");
    int lowest = 0;
    for (const QRect& b : boxes) lowest = std::max(lowest, b.bottom());
    QVERIFY(message->mapTo(d, QPoint(0, 0)).y() > lowest);
  }

  // The form stays whole after a key on a category chip, the one already chosen as another, in a
  // window that lays it out narrow or wide: every chip shows inside the form, the message field starts
  // below them and the button below it.
  void formStaysWholeAfterAKeyOnACategory_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("key");
    // Two widths, two categories and two keys give eight rows; "general" is already chosen when
    // the form opens, "billing" is not.
    for (const int width : {1100, 640})
      for (const QString& category : {QString("general"), QString("billing")})
        for (const int key : {int(Qt::Key_Space), int(Qt::Key_Return)})
          QTest::addRow("%d, %s, %s", width, qPrintable(category), key == Qt::Key_Space ? "Space" : "Enter")
              << width << category << key;
  }
  void formStaysWholeAfterAKeyOnACategory() {
    QFETCH(int, width);
    QFETCH(QString, category);
    QFETCH(int, key);
    NewTicketDialog* d = form(open(width));
    QCOMPARE(d->category(), QString("general"));
    Chip* chip = d->categoryChip(category);
    chip->setFocus(Qt::TabFocusReason);
    TestWait::settled();
    QTest::keyClick(chip, Qt::Key(key));
    TestWait::settled();
    // Space and Enter both choose the focused chip.
    QCOMPARE(d->category(), category);
    auto* message = d->findChild<QWidget*>("newTicketMessage");
    auto* submit = d->findChild<QWidget*>("newTicketSubmit");
    int lowest = 0;
    for (const QString& each : NewTicketDialog::categories()) {
      Chip* c = d->categoryChip(each);
      const QRect box(c->mapTo(d, QPoint(0, 0)), c->size());
      QVERIFY2(c->isVisible() && d->rect().contains(box),
               qPrintable(QString("%1 at %2,%3 in a form %4x%5").arg(each).arg(box.x()).arg(box.y()).arg(d->width()).arg(d->height())));
      lowest = std::max(lowest, box.bottom());
    }
    const QRect messageBox(message->mapTo(d, QPoint(0, 0)), message->size());
    const QRect submitBox(submit->mapTo(d, QPoint(0, 0)), submit->size());
    QVERIFY2(messageBox.top() > lowest, qPrintable(QString("message at %1, chips down to %2").arg(messageBox.top()).arg(lowest)));
    QVERIFY2(submitBox.top() > messageBox.bottom(),
             qPrintable(QString("button at %1, message down to %2").arg(submitBox.top()).arg(messageBox.bottom())));
    QVERIFY(d->rect().contains(submitBox));
  }

  void creatingSendsTrimmedTextsAndReloads_data() {
    QTest::addColumn<QString>("chip");  // empty: the chips left alone
    QTest::addColumn<QString>("category");
    QTest::newRow("untouched") << "" << "general";
    QTest::newRow("billing") << "billing" << "billing";
  }
  void creatingSendsTrimmedTextsAndReloads() {
    QFETCH(QString, chip);
    QFETCH(QString, category);
    SupportScreen* s = open();
    const int reads = listReads();
    NewTicketDialog* d = form(s);
    // Spaces and newlines at both ends of both texts must be trimmed from the request.
    d->subjectField()->setText("  Card declined \n");
    d->messageField()->setText("\n  My card was declined twice.  ");
    if (!chip.isEmpty()) d->categoryChip(chip)->click();
    QTest::keyClick(d->subjectField()->edit(), Qt::Key_Return);  // Enter does not submit
    QVERIFY(TestWait::quiet());
    QCOMPARE(m_s->dev.sent(kListPath, "POST"), 0);
    d->findChild<Button*>("newTicketSubmit")->click();
    // The form's overlay closes on success.
    QTRY_COMPARE(m_s->window.overlays->count(), 0);
    QCOMPARE(AppToast::currentText(), QString::fromUtf8("Ticket created — support will reply soon"));
    DevRequest post;
    // Keeps the last POST to the list path, so an earlier stray POST would not be the one checked.
    for (const DevRequest& r : m_s->dev->requests())
      if (r.method == "POST" && r.path == kListPath) post = r;
    // Members go in the order subject, message, category.
    QCOMPARE(post.body, QByteArray(R"({"subject":"Card declined","message":"My card was declined twice.","category":")") +
                            category.toUtf8() + "\"}");
    QTRY_COMPARE(listReads(), reads + 1);
    // Four seeded tickets plus the new one.
    QTRY_COMPARE(cards(s).size(), 5);
  }

  // A refusal shows its messages on separate lines in the form's error, and the form stays open
  // with the texts as typed.
  void aRefusedCreationKeepsTheForm() {
    SupportScreen* s = open();
    NewTicketDialog* d = form(s);
    m_s->dev->scriptFault("POST", kListPath, DevFault{.status = 400, .body = R"({"message":["Subject too short","Message too short"]})"});
    d->subjectField()->setText("Hi");
    d->messageField()->setText("Yo");
    d->findChild<Button*>("newTicketSubmit")->click();
    // Waits for the submission to end before reading the error.
    QTRY_VERIFY(!d->submitting());
    QCOMPARE(d->error(), std::optional<QString>("Subject too short\nMessage too short"));
    QCOMPARE(d->subjectField()->text(), QString("Hi"));
    QCOMPARE(d->messageField()->text(), QString("Yo"));
    QCOMPARE(m_s->window.overlays->count(), 1);
  }

  // Closing the form without sending reads no list.
  void closingTheFormDoesNotReload() {
    SupportScreen* s = open();
    const int reads = listReads();
    NewTicketDialog* d = form(s);
    d->findChild<QAbstractButton*>("newTicketClose")->click();
    QTRY_COMPARE(m_s->window.overlays->count(), 0);
    QVERIFY(TestWait::quiet());
    QCOMPARE(listReads(), reads);
  }
};

TAVLEN_TEST(TestSupportScreen);

#include "test_support_screen.moc"
