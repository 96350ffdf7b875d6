#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
// The inbox tab against the development back end: paging, filters, marking and deleting, the
// header against the unread count, and answers that arrive after the list has moved on.
#include <QAbstractButton>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QStyleHints>
#include <QListView>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <memory>

#include "await_task.h"
#include "dev_fixture.h"
#include "screens/notifications_screen.h"
#include "services/http.h"
#include "services/auth_service.h"
#include "services/notification_service.h"
#include "services/request_cache.h"
#include "test_main.h"
#include "widgets/shell/app_dock.h"
#include "ui/icons.h"
#include "signed_in_window.h"
#include "test_window.h"
#include "ui/quiet_refresh.h"
#include "ui/text_label.h"
#include "widgets/kit/button.h"
#include "widgets/common/page_header.h"
#include "widgets/common/toast.h"
#include "widgets/common/write_flow.h"
#include "ui/overlay_host.h"

using TestAwait::finish;

namespace {
const QString kInbox = "/api/3003/notifications";
// The seeded demo inbox: 72 items, 20 a page, the newest four unread.
constexpr int kSeeded = 72;
}  // namespace

class TestNotificationsScreen : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<SignedInWindow> m_s;

  NotificationsScreen* open(int width = 1100) {
    m_s->window.root.resize(width, 900);
    m_s->window.nav->setGeometry(m_s->window.root.rect());
    auto* screen = new NotificationsScreen;
    m_s->window.nav->push(screen);
    [&] { QTRY_VERIFY(!screen->loading()); }();
    [&] { QTRY_COMPARE(NotificationService::unreadCount().value(), 4); }();
    return screen;
  }
  int listRequests() const { return m_s->dev.sent(kInbox, "GET"); }
  static QString header(NotificationsScreen* s) { return s->findChild<PageHeader*>()->subtitle(); }
  static Button* markAll(NotificationsScreen* s) { return s->findChild<Button*>("markAllRead"); }

 private Q_SLOTS:
  void init() {
    NotificationService::unreadCount().setValue(0);
    NotificationService::unreadCountState().setValue(NotificationService::CountRead::notYet);
    m_s = std::make_unique<SignedInWindow>();
  }
  void cleanup() {
    m_s.reset();
  }

  void formatTime_data() {
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("text");
    QTest::newRow("59 seconds") << qint64(59) << "Just now";
    QTest::newRow("in the future") << qint64(-3600) << "Just now";
    QTest::newRow("5 minutes") << qint64(5 * 60 + 30) << "5m ago";
    QTest::newRow("59 minutes") << qint64(59 * 60 + 59) << "59m ago";
    QTest::newRow("61 minutes") << qint64(61 * 60) << "1h ago";
    QTest::newRow("23 hours") << qint64(23 * 3600 + 3599) << "23h ago";
    QTest::newRow("6 days 23 hours") << qint64((6 * 24 + 23) * 3600) << "6d ago";
    QTest::newRow("8 days, same year") << qint64(8 * 24 * 3600) << "Mar 5";
    QTest::newRow("last year") << qint64(80 * 24 * 3600) << "Dec 23 2025";
  }
  void formatTime() {
    QFETCH(qint64, secondsAgo);
    const QDateTime now(QDate(2026, 3, 13), QTime(12, 0));
    QTEST(NotificationsScreen::_formatTime(now.addSecs(-secondsAgo), now), "text");
    // A year boundary only shows for an older year.
    QCOMPARE(NotificationsScreen::_formatTime(QDateTime(QDate(2025, 12, 20), QTime(9, 0)),
                                              QDateTime(QDate(2026, 1, 2), QTime(9, 0))),
             QString("Dec 20 2025"));
    QCOMPARE(NotificationsScreen::_formatTime(std::nullopt, now), QString());
  }

  void headerFollowsTheCount_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("none") << 0 << "You're all caught up" << false;
    QTest::newRow("below zero") << -1 << "You're all caught up" << false;
    QTest::newRow("one") << 1 << "1 unread" << true;
    QTest::newRow("many") << 12 << "12 unread" << true;
  }
  void headerFollowsTheCount() {
    QFETCH(int, count);
    auto* screen = open();
    NotificationService::unreadCount().setValue(count);
    QTEST(header(screen), "subtitle");
    QTEST(markAll(screen)->isEnabled(), "enabled");
  }

  // The header says all is read only when the count was read and the list was not refused: a
  // count that could not be read (refused, of another shape) or a failed list claims nothing.
  void headerClaimsNothingItCouldNotRead_data() {
    QTest::addColumn<QByteArray>("countReply");
    QTest::addColumn<int>("countStatus");
    QTest::addColumn<int>("listStatus");
    QTest::addColumn<QString>("subtitle");
    const QByteArray none = R"({"data":{"count":0}})";
    QTest::newRow("count refused") << QByteArray("{}") << 500 << 200 << NotificationsScreen::kCountUnknown;
    QTest::newRow("count of another shape") << QByteArray(R"({"data":{"count":"none"}})") << 200 << 200
                                            << NotificationsScreen::kCountUnknown;
    QTest::newRow("list refused") << none << 200 << 500 << NotificationsScreen::kCountUnknown;
    QTest::newRow("both read, none unread") << none << 200 << 200 << "You're all caught up";
  }
  void headerClaimsNothingItCouldNotRead() {
    QFETCH(QByteArray, countReply);
    QFETCH(int, countStatus);
    QFETCH(int, listStatus);
    m_s->dev->scriptFault("GET", kInbox + "/unread-count", DevFault{.status = countStatus, .body = countReply, .times = -1});
    if (listStatus != 200) m_s->dev->scriptFault("GET", kInbox, DevFault{.status = listStatus, .body = "{}", .times = -1});
    auto* screen = new NotificationsScreen;
    m_s->window.nav->push(screen);
    QTRY_VERIFY(!screen->loading());
    QTRY_COMPARE(Http::inFlightForTests(), 0);
    QTEST(header(screen), "subtitle");
    QVERIFY(!markAll(screen)->isEnabled());
    // Retry on the failed list reads the count again too, and the header says what is unread.
    if (listStatus != 200) {
      m_s->dev->clearFaults();
      screen->findChild<Button*>("inboxRetry")->click();
      QTRY_COMPARE(header(screen), QString("4 unread"));
    }
  }

  // While the first read of the count is out, the header says it checks: no failure before one.
  void headerWaitsForTheFirstCountRead() {
    m_s->dev->scriptFault("GET", kInbox + "/unread-count", DevFault{.gated = true});
    auto* screen = new NotificationsScreen;
    m_s->window.nav->push(screen);
    QTRY_VERIFY(!screen->loading());
    QTRY_COMPARE(m_s->dev->heldAt("GET", kInbox + "/unread-count"), 1);
    QCOMPARE(NotificationService::unreadCountState().value(), NotificationService::CountRead::notYet);
    QCOMPARE(header(screen), NotificationsScreen::kCountChecking);
    QCOMPARE(m_s->dev->release("GET", kInbox + "/unread-count"), 1);
    QTRY_COMPARE(header(screen), QString("4 unread"));
  }

  // A count read that fails after one that answered leaves no number standing as the count now,
  // in the header or the bell's badge; the next read that answers shows it again.
  void aCountNotReadIsNotShownAsCurrent() {
    auto* screen = open();
    QCOMPARE(header(screen), QString("4 unread"));
    m_s->dev->scriptFault("GET", kInbox + "/unread-count", DevFault{.status = 500, .body = "{}"});
    screen->refreshQuietly();
    QTRY_COMPARE(header(screen), NotificationsScreen::kCountUnknown);
    QCOMPARE(AppDock::badgeText(NotificationService::unreadCount().value(),
                                NotificationService::unreadCountState().value()),
             QString("?"));
    QTRY_COMPARE(Http::inFlightForTests(), 0);
    screen->refreshQuietly();
    QTRY_COMPARE(header(screen), QString("4 unread"));
    QCOMPARE(AppDock::badgeText(NotificationService::unreadCount().value(),
                                NotificationService::unreadCountState().value()),
             QString("4"));
  }

  void compactButtonLabel() {
    auto* screen = open(650);
    QTRY_COMPARE(markAll(screen)->text(), QString("Read all"));
    // While it runs, the compact button keeps its own label.
    m_s->dev->scriptFault("PATCH", kInbox + "/read-all", DevFault{.gated = true});
    markAll(screen)->click();
    QVERIFY(screen->markingAll());
    QCOMPARE(markAll(screen)->busyLabel(), QString("Read all"));
    QTRY_COMPARE(m_s->dev->heldAt("PATCH", kInbox + "/read-all"), 1);
    QCOMPARE(m_s->dev->release("PATCH", kInbox + "/read-all"), 1);
    QTRY_VERIFY(!screen->markingAll());
    m_s->window.root.resize(1000, 900);
    m_s->window.nav->setGeometry(m_s->window.root.rect());
    QTRY_COMPARE(markAll(screen)->text(), QString("Mark all as read"));
  }

  void pagesToTheEnd() {
    auto* screen = open();
    auto* more = screen->findChild<Button*>("inboxLoadMore");
    QCOMPARE(screen->items().size(), 20);
    QCOMPARE(screen->total(), kSeeded);
    QVERIFY(more->isVisible());
    for (int page = 2; page <= 4; ++page) {
      screen->_loadMore();
      QTRY_COMPARE(screen->page(), page);
      QVERIFY(!screen->loadingMore());
    }
    QCOMPARE(screen->items().size(), kSeeded);
    QCOMPARE(screen->list()->model()->rowCount(), kSeeded);
    QVERIFY(!more->isVisible());
    // The last page is the end: nothing more is asked for.
    const int asked = listRequests();
    screen->_loadMore();
    QVERIFY(TestWait::quiet());
    QCOMPARE(listRequests(), asked);
    // The oldest item has no time and an empty age.
    QVERIFY(!screen->items().last().createdAt);
  }

  // A further page that fails keeps the items loaded and says so where the button was, with Retry
  // in its place; Retry brings the page and the button back.
  void failedPageKeepsTheList_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::newRow("refused") << 500 << QByteArray() << NotificationsScreen::kLoadFailed;
    QTest::newRow("malformed") << 200 << QByteArray("{\"data\":[]}") << "Unexpected response. Please try again.";  // the server answered: no word about the connection
  }
  void failedPageKeepsTheList() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    auto* screen = open();
    auto* more = screen->findChild<Button*>("inboxLoadMore");
    auto* line = screen->findChild<QWidget*>("inboxMoreStale");
    QVERIFY(!line->isVisible());
    m_s->dev.server().scriptFault("GET", kInbox, DevFault{.status = status, .body = body});
    more->click();
    QTRY_VERIFY(!screen->loadingMore());
    QCOMPARE(screen->items().size(), 20);
    QCOMPARE(screen->page(), 1);
    QTEST(screen->moreError().value_or(QString()), "text");
    QVERIFY(line->isVisible());
    QTEST(screen->findChild<TextLabel*>("inboxMoreStaleText")->text(), "text");
    QVERIFY(!more->isVisible());
    // Only the further page failed: the inbox is not called stale and no failure view replaces it.
    QVERIFY(!screen->error());
    QVERIFY(!screen->showsStale());
    QVERIFY(screen->list()->isVisible());
    QVERIFY(!AppToast::isShowing());
    screen->findChild<Button*>("inboxMoreStaleRetry")->click();
    QTRY_COMPARE(screen->page(), 2);
    QCOMPARE(screen->items().size(), 40);
    QVERIFY(!screen->moreError());
    QVERIFY(!line->isVisible());
    QVERIFY(more->isVisible());
  }

  // The inbox by keyboard alone: the list takes the focus, the arrows move the ring from card to
  // card, Enter marks the card read.
  void keyboardWalksTheInbox() {
    auto* screen = open();
    auto* list = screen->findChild<QListView*>("inboxList");
    QVERIFY(list);
    QVERIFY(list->focusPolicy() & Qt::TabFocus);
    QVERIFY(QTest::qWaitForWindowActive(&m_s->window.root));
    list->setFocus(Qt::TabFocusReason);
    QVERIFY(list->hasFocus());
    QTRY_VERIFY(list->currentIndex().isValid());
    const int first = list->currentIndex().row();
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), first + 1);
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(list->currentIndex().row(), first);
    // Walk to the first unread card and open it.
    int row = first;
    while (screen->items().at(row).isRead) {
      QTest::keyClick(list, Qt::Key_Down);
      row = list->currentIndex().row();
    }
    const QString id = screen->items().at(row).id;
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_COMPARE(NotificationService::unreadCount().value(), 3);
    for (const AppNotification& n : screen->items())
      if (n.id == id) QVERIFY(n.isRead);
  }

  // A body with line breaks lays out as the lines it counts (at most two, the rest elided onto the
  // second), each line free of breaks and within the width, so no two lines share one line's slot;
  // a title with one reads it as a space.
  void bodyLineBreaks_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("one break") << "Order filled\nBTC at 64,210" << QStringList{"Order filled", "BTC at 64,210"};
    QTest::newRow("CR LF") << "Order filled\r\nBTC at 64,210" << QStringList{"Order filled", "BTC at 64,210"};
    QTest::newRow("line separator") << QString("Order filled") + QChar(0x2028) + "BTC" << QStringList{"Order filled", "BTC"};
    QTest::newRow("three lines") << "One\nTwo\nThree" << QStringList{"One", "Two Three"};
    QTest::newRow("empty line between") << "One\n\nTwo" << QStringList{"One", "Two"};
  }
  void bodyLineBreaks() {
    QFETCH(QString, body);
    QFETCH(QStringList, lines);
    NotificationListModel model;
    AppNotification n;
    n.id = "1";
    n.title = "Filled\nat market";
    n.body = body;
    model.setItems({n});
    QCOMPARE(model.bodyLines(0, 400), lines);
    QCOMPARE(model.bodyLineCount(0, 400), int(lines.size()));
    QCOMPARE(model.elidedTitle(0, 400), QString("Filled at market"));
  }

  // The longest body a server may send (a word wider than the row, line breaks) stays two lines
  // within the row's width.
  void longBodyStaysInItsRow() {
    NotificationListModel model;
    AppNotification n;
    n.id = "1";
    n.title = QString(3000, QChar('T'));
    n.body = QString(300, QChar('W')) + "\n" + QString("word ").repeated(2000);
    model.setItems({n});
    const QStringList shown = model.bodyLines(0, 300);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(model.bodyLineCount(0, 300), 2);
    const QFontMetrics fm(Fonts::ui(12.5));
    for (const QString& line : shown) QVERIFY2(fm.horizontalAdvance(line) <= 300, qPrintable(line.left(40)));
    QVERIFY(QFontMetrics(NotificationListModel::titleFont(true)).horizontalAdvance(model.elidedTitle(0, 300)) <= 300);
  }

  // A row's elided title is kept between repaints: it must follow a new title, the read state
  // (the title's weight) and the width.
  void elidedTitleFollowsTheRow() {
    NotificationListModel model;
    AppNotification n;
    n.id = "1";
    n.title = "Order filled";
    model.setItems({n});
    QCOMPARE(model.elidedTitle(0, 400), QString("Order filled"));
    n.title = "Withdrawal sent to the external wallet";
    model.sync({n});
    QCOMPARE(model.elidedTitle(0, 400), n.title);
    const auto elided = [&](bool unread, int width) {
      return QFontMetrics(NotificationListModel::titleFont(unread)).elidedText(n.title, Qt::ElideRight, width);
    };
    QCOMPARE(model.elidedTitle(0, 120), elided(true, 120));
    n.isRead = true;
    model.sync({n});
    QCOMPARE(model.elidedTitle(0, 120), elided(false, 120));
    QCOMPARE(model.elidedTitle(0, 90), elided(false, 90));
  }

  // A refresh asked before a mark-read or a delete was answered would show the item as it was:
  // it is asked again, and the inbox shows the write.
  void writeOutdatesARefreshOut_data() {
    QTest::addColumn<bool>("remove");
    QTest::addColumn<int>("total");  // the inbox's count after it
    QTest::newRow("mark read") << false << kSeeded;
    QTest::newRow("delete") << true << kSeeded - 1;
  }
  void writeOutdatesARefreshOut() {
    QFETCH(bool, remove);
    NotificationsScreen* screen = open();
    const AppNotification first = screen->items().first();
    QVERIFY(!first.isRead);
    // The refresh's answer as it was before the write.
    const QJsonObject row{{"_id", first.id}, {"title", first.title}, {"isRead", false}};
    const QJsonObject page{{"data", QJsonArray{row}}, {"total", 1}, {"page", 1}, {"pages", 1}};
    m_s->dev.server().scriptFault("GET", kInbox, DevFault{.status = 200, .body = QJsonDocument(QJsonObject{{"data", page}}).toJson(), .gated = true});
    const int asked = listRequests();
    screen->refreshQuietly();
    QTRY_COMPARE(listRequests(), asked + 1);
    if (remove)
      screen->_delete(first);
    else
      screen->_markRead(first);
    QTRY_COMPARE(NotificationService::unreadCount().value(), 3);
    m_s->dev.server().releaseHeld();
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(screen->items().size(), 20);
    const QList<AppNotification>& items = screen->items();
    const auto it = std::find_if(items.begin(), items.end(), [&](const AppNotification& n) { return n.id == first.id; });
    if (remove)
      QVERIFY(it == items.end());
    else
      QVERIFY(it != items.end() && it->isRead);
    QTEST(screen->total(), "total");
  }

  void markReadInEachView_data() {
    QTest::addColumn<bool>("unreadOnly");
    QTest::newRow("all: stays, read") << false;
    QTest::newRow("unread: removed") << true;
  }
  void markReadInEachView() {
    QFETCH(bool, unreadOnly);
    auto* screen = open();
    if (unreadOnly) {
      screen->_setFilter(true);
      QTRY_VERIFY(!screen->loading());
      QCOMPARE(screen->items().size(), 4);
    }
    const int rows = int(screen->items().size());
    const int total = screen->total();
    const AppNotification first = screen->items().first();
    screen->_markRead(first);
    QTRY_COMPARE(NotificationService::unreadCount().value(), 3);
    if (unreadOnly) {
      QTRY_COMPARE(screen->items().size(), rows - 1);
      QVERIFY(screen->items().first().id != first.id);
      // The count line counts the cards the Unread view shows.
      QCOMPARE(screen->total(), total - 1);
      QCOMPARE(screen->findChild<TextLabel*>("inboxTotal")->text(), QString("3 notifications"));
    } else {
      QCOMPARE(screen->total(), total);
      QTRY_VERIFY(screen->items().first().isRead);
      QCOMPARE(screen->items().size(), rows);
      QCOMPARE(screen->items().first().title, first.title);
    }
    QCOMPARE(header(screen), QString("3 unread"));
    // A read item sends nothing.
    const int before = int(m_s->dev.server().requests().size());
    screen->_markRead(screen->items().first().isRead ? screen->items().first() : screen->items().last());
    QVERIFY(TestWait::quiet());
    if (!unreadOnly) QCOMPARE(int(m_s->dev.server().requests().size()), before);
  }

  void deleteLowersTotal_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("unreadAfter");
    QTest::newRow("unread item") << 0 << 3;
    QTest::newRow("read item") << 10 << 4;
  }
  void deleteLowersTotal() {
    QFETCH(int, row);
    auto* screen = open();
    const AppNotification n = screen->items().at(row);
    screen->_delete(n);
    QTRY_COMPARE(screen->total(), kSeeded - 1);
    QTEST(NotificationService::unreadCount().value(), "unreadAfter");
    QCOMPARE(screen->items().size(), 19);
    QCOMPARE(AppToast::currentText(), QString("Notification deleted"));
    QCOMPARE(screen->findChild<QWidget*>("inboxTotal")->property("text").toString(),
             QString("%1 notifications").arg(kSeeded - 1));
  }

  void deleteRefused() {
    auto* screen = open();
    m_s->dev.server().scriptFault("DELETE", kInbox + "/" + screen->items().first().id, DevFault{.status = 500});
    screen->_delete(screen->items().first());
    QTRY_COMPARE(AppToast::currentText(), QString("Could not delete the notification"));
    QCOMPARE(screen->items().size(), 20);
    QCOMPARE(screen->total(), kSeeded);
  }

  void markAllReloads() {
    auto* screen = open();
    screen->_loadMore();
    QTRY_COMPARE(screen->page(), 2);
    const int asked = listRequests();
    screen->_markAllRead();
    QVERIFY(!markAll(screen)->isEnabled());
    QTRY_COMPARE(AppToast::currentText(), QString("All notifications marked as read"));
    QTRY_VERIFY(!screen->loading());
    QCOMPARE(listRequests(), asked + 1);
    QCOMPARE(screen->page(), 1);
    QCOMPARE(screen->items().size(), 20);
    for (const AppNotification& n : screen->items()) QVERIFY(n.isRead);
    QCOMPARE(header(screen), QString("You're all caught up"));
    QVERIFY(!markAll(screen)->isEnabled());
  }

  // A lost "Mark all as read" is read again once: the inbox shows how it stands and the badge's
  // count says whether any is left (a count that cannot be read does not claim the write landed).
  void markAllLostReadsOnce_data() {
    QTest::addColumn<bool>("countRead");
    QTest::newRow("count read") << true;
    QTest::newRow("count unreadable") << false;
  }
  void markAllLostReadsOnce() {
    QFETCH(bool, countRead);
    auto* screen = open();
    m_s->dev.server().scriptFault("PATCH", kInbox + "/read-all", DevFault{.drop = true});
    if (!countRead) m_s->dev.server().scriptFault("GET", kInbox + "/unread-count", DevFault{.status = 500, .times = -1});
    const int asked = listRequests();
    const int counted = m_s->dev.sent(kInbox + "/unread-count", "GET");
    screen->_markAllRead();
    QTRY_VERIFY(!screen->markingAll());
    QTRY_VERIFY(!screen->loading());
    // Unreadable, the count tells nothing and the write may have landed: the inbox read again,
    // every item there read, tells it did.
    QTRY_COMPARE(AppToast::currentText(), QString("All notifications marked as read"));
    QVERIFY(AppToast::currentIsSuccess());
    QVERIFY(TestWait::quiet());
    QCOMPARE(WriteFlow::heldCount(), 0);
    QCOMPARE(listRequests(), asked + 1);
    QCOMPARE(m_s->dev.sent(kInbox + "/unread-count", "GET"), counted + 1);
    for (const AppNotification& n : screen->items()) QVERIFY(n.isRead);
    m_s->dev.server().clearFaults();
  }

  // A mark-read, a delete or "Mark all as read" whose answer was lost, the reads after it failing,
  // stays held: a press sends nothing, it asks whether to send again. An inbox read already out when
  // it was sent tells nothing; the inbox's next read tells it with nothing read for the hold: landed,
  // the inbox shows it so; not landed, a press sends it as any first press does.
  void aWriteInDoubtIsToldByTheInboxsOwnRead_data() {
    QTest::addColumn<QString>("write");
    QTest::addColumn<bool>("landed");
    for (const char* write : {"read", "delete", "all"}) {
      QTest::addRow("%s, landed", write) << QString(write) << true;
      QTest::addRow("%s, not landed", write) << QString(write) << false;
    }
  }
  void aWriteInDoubtIsToldByTheInboxsOwnRead() {
    QFETCH(QString, write);
    QFETCH(bool, landed);
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    auto restore = qScopeGuard([] { QGuiApplication::styleHints()->setMouseDoubleClickInterval(-1); });
    NotificationsScreen* screen = open();
    DevServer& server = m_s->dev.server();
    const AppNotification first = screen->items().first();
    QVERIFY(!first.isRead);
    const QString method = write == "delete" ? "DELETE" : "PATCH";
    const QString path = write == "all"    ? kInbox + "/read-all"
                         : write == "read" ? kInbox + "/" + first.id + "/read"
                                           : kInbox + "/" + first.id;
    const auto press = [&] {
      if (write == "read")
        screen->_markRead(first);
      else if (write == "delete")
        screen->_delete(first);
      else
        screen->_markAllRead();
    };
    // Out before the write, it reads what stands once it is let go.
    server.scriptFault("GET", kInbox, DevFault{.gated = true});
    screen->refreshQuietly();
    QTRY_COMPARE(server.heldAt("GET", kInbox), 1);
    server.scriptFault(method, path, landed ? DevFault{.drop = true} : DevFault{.status = 500, .drop = true});
    server.scriptFault("GET", kInbox, DevFault{.status = 500, .times = -1});
    server.scriptFault("GET", kInbox + "/unread-count", DevFault{.status = 500, .times = -1});
    press();
    QTRY_COMPARE(WriteFlow::heldCount(), 1);
    QCOMPARE(server.release("GET", kInbox), 1);
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(WriteFlow::heldCount(), 1);
    // Held: a press sends nothing, it asks; the user keeps the first.
    press();
    QTRY_VERIFY(sendAgainAsked(m_s->window.overlays));
    QTest::mouseClick(sendAgainAsked(m_s->window.overlays)->findChild<QAbstractButton*>("sendAgainCancel"),
                      Qt::LeftButton);
    QTRY_VERIFY(!sendAgainAsked(m_s->window.overlays));
    QCOMPARE(m_s->dev.sent(path, method), 1);
    QCOMPARE(WriteFlow::heldCount(), 1);

    // The inbox is read again as on coming back to it: its answer tells.
    server.clearFaults();
    server.clearRequests();
    screen->refreshQuietly();
    QTRY_COMPARE(WriteFlow::heldCount(), 0);
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(m_s->dev.sent(kInbox, "GET"), 1);
    QCOMPARE(m_s->dev.sent(kInbox + "/unread-count", "GET"), 1);
    QCOMPARE(int(server.requests().size()), 2);
    const QList<AppNotification>& items = screen->items();
    const auto it =
        std::find_if(items.begin(), items.end(), [&](const AppNotification& n) { return n.id == first.id; });
    if (write == "delete")
      QCOMPARE(it == items.end(), landed);
    else
      QVERIFY(it != items.end() && it->isRead == landed);
    if (landed) return;
    press();
    QTRY_COMPARE(m_s->dev.sent(path, method), 1);
    QVERIFY(TestWait::noRequestOut());
    QVERIFY(!sendAgainAsked(m_s->window.overlays));
    QCOMPARE(WriteFlow::heldCount(), 0);
  }

  void markAllRefused() {
    auto* screen = open();
    m_s->dev.server().scriptFault("PATCH", kInbox + "/read-all", DevFault{.status = 500});
    screen->_markAllRead();
    QTRY_COMPARE(AppToast::currentText(), QString("Could not mark all as read"));
    QVERIFY(!screen->markingAll());
    QVERIFY(markAll(screen)->isEnabled());
    QCOMPARE(NotificationService::unreadCount().value(), 4);
  }

  void firstPageErrors_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::newRow("refused") << 503 << QByteArray()
                             << "Could not load your notifications. Check that the notification service is running.";
    QTest::newRow("malformed") << 200 << QByteArray("{\"data\":[]}") << "Unexpected response. Please try again.";  // the server answered: no word about the connection
  }
  void firstPageErrors() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    auto* screen = open();
    m_s->dev.server().scriptFault("GET", kInbox, DevFault{.status = status, .body = body});
    screen->_setFilter(true);
    QTRY_VERIFY(!screen->loading());
    QTEST(screen->error().value_or(QString()), "text");
    QVERIFY(screen->findChild<QWidget*>("inboxError")->isVisible());
    screen->findChild<Button*>("inboxRetry")->click();
    QTRY_VERIFY(!screen->loading());
    QVERIFY(!screen->error());
    QCOMPARE(screen->items().size(), 4);
  }

  void emptyUnreadView() {
    auto* screen = open();
    QVERIFY(finish(NotificationService().markAllRead()));
    screen->_setFilter(true);
    QTRY_VERIFY(!screen->loading());
    auto* empty = screen->findChild<QWidget*>("inboxEmpty");
    QVERIFY(empty && empty->isVisible());
    // The filter already chosen does not load again.
    const int asked = listRequests();
    screen->_setFilter(true);
    QCOMPARE(listRequests(), asked);
  }

  // Answers that come back after the list has moved on are dropped.
  void staleFilterAnswerDropped() {
    auto* screen = open();
    m_s->dev.server().scriptFault("GET", kInbox, DevFault{.gated = true});
    screen->_setFilter(true);  // held until let go
    // The next leaves once the held one has reached the back end.
    QTRY_COMPARE(m_s->dev.server().heldAt("GET", kInbox), 1);
    screen->_setFilter(false);
    screen->_setFilter(true);
    QTRY_VERIFY(!screen->loading());
    QCOMPARE(screen->items().size(), 4);
    QCOMPARE(m_s->dev.server().release("GET", kInbox), 1);
    QVERIFY(TestWait::noRequestOut());  // the held answer for the older load has come
    QCOMPARE(screen->items().size(), 4);
    for (const AppNotification& n : screen->items()) QVERIFY(!n.isRead);
  }

  void reloadRacingAPage() {
    auto* screen = open();
    m_s->dev.server().scriptFault("GET", kInbox, DevFault{.gated = true});
    screen->_loadMore();  // held until let go
    // The reload leaves once the page has reached the back end.
    QTRY_COMPARE(m_s->dev.server().heldAt("GET", kInbox), 1);
    screen->_load();
    QTRY_VERIFY(!screen->loading());
    QCOMPARE(m_s->dev.server().release("GET", kInbox), 1);
    QVERIFY(TestWait::noRequestOut());  // the page's late answer has come
    QTest::qWait(0);
    QCOMPARE(screen->page(), 1);
    QCOMPARE(screen->items().size(), 20);
    QVERIFY(!screen->loadingMore());
  }

  // Coming back to the kept tab reads the inbox again without the spinner; a failed read keeps
  // the inbox shown.
  void shownAgainReloads() {
    auto* screen = open();
    const int asked = listRequests();
    refreshShownAgain(screen);
    QVERIFY(!screen->loading());
    QTRY_COMPARE(listRequests(), asked + 1);
    // A visit while that read is out would wait for it: it has answered.
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(screen->items().size(), 20);
    QVERIFY(!screen->findChild<QWidget*>("inboxStale")->isVisible());
    m_s->dev->scriptFault("GET", kInbox, DevFault{.status = 500, .body = R"({"message":"Try later"})"});
    refreshShownAgain(screen);
    QTRY_COMPARE(listRequests(), asked + 2);
    // The inbox stays, under the line that says it is from before, with Retry.
    QTRY_VERIFY(screen->showsStale());
    QVERIFY(!screen->error());
    QCOMPARE(screen->items().size(), 20);
    QVERIFY(screen->findChild<QWidget*>("inboxStale")->isVisible());
    QCOMPARE(screen->findChild<TextLabel*>("inboxStaleText")->text(), NotificationsScreen::kStale);
    QVERIFY(screen->findChild<QWidget*>("inboxList")->isVisible());
    QTest::mouseClick(screen->findChild<QAbstractButton*>("inboxStaleRetry"), Qt::LeftButton);
    QTRY_VERIFY(!screen->showsStale());
    QCOMPARE(listRequests(), asked + 3);
    QVERIFY(!screen->findChild<QWidget*>("inboxStale")->isVisible());
    QCOMPARE(screen->items().size(), 20);
  }

  // An item the inbox cannot read (a text or flag of another kind) is left out and counted: the other
  // items stay, and a line says how many could not be read, through "Load more" and a refresh.
  void anItemThatCannotBeReadIsLeftOutAndCounted_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("title a number") << "title" << QJsonValue(5);
    QTest::newRow("body a list") << "body" << QJsonValue(QJsonArray{"a"});
    QTest::newRow("type a flag") << "type" << QJsonValue(true);
    QTest::newRow("isRead as text") << "isRead" << QJsonValue("yes");
  }
  void anItemThatCannotBeReadIsLeftOutAndCounted() {
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    const QString unread = m_s->dev->state().notifications["u-demo"].value(1).id;
    m_s->dev->changeRow({kInbox, "_id", unread, member, value});
    auto* screen = open();
    QVERIFY(!screen->error());
    QCOMPARE(screen->items().size(), 19);
    QCOMPARE(screen->total(), kSeeded);
    QVERIFY(std::none_of(screen->items().begin(), screen->items().end(),
                         [&](const AppNotification& n) { return n.id == unread; }));
    QWidget* line = screen->findChild<QWidget*>("inboxLeftOut");
    QTRY_VERIFY(line->isVisible());
    auto* text = screen->findChild<TextLabel*>("inboxLeftOutText");
    QCOMPARE(text->text(), QString("1 notification could not be read."));
    // The next page is read whole: the count is still the first page's.
    QTest::mouseClick(screen->findChild<Button*>("inboxLoadMore"), Qt::LeftButton);
    QTRY_COMPARE(screen->page(), 2);
    QCOMPARE(screen->items().size(), 39);
    QCOMPARE(text->text(), QString("1 notification could not be read."));
    // A refresh reads both pages again, and counts what it left out of either.
    const int asked = listRequests();
    refreshShownAgain(screen);
    QTRY_COMPARE(listRequests(), asked + 2);
    QVERIFY(TestWait::noRequestOut());
    QCOMPARE(screen->items().size(), 39);
    QVERIFY(line->isVisible());
    QCOMPARE(text->text(), QString("1 notification could not be read."));
  }

  // An inbox whose only item cannot be read is not an empty one.
  void anInboxOfUnreadableItemsIsNotEmpty() {
    auto* screen = open();
    m_s->dev->scriptFault("GET", kInbox,
                          DevFault{.status = 200, .body = R"({"data":{"data":[5],"total":1,"page":1,"pages":1}})"});
    QTest::mouseClick(screen->findChild<QWidget*>("filterUnread"), Qt::LeftButton);
    QTRY_VERIFY(!screen->loading());
    QVERIFY(!screen->error());
    QTRY_VERIFY(screen->findChild<QWidget*>("inboxLeftOut")->isVisible());
    QCOMPARE(screen->findChild<TextLabel*>("inboxLeftOutText")->text(), QString("1 notification could not be read."));
    auto* empty = screen->findChild<QWidget*>("inboxEmpty");
    QVERIFY(!empty || !empty->isVisible());
  }

  // Items the back end sends without an id keep their cards through a quiet refresh and "Load
  // more", each its own: they are told apart by what they say and when.
  void itemsWithoutAnIdStay() {
    QList<DevNotification>& inbox = m_s->dev->state().notifications["u-demo"];
    // Two on the first page, one that the second page brings.
    for (int i : {1, 5, 25}) inbox[i].id.clear();
    const auto withoutId = [](NotificationsScreen* s) {
      return int(std::count_if(s->items().begin(), s->items().end(), [](const AppNotification& n) { return n.id.isEmpty(); }));
    };
    auto* screen = open();
    QCOMPARE(withoutId(screen), 2);
    // One comes in while away, so the refresh has something to show.
    inbox.prepend(DevNotification{"n-while-away", "Deposit received", "100 USDT arrived.", "success", false,
                                  QDateTime::currentDateTimeUtc()});
    refreshShownAgain(screen);
    QTRY_COMPARE(screen->total(), kSeeded + 1);
    QCOMPARE(screen->items().size(), 20);
    QCOMPARE(withoutId(screen), 2);
    QCOMPARE(screen->list()->model()->rowCount(), 20);
    screen->_loadMore();
    QTRY_COMPARE(screen->page(), 2);
    QCOMPARE(screen->items().size(), 40);
    QCOMPARE(withoutId(screen), 3);
  }

  // Coming back after "Load more": the pages opened are read again, what came in meanwhile is
  // added, and the card the reader was at stays where it stood.
  void refreshKeepsPagesAndPlace() {
    auto* screen = open();
    screen->_loadMore();
    QTRY_COMPARE(screen->page(), 2);
    QListView* list = screen->list();
    QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
    list->scrollTo(list->model()->index(25, 0), QAbstractItemView::PositionAtTop);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + 30);
    const QModelIndex top = list->indexAt(QPoint(1, 1));
    const QString anchor = screen->items().at(top.row()).id;
    const int anchorTop = list->visualRect(top).top();

    m_s->dev->state().notifications["u-demo"].prepend(
        DevNotification{"n-while-away", "Deposit received", "100 USDT arrived.", "success", false,
                        QDateTime::currentDateTimeUtc()});
    const int asked = listRequests();
    refreshShownAgain(screen);
    QVERIFY(!screen->loading());
    QTRY_COMPARE(screen->total(), kSeeded + 1);
    QCOMPARE(listRequests(), asked + 2);
    QCOMPARE(screen->page(), 2);
    QCOMPARE(screen->items().size(), 40);
    QCOMPARE(screen->items().first().id, QString("n-while-away"));
    QSet<QString> ids;
    for (const AppNotification& n : screen->items()) ids.insert(n.id);
    QCOMPARE(ids.size(), 40);
    QVERIFY(screen->findChild<Button*>("inboxLoadMore")->isVisible());
    const int row = int(std::find_if(screen->items().begin(), screen->items().end(),
                                     [&](const AppNotification& n) { return n.id == anchor; }) -
                        screen->items().begin());
    QCOMPARE(list->visualRect(list->model()->index(row, 0)).top(), anchorTop);

    // One more comes in unseen: the next page then starts with a card already shown, which is not
    // shown twice.
    m_s->dev->state().notifications["u-demo"].prepend(
        DevNotification{"n-unseen", "Withdrawal sent", "50 USDT left.", "info", false, QDateTime::currentDateTimeUtc()});
    screen->_loadMore();
    QTRY_COMPARE(screen->page(), 3);
    ids.clear();
    for (const AppNotification& n : screen->items()) ids.insert(n.id);
    QCOMPARE(ids.size(), screen->items().size());
    QCOMPARE(screen->items().size(), 59);
  }

  void cardButtons() {
    auto* screen = open();
    QListView* list = screen->list();
    const QRect row = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, NotificationCardDelegate::tickRect(row).center());
    QTRY_VERIFY(screen->items().first().isRead);
    QCOMPARE(NotificationCardDelegate::hitAt(row, false, NotificationCardDelegate::tickRect(row).center()),
             NotificationCardDelegate::Hit::card);
    const QString second = screen->items().at(1).id;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      NotificationCardDelegate::removeRect(list->visualRect(list->model()->index(1, 0))).center());
    QTRY_COMPARE(screen->total(), kSeeded - 1);
    QVERIFY(screen->items().at(1).id != second);
  }
};

TAVLEN_TEST(TestNotificationsScreen);
#include "test_notifications_screen.moc"
