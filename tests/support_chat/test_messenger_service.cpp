// The Telegram and WhatsApp link clients against the development back end.
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <memory>

#include "await_task.h"

#include "dev_fixture.h"
#include "services/api_config.h"
#include "services/auth_service.h"
#include "services/messenger_service.h"
#include "test_main.h"

using TestAwait::finish;

namespace {
const QString kTelegramStatus = "/api/3007/telegram/link/status";
const QString kWhatsAppStatus = "/api/3007/whatsapp/link/status";
// Wraps a reply's payload under a "data" key as compact JSON, the envelope the services read;
// every scripted success reply below is built this way.
QByteArray body(const QJsonObject& data) { return QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact); }
}  // namespace

class TestMessengerService : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<DevFixture> m_dev;
  // Saved once in initTestCase so that cleanup can restore the API base after unlinkFailures
  // points it at an unreachable address.
  QString m_base;

 private Q_SLOTS:
  void initTestCase() { m_base = ApiConfig::apiBase(); }
  // Auth is reset before a new fixture signs in, so each test starts with one fresh session and a
  // back end with no link state left from the test before.
  void init() {
    AuthService::resetForTests();
    m_dev = std::make_unique<DevFixture>();
    m_dev->signIn();
  }
  void cleanup() {
    AuthService::resetForTests();
    m_dev.reset();
    ApiConfig::setApiBase(m_base);
  }

  // The table pins which replies parse: only a 200 whose data is an object gives a status, and a
  // text field of the wrong type rejects the whole reply rather than being skipped.
  void telegramStatusReplies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    // For example, body({}) reads as "unlinked|": a missing status defaults to unlinked and a
    // missing username to empty. A 201 with a valid body still gives "none".
    QTest::addColumn<QString>("expected");  // "none", or status|username
    QTest::newRow("linked") << 200 << body({{"status", "linked"}, {"telegramUsername", "dara"}}) << "linked|dara";
    QTest::newRow("no status") << 200 << body({}) << "unlinked|";
    QTest::newRow("status not text") << 200 << body({{"status", 1}}) << "none";
    QTest::newRow("username not text") << 200 << body({{"telegramUsername", true}}) << "none";
    QTest::newRow("data a list") << 200 << QByteArray(R"({"data":[]})") << "none";
    QTest::newRow("not JSON") << 200 << QByteArray("oops") << "none";
    QTest::newRow("201") << 201 << body({{"status", "linked"}}) << "none";
    QTest::newRow("500") << 500 << QByteArray("{}") << "none";
  }
  void telegramStatusReplies() {
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, expected);
    m_dev->server().scriptFault("GET", kTelegramStatus, DevFault{.status = status, .body = reply});
    const auto got = finish(TelegramService().status());
    // An empty optional from status() becomes "none"; otherwise status and username are joined, so
    // {"status":"linked","telegramUsername":"dara"} compares as "linked|dara".
    QCOMPARE(got ? got->status + "|" + got->telegramUsername.value_or("") : QString("none"), expected);
  }

  // Numbers are accepted where text is expected: 447700900123.0 comes back as "447700900123", and
  // a numeric code 123456 as "123456".
  void whatsAppReadsTextForms() {
    m_dev->server().scriptFault("GET", kWhatsAppStatus, DevFault{.status = 200, .body = body({{"status", "linked"}, {"phoneNumber", 447700900123.0}})});
    const auto s = finish(WhatsAppService().status());
    QVERIFY(s && s->isLinked());
    QCOMPARE(s->phoneNumber.value(), QString("447700900123"));
    m_dev->server().scriptFault("POST", "/api/3007/whatsapp/link", DevFault{.status = 201, .body = body({{"code", 123456}})});
    QCOMPARE(finish(WhatsAppService().generateLink())->code, QString("123456"));
  }

  // Uses the development back end unscripted: after generateLink, the first two Telegram status
  // reads are unlinked and the third is linked with a username.
  void linksCompleteOnTheThirdRead() {
    const auto request = finish(TelegramService().generateLink());
    QVERIFY(request);
    QVERIFY(request->deepLink.startsWith("https://"));
    QVERIFY(!finish(TelegramService().status())->isLinked());
    QVERIFY(!finish(TelegramService().status())->isLinked());
    const auto linked = finish(TelegramService().status());
    QVERIFY(linked->isLinked());
    QVERIFY(linked->telegramUsername);
    // Only the bearer header goes out.
    const DevRequest sent = m_dev->server().lastRequest(kTelegramStatus);
    QVERIFY(sent.header("authorization").startsWith("Bearer "));
    // A GET carries no body, so no content-type header is set.
    QVERIFY(sent.header("content-type").isEmpty());
    // unlink reports success as an empty optional and failure as message text.
    QCOMPARE(finish(TelegramService().unlink()), std::optional<QString>());
    QVERIFY(!finish(TelegramService().status())->isLinked());

    const auto code = finish(WhatsAppService().generateLink());
    QCOMPARE(code->code.size(), 6);
    // The WhatsApp code is checked as linked only after three earlier status reads.
    for (int i = 0; i < 3; ++i) finish(WhatsAppService().status());
    QVERIFY(finish(WhatsAppService().status())->isLinked());
  }

  // Each failure maps to fixed text: 500 and 404 give the service's own unlink message, an
  // unreachable base gives "Connection error." and an empty status, and with the session reset
  // unlink says "Session expired." while generateLink gives nothing.
  void unlinkFailures() {
    m_dev->server().scriptFault("DELETE", "/api/3007/telegram/link", DevFault{.status = 500, .body = "{}"});
    QCOMPARE(finish(TelegramService().unlink()).value(), QString("Failed to unlink Telegram."));
    m_dev->server().scriptFault("DELETE", "/api/3007/whatsapp/link", DevFault{.status = 404, .body = "{}"});
    QCOMPARE(finish(WhatsAppService().unlink()).value(), QString("Failed to unlink WhatsApp."));
    ApiConfig::setApiBase(unreachableApiBase());
    QCOMPARE(finish(TelegramService().unlink()).value(), QString("Connection error."));
    QVERIFY(!finish(TelegramService().status()));
    AuthService::resetForTests();
    QCOMPARE(finish(WhatsAppService().unlink()).value(), QString("Session expired."));
    QVERIFY(!finish(WhatsAppService().generateLink()));
  }
};

TAVLEN_TEST(TestMessengerService);
#include "test_messenger_service.moc"
