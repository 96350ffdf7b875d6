/*
 * Tests the journal client against a development server fixture: init signs in before each test
 * and cleanup logs out and drops the fixture, so every test starts with its own session. Reads go
 * through listOf and saves through saveOf, which wait for the service's tasks to finish. The
 * server is scripted with faults that return a chosen status and body, and its recorded requests
 * are checked for method, headers and body. The data-driven cases pair each reply with the keys
 * and tags the read map should hold, or with the outcome a save should give.
 */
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
#include "services/journal_service.h"
#include "test_main.h"

namespace {
// Path template with the connection id filled in by arg; tests use it both to script the server
// and to look up the request it recorded.
const QString kJournalPath = "/api/3006/exchange/connections/%1/journal";

}  // namespace

// The journal client: what it sends, how it reads replies and that nothing it meets makes it fail.
class TestJournalService : public QObject {
  Q_OBJECT

  std::unique_ptr<DevFixture> m_dev;
  JournalService m_service;

  // A failed read is expected to come back here as an empty map, never as an exception.
  JournalMap listOf(const QString& id) { return TestAwait::finish(m_service.list(id)); }
  // Gives nullopt when nothing was stored; an accepted answer that cannot be read throws
  // ApiCall::AnswerLost instead, which saveAnswers checks.
  std::optional<JournalEntry> saveOf(const QString& id, const QString& trade, const QString& note, QStringList tags) {
    return TestAwait::finish(m_service.save(id, trade, note, tags));
  }

 private Q_SLOTS:
  void init() {
    m_dev = std::make_unique<DevFixture>();
    m_dev->signIn();
  }
  void cleanup() {
    // Logging out before the fixture is dropped keeps the session from carrying into the next
    // test, whose init signs in again.
    QCoro::waitFor(AuthService::logout());
    m_dev.reset();
  }

  void readsTheSeededJournal() {
    const JournalMap map = listOf("cx-1");
    QVERIFY(map.contains("ph-1-0"));
    QCOMPARE(map.value("ph-1-0").tags, QStringList({"breakout", "plan"}));
    // lastRequest is keyed by path, so this reads the GET that listOf just sent and checks it
    // carried a bearer token.
    const DevRequest r = m_dev->server().lastRequest(kJournalPath.arg("cx-1"));
    QCOMPARE(r.method, QString("GET"));
    QVERIFY(r.headers.value("authorization").startsWith("Bearer "));
  }

  // Replies as the back end may send them, and the map each one gives.
  void readingReplies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("firstTags");
    QTest::newRow("numeric trade id becomes its decimal text")
        << 200 << QByteArray(R"({"data":{"entries":[{"tradeId":12345,"note":"n","tags":["a"]}]}})")
        << QStringList{"12345"} << QStringList{"a"};
    QTest::newRow("an entry whose tags are not a list is skipped, the rest kept")
        << 200
        << QByteArray(R"({"data":{"entries":[{"tradeId":"x","tags":"fomo"},{"tradeId":"y","note":"ok","tags":["b"]}]}})")
        << QStringList{"y"} << QStringList{"b"};
    QTest::newRow("elements that are not objects are skipped")
        << 200 << QByteArray(R"({"data":{"entries":[5,"s",{"tradeId":"t","tags":[1,true]}]}})") << QStringList{"t"}
        << QStringList{"1", "true"};
    QTest::newRow("a later entry with the same id replaces the earlier")
        << 200 << QByteArray(R"({"data":{"entries":[{"tradeId":"t","tags":["old"]},{"tradeId":"t","tags":["new"]}]}})")
        << QStringList{"t"} << QStringList{"new"};
    QTest::newRow("entries not a list") << 200 << QByteArray(R"({"data":{"entries":{}}})") << QStringList{}
                                        << QStringList{};
    QTest::newRow("no data") << 200 << QByteArray(R"({})") << QStringList{} << QStringList{};
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << QStringList{} << QStringList{};
    QTest::newRow("refused") << 500 << QByteArray(R"({"message":"down"})") << QStringList{} << QStringList{};
  }
  void readingReplies() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, firstTags);
    // The scripted reply replaces the seeded journal for this GET, so the body in each row is
    // exactly what listOf parses; for example the 500 row yields no keys.
    m_dev->server().scriptFault("GET", kJournalPath.arg("cx-1"), DevFault{.status = status, .body = body});
    const JournalMap map = listOf("cx-1");
    QCOMPARE(map.keys(), keys);
    // Each row expects at most one key, so first is that key's entry.
    if (!keys.isEmpty()) QCOMPARE(map.first().tags, firstTags);
  }

  void noteReadAsText() {
    m_dev->server().scriptFault("GET", kJournalPath.arg("cx-1"),
                                DevFault{.status = 200, .body = R"({"data":{"entries":[{"tradeId":"a","note":42},{"tradeId":"b"}]}})"});
    const JournalMap map = listOf("cx-1");
    QCOMPARE(map.value("a").note, QString("42"));
    // An entry with only a tradeId equals a default JournalEntry and counts as empty.
    QCOMPARE(map.value("b"), JournalEntry{});
    QVERIFY(map.value("b").isEmpty());
  }

  void withoutSessionNothingIsSent() {
    QCoro::waitFor(AuthService::logout());
    // Cleared so the final check sees only what was sent after logout, which should be nothing.
    m_dev->server().clearRequests();
    QVERIFY(listOf("cx-1").isEmpty());
    QVERIFY(!saveOf("cx-1", "t", "n", {}).has_value());
    QVERIFY(m_dev->server().requests().isEmpty());
  }

  void lostConnectionNeverThrows() {
    // The base is kept so it can be put back at the end, letting later tests reach the dev server
    // again.
    const QString base = ApiConfig::apiBase();
    QVERIFY(ApiConfig::setApiBase(unreachableApiBase()));
    QVERIFY(listOf("cx-1").isEmpty());
    QVERIFY(!saveOf("cx-1", "t", "n", {}).has_value());
    ApiConfig::setApiBase(base);
  }

  void saveCreatesReplacesAndClears() {
    auto saved = saveOf("cx-1", "ph-1-9", "Entered late", {"late", "fomo"});
    QVERIFY(saved.has_value());
    QCOMPARE(saved->tags, QStringList({"late", "fomo"}));
    const DevRequest put = m_dev->server().lastRequest(kJournalPath.arg("cx-1"));
    QCOMPARE(put.method, QString("PUT"));
    // Compared byte for byte, so the key order and the compact form of the body both matter.
    QCOMPARE(put.body, QByteArray(R"({"tradeId":"ph-1-9","note":"Entered late","tags":["late","fomo"]})"));
    QCOMPARE(put.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(listOf("cx-1").value("ph-1-9").note, QString("Entered late"));

    // Saving an empty note with no tags still answers with an entry, but an empty one, and the
    // trade drops out of the journal.
    saved = saveOf("cx-1", "ph-1-9", "", {});
    QVERIFY(saved.has_value());
    QVERIFY(saved->isEmpty());
    QVERIFY(!listOf("cx-1").contains("ph-1-9"));
  }

  // What a save answers: the stored entry; nothing for a refusal; and for an accepted answer that
  // cannot be read, AnswerLost: the entry was stored, so the caller reads the journal again rather
  // than calling it not saved.
  void saveAnswers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("201 with the entry") << 201 << QByteArray(R"({"data":{"tradeId":"t","note":"n","tags":[]}})")
                                        << "stored";
    QTest::newRow("200 without data") << 200 << QByteArray(R"({"ok":true})") << "lost";
    QTest::newRow("200 tags unreadable") << 200 << QByteArray(R"({"data":{"tags":7}})") << "lost";
    QTest::newRow("200 not JSON") << 200 << QByteArray("<html>ok") << "lost";
    QTest::newRow("400") << 400 << QByteArray(R"({"message":"bad"})") << "nothing";
    QTest::newRow("204") << 204 << QByteArray() << "nothing";
  }
  void saveAnswers() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);
    m_dev->server().scriptFault("PUT", kJournalPath.arg("cx-1"), DevFault{.status = status, .body = body});
    // Rows marked lost must throw; the rest compare has_value with stored, so both 400 and 204
    // give nullopt.
    if (outcome == "lost") {
      QVERIFY_THROWS_EXCEPTION(ApiCall::AnswerLost, saveOf("cx-1", "t", "n", {}));
      return;
    }
    QCOMPARE(saveOf("cx-1", "t", "n", {}).has_value(), outcome == "stored");
  }

  // An id is one path segment: nothing in it reaches another resource.
  void connectionIdIsOneSegment() {
    QCOMPARE(JournalService::_journalUrl("cx-1").path(), QString("/api/3006/exchange/connections/cx-1/journal"));
    // The slash and question mark are percent-encoded, so the id stays a single segment right
    // before journal.
    QVERIFY(JournalService::_journalUrl("a/../b?x").toString().contains("a%2F..%2Fb%3Fx/journal"));
  }
};

TAVLEN_TEST(TestJournalService);
#include "test_journal_service.moc"
