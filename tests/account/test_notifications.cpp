// The notification client against the development back end: the requests it sends, how it reads
// replies, and how its calls move the application-wide unread count.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <memory>

#include "await_task.h"

#include "dev_fixture.h"
#include "services/api_config.h"
#include "services/auth_service.h"
#include "services/http.h"
#include "services/notification_service.h"
#include "test_main.h"

using TestAwait::finish;

namespace {
// The list endpoint; writes go to paths beneath it, and lastRequest(kList) also returns those, as
// writesMoveTheCount relies on when it checks PATCH and DELETE paths through it.
const QString kList = "/api/3003/notifications";
// The badge's count endpoint; sentTo matches paths exactly, so writes under kList never count as
// reads of it.
const QString kCount = "/api/3003/notifications/unread-count";
// The seeded inbox of the demo user: 72 items over four pages, the newest four unread.
const QString kNewestUnread = "6650f1c2a9e4b70000000001";
// A seeded item that is already read, so deleting it shows the count left as it is.
const QString kOldestRead = "6650f1c2a9e4b70000000010";

// Wraps any value as {"data": inner}; listBody(QJsonArray{}) gives {"data":[]}, which the client
// finds unreadable because the outer data must be an object.
QByteArray listBody(const QJsonValue& inner) {
  return QJsonDocument(QJsonObject{{"data", inner}}).toJson(QJsonDocument::Compact);
}
// Builds {"data":{"data":rows}} with no total, page or pages, so the summaries show the client's
// fallbacks: total 0, the page asked for, and 1 page.
QByteArray rowsBody(const QJsonArray& rows) { return listBody(QJsonObject{{"data", rows}}); }
}  // namespace

// Each test gets a new dev fixture and a reset session from init, so requests and the unread count
// never carry over from one test to the next.
class TestNotificationService : public QObject {
  Q_OBJECT

 private:
  // Recreated in init; unansweredRequests destroys it early so that nothing answers at the API
  // base.
  std::unique_ptr<DevFixture> m_dev;
  DevTokens m_tokens;
  // Counts calls to onSessionExpired; the tests check it stays 0, since a 401 from these endpoints
  // must not end the session.
  int m_expired = 0;
  // The API base saved once, before any test, so cleanup can undo the change made in
  // unansweredRequests.
  QString m_base;

  // Tests that skip this run with no stored session, which withoutSessionNothingIsSent relies on
  // to show that nothing is sent.
  void signIn() {
    m_tokens = m_dev->tokensFor();
    finish(AuthService::_storeSession(m_tokens.accessToken, m_tokens.refreshToken));
  }
  // Counts only requests whose path equals the one given, among those the server of this test's
  // fixture has recorded.
  int sentTo(const QString& path) const {
    int n = 0;
    for (const DevRequest& r : m_dev->server().requests())
      if (r.path == path) ++n;
    return n;
  }
  // The outcome of list() as text: "page", "nothing", "unreadable" or "network failure".
  QString listOutcome(std::optional<NotificationPage>* page = nullptr, bool unreadOnly = false, int pageNo = 1) {
    // Only the two exception types below become outcomes; any other escapes and fails the test.
    try {
      auto got = finish(NotificationService().list(unreadOnly, pageNo));
      // Written even when the reply gave nothing, so the caller's optional is left empty in that
      // case.
      if (page) *page = got;
      // An empty result (refused, 401 or no session) is "nothing", not an exception.
      return got ? "page" : "nothing";
    } catch (const ReplyParseError&) {
      // The server answered with something unreadable: the screen does not blame the connection.
      return "unreadable";
    } catch (const NetworkFailure&) {
      // Thrown when no answer arrives at all, as in unansweredRequests.
      return "network failure";
    }
  }

 private Q_SLOTS:
  void initTestCase() { m_base = ApiConfig::apiBase(); }

  void init() {
    // The session is reset before the fixture is made, so no token from an earlier test reaches
    // the new server.
    AuthService::resetForTests();
    m_dev = std::make_unique<DevFixture>();
    m_expired = 0;
    AuthService::onSessionExpired = [this] { ++m_expired; };
    // The count is application-wide; zeroing it gives every test a known starting value.
    NotificationService::unreadCount().setValue(0);
  }
  void cleanup() {
    // Cleared before the fixture goes, so no expiry handler still points at this test object
    // afterwards.
    AuthService::onSessionExpired = nullptr;
    AuthService::resetForTests();
    m_dev.reset();
    // Restores the base that unansweredRequests pointed at the fixture's address.
    ApiConfig::setApiBase(m_base);
    NotificationService::unreadCount().setValue(0);
  }

  void listSendsPageLimitAndFilterInOrder() {
    signIn();
    std::optional<NotificationPage> page;
    QCOMPARE(listOutcome(&page, true, 3), QString("page"));
    const DevRequest r = m_dev->server().lastRequest(kList);
    QCOMPARE(r.method, QString("GET"));
    QCOMPARE(r.path, kList);
    // Compared as one string, so the order page, limit, unreadOnly counts as well as the values;
    // limit is always 20 here.
    QCOMPARE(r.query.toString(), QString("page=3&limit=20&unreadOnly=true"));
    QCOMPARE(r.header("content-type"), QByteArray("application/json"));
    QCOMPARE(r.header("authorization"), "Bearer " + m_tokens.accessToken.toLatin1());
    // Four unread items fit on page 1, so page 3 is empty but still answers where it is.
    QCOMPARE(page->data.size(), 0);
    // With unreadOnly the total is 4, not 72, so with 20 a page the only non-empty page is 1.
    QCOMPARE(page->total, 4);
    QCOMPARE(page->page, 3);
  }

  // 72 items at 20 a page give 4 pages (72/20 = 3.6, rounded up); the first page starts with the
  // newest unread item.
  void listReadsTheDemoInbox() {
    signIn();
    std::optional<NotificationPage> page;
    QCOMPARE(listOutcome(&page), QString("page"));
    QCOMPARE(m_dev->server().lastRequest(kList).query.toString(), QString("page=1&limit=20&unreadOnly=false"));
    QCOMPARE(page->data.size(), 20);
    QCOMPARE(page->total, 72);
    QCOMPARE(page->pages, 4);
    const AppNotification& first = page->data.first();
    QCOMPARE(first.id, kNewestUnread);
    QCOMPARE(first.title, QString("BTC/USDT near liquidation"));
    QCOMPARE(first.type, QString("warning"));
    QVERIFY(!first.isRead);
    QVERIFY(first.createdAt);
    // The server's time is turned into local time.
    QCOMPARE(first.createdAt->timeSpec(), Qt::LocalTime);
    // Only the newest four are unread, so the twentieth item on page 1 is read.
    QVERIFY(page->data.last().isRead);
  }

  // Replies scripted as the back end might send them, and what the client makes of each.
  void listReading_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outcome");
    // A summary such as "1|0|2|1|17|info|no" reads as 1 item, total 0, page 2, 1 page, first id
    // 17, type info, no time.
    QTest::addColumn<QString>("summary");  // for a page: items|total|page|pages|first id|first type|time?
    QTest::newRow("empty list, no counts") << 200 << rowsBody({}) << "page" << "0|0|2|1";
    QTest::newRow("_id number wins over id")
        << 200 << rowsBody({QJsonObject{{"_id", 17}, {"id", "other"}}}) << "page" << "1|0|2|1|17|info|no";
    QTest::newRow("null _id falls back to id")
        << 200 << rowsBody({QJsonObject{{"_id", QJsonValue::Null}, {"id", "n-5"}}}) << "page" << "1|0|2|1|n-5|info|no";
    QTest::newRow("no id at all") << 200 << rowsBody({QJsonObject{{"title", "x"}}}) << "page" << "1|0|2|1||info|no";
    QTest::newRow("unknown type is info")
        << 200 << rowsBody({QJsonObject{{"type", "alert"}}}) << "page" << "1|0|2|1||info|no";
    QTest::newRow("known type kept") << 200 << rowsBody({QJsonObject{{"type", "error"}}}) << "page" << "1|0|2|1||error|no";
    QTest::newRow("unparsable time")
        << 200 << rowsBody({QJsonObject{{"createdAt", "yesterday"}}}) << "page" << "1|0|2|1||info|no";
    QTest::newRow("parsable time")
        << 200 << rowsBody({QJsonObject{{"createdAt", "2026-03-01T10:00:00.000Z"}}}) << "page" << "1|0|2|1||info|yes";
    // Fractions are cut toward zero: 41.9 gives 41 and 3.5 gives 3.
    QTest::newRow("fractional counts made whole")
        << 200 << listBody(QJsonObject{{"data", QJsonArray{}}, {"total", 41.9}, {"page", 2.0}, {"pages", 3.5}})
        << "page" << "0|41|2|3";
    // One item without a title (absent or null) keeps its place, and the others theirs.
    QTest::newRow("title null") << 200
                                << rowsBody({QJsonObject{{"_id", "a"}}, QJsonObject{{"_id", "b"}, {"title", QJsonValue::Null}},
                                             QJsonObject{{"_id", "c"}, {"title", "third"}}})
                                << "page" << "3|0|2|1|a|info|no";
    QTest::newRow("body and isRead null") << 200
                                          << rowsBody({QJsonObject{{"body", QJsonValue::Null}, {"isRead", QJsonValue::Null}}})
                                          << "page" << "1|0|2|1||info|no";
    // An item that cannot be read (a member of the wrong kind, not an object) is left out and
    // counted; the item beside it stays.
    const QJsonObject kept{{"_id", "b"}};
    // Items with a member of the wrong kind are dropped one by one and counted in leftOut, while
    // the page itself still reads as a page.
    QTest::newRow("title not text") << 200 << rowsBody({QJsonObject{{"_id", "a"}, {"title", 5}}, kept}) << "page"
                                    << "1|0|2|1|b|info|no (1 left out)";
    QTest::newRow("body not text") << 200 << rowsBody({kept, QJsonObject{{"body", QJsonArray{}}}}) << "page"
                                   << "1|0|2|1|b|info|no (1 left out)";
    QTest::newRow("type not text") << 200 << rowsBody({QJsonObject{{"type", true}}, kept}) << "page"
                                   << "1|0|2|1|b|info|no (1 left out)";
    QTest::newRow("isRead not a flag") << 200 << rowsBody({QJsonObject{{"isRead", "yes"}}, kept}) << "page"
                                       << "1|0|2|1|b|info|no (1 left out)";
    // The text "x" and the nested array are both non-objects, so 2 are left out and only b
    // remains.
    QTest::newRow("rows not objects") << 200 << rowsBody({QJsonValue("x"), kept, QJsonArray{kept}}) << "page"
                                      << "1|0|2|1|b|info|no (2 left out)";
    // Even with every row dropped the reply is still a page, with 0 items and 1 left out.
    QTest::newRow("no row readable") << 200 << rowsBody({QJsonValue(5)}) << "page" << "0|0|2|1 (1 left out)";
    QTest::newRow("data not an object") << 200 << listBody(QJsonArray{}) << "unreadable" << "";
    QTest::newRow("inner data not a list") << 200 << listBody(QJsonObject{{"data", "none"}}) << "unreadable" << "";
    // Counts given as text make the whole reply unreadable; refreshReading only leaves the count
    // as it was for the same shape.
    QTest::newRow("total as text") << 200 << listBody(QJsonObject{{"data", QJsonArray{}}, {"total", "4"}})
                                   << "unreadable" << "";
    // A whole number beyond int is unreadable, never a wrapped or made-up figure.
    QTest::newRow("total beyond int") << 200 << listBody(QJsonObject{{"data", QJsonArray{}}, {"total", 3e9}})
                                      << "unreadable" << "";
    QTest::newRow("pages far beyond int") << 200 << listBody(QJsonObject{{"data", QJsonArray{}}, {"pages", -1e300}})
                                          << "unreadable" << "";
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << "unreadable" << "";
    // Error statuses return nothing rather than throwing, whatever body they carry.
    QTest::newRow("server error") << 500 << QByteArray("{\"message\":\"down\"}") << "nothing" << "";
    QTest::newRow("unauthorised") << 401 << QByteArray("{\"message\":\"no\"}") << "nothing" << "";
  }
  void listReading() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);
    QFETCH(QString, summary);
    signIn();
    // Only the next GET to kList gets this scripted reply; page 2 is asked for so the page that is
    // echoed back can be checked.
    m_dev->server().scriptFault("GET", kList, DevFault{.status = status, .body = body});
    std::optional<NotificationPage> page;
    QCOMPARE(listOutcome(&page, false, 2), outcome);
    // Left empty for "nothing" and "unreadable", so summaries are compared only for pages.
    if (page) {
      QStringList parts{QString::number(page->data.size()), QString::number(page->total),
                        QString::number(page->page), QString::number(page->pages)};
      if (!page->data.isEmpty()) {
        const AppNotification& n = page->data.first();
        parts << n.id << n.type << (n.createdAt ? "yes" : "no");
      }
      const QString left = page->data.leftOut > 0 ? QString(" (%1 left out)").arg(page->data.leftOut) : QString();
      QCOMPARE(parts.join('|') + left, summary);
    }
    // A 401 here is an ordinary failure: the session goes on.
    QCOMPARE(m_expired, 0);
    // The stored token survives a 401 from the list.
    QVERIFY(!finish(AuthService::getToken()).isEmpty());
  }

  void writesMoveTheCount() {
    signIn();
    NotificationService client;
    finish(NotificationService::refreshUnreadCount());
    // The seeded four unread items, read from the server.
    QCOMPARE(NotificationService::unreadCount().value(), 4);

    QVERIFY(finish(client.markRead(kNewestUnread)));
    QCOMPARE(m_dev->server().lastRequest(kList).method, QString("PATCH"));
    QCOMPARE(m_dev->server().lastRequest(kList).path, kList + "/" + kNewestUnread + "/read");
    // Marking read sends a PATCH with no body.
    QVERIFY(m_dev->server().lastRequest(kList).body.isEmpty());
    QCOMPARE(NotificationService::unreadCount().value(), 3);

    // Deleting a read item leaves the count; deleting an unread one lowers it.
    QVERIFY(finish(client.remove(kOldestRead, false)));
    QCOMPARE(m_dev->server().lastRequest(kList).method, QString("DELETE"));
    QCOMPARE(m_dev->server().lastRequest(kList).path, kList + "/" + kOldestRead);
    QCOMPARE(NotificationService::unreadCount().value(), 3);
    // remove's second argument tells the client whether the item was unread; only true lowers the
    // count, 3 to 2 here.
    QVERIFY(finish(client.remove("6650f1c2a9e4b70000000002", true)));
    QCOMPARE(NotificationService::unreadCount().value(), 2);

    // Refused writes change nothing.
    QVERIFY(!finish(client.markRead("no-such-id")));
    QVERIFY(!finish(client.remove("no-such-id", true)));
    QCOMPARE(NotificationService::unreadCount().value(), 2);

    // markAllRead sets the count to 0 itself; the refresh that follows confirms the server agrees.
    QVERIFY(finish(client.markAllRead()));
    QCOMPARE(m_dev->server().lastRequest(kList).path, kList + "/read-all");
    QCOMPARE(NotificationService::unreadCount().value(), 0);
    finish(NotificationService::refreshUnreadCount());
    QCOMPARE(NotificationService::unreadCount().value(), 0);

    // Marking read at 0 stays at 0.
    QVERIFY(finish(client.markRead(kNewestUnread)));
    // The count stops at 0 and does not go below it.
    QCOMPARE(NotificationService::unreadCount().value(), 0);
  }

  // A write that changes the count while the first count read is out drops that read; the count,
  // not read yet, is asked for again, so it ends read rather than checked by nothing.
  void aCountReadDroppedByAWriteIsAskedAgain_data() {
    QTest::addColumn<QString>("write");
    QTest::newRow("mark read") << "read";
    QTest::newRow("delete an unread one") << "delete";
  }
  void aCountReadDroppedByAWriteIsAskedAgain() {
    QFETCH(QString, write);
    signIn();
    // The count is marked not read yet, so the dropped read has to be asked for again.
    NotificationService::unreadCountState().setValue(NotificationService::CountRead::notYet);
    // The first read is held until the write has been answered.
    m_dev->server().scriptFault("GET", kCount, DevFault{.gated = true});
    QCoro::Task<std::optional<int>> first = NotificationService::refreshUnreadCount();
    // Waiting until the server holds the read makes sure the write leaves after it.
    QTRY_COMPARE(m_dev->server().heldAt("GET", kCount), 1);
    NotificationService client;
    QVERIFY(write == "read" ? finish(client.markRead(kNewestUnread)) : finish(client.remove(kNewestUnread, true)));
    // release returns how many held requests it let go.
    QCOMPARE(m_dev->server().release("GET", kCount), 1);
    // The first task's result, 3, comes from the second read, which was made after the write; the
    // held reply is dropped.
    QCOMPARE(finish(std::move(first)), std::optional<int>(3));
    // Two count reads in total: the held one and the one asked again.
    QCOMPARE(sentTo(kCount), 2);
    QCOMPARE(NotificationService::unreadCountState().value(), NotificationService::CountRead::read);
    QCOMPARE(NotificationService::unreadCount().value(), 3);
  }

  // The id comes from the server, but it stays one path segment whatever it holds.
  void idStaysOnePathSegment() {
    signIn();
    // The slash is encoded as %2F, so the server sees an unknown id rather than read-all.
    QVERIFY(!finish(NotificationService().markRead("../read-all")));
    QCOMPARE(m_dev->server().lastRequest(kList).path, kList + "/..%2Fread-all/read");
    finish(NotificationService::refreshUnreadCount());
    // A count still at 4 shows that nothing was marked read.
    QCOMPARE(NotificationService::unreadCount().value(), 4);
  }

  void refreshReading_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // Every reply the client cannot read leaves the preset 9 in place.
    QTest::addColumn<int>("count");  // starting from 9
    QTest::newRow("whole") << 200 << QByteArray("{\"data\":{\"count\":7}}") << 7;
    // 4.7 is cut to 4.
    QTest::newRow("fraction dropped") << 200 << QByteArray("{\"data\":{\"count\":4.7}}") << 4;
    QTest::newRow("zero") << 200 << QByteArray("{\"data\":{\"count\":0}}") << 0;
    QTest::newRow("count as text") << 200 << QByteArray("{\"data\":{\"count\":\"4\"}}") << 9;
    // INT_MAX + 1 is rejected, while INT_MAX itself on the largest-int row is kept.
    QTest::newRow("count beyond int") << 200 << QByteArray("{\"data\":{\"count\":2147483648}}") << 9;
    QTest::newRow("count far beyond int") << 200 << QByteArray("{\"data\":{\"count\":1e300}}") << 9;
    QTest::newRow("largest int") << 200 << QByteArray("{\"data\":{\"count\":2147483647}}") << 2147483647;
    QTest::newRow("no count") << 200 << QByteArray("{\"data\":{}}") << 9;
    QTest::newRow("data not an object") << 200 << QByteArray("{\"data\":5}") << 9;
    QTest::newRow("not JSON") << 200 << QByteArray("{") << 9;
    // A 500 is ignored even though its body holds a valid count of 3.
    QTest::newRow("server error") << 500 << QByteArray("{\"data\":{\"count\":3}}") << 9;
    QTest::newRow("unauthorised") << 401 << QByteArray("{}") << 9;
  }
  void refreshReading() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, count);
    signIn();
    // The preset value 9 makes it visible whether a failed read changed the count.
    NotificationService::unreadCount().setValue(9);
    m_dev->server().scriptFault("GET", kCount, DevFault{.status = status, .body = body});
    finish(NotificationService::refreshUnreadCount());
    QCOMPARE(NotificationService::unreadCount().value(), count);
    // A 401 on the count read does not end the session either.
    QCOMPARE(m_expired, 0);
  }

  void withoutSessionNothingIsSent() {
    NotificationService client;
    // Without a session the count must stay at 3, because no read is made.
    NotificationService::unreadCount().setValue(3);
    QCOMPARE(listOutcome(), QString("nothing"));
    QVERIFY(!finish(client.markRead(kNewestUnread)));
    QVERIFY(!finish(client.markAllRead()));
    QVERIFY(!finish(client.remove(kNewestUnread, true)));
    finish(NotificationService::refreshUnreadCount());
    QCOMPARE(NotificationService::unreadCount().value(), 3);
    // No call reached the server: every one returns before sending.
    QCOMPARE(m_dev->server().requests().size(), 0);
  }

  // No answer at all: the inbox calls let it reach the caller, the badge's refresh swallows it.
  void unansweredRequests() {
    signIn();
    NotificationService::unreadCount().setValue(2);
    // The address is taken before the reset, since m_dev is gone afterwards.
    const QString base = m_dev->apiBase();
    m_dev.reset();
    ApiConfig::setApiBase(base);  // nothing listens there any more
    // The list lets NetworkFailure reach the caller, as does markAllRead below.
    QCOMPARE(listOutcome(), QString("network failure"));
    QVERIFY_THROWS_EXCEPTION(NetworkFailure, finish(NotificationService().markAllRead()));
    finish(NotificationService::refreshUnreadCount());
    // The badge refresh swallows the failure and keeps the earlier count of 2.
    QCOMPARE(NotificationService::unreadCount().value(), 2);
  }
};

TAVLEN_TEST(TestNotificationService);
#include "test_notifications.moc"
