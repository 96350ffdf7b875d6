/*
 * Qt Test suite that runs UserService against an in-process dev server and checks both the values
 * the service returns and the requests the server recorded. A typical slot signs in by storing
 * fixture tokens through AuthService. It may then script one method and path to answer with a
 * chosen status, body or delay, awaits the service call with finish, and compares the result. init
 * and cleanup reset shared static state (auth session, RequestCache, the service time limit and
 * the session-expired hook) so no row sees another's leftovers. outcome() turns every operation
 * into a short text, so one table column can hold results, error messages and thrown failures
 * alike.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "await_task.h"
#include "dev_fixture.h"
#include "services/api_config.h"
#include "services/api_error.h"
#include "services/auth_service.h"
#include "services/http.h"
#include "services/request_cache.h"
#include "services/user_service.h"
#include "services/api_call.h"
#include "test_main.h"

namespace {

using TestAwait::finish;
using TestAwait::start;

// Turns an optional error into comparable text: an empty optional means success and reads "<ok>",
// otherwise the message itself, so a table can hold successes and refusal texts in one column.
QString text(const std::optional<QString>& error) { return error ? *error : QStringLiteral("<ok>"); }

// Path of the profile read; tests count requests to it to tell a fetchMe that reached the server
// from one answered by the cache.
const QString kUserMe = "/api/3001/user/me";

}  // namespace

class TestUserService : public QObject {
  Q_OBJECT

 private:
  // Rebuilt in every init and dropped in cleanup, so each row starts with a fresh server whose
  // recorded requests and scripted faults are empty.
  std::unique_ptr<DevFixture> m_dev;
  // Tokens of the signed-in user, filled only by signIn; checkHeaders compares the bearer against
  // its access token, and the session tests use its session id.
  DevTokens m_tokens;
  // One temporary directory for the whole run; writeFile puts upload sources here, and
  // initTestCase fails the run early if it could not be created.
  QTemporaryDir m_dir;
  // Counts calls of AuthService::onSessionExpired, which init wires up; staying at zero after a
  // call means the call did not end the session.
  int m_expired = 0;

  // Takes tokens from the fixture and stores them as the current session, waiting for the store to
  // complete so the next service call already finds them.
  void signIn() {
    m_tokens = m_dev->tokensFor();
    finish(AuthService::_storeSession(m_tokens.accessToken, m_tokens.refreshToken));
  }

  // Writes the bytes under the given name in the temporary directory and returns the path; on a
  // failed open it returns an empty string, and a repeated name overwrites the earlier file.
  QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = m_dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(bytes);
    return path;
  }

  // Keeps only the recorded requests whose path equals the argument, in recorded order; a request
  // to a longer path such as the sessions list does not count toward the profile path.
  QList<DevRequest> requestsTo(const QString& path) const {
    QList<DevRequest> found;
    for (const DevRequest& r : m_dev->server().requests())
      if (r.path == path) found.append(r);
    return found;
  }

  // Requests without a body carry the bearer alone; JSON bodies also say so.
  void checkHeaders(const DevRequest& r, bool json) {
    QCOMPARE(r.header("authorization"), "Bearer " + m_tokens.accessToken.toLatin1());
    // An empty expected value means a bodiless request must carry no content type at all.
    QCOMPARE(r.header("content-type"), json ? QByteArray("application/json") : QByteArray());
  }

  // Every operation, its result summarised as text, so that tables can name the call and the outcome.
  QString outcome(const QString& call) {
    // A new service object for every call; what persists between calls lives in static state such
    // as RequestCache, which init clears.
    UserService users;
    try {
      // Calls that return an optional value map to a noun when a value came back and to "nothing"
      // when it did not; calls that return an optional error go through text.
      if (call == "fetchMe") return finish(users.fetchMe()) ? "profile" : "nothing";
      if (call == "changePassword") return text(finish(users.changePassword("demo1234", "another-pass1")));
      if (call == "fetchLoginLogs") return finish(users.fetchLoginLogs()) ? "page" : "nothing";
      if (call == "listSessions") return finish(users.listSessions()) ? "list" : "nothing";
      if (call == "revokeSession") return text(finish(users.revokeSession("c4f0e8b2-91a7-4d6e-8b53-2f7e1d9a6c44")));
      if (call == "follow") return text(finish(users.follow("kian_swing")));
      if (call == "unfollow") return text(finish(users.unfollow("nova_quant")));
      if (call == "listFollowing") return finish(users.listFollowing()) ? "list" : "nothing";
      if (call == "referral") return finish(users.referral()) ? "referral" : "nothing";
      // The source file is written just before the upload, so a failure here comes from the server
      // side rather than from reading the disk.
      if (call == "uploadAvatar") return finish(users.uploadAvatar(writeFile("me.png", "png bytes"))) ? "token" : "nothing";
      if (call == "setAvatar") return finish(users.setAvatar("no-such-token")) ? "true" : "false";
    } catch (const ApiCall::AnswerLost&) {
      return "answer lost";
    } catch (const NetworkFailure&) {
      return "network failure";
    } catch (const LocalFileFailure&) {
      return "file failure";
    }
    // Reached only for a name that no branch matches, so a misspelt table row fails with a
    // readable value instead of silently passing.
    return "unknown call " + call;
  }

  // Builds one row of four text columns named after the call, keeping the time-limit table to one
  // line per operation.
  static void addCallRow(const char* call, const char* path, const char* method, const char* expected) {
    QTest::newRow(call) << QString(call) << QString(path) << QString(method) << QString(expected);
  }

 private Q_SLOTS:
  // Every upload test writes into this directory, so a failure to create it stops the run before
  // any slot.
  void initTestCase() { QVERIFY(m_dir.isValid()); }

  // Resets the static auth, cache and time-limit state before building a fresh fixture, then
  // installs the expiry hook last so only expirations caused by the row are counted.
  void init() {
    AuthService::resetForTests();
    RequestCache::clear();
    // timeLimits raises the limit to 150 ms; setting it back to 0 here keeps that from reaching
    // the next row.
    UserService::setTimeLimitForTests(0);
    m_dev = std::make_unique<DevFixture>();
    m_expired = 0;
    AuthService::onSessionExpired = [this] { ++m_expired; };
  }

  void cleanup() {
    // The hook captures this, so it is cleared before the shared state is reset and the fixture is
    // destroyed.
    AuthService::onSessionExpired = nullptr;
    AuthService::resetForTests();
    RequestCache::clear();
    UserService::setTimeLimitForTests(0);
    m_dev.reset();
  }

  // ---- data types

  void profileFromJson_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("initials");
    QTest::addColumn<std::optional<QString>>("avatar");

    QTest::newRow("complete") << QByteArray(R"({"id":"u1","username":"dara","email":"d@x.io","firstName":"Dara",
        "lastName":"Niknam","emailVerified":true,"avatar":"f1"})")
                              << "u1" << "Dara Niknam" << "DA" << std::optional<QString>("f1");
    QTest::newRow("numeric id, no names") << QByteArray(R"({"id":42,"username":"ab"})") << "42" << "" << "AB"
                                          << std::optional<QString>();
    QTest::newRow("only last name") << QByteArray(R"({"lastName":"Niknam","username":"x","avatar":null})") << ""
                                    << "Niknam" << "X" << std::optional<QString>();
    QTest::newRow("initials from e-mail") << QByteArray(R"({"username":"","email":"mo@x.io","firstName":"Mo"})")
                                          << "" << "Mo" << "MO" << std::optional<QString>();
    QTest::newRow("nothing to go by") << QByteArray("{}") << "" << "" << "?" << std::optional<QString>();
  }
  // The JSON is parsed straight into an object; every row is well-formed, so only field handling
  // is under test here.
  void profileFromJson() {
    QFETCH(QByteArray, json);
    const UserProfile p = UserProfile::fromJson(QJsonDocument::fromJson(json).object());
    QTEST(p.id, "id");
    QTEST(p.fullName(), "fullName");
    QTEST(p.initials(), "initials");
    QTEST(p.avatar, "avatar");
  }

  // ---- without a session, or without a server

  void withoutSession_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("expected");
    QTest::newRow("fetchMe") << "fetchMe" << "nothing";
    QTest::newRow("changePassword") << "changePassword" << "Session expired. Please sign in again.";
    QTest::newRow("fetchLoginLogs") << "fetchLoginLogs" << "nothing";
    QTest::newRow("listSessions") << "listSessions" << "nothing";
    QTest::newRow("revokeSession") << "revokeSession" << "Session expired.";
    QTest::newRow("follow") << "follow" << "Session expired.";
    QTest::newRow("unfollow") << "unfollow" << "Session expired.";
    QTest::newRow("listFollowing") << "listFollowing" << "nothing";
    QTest::newRow("referral") << "referral" << "nothing";
    QTest::newRow("uploadAvatar") << "uploadAvatar" << "nothing";
    QTest::newRow("setAvatar") << "setAvatar" << "false";
  }
  // Besides the answer, the server must see no request and the expiry hook must not fire: having
  // no session is not treated as a session that expired.
  void withoutSession() {
    QFETCH(QString, call);
    QTEST(outcome(call), "expected");
    QVERIFY(m_dev->server().requests().isEmpty());
    QCOMPARE(m_expired, 0);
  }

  // Shows how each call reports a refused connection: fetchMe, changePassword, fetchLoginLogs,
  // uploadAvatar and setAvatar throw NetworkFailure; listSessions, listFollowing and referral
  // answer nothing; revoke, follow and unfollow return "Connection error.".
  void serverUnreachable_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("expected");
    QTest::newRow("fetchMe") << "fetchMe" << "network failure";
    QTest::newRow("changePassword") << "changePassword" << "network failure";
    QTest::newRow("fetchLoginLogs") << "fetchLoginLogs" << "network failure";
    QTest::newRow("uploadAvatar") << "uploadAvatar" << "network failure";
    QTest::newRow("setAvatar") << "setAvatar" << "network failure";
    QTest::newRow("listSessions") << "listSessions" << "nothing";
    QTest::newRow("revokeSession") << "revokeSession" << "Connection error.";
    QTest::newRow("follow") << "follow" << "Connection error.";
    QTest::newRow("unfollow") << "unfollow" << "Connection error.";
    QTest::newRow("listFollowing") << "listFollowing" << "nothing";
    QTest::newRow("referral") << "referral" << "nothing";
  }
  void serverUnreachable() {
    QFETCH(QString, call);
    signIn();
    // A loopback port nobody listens on: the connection is refused at once.
    QVERIFY(ApiConfig::setApiBase("http://127.0.0.1:1/api"));
    QTEST(outcome(call), "expected");
    // Points the client back at the fixture's address once the row's outcome has been compared.
    QVERIFY(ApiConfig::setApiBase(m_dev->apiBase()));
  }

  // The six short calls give up after their limit and answer with their own result; the others wait.
  void timeLimits_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("expected");
    // Reads with a limit report the late reply as nothing, the same as any unreadable reply.
    addCallRow("listSessions", "/api/3001/user/me/sessions", "GET", "nothing");
    // A revoke, follow or unfollow that ran out of time may have landed: the caller reads the state again.
    addCallRow("revokeSession", "/api/3001/user/me/sessions/c4f0e8b2-91a7-4d6e-8b53-2f7e1d9a6c44", "DELETE",
               "answer lost");
    addCallRow("follow", "/api/3001/user/follow/kian_swing", "POST", "answer lost");
    addCallRow("unfollow", "/api/3001/user/follow/nova_quant", "DELETE", "answer lost");
    addCallRow("listFollowing", "/api/3001/user/me/following", "GET", "nothing");
    addCallRow("referral", "/api/3001/user/referral", "GET", "nothing");
    // These three rows have no limit of their own and still return the delayed answer.
    addCallRow("fetchLoginLogs", "/api/3001/user/me/login-logs", "GET", "page");
    addCallRow("fetchMe", "/api/3001/user/me", "GET", "profile");
    addCallRow("changePassword", "/api/3001/user/me/change-password", "POST", "<ok>");
  }
  // The expected column is not fetched; QTEST reads it by name.
  void timeLimits() {
    QFETCH(QString, call);
    QFETCH(QString, path);
    QFETCH(QString, method);
    signIn();
    // Worked numbers: the limit is 150 ms while the scripted reply is delayed by
    // TestTiming::held(700), so a call with a limit always runs out before the answer arrives.
    UserService::setTimeLimitForTests(150);
    // Answered past the limit: the reads that have none still get it, the others have ended. A
    // clock, not a gate: what is looked at is the limit running out before the answer comes.
    m_dev->server().scriptFault(method, path, DevFault{.delayMs = TestTiming::held(700)});
    QTEST(outcome(call), "expected");
  }

  // ---- fetchMe

  void fetchMeRequestAndProfile() {
    signIn();
    const auto me = finish(UserService().fetchMe());
    QVERIFY(me);
    QCOMPARE(me->id, QString("u-demo"));
    QCOMPARE(me->username, QString("demo"));
    QCOMPARE(me->email, QString("demo@tavlen.dev"));
    QCOMPARE(me->fullName(), QString("Dara Niknam"));
    QVERIFY(me->emailVerified);
    QVERIFY(!me->avatar);

    const auto sent = requestsTo(kUserMe);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].method, QString("GET"));
    checkHeaders(sent[0], false);
  }

  // Two reads started before either finishes must be joined into one request; QTRY_VERIFY keeps
  // the event loop running until both awaiters are done.
  void fetchMeSharesOneRequest() {
    signIn();
    auto a = TestAwait::start(UserService().fetchMe());
    auto b = TestAwait::start(UserService().fetchMe());
    QTRY_VERIFY(a->done && b->done);
    // value wraps the service's optional result, so both layers are checked before reading the
    // ids.
    QVERIFY(a->value && *a->value && b->value && *b->value);
    QCOMPARE((*a->value)->id, (*b->value)->id);
    QCOMPARE(requestsTo(kUserMe).size(), 1);
    // A read moments later is answered from the cache.
    QVERIFY(finish(UserService().fetchMe()));
    QCOMPARE(requestsTo(kUserMe).size(), 1);
  }

  // A non-2xx status gives nothing, 403 included, whereas a 200 whose body lacks an object under
  // "data", or does not parse, throws NetworkFailure.
  void fetchMeReplies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");  // the id, "nothing" or "network failure"
    QTest::newRow("numeric id") << 200 << QByteArray(R"({"data":{"id":42,"username":"n"}})") << "42";
    QTest::newRow("refused") << 500 << QByteArray(R"({"message":"boom"})") << "nothing";
    QTest::newRow("forbidden") << 403 << QByteArray() << "nothing";
    QTest::newRow("no data") << 200 << QByteArray(R"({"id":"u1"})") << "network failure";
    QTest::newRow("data not an object") << 200 << QByteArray(R"({"data":[1]})") << "network failure";
    QTest::newRow("malformed") << 200 << QByteArray(R"({"data":{"id")") << "network failure";
  }
  void fetchMeReplies() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    signIn();
    // Only this row's reply is scripted; the follow-up read at the end may reach the fixture's
    // normal handler.
    m_dev->server().scriptFault("GET", kUserMe, DevFault{.status = status, .body = body});
    QString got;
    try {
      const auto me = finish(UserService().fetchMe());
      got = me ? me->id : "nothing";
    } catch (const NetworkFailure&) {
      got = "network failure";
    }
    QCOMPARE(got, expected);
    // None of these replies, 403 included, may end the session.
    QCOMPARE(m_expired, 0);
    // Only a profile is kept: after nothing or a failure, the next read asks again.
    finish(UserService().fetchMe());
    // Worked numbers: the "42" row caches its profile, so the second read is served locally and
    // the count stays 1; every other row cached nothing and the second read makes it 2.
    QCOMPARE(requestsTo(kUserMe).size(), expected == "42" ? 1 : 2);
  }

  // A 401 on the profile read is the one reply that ends the session: the hook fires once, fetchMe
  // answers nothing, and isLoggedIn turns false.
  void unauthorizedEndsSessionOnlyForFetchMe() {
    signIn();
    // Every other call takes 401 as a plain failure and keeps the session.
    m_dev->server().scriptFault("GET", "/api/3001/user/me/sessions", DevFault{.status = 401});
    m_dev->server().scriptFault("POST", "/api/3001/user/follow/kian_swing", DevFault{.status = 401});
    QCOMPARE(outcome("listSessions"), QString("nothing"));
    QCOMPARE(outcome("follow"), QString("Failed to follow."));
    QVERIFY(finish(AuthService::isLoggedIn()));
    QCOMPARE(m_expired, 0);

    m_dev->server().scriptFault("GET", kUserMe, DevFault{.status = 401, .body = R"({"message":"Unauthorized"})"});
    QVERIFY(!finish(UserService().fetchMe()));
    QCOMPARE(m_expired, 1);
    QVERIFY(!finish(AuthService::isLoggedIn()));
  }

  // ---- password

  void changePassword_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    QTest::addColumn<int>("faultStatus");  // 0: the back end answers
    QTest::addColumn<QByteArray>("faultBody");
    QTest::addColumn<QString>("expected");
    const QString fallback = "Could not change your password. Please try again.";
    QTest::newRow("changed") << "demo1234" << "brand-new-1" << 0 << QByteArray() << "<ok>";
    QTest::newRow("wrong current password")
        << "nope1234" << "brand-new-1" << 0 << QByteArray()
        << ApiError::textForCode("USER_CURRENT_PASSWORD_INCORRECT");
    QTest::newRow("same password") << "demo1234" << "demo1234" << 0 << QByteArray()
                                   << ApiError::textForCode("USER_PASSWORD_SAME");
    QTest::newRow("created") << "a" << "b" << 201 << QByteArray() << "<ok>";
    QTest::newRow("server's own text") << "a" << "b" << 400 << QByteArray(R"({"message":"Too weak"})")
                                       << "Too weak";
    QTest::newRow("empty server text") << "a" << "b" << 400 << QByteArray(R"({"message":""})") << fallback;
    QTest::newRow("unreadable refusal") << "a" << "b" << 502 << QByteArray("<html>") << fallback;
  }
  void changePassword() {
    QFETCH(QString, current);
    QFETCH(QString, next);
    QFETCH(int, faultStatus);
    QFETCH(QByteArray, faultBody);
    QFETCH(QString, expected);
    // Keeps the table meaningful: if the code mapped to an empty text, its row would be comparing
    // against an empty string.
    QVERIFY(!ApiError::textForCode("USER_CURRENT_PASSWORD_INCORRECT").isEmpty());
    signIn();
    const QString path = "/api/3001/user/me/change-password";
    if (faultStatus) m_dev->server().scriptFault("POST", path, DevFault{.status = faultStatus, .body = faultBody});
    QCOMPARE(text(finish(UserService().changePassword(current, next))), expected);

    // The request is sent in every row, including scripted ones, so the method, headers and body
    // are checked for all of them.
    const DevRequest sent = m_dev->server().lastRequest(path);
    QCOMPARE(sent.method, QString("POST"));
    checkHeaders(sent, true);
    QCOMPARE(sent.jsonObject(), (QJsonObject{{"currentPassword", current}, {"newPassword", next}}));
    // Only when the fixture itself answered does its stored password mean anything: it holds the
    // new password after "<ok>" and the original one after a refusal.
    if (!faultStatus)
      QCOMPARE(m_dev->server().state().user("u-demo")->password, expected == "<ok>" ? next : QString("demo1234"));
  }

  // ---- sign-in history

  void loginLogPages_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("count");
    QTest::newRow("first") << 1 << 20;
    QTest::newRow("last") << 3 << 9;
    QTest::newRow("past the end") << 4 << 0;
  }
  void loginLogPages() {
    QFETCH(int, page);
    QFETCH(int, count);
    signIn();
    const auto logs = finish(UserService().fetchLoginLogs(page));
    QVERIFY(logs);
    QCOMPARE(logs->data.size(), count);
    QCOMPARE(logs->total, 49);
    QCOMPARE(logs->page, page);
    QCOMPARE(logs->pages, 3);
    if (count) {
      const LoginLog& first = logs->data.first();
      QVERIFY(first.loginAt && first.loginAt->isValid());
      // Sign-in times are parsed and handed back in local time.
      QCOMPARE(first.loginAt->timeSpec(), Qt::LocalTime);
      QVERIFY(!first.ipAddress.isEmpty());
      QVERIFY(!first.userAgent.isEmpty());
    }
    const DevRequest sent = m_dev->server().lastRequest("/api/3001/user/me/login-logs");
    QCOMPARE(sent.method, QString("GET"));
    // The whole query string is compared, so the parameter order page then limit is part of the
    // contract.
    QCOMPARE(sent.query.toString(), QString("page=%1&limit=20").arg(page));
    checkHeaders(sent, false);
  }

  // Every row asks for page 5. In the first row the missing page falls back to the requested 5,
  // the missing page count to 1 and the total is taken from the body; in the empty-list row the
  // total also defaults, giving 0/0/5/1. A list that is not an array, or a reply without "data",
  // throws rather than reading as an empty history.
  void loginLogReplies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");  // "items/total/page/pages", "nothing" or "network failure"
    QTest::newRow("no page, no pages")
        << 200 << QByteArray(R"({"data":{"data":[{"success":true,"loginAt":"bad"},{}],"total":2}})") << "2/2/5/1";
    QTest::newRow("no data: another shape, never an empty history") << 200 << QByteArray(R"({})") << "network failure";
    QTest::newRow("empty list") << 200 << QByteArray(R"({"data":{"data":[]}})") << "0/0/5/1";
    QTest::newRow("list a text") << 200 << QByteArray(R"({"data":{"data":"x"}})") << "network failure";
    QTest::newRow("refused") << 404 << QByteArray() << "nothing";
    QTest::newRow("malformed") << 200 << QByteArray("{\"data\":") << "network failure";
  }
  void loginLogReplies() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    signIn();
    m_dev->server().scriptFault("GET", "/api/3001/user/me/login-logs", DevFault{.status = status, .body = body});
    QString got;
    try {
      const auto logs = finish(UserService().fetchLoginLogs(5));
      got = logs ? QString("%1/%2/%3/%4").arg(logs->data.size()).arg(logs->total).arg(logs->page).arg(logs->pages)
                 : "nothing";
      // Only the first row has entries: the unparseable "bad" time reads as no time, and the empty
      // second entry reads as unsuccessful.
      if (logs && !logs->data.isEmpty()) {
        QVERIFY(!logs->data[0].loginAt);
        QVERIFY(logs->data[0].success);
        QVERIFY(!logs->data[1].success);
      }
    } catch (const NetworkFailure&) {
      got = "network failure";
    }
    QTEST(got, "expected");
  }

  // ---- sessions

  void listSessionsFromServer() {
    signIn();
    const auto sessions = finish(UserService().listSessions());
    QVERIFY(sessions);
    QCOMPARE(sessions->size(), 3);
    // The one asking comes first; this server does not know the device it signed in from.
    QCOMPARE(sessions->at(0).sessionId, m_tokens.sessionId);
    QCOMPARE(sessions->at(0).deviceInfo, QString("Unknown device"));
    QCOMPARE(sessions->at(1).deviceInfo, QString("Windows 11 · Tavlen Desktop"));
    QCOMPARE(sessions->at(1).ipAddress, QString("185.143.232.17"));
    QVERIFY(!sessions->at(1).lastActiveAt);
    QCOMPARE(sessions->at(2).deviceInfo, QString("Unknown device"));
    QVERIFY(sessions->at(2).lastActiveAt);
    QVERIFY(sessions->at(1).createdAt < sessions->at(0).createdAt);

    const DevRequest sent = m_dev->server().lastRequest("/api/3001/user/me/sessions");
    QCOMPARE(sent.method, QString("GET"));
    checkHeaders(sent, false);
  }

  // The list is accepted at the top level under "sessions" as well as under "data". An empty list
  // gives an empty id string, distinct from "nothing", and no row here throws.
  void listSessionsReplies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");  // the session ids joined by ",", or "nothing"
    QTest::newRow("without data") << 200 << QByteArray(R"({"sessions":[{"sessionId":"s1"},{"sessionId":"s2"}]})")
                                  << "s1,s2";
    // A reply without the list is unreadable, never "no other sessions".
    QTest::newRow("no sessions") << 200 << QByteArray(R"({"data":{}})") << "nothing";
    QTest::newRow("an empty list") << 200 << QByteArray(R"({"data":{"sessions":[]}})") << "";
    QTest::newRow("refused") << 500 << QByteArray() << "nothing";
    QTest::newRow("malformed") << 200 << QByteArray("{\"data\"") << "nothing";
    QTest::newRow("sessions not a list") << 200 << QByteArray(R"({"data":{"sessions":7}})") << "nothing";
  }
  void listSessionsReplies() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    signIn();
    m_dev->server().scriptFault("GET", "/api/3001/user/me/sessions", DevFault{.status = status, .body = body});
    // Taken before the call: a session without a creation time is stamped with the current time,
    // so it must be no earlier than this, less one second of slack.
    const QDateTime before = QDateTime::currentDateTime();
    const auto sessions = finish(UserService().listSessions());
    QStringList ids;
    if (sessions)
      for (const UserSession& s : *sessions) {
        ids << s.sessionId;
        // Missing details read as an unknown device opened just now.
        QCOMPARE(s.deviceInfo, QString("Unknown device"));
        QVERIFY(s.createdAt >= before.addSecs(-1));
        QVERIFY(!s.lastActiveAt);
      }
    QTEST(sessions ? ids.join(',') : QString("nothing"), "expected");
  }

  // Revoking another device removes it from the fixture, a second revoke of the same id gets the
  // not-found text, and revoking the caller's own session makes the next sessions read fail.
  void revokeSession() {
    signIn();
    const QString phone = "c4f0e8b2-91a7-4d6e-8b53-2f7e1d9a6c44";
    QCOMPARE(text(finish(UserService().revokeSession(phone))), QString("<ok>"));
    const DevRequest sent = m_dev->server().lastRequest("/api/3001/user/me/sessions/");
    QCOMPARE(sent.method, QString("DELETE"));
    QCOMPARE(sent.path, "/api/3001/user/me/sessions/" + phone);
    checkHeaders(sent, false);
    QVERIFY(!m_dev->server().state().deviceSessions.contains(phone));

    QCOMPARE(text(finish(UserService().revokeSession(phone))), QString("Session not found or already ended."));

    // Ending this very session: the back end stops accepting its token.
    QCOMPARE(text(finish(UserService().revokeSession(m_tokens.sessionId))), QString("<ok>"));
    QVERIFY(!finish(UserService().listSessions()));
  }

  // Only some success statuses count for a revoke: a scripted 201 is reported as a failure, and
  // 404 has its own text.
  void revokeSessionRefusals_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected");
    QTest::newRow("created is not ended") << 201 << "Failed to revoke session.";
    QTest::newRow("server error") << 500 << "Failed to revoke session.";
    QTest::newRow("not found") << 404 << "Session not found or already ended.";
  }
  void revokeSessionRefusals() {
    QFETCH(int, status);
    signIn();
    m_dev->server().scriptFault("DELETE", "/api/3001/user/me/sessions/s-1", DevFault{.status = status});
    QTEST(text(finish(UserService().revokeSession("s-1"))), "expected");
  }

  // Outside values become one path segment: nothing they contain can reach another address.
  void pathSegments_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("path");
    QTest::newRow("follow, blank") << "follow" << "kian swing" << "/api/3001/user/follow/kian%20swing";
    QTest::newRow("unfollow, slash and query") << "unfollow" << "a/../b?x=1"
                                               << "/api/3001/user/follow/a%2F..%2Fb%3Fx%3D1";
    QTest::newRow("revoke, slash") << "revoke" << "s/1#f" << "/api/3001/user/me/sessions/s%2F1%23f";
    QTest::newRow("follow, plain") << "follow" << "nova_quant" << "/api/3001/user/follow/nova_quant";
    // The network layer would fold these away and reach another address: nothing is sent.
    QTest::newRow("follow, dot") << "follow" << "." << "";
    QTest::newRow("unfollow, two dots") << "unfollow" << ".." << "";
    QTest::newRow("follow, three dots") << "follow" << "..." << "/api/3001/user/follow/...";
  }
  // Only the rows with an empty path, "." and "..", may throw NetworkFailure; every other row must
  // send exactly one request to the encoded path.
  void pathSegments() {
    QFETCH(QString, call);
    QFETCH(QString, value);
    QFETCH(QString, path);
    signIn();
    UserService users;
    try {
      if (call == "follow") finish(users.follow(value));
      else if (call == "unfollow") finish(users.unfollow(value));
      else finish(users.revokeSession(value));
    } catch (const NetworkFailure&) {
      QVERIFY(path.isEmpty());
    }
    if (path.isEmpty()) {
      QVERIFY(m_dev->server().requests().isEmpty());
      // segment on its own would still escape "." to "%2E" and ".." to "%2E%2E"; even so, nothing
      // reached the server, and "..." is sent as written.
      QCOMPARE(Http::segment(value), value == "." ? QString("%2E") : QString("%2E%2E"));
      return;
    }
    QCOMPARE(m_dev->server().requests().size(), 1);
    QCOMPARE(m_dev->server().requests().first().path, path);
  }

  // ---- following

  void followAndUnfollow_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("username");
    QTest::addColumn<int>("faultStatus");
    QTest::addColumn<QString>("expected");
    QTest::newRow("follow") << "follow" << "kian_swing" << 0 << "<ok>";
    QTest::newRow("follow unknown user") << "follow" << "nobody" << 0 << "User not found.";
    QTest::newRow("follow yourself") << "follow" << "demo" << 0 << "Failed to follow.";
    QTest::newRow("follow answered 200") << "follow" << "x" << 200 << "<ok>";
    QTest::newRow("follow refused") << "follow" << "x" << 500 << "Failed to follow.";
    QTest::newRow("unfollow") << "unfollow" << "nova_quant" << 0 << "<ok>";
    QTest::newRow("unfollow unknown user") << "unfollow" << "nobody" << 0 << "User not found.";
    QTest::newRow("unfollow answered 201") << "unfollow" << "x" << 201 << "Failed to unfollow.";
    QTest::newRow("unfollow refused") << "unfollow" << "x" << 500 << "Failed to unfollow.";
  }
  void followAndUnfollow() {
    QFETCH(QString, call);
    QFETCH(QString, username);
    QFETCH(int, faultStatus);
    signIn();
    // Joined without encoding; every username in the table is one that needs none.
    const QString path = "/api/3001/user/follow/" + username;
    const QString method = call == "follow" ? "POST" : "DELETE";
    if (faultStatus) m_dev->server().scriptFault(method, path, DevFault{.status = faultStatus});
    UserService users;
    QTEST(text(call == "follow" ? finish(users.follow(username)) : finish(users.unfollow(username))), "expected");

    const DevRequest sent = m_dev->server().lastRequest(path);
    QCOMPARE(sent.method, method);
    // Follow and unfollow carry no body, so checkHeaders expects no content type.
    QVERIFY(sent.body.isEmpty());
    checkHeaders(sent, false);
  }

  // A successful follow returns no error, hence the negation; the newly followed trader is listed
  // last, after the three from the fixture, and none of them has an avatar.
  void listFollowing() {
    signIn();
    QVERIFY(!finish(UserService().follow("orbit_macro")));
    const auto list = finish(UserService().listFollowing());
    QVERIFY(list);
    QStringList names;
    for (const FollowedTrader& t : *list) {
      names << t.username;
      QCOMPARE(t.avatar, QString());
    }
    QCOMPARE(names, (QStringList{"nova_quant", "mira_scalps", "tara_dca", "orbit_macro"}));
    const DevRequest sent = m_dev->server().lastRequest("/api/3001/user/me/following");
    QCOMPARE(sent.method, QString("GET"));
    checkHeaders(sent, false);
  }

  // A non-text avatar such as 7 reads as empty. A list under "data" is required, any other status
  // such as 201 reads as a refusal, and an empty list gives an empty string rather than "nothing".
  void listFollowingReplies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    // A trader without the name it is opened and unfollowed by is left out and counted, as is an item
    // that is not a record; the others stay.
    QTest::newRow("records read") << 200
                                  << QByteArray(
                                         R"({"data":[{"username":"a","avatar":"t1"},{"username":"b","avatar":7}]})")
                                  << "a:t1,b:";
    QTest::newRow("a trader without a name")
        << 200 << QByteArray(R"({"data":[{"username":"a","avatar":"t1"},{"avatar":7}]})") << "a:t1 (1 left out)";
    QTest::newRow("items that are not objects")
        << 200 << QByteArray(R"({"data":[{"username":"a","avatar":"t1"},"b",3,{"avatar":7}]})") << "a:t1 (3 left out)";
    QTest::newRow("data not a list") << 200 << QByteArray(R"({"data":{"username":"a"}})") << "nothing";
    // A reply without the list is unreadable, never "you follow nobody".
    QTest::newRow("no data") << 200 << QByteArray(R"({})") << "nothing";
    QTest::newRow("an empty list") << 200 << QByteArray(R"({"data":[]})") << "";
    QTest::newRow("refused") << 201 << QByteArray(R"({"data":[]})") << "nothing";
    QTest::newRow("malformed") << 200 << QByteArray("[{") << "nothing";
  }
  void listFollowingReplies() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    signIn();
    m_dev->server().scriptFault("GET", "/api/3001/user/me/following", DevFault{.status = status, .body = body});
    const auto list = finish(UserService().listFollowing());
    QStringList items;
    if (list)
      for (const FollowedTrader& t : *list) items << t.username + ":" + t.avatar;
    // A list that is not whole appends its left-out count, so the rows can check what was dropped
    // as well as what was kept.
    const QString leftOut = list && !list->whole() ? QString(" (%1 left out)").arg(list->leftOut) : QString();
    QTEST(list ? items.join(',') + leftOut : QString("nothing"), "expected");
  }

  // ---- referral

  void referral() {
    signIn();
    const auto r = finish(UserService().referral());
    QVERIFY(r);
    QCOMPARE(r->code, QString("DARA-7K2Q"));
    QCOMPARE(r->referrals, 3);
    QCOMPARE(r->redeemed, false);
    QCOMPARE(r->monthsEarned, 1);
    QCOMPARE(r->inviteUrl, QString("https://tavlen.app/invite/DARA-7K2Q"));
    const DevRequest sent = m_dev->server().lastRequest("/api/3001/user/referral");
    QCOMPARE(sent.method, QString("GET"));
    checkHeaders(sent, false);
  }

  // referrals 2.9 reads as 2, redeemed counts only for a JSON true and not for the text "true",
  // and missing fields read as an empty code and zeros. Failures give "nothing"; none of these
  // rows throws.
  void referralReplies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");  // "code/referrals/redeemed/months" or "nothing"
    QTest::newRow("redeemed only when true")
        << 200 << QByteArray(R"({"data":{"code":"C","referrals":2.9,"redeemed":"true","monthsEarned":1}})")
        << "C/2/0/1";
    QTest::newRow("redeemed") << 200 << QByteArray(R"({"data":{"redeemed":true}})") << "/0/1/0";
    QTest::newRow("no data") << 200 << QByteArray(R"({"code":"C"})") << "nothing";
    QTest::newRow("refused") << 404 << QByteArray() << "nothing";
    QTest::newRow("malformed") << 200 << QByteArray("{") << "nothing";
  }
  void referralReplies() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    signIn();
    m_dev->server().scriptFault("GET", "/api/3001/user/referral", DevFault{.status = status, .body = body});
    const auto r = finish(UserService().referral());
    QTEST(r ? QString("%1/%2/%3/%4").arg(r->code).arg(r->referrals).arg(int(r->redeemed)).arg(r->monthsEarned)
            : QString("nothing"),
          "expected");
  }

  // ---- files and avatar

  void uploadContentTypes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mimeType");
    QTest::newRow("png") << "face.png" << "image/png";
    QTest::newRow("JPG in capitals") << "FACE.JPG" << "image/jpeg";
    QTest::newRow("jpeg") << "face.jpeg" << "image/jpeg";
    QTest::newRow("gif") << "loop.gif" << "image/gif";
    QTest::newRow("webp") << "shot.webp" << "image/webp";
    QTest::newRow("last dot counts") << "chart.tar.PNG" << "image/png";
    QTest::newRow("no dot") << "screenshot" << "application/octet-stream";
    QTest::newRow("other type") << "notes.txt" << "application/octet-stream";
  }
  void uploadContentTypes() {
    QFETCH(QString, name);
    QFETCH(QString, mimeType);
    signIn();
    // The bytes include a zero byte and a high byte; the explicit length of 18 keeps everything
    // after the zero, so the check shows binary content survives base64 unchanged.
    const QByteArray bytes("\x89PNG\r\n\x1a\n\0\xff binary", 18);
    const auto token = finish(UserService().uploadAvatar(writeFile(name, bytes)));
    QVERIFY(token && !token->isEmpty());

    // Uploads go to the 3002 file path, while the user calls use 3001.
    const DevRequest sent = m_dev->server().lastRequest("/api/3002/file/upload-file");
    QCOMPARE(sent.method, QString("POST"));
    checkHeaders(sent, true);
    // The name is sent twice, and the data is the base64 text of the exact file bytes.
    QCOMPARE(sent.jsonObject(), (QJsonObject{{"filename", name},
                                             {"originalName", name},
                                             {"mimeType", mimeType},
                                             {"data", QString::fromLatin1(bytes.toBase64())}}));

    // The address serves the same bytes to anyone holding the token, without headers.
    const HttpResponse file = finish(Http::get(QUrl(UserService::avatarUrl(*token))));
    QCOMPARE(file.status, 200);
    QCOMPARE(file.body, bytes);
  }

  // A non-2xx status, a token that is not text, or an empty token gives nothing; only a body that
  // does not parse throws NetworkFailure.
  void uploadFailures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("refused") << 413 << QByteArray(R"({"data":"t"})") << "nothing";
    QTest::newRow("token not text") << 201 << QByteArray(R"({"data":{"token":"t"}})") << "nothing";
    QTest::newRow("empty token") << 200 << QByteArray(R"({"data":""})") << "nothing";
    QTest::newRow("malformed") << 200 << QByteArray("{\"data\":\"t") << "network failure";
  }
  void uploadFailures() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    signIn();
    m_dev->server().scriptFault("POST", "/api/3002/file/upload-file", DevFault{.status = status, .body = body});
    QTEST(outcome("uploadAvatar"), "expected");
  }

  // A missing source file throws LocalFileFailure carrying the same path, and no request is sent.
  void uploadUnreadableFile() {
    signIn();
    bool threw = false;
    try {
      finish(UserService().uploadAvatar(m_dir.filePath("missing.png")));
    } catch (const LocalFileFailure& e) {
      threw = e.path == m_dir.filePath("missing.png");
    }
    QVERIFY(threw);
    QVERIFY(m_dev->server().requests().isEmpty());
  }

  // A file above the limit is refused before anything is sent; one at the limit goes.
  void uploadAboveTheLimit_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("sent");
    QTest::newRow("at the limit") << UserService::kUploadLimitBytes << true;
    QTest::newRow("one byte more") << UserService::kUploadLimitBytes + 1 << false;
  }
  void uploadAboveTheLimit() {
    QFETCH(qint64, size);
    QFETCH(bool, sent);
    signIn();
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    // Pads after the 8-byte header so the file has exactly the row's size.
    bytes.append(QByteArray(size - bytes.size(), 'x'));
    const QString path = writeFile("big.png", bytes);
    // Frees the large buffer before the service reads the file itself.
    bytes.clear();
    bool tooLarge = false;
    try {
      // Ten megabytes read, checked and sent: room for a loaded machine and the sanitizers.
      QVERIFY(finish(UserService().uploadAvatar(path), TestTiming::held(60000)));
    } catch (const LocalFileTooLarge& e) {
      tooLarge = e.path == path;
    }
    QCOMPARE(tooLarge, !sent);
    // In the refused row the upload path must never have been reached.
    QCOMPARE(m_dev->sent("/api/3002/file/upload-file"), sent ? 1 : 0);
  }

  // Caches the profile first, uploads a new avatar, then sets it; a successful set must drop the
  // cached profile, so the next read sends a second request and shows the new token.
  void setAvatarRefreshesProfile() {
    signIn();
    UserService users;
    QVERIFY(!finish(users.fetchMe())->avatar);
    const auto token = finish(users.uploadAvatar(writeFile("me.webp", "RIFF....WEBP")));
    QVERIFY(token);

    QVERIFY(finish(users.setAvatar(*token)));
    const DevRequest sent = m_dev->server().lastRequest("/api/3001/user/me/set-avatar");
    QCOMPARE(sent.method, QString("POST"));
    checkHeaders(sent, true);
    QCOMPARE(sent.jsonObject(), (QJsonObject{{"avatarToken", *token}}));

    // The cached profile is forgotten, so the new avatar shows at once.
    QCOMPARE(finish(users.fetchMe())->avatar, token);
    QCOMPARE(requestsTo(kUserMe).size(), 2);
  }

  // An unknown token is refused, a scripted 201 counts as success and a scripted 204 does not.
  // Worked count after clearing: the 201 success already dropped the cache, so the first read
  // sends 1 request; the refused set keeps that profile, so the last read is served from the cache
  // and the count stays 1.
  void setAvatarRefused() {
    signIn();
    UserService users;
    QVERIFY(finish(users.fetchMe()));
    QVERIFY(!finish(users.setAvatar("no-such-token")));
    m_dev->server().scriptFault("POST", "/api/3001/user/me/set-avatar", DevFault{.status = 201});
    QVERIFY(finish(users.setAvatar("anything")));
    m_dev->server().scriptFault("POST", "/api/3001/user/me/set-avatar", DevFault{.status = 204});
    QVERIFY(!finish(users.setAvatar("anything")));
    // A refused change leaves the cached profile alone.
    m_dev->server().clearRequests();
    finish(users.fetchMe());
    finish(users.setAvatar("no-such-token"));
    finish(users.fetchMe());
    QCOMPARE(requestsTo(kUserMe).size(), 1);
  }

  // The token becomes one escaped path segment: "/" → %2F, "?" → %3F, "=" → %3D, "#" → %23, a
  // blank → %20 and "%" → %25, appended to the API base.
  void avatarUrl_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("tail");
    QTest::newRow("plain") << "3f9a0c7e" << "/3002/file/download/3f9a0c7e";
    QTest::newRow("slash and query") << "a/b?c=d#e" << "/3002/file/download/a%2Fb%3Fc%3Dd%23e";
    QTest::newRow("blank and percent") << "a b%" << "/3002/file/download/a%20b%25";
  }
  void avatarUrl() {
    QFETCH(QString, token);
    QFETCH(QString, tail);
    QCOMPARE(UserService::avatarUrl(token), ApiConfig::apiBase() + tail);
  }

  // No sign-in is done: the download address answers without a session, and an unknown token gets
  // 404.
  void downloadUnknownToken() {
    const HttpResponse r = finish(Http::get(QUrl(UserService::avatarUrl("unknown"))));
    QCOMPARE(r.status, 404);
  }
};

TAVLEN_TEST(TestUserService);
#include "test_user_service.moc"
