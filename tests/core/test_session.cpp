// The session: tokens, the shared refresh, the end of a session, remembered sessions and the
// header forms, against the development back end over loopback HTTP.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

#include "await_task.h"
#include "dev_fixture.h"
#include "fixture.h"
#include "services/api_call.h"
#include "services/api_config.h"
#include "services/auth_headers.h"
#include "services/auth_service.h"
#include "services/http.h"
#include "services/notification_service.h"
#include "services/request_cache.h"
#include "services/session_store/session_store.h"
#include "services/user_service.h"
#include "test_main.h"
#include "test_timing.h"
#include "ui/prefs.h"

namespace {

const QString kRefreshPath = "/api/3001/auth/refresh";
const QString kLogoutPath = "/api/3001/auth/logout";

// Runs a task to its end on the event loop (the program itself never waits like this).
template <class T>
std::optional<T> runToEnd(QCoro::Task<T> task, int timeoutMs = 5000) {
  auto out = std::make_shared<std::optional<T>>();
  [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o) -> QCoro::Task<> { *o = co_await std::move(t); }(
      std::move(task), out);
  (void)TestWait::until([&] { return out->has_value(); }, timeoutMs);
  return *out;
}

bool runToEnd(QCoro::Task<> task, int timeoutMs = 5000) {
  auto done = std::make_shared<bool>(false);
  [](QCoro::Task<> t, std::shared_ptr<bool> d) -> QCoro::Task<> {
    co_await std::move(t);
    *d = true;
  }(std::move(task), done);
  (void)TestWait::until([&] { return *done; }, timeoutMs);
  return *done;
}

QJsonObject claimsOf(const QString& token) {
  return QJsonDocument::fromJson(
             QByteArray::fromBase64(token.split('.').value(1).toLatin1(), QByteArray::Base64UrlEncoding))
      .object();
}

// An unsigned token with the given claims (the client never checks signatures).
QString jwt(const QJsonObject& claims) {
  const auto enc = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
  return QString::fromLatin1(QByteArray("eyJhbGciOiJIUzI1NiJ9.") +
                             QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(enc) + ".c2ln");
}

}  // namespace

class SessionTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<DevFixture> m_dev;
  MemorySecretBackend* m_store = nullptr;
  TempPrefs m_prefs;  // this class reads its preferences file back
  int m_expired = 0;
  qint64 m_nowMs = 0;

  DevServer& srv() const { return m_dev->server(); }
  int refreshCount() const {
    int n = 0;
    for (const DevRequest& r : srv().requests()) n += r.path == kRefreshPath;
    return n;
  }
  // The client's clock stands at the token's "iat" (plus offset), whatever the wall clock says.
  void clockAtIssue(const QString& token, qint64 offsetSeconds = 0) {
    m_nowMs = (claimsOf(token).value("iat").toInteger() + offsetSeconds) * 1000;
  }
  void restart() {
    AuthService::resetForTests();
    AuthService::setClockForTests([this] { return m_nowMs; });
    AuthService::onSessionExpired = [this] { ++m_expired; };
  }
  DevTokens signIn(int accessSeconds = 900, bool remember = false) {
    const DevTokens t = m_dev->tokensFor("u-demo", accessSeconds);
    clockAtIssue(t.accessToken);
    runToEnd(AuthService::_storeSession(t.accessToken, t.refreshToken, remember));
    return t;
  }
  QByteArray prefsFile() {
    Prefs::sync();
    QFile f(m_prefs.path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

 private Q_SLOTS:
  void init() {
    m_dev = std::make_unique<DevFixture>();
    m_store = &SessionStore::useMemoryBackend();
    m_expired = 0;
    restart();
  }
  void cleanup() {
    AuthService::resetForTests();
    m_dev.reset();
  }

  // The 30-second margin: a token is used as it is only while now < exp − 30.
  void expiryMargin_data() {
    QTest::addColumn<int>("secondsLeft");
    QTest::addColumn<bool>("refreshed");
    QTest::newRow("31 s left: used as is") << 31 << false;
    QTest::newRow("30 s left: refreshed") << 30 << true;
    QTest::newRow("already expired: refreshed") << -5 << true;
  }
  void expiryMargin() {
    QFETCH(int, secondsLeft);
    QFETCH(bool, refreshed);
    const DevTokens t = signIn(secondsLeft);
    const QString got = runToEnd(AuthService::getValidToken()).value_or("<none>");
    QCOMPARE(refreshCount(), refreshed ? 1 : 0);
    QCOMPARE(got == t.accessToken, !refreshed);
    QVERIFY(srv().isValidAccess(got));
    QCOMPARE(m_expired, 0);
    if (!refreshed) return;
    // The refresh carries the refresh token, not the expiring access token.
    const DevRequest sent = srv().lastRequest(kRefreshPath);
    QCOMPARE(sent.method, "POST");
    QCOMPARE(sent.header("content-type"), "application/json");
    QVERIFY(sent.header("authorization").isEmpty());
    QCOMPARE(sent.jsonObject(), QJsonObject({{"refreshToken", t.refreshToken}}));
    QCOMPARE(runToEnd(AuthService::getToken()).value_or(""), got);
  }

  // A session on probation (a browser sign-in the user has not yet confirmed) is used for
  // requests but never announced or stored, not even when a refresh replaces its tokens.
  void heldSessionStaysHeldThroughARefresh() {
    const DevTokens t = m_dev->tokensFor("u-demo", 30);
    clockAtIssue(t.accessToken);
    int changes = 0;
    QObject context;
    QObject::connect(&AuthService::sessionChanged(), &NotifierBase::changed, &context, [&changes] { ++changes; });
    AuthService::_holdSession(t.accessToken, t.refreshToken);
    const QString fresh = runToEnd(AuthService::getValidToken()).value_or("<none>");
    QCOMPARE(refreshCount(), 1);
    QVERIFY(fresh != t.accessToken && srv().isValidAccess(fresh));
    const auto held = AuthService::_heldSession();
    QVERIFY(held);
    QCOMPARE(held->first, fresh);
    QCOMPARE(changes, 0);
    QVERIFY(m_store->values().isEmpty());

    // Installing it ends the probation; a sign-out ends it too.
    runToEnd(AuthService::_storeSession(held->first, held->second, true));
    QVERIFY(!AuthService::_heldSession());
    QCOMPARE(changes, 1);
    AuthService::_holdSession(t.accessToken, t.refreshToken);
    runToEnd(AuthService::logout());
    QVERIFY(!AuthService::_heldSession());
    QVERIFY(runToEnd(AuthService::getToken()).value_or("").isEmpty());
  }

  // Tokens the client cannot read count as expired and carry no session id and no window.
  void undecodableToken_data() {
    QTest::addColumn<QString>("token");
    QTest::newRow("two parts") << "eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjF9";
    QTest::newRow("middle not JSON") << "a.bm90IGpzb24.c";
    QTest::newRow("middle not base64") << "a.*&^%.c";
    QTest::newRow("JSON but not an object") << "a.WzFd.c";
    QTest::newRow("no exp") << jwt({{"iat", 1000}});
    QTest::newRow("exp as text") << jwt({{"exp", "99999999999"}});
  }
  void undecodableToken() {
    QFETCH(QString, token);
    const DevTokens real = m_dev->tokensFor("u-demo");
    clockAtIssue(real.accessToken);
    runToEnd(AuthService::_storeSession(token, real.refreshToken));
    QVERIFY(!AuthService::sessionRemaining());
    QVERIFY(!AuthService::sessionProgress());
    QCOMPARE(AuthService::currentSessionId(), QString());
    const QString got = runToEnd(AuthService::getValidToken()).value_or("");
    QCOMPARE(refreshCount(), 1);
    QVERIFY(srv().isValidAccess(got));
  }

  // The session window the ring shows.
  void window_data() {
    QTest::addColumn<QJsonObject>("claims");
    QTest::addColumn<qint64>("nowS");
    QTest::addColumn<qint64>("remaining");  // -1: no window
    QTest::addColumn<double>("progress");
    const qint64 iat = 1'700'000'000;
    QTest::newRow("10 of 60 minutes left") << QJsonObject{{"iat", iat}, {"exp", iat + 3600}} << iat + 3000 << qint64(600)
                                           << 600.0 / 3600.0;
    QTest::newRow("at the start") << QJsonObject{{"iat", iat}, {"exp", iat + 3600}} << iat << qint64(3600) << 1.0;
    QTest::newRow("expired") << QJsonObject{{"iat", iat}, {"exp", iat + 60}} << iat + 500 << qint64(0) << 0.0;
    QTest::newRow("no iat: 300 s window") << QJsonObject{{"exp", iat + 300}} << iat + 150 << qint64(150) << 0.5;
    QTest::newRow("exp zero") << QJsonObject{{"iat", iat}, {"exp", 0}} << iat << qint64(-1) << 0.0;
    QTest::newRow("iat after exp") << QJsonObject{{"iat", iat + 10}, {"exp", iat}} << iat - 5 << qint64(5) << 0.0;
    QTest::newRow("fractional exp cut") << QJsonObject{{"iat", double(iat)}, {"exp", iat + 59.9}} << iat << qint64(59)
                                        << 1.0;
  }
  void window() {
    QFETCH(QJsonObject, claims);
    QFETCH(qint64, nowS);
    QFETCH(qint64, remaining);
    QFETCH(double, progress);
    QVERIFY(!AuthService::sessionRemaining());  // no token, no window
    m_nowMs = nowS * 1000;
    runToEnd(AuthService::_storeSession(jwt(claims), ""));
    const auto left = AuthService::sessionRemaining();
    const auto p = AuthService::sessionProgress();
    QCOMPARE(left.has_value(), remaining >= 0);
    QCOMPARE(p.has_value(), remaining >= 0);
    if (remaining < 0) return;
    QCOMPARE(qint64(left->count()), remaining);
    QVERIFY2(qAbs(*p - progress) < 1e-9, qPrintable(QString::number(*p)));
  }

  void sessionIdComesFromTheToken() {
    const DevTokens t = signIn();
    QCOMPARE(AuthService::currentSessionId(), t.sessionId);
  }

  // However many callers find the token expiring, one refresh runs and all get its token.
  void concurrentCallersShareOneRefresh() {
    signIn(10);
    std::vector<std::optional<QString>> got(10);
    for (auto& slot : got) {
      [](std::optional<QString>* out) -> QCoro::Task<> { *out = co_await AuthService::getValidToken(); }(&slot);
    }
    QTRY_VERIFY(std::all_of(got.begin(), got.end(), [](const auto& g) { return g.has_value(); }));
    QCOMPARE(refreshCount(), 1);
    for (const auto& g : got) QCOMPARE(*g, *got.front());
    QVERIFY(srv().isValidAccess(*got.front()));
  }

  // A refused refresh ends the session once, however many callers meet it; a new session re-arms it.
  void refusedRefreshEndsSessionOnce() {
    QSignalSpy changed(&AuthService::sessionChanged(), &NotifierBase::changed);
    const DevTokens t = signIn(10, true);
    srv().revokeSession(t.sessionId);
    std::vector<std::optional<QString>> got(10);
    for (auto& slot : got) {
      [](std::optional<QString>* out) -> QCoro::Task<> { *out = co_await AuthService::getValidToken(); }(&slot);
    }
    QTRY_VERIFY(std::all_of(got.begin(), got.end(), [](const auto& g) { return g.has_value(); }));
    for (const auto& g : got) QCOMPARE(*g, QString());
    QCOMPARE(refreshCount(), 1);
    QCOMPARE(m_expired, 1);
    QCOMPARE(runToEnd(AuthService::getToken()).value_or("x"), QString());
    QVERIFY(m_store->values().isEmpty());
    QVERIFY(!AuthService::sessionWatchForTests());
    QCOMPARE(changed.count(), 2);  // stored, then cleared

    // Later requests find no session: nothing is sent and nobody is told again.
    QCOMPARE(runToEnd(AuthService::getValidToken()).value_or("x"), QString());
    QCOMPARE(refreshCount(), 1);
    QCOMPARE(m_expired, 1);

    const DevTokens again = signIn(10);
    srv().revokeSession(again.sessionId);
    QCOMPARE(runToEnd(AuthService::getValidToken()).value_or("x"), QString());
    QCOMPARE(m_expired, 2);
  }

  // The end of a session is heard at once, while a slow credential store still removes the stored
  // copy: the sign-in screen does not wait for the keyring.
  void sessionEndIsHeardBeforeTheStoreAnswers() {
    const DevTokens t = signIn(10, true);
    srv().revokeSession(t.sessionId);
    SessionStore::setTimeLimitForTests(TestTiming::held(60000));
    m_store->setHanging(true);
    const auto answer = qScopeGuard([store = m_store] {
      store->setHanging(false);
      SessionStore::setTimeLimitForTests(0);
    });
    const auto token = TestAwait::start(AuthService::getValidToken());
    QTRY_COMPARE(m_expired, 1);
    QVERIFY(!token->done);  // the removal is still out
    QCOMPARE(AuthService::currentSessionId(), QString());
    m_store->setHanging(false);
    QTRY_VERIFY(token->done);
    QCOMPARE(token->value, std::optional<QString>(QString()));
    QVERIFY(m_store->values().isEmpty());
  }

  // Without a refresh token there is nothing to refresh with: no request, and the session ends.
  void noRefreshTokenEndsSessionWithoutRequest() {
    const DevTokens t = m_dev->tokensFor("u-demo", 10);
    clockAtIssue(t.accessToken);
    runToEnd(AuthService::_storeSession(t.accessToken, ""));
    QVERIFY(!AuthService::sessionWatchForTests());  // nothing to keep fresh
    QCOMPARE(runToEnd(AuthService::isLoggedIn()), std::optional<bool>(false));
    QCOMPARE(m_expired, 0);
    QCOMPARE(runToEnd(AuthService::getValidToken()).value_or("x"), QString());
    QCOMPARE(refreshCount(), 0);
    QCOMPARE(m_expired, 1);
  }

  // A refresh that fails for any reason but a refusal keeps the session for the next attempt.
  void failedRefreshKeepsSession_data() {
    QTest::addColumn<int>("status");  // 0: nothing listens
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("server error") << 500 << QByteArray(R"({"message":"boom"})");
    QTest::newRow("forbidden") << 403 << QByteArray(R"({"code":"AUTH_INVALID_REFRESH_TOKEN"})");
    QTest::newRow("not JSON") << 200 << QByteArray("<html>");
    QTest::newRow("no data") << 200 << QByteArray(R"({"access_token":"a.b.c"})");
    QTest::newRow("access token not text") << 201 << QByteArray(R"({"data":{"access_token":5}})");
    QTest::newRow("empty access token") << 200 << QByteArray(R"({"data":{"access_token":""}})");
    QTest::newRow("no connection") << 0 << QByteArray();
  }
  void failedRefreshKeepsSession() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    const DevTokens t = signIn(10);
    if (status == 0)
      ApiConfig::setApiBase(unreachableApiBase());
    else
      srv().scriptFault("POST", kRefreshPath, DevFault{.status = status, .body = body, .times = 2});
    QCOMPARE(runToEnd(AuthService::getValidToken()).value_or("x"), QString());
    QCOMPARE(runToEnd(AuthService::isLoggedIn()).value_or(true), false);
    QCOMPARE(m_expired, 0);
    QCOMPARE(runToEnd(AuthService::getToken()).value_or(""), t.accessToken);

    // The next request tries again, with the same refresh token.
    ApiConfig::setApiBase(m_dev->apiBase());
    srv().clearFaults();
    const QString fresh = runToEnd(AuthService::getValidToken()).value_or("");
    QVERIFY(srv().isValidAccess(fresh));
    QCOMPARE(srv().lastRequest(kRefreshPath).jsonObject().value("refreshToken").toString(), t.refreshToken);
  }

  // isLoggedIn only reports; the watch's next tick meets the refusal again and ends the session.
  void refusedAtStartEndsOnNextWatchTick() {
    const DevTokens t = signIn(10, true);
    srv().revokeSession(t.sessionId);
    restart();  // the next run loads the remembered session
    clockAtIssue(t.accessToken);
    QCOMPARE(runToEnd(AuthService::isLoggedIn()).value_or(true), false);
    QCOMPARE(m_expired, 0);
    QCOMPARE(runToEnd(AuthService::getToken()).value_or(""), t.accessToken);
    QTimer* watch = AuthService::sessionWatchForTests();
    QVERIFY(watch && watch->isActive());
    QCOMPARE(watch->interval(), 15000);
    QMetaObject::invokeMethod(watch, "timeout");
    QTRY_COMPARE(m_expired, 1);
    QCOMPARE(refreshCount(), 2);
    QVERIFY(m_store->values().isEmpty());
  }

  // An idle application still refreshes before expiry.
  void watchRefreshesIdleSession() {
    const DevTokens t = signIn(60);
    QTimer* watch = AuthService::sessionWatchForTests();
    QVERIFY(watch && watch->isActive());
    QMetaObject::invokeMethod(watch, "timeout");
    QVERIFY(TestWait::quiet());
    QCOMPARE(refreshCount(), 0);  // 60 s left: nothing to do yet
    m_nowMs += 31'000;
    QMetaObject::invokeMethod(watch, "timeout");
    QTRY_COMPARE(refreshCount(), 1);
    // The new token's window runs well past the old one's 29 seconds.
    QTRY_VERIFY(AuthService::sessionRemaining().value_or(std::chrono::seconds(0)).count() > 60);
    QCOMPARE(AuthService::currentSessionId(), t.sessionId);
    QCOMPARE(AuthService::sessionWatchForTests(), watch);  // one watch, kept across refreshes
  }

  // Remembered sessions survive a restart through the credential store; others leave nothing.
  void restartKeepsOnlyRememberedSessions_data() {
    QTest::addColumn<bool>("remember");
    QTest::newRow("remembered") << true;
    QTest::newRow("in memory") << false;
  }
  void restartKeepsOnlyRememberedSessions() {
    QFETCH(bool, remember);
    // An earlier remembered session must not outlive a newer one that is not remembered.
    signIn(900, true);
    const DevTokens t = signIn(900, remember);
    QCOMPARE(m_store->values().value("access_token"), remember ? t.accessToken : QString());
    QCOMPARE(m_store->values().value("refresh_token"), remember ? t.refreshToken : QString());
    restart();
    QCOMPARE(runToEnd(AuthService::getToken()).value_or("x"), remember ? t.accessToken : QString());
    QCOMPARE(AuthService::sessionWatchForTests() != nullptr, remember);
    // A refresh keeps the session as it was: remembered tokens are rewritten, others stay out.
    if (!remember) return;
    m_nowMs += 900'000;
    const QString fresh = runToEnd(AuthService::getValidToken()).value_or("");
    QVERIFY(srv().isValidAccess(fresh));
    QCOMPARE(m_store->values().value("access_token"), fresh);
    // The rotated refresh token, the one the back end now accepts.
    QVERIFY(srv().refreshLookup(m_store->values().value("refresh_token")));
    QVERIFY(m_store->values().value("refresh_token") != t.refreshToken);
  }

  // A refresh reply without a usable new refresh token keeps the old one.
  void refreshTokenRotation_data() {
    QTest::addColumn<QJsonValue>("given");  // undefined: member absent
    QTest::addColumn<QString>("kept");
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "old";
    QTest::newRow("empty") << QJsonValue("") << "old";
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "old";
    QTest::newRow("new") << QJsonValue("rotated") << "rotated";
    QTest::newRow("number as text") << QJsonValue(42) << "42";
  }
  void refreshTokenRotation() {
    QFETCH(QJsonValue, given);
    QFETCH(QString, kept);
    const DevTokens t = m_dev->tokensFor("u-demo", 10);
    clockAtIssue(t.accessToken);
    runToEnd(AuthService::_storeSession(t.accessToken, "old", true));
    const QString next = srv().accessTokenFor("u-demo", t.sessionId);
    QJsonObject data{{"access_token", next}};
    if (!given.isUndefined()) data.insert("refresh_token", given);
    srv().scriptFault("POST", kRefreshPath, DevFault{.status = 200, .body = QJsonDocument(QJsonObject{{"data", data}}).toJson()});
    QCOMPARE(runToEnd(AuthService::getValidToken()).value_or(""), next);
    QCOMPARE(m_store->values().value("access_token"), next);
    QCOMPARE(m_store->values().value("refresh_token"), kept);
  }

  // Tokens never reach the preferences file, and old files lose the ones they had.
  void preferencesNeverHoldTokens() {
    Prefs::setString("access_token", "legacy-access");
    Prefs::setString("refresh_token", "legacy-refresh");
    Prefs::setString("theme_mode", "dark");
    Prefs::sync();
    const DevTokens t = signIn(10, true);
    const QString fresh = runToEnd(AuthService::getValidToken()).value_or("");
    QVERIFY(!fresh.isEmpty());
    const QString newRefresh = m_store->values().value("refresh_token");
    const QByteArray file = prefsFile();
    QVERIFY(file.contains("theme_mode"));
    for (const QString& secret : {QString("legacy-access"), QString("legacy-refresh"), t.accessToken, t.refreshToken,
                                  fresh, newRefresh, QString("access_token"), QString("refresh_token")})
      QVERIFY2(!file.contains(secret.toUtf8()), qPrintable(secret.left(12)));
  }

  // Without a credential store the session works for this run; nothing is written anywhere.
  void noCredentialStore() {
    m_store = &SessionStore::useMemoryBackend(false);
    signIn(10, true);
    QVERIFY(SessionStore::unavailableNoticeDue());
    const QString fresh = runToEnd(AuthService::getValidToken()).value_or("");
    QVERIFY(srv().isValidAccess(fresh));
    QCOMPARE(runToEnd(AuthService::isLoggedIn()), std::optional<bool>(true));
    QVERIFY(!prefsFile().contains(fresh.toUtf8()));
    QVERIFY(!prefsFile().contains("access_token"));
    QCOMPARE(runToEnd(AuthService::persistCurrentSession()), std::optional<bool>(false));
  }

  // A remembered session the store did not keep stays this run's: a refresh does not ask the store
  // again, not even once it has come back, but the next sign-in to be remembered is written to it.
  void sessionTheStoreDidNotKeep() {
    signIn(10, true);
    m_store->setAvailable(false);
    const DevTokens lost = signIn(10, true);
    QVERIFY(SessionStore::unavailableNoticeDue());
    QVERIFY(!m_store->values().values().contains(lost.accessToken));
    m_store->setAvailable(true);
    const int callsBefore = m_store->calls();
    const QString fresh = runToEnd(AuthService::getValidToken()).value_or("");
    QVERIFY(srv().isValidAccess(fresh) && fresh != lost.accessToken);
    const auto held = TestAwait::readUntil([] { return AuthService::getToken(); },
                                           [&](const QString& token) { return token == fresh; });
    QCOMPARE(held.value_or("<no answer>"), fresh);
    QCOMPARE(m_store->calls(), callsBefore);
    const auto remembered = runToEnd(SessionStore::readRemembered());
    QVERIFY(remembered && *remembered);
    QCOMPARE((*remembered)->first, fresh);

    const DevTokens next = signIn(900, true);
    QTRY_COMPARE(m_store->values().value("access_token"), next.accessToken);
    QCOMPARE(m_store->values().value("refresh_token"), next.refreshToken);
    for (const QString& secret : {lost.accessToken, fresh, next.accessToken, next.refreshToken})
      QVERIFY2(!prefsFile().contains(secret.toUtf8()), qPrintable(secret.left(12)));
  }

  void persistCurrentSession() {
    QCOMPARE(runToEnd(AuthService::persistCurrentSession()), std::optional<bool>(false));  // no session
    // A session on probation (the browser's, before the user said it is theirs) is not stored.
    const DevTokens probation = m_dev->tokensFor("u-demo");
    AuthService::_holdSession(probation.accessToken, probation.refreshToken);
    QCOMPARE(runToEnd(AuthService::persistCurrentSession()), std::optional<bool>(false));
    QVERIFY(m_store->values().isEmpty());
    runToEnd(AuthService::logout());
    // Without a refresh token there is nothing that could outlive the access token.
    runToEnd(AuthService::_storeSession(m_dev->tokensFor("u-demo").accessToken, QString(), false));
    QCOMPARE(runToEnd(AuthService::persistCurrentSession()), std::optional<bool>(false));
    QVERIFY(m_store->values().value("access_token").isEmpty());
    runToEnd(AuthService::logout());
    const DevTokens t = signIn();
    QVERIFY(m_store->values().isEmpty());
    QCOMPARE(runToEnd(AuthService::persistCurrentSession()), std::optional<bool>(true));
    QCOMPARE(m_store->values().value("access_token"), t.accessToken);
    restart();
    QCOMPARE(runToEnd(AuthService::getToken()).value_or(""), t.accessToken);
  }

  // A silent refresh gives the session in place new tokens; it is not a new session, so nothing
  // that watches for one hears of it.
  void refreshIsNotANewSession() {
    signIn(10, true);
    const quint64 session = AuthService::sessionNumber();
    QSignalSpy changed(&AuthService::sessionChanged(), &NotifierBase::changed);
    const QString fresh = runToEnd(AuthService::getValidToken()).value_or("");
    QCOMPARE(refreshCount(), 1);
    QVERIFY(srv().isValidAccess(fresh));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(AuthService::sessionNumber(), session);
    // Still stored as the remembered session it was.
    QCOMPARE(m_store->values().value("access_token"), fresh);
  }

  // The unread badge belongs to the account: a silent refresh (every quarter of an hour) and a new
  // session of the same account keep it; signing out or in as someone else clears it.
  void unreadCountFollowsTheAccount_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("after");
    QTest::newRow("silent refresh") << "refresh" << 7;
    QTest::newRow("same account signs in again") << "same" << 7;
    QTest::newRow("sign-out") << "logout" << 0;
    QTest::newRow("another user") << "other" << 0;
  }
  void unreadCountFollowsTheAccount() {
    QFETCH(QString, change);
    signIn(10, true);
    NotificationService::unreadCount().setValue(7);
    if (change == "refresh") {
      QVERIFY(!runToEnd(AuthService::getValidToken()).value_or("").isEmpty());
      QCOMPARE(refreshCount(), 1);
    } else if (change == "same") {
      signIn();
    } else if (change == "logout") {
      runToEnd(AuthService::logout());
    } else {
      const DevTokens t = m_dev->tokensFor("u-demo2fa");
      runToEnd(AuthService::_storeSession(t.accessToken, t.refreshToken));
    }
    QTEST(NotificationService::unreadCount().value(), "after");
    NotificationService::unreadCount().setValue(0);
  }

  // A 401 ends the session its request was sent under, and only that one: a late refusal of a
  // request sent before a sign-in leaves the new session alone.
  void refusalEndsOnlyTheSessionItWasSentUnder_data() {
    QTest::addColumn<bool>("signInBetween");
    QTest::newRow("the session in place: ends") << false;
    QTest::newRow("a session signed in since: stays") << true;
  }
  void refusalEndsOnlyTheSessionItWasSentUnder() {
    QFETCH(bool, signInBetween);
    const QString mePath = "/api/3001/user/me";
    signIn();
    srv().scriptFault("GET", mePath, DevFault{.status = 401, .body = R"({"message":"Unauthorized"})", .gated = true});
    bool answered = false;
    [](bool* done) -> QCoro::Task<> {
      UserService users;
      co_await users.fetchMe();
      *done = true;
    }(&answered);
    QTRY_COMPARE(srv().heldAt("GET", mePath), 1);
    DevTokens now;
    if (signInBetween) now = signIn();
    QCOMPARE(srv().release("GET", mePath), 1);
    QTRY_VERIFY(answered);
    const QString token = runToEnd(AuthService::getToken()).value_or("<none>");
    if (signInBetween) {
      QCOMPARE(token, now.accessToken);
      QCOMPARE(m_expired, 0);
    } else {
      QCOMPARE(token, QString());
      QCOMPARE(m_expired, 1);
    }
  }

  // Sign-out tells the back end which session ends, then forgets everything locally.
  void logout() {
    QSignalSpy changed(&AuthService::sessionChanged(), &NotifierBase::changed);
    const DevTokens t = signIn(900, true);
    RequestCache::read<int>("k", [] { return []() -> QCoro::Task<int> { co_return 1; }(); });
    QVERIFY(runToEnd(AuthService::logout()));
    QTRY_VERIFY(!srv().lastRequest(kLogoutPath).path.isEmpty());
    const DevRequest sent = srv().lastRequest(kLogoutPath);
    QCOMPARE(sent.method, "POST");
    QCOMPARE(sent.header("authorization"), "Bearer " + t.accessToken.toUtf8());
    QCOMPARE(sent.header("content-type"), "application/json");
    QCOMPARE(sent.jsonObject(), QJsonObject({{"sessionId", t.sessionId}}));
    QVERIFY(!srv().refreshLookup(t.refreshToken));  // revoked at the back end
    QCOMPARE(runToEnd(AuthService::getToken()).value_or("x"), QString());
    QVERIFY(m_store->values().isEmpty());
    QVERIFY(!RequestCache::hasFresh("k"));
    QVERIFY(!AuthService::sessionWatchForTests());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(m_expired, 0);
  }

  // Sign-out is over once the session is forgotten: a back end that is slow to answer the logout
  // does not hold it up.
  void logoutDoesNotWaitForTheBackEnd() {
    const DevTokens t = signIn(900, true);
    srv().scriptFault("POST", kLogoutPath, DevFault{.status = 200, .body = "{}", .gated = true});
    QElapsedTimer clock;
    clock.start();
    QVERIFY(runToEnd(AuthService::logout(), 1500));
    QVERIFY2(clock.elapsed() < 1500, "logout waited for the back end");
    QVERIFY(m_store->values().isEmpty());
    QCOMPARE(runToEnd(AuthService::getToken()).value_or("x"), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!srv().lastRequest(kLogoutPath).path.isEmpty(), 5000);
  }

  // The back end hears of a sign-out before the credential store is waited on: a keyring slow to
  // remove the stored session cannot keep the server's session, and its refresh token, alive for a
  // program that quits meanwhile.
  void logoutTellsTheBackEndFirst() {
    const DevTokens t = signIn(900, true);
    // A keyring that takes long, though within its limit.
    SessionStore::setTimeLimitForTests(60000);
    m_store->setHanging(true);
    const auto answer = qScopeGuard([store = m_store] {
      store->setHanging(false);
      SessionStore::setTimeLimitForTests(0);
    });
    auto ended = std::make_shared<bool>(false);
    [](std::shared_ptr<bool> ended) -> QCoro::Task<> {
      co_await AuthService::logout();
      *ended = true;
    }(ended);
    QTRY_VERIFY(!srv().lastRequest(kLogoutPath).path.isEmpty());
    QTRY_VERIFY(!srv().refreshLookup(t.refreshToken));
    QVERIFY(!*ended);  // the store still holds the removal
    m_store->setHanging(false);
    QTRY_VERIFY(*ended);
    QVERIFY(m_store->values().isEmpty());
  }

  // A sign-out leaves at once, however many reads the back end is holding: the network layer opens
  // only a few connections to a host and queues the rest, and a logout queued behind hung reads
  // would end at its own limit unsent, leaving the session and its refresh token valid.
  void logoutLeavesAheadOfHeldReads() {
    const DevTokens t = signIn(900, true);
    const QString held = "/api/3001/auth/2fa/status";
    srv().scriptFault("GET", held, DevFault{.status = 200, .body = "{}", .times = 6, .gated = true});
    const auto release = qScopeGuard([this] { srv().releaseHeld(); });
    const Headers bearer{{"Authorization", "Bearer " + t.accessToken.toUtf8()}};
    std::vector<std::shared_ptr<TestAwait::Outcome<HttpResponse>>> reads;
    for (int i = 0; i < 6; ++i) reads.push_back(TestAwait::start(Http::get(QUrl(srv().apiBase() + "/3001/auth/2fa/status"), bearer)));
    QTRY_COMPARE(srv().heldAt("GET", held), 6);
    const auto ended = TestAwait::start(TestAwait::asInt(AuthService::logout()));
    QTRY_VERIFY_WITH_TIMEOUT(!srv().lastRequest(kLogoutPath).path.isEmpty(), TestTiming::held(1000));
    QTRY_VERIFY(!srv().refreshLookup(t.refreshToken));
    QTRY_VERIFY(ended->done);
    for (const auto& read : reads) QVERIFY(!read->done);  // still held: the logout did not wait for them
  }

  // Closing the program: a session the user asked to remember that the credential store did not
  // keep cannot be taken up by any later run, so the back end hears that it ended; one the store
  // kept, or one never to be remembered, is left as it is.
  void quitEndsAnUnkeptSession_data() {
    QTest::addColumn<QString>("store");  // kept, hangs, refused
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<bool>("forgetAtStart");  // the store is told to drop what it may still keep
    QTest::newRow("remembered and kept") << "kept" << true << false << false;
    QTest::newRow("remembered, the store hangs") << "hangs" << true << true << true;
    QTest::newRow("remembered, no store") << "refused" << true << true << true;
    // Never stored: nothing to drop, and the store is not asked.
    QTest::newRow("not remembered") << "hangs" << false << true << false;
  }
  void quitEndsAnUnkeptSession() {
    QFETCH(QString, store);
    QFETCH(bool, remember);
    QFETCH(bool, ended);
    QFETCH(bool, forgetAtStart);
    SessionStore::setTimeLimitForTests(TestTiming::held(60000));
    if (store == "hangs") m_store->setHanging(true);
    if (store == "refused") m_store->setAvailable(false);
    const auto answer = qScopeGuard([store = m_store] {
      store->setHanging(false);
      SessionStore::setTimeLimitForTests(0);
    });
    const DevTokens t = m_dev->tokensFor("u-demo", 900);
    clockAtIssue(t.accessToken);
    // The sign-in waits for a remembered session's write; the quit comes while it is out.
    const auto signedIn =
        TestAwait::start(TestAwait::asInt(AuthService::_storeSession(t.accessToken, t.refreshToken, remember)));
    if (store != "hangs") QTRY_VERIFY(signedIn->done);
    const qsizetype before = srv().requests().count();
    QVERIFY(runToEnd(AuthService::endUnkeptSessionBeforeQuit(TestTiming::held(3000)), TestTiming::held(5000)));
    QCOMPARE(srv().requests().count() - before, ended ? 1 : 0);
    QCOMPARE(!srv().lastRequest(kLogoutPath).path.isEmpty(), ended);
    QCOMPARE(!srv().refreshLookup(t.refreshToken), ended);
    QCOMPARE(!srv().state().sessions.contains(t.sessionId), ended);
    // What the store may still keep once it answers is not taken up by the next start.
    QCOMPARE(Prefs::getBool("session_signed_out"), forgetAtStart);
  }

  // A slow keyring hears the session's words one at a time, the newest last. A remembered sign-in
  // whose write answers after the store's limit is kept for this run, then written again once that
  // answer comes; that rewrite is slow too, and a sign-out or a refresh is spoken meanwhile. The
  // store ends with the newest word, and a restart finds it: nothing after a sign-out (what the
  // store still held when it gave up is marked to be removed at the next start), the refreshed pair
  // after a refresh.
  void slowStoreEndsWithTheNewestWord_data() {
    QTest::addColumn<bool>("signOut");      // else a refresh
    QTest::addColumn<int>("answeredAtOnce");  // the store's calls answered right after it; then it is slow again
    QTest::newRow("sign-out during a slow late rewrite") << true << 0;
    QTest::newRow("sign-out during a rewrite that succeeds") << true << 2;
    QTest::newRow("refresh during the late rewrite") << false << 0;
  }
  void slowStoreEndsWithTheNewestWord() {
    QFETCH(bool, signOut);
    QFETCH(int, answeredAtOnce);
    SessionStore::setTimeLimitForTests(TestTiming::held(300));
    SessionStore::setPromptLimitForTests(TestTiming::held(60000));
    m_store->setAnsweringWhenTold(true);
    const auto answerAll = qScopeGuard([store = m_store] {
      store->setAnsweringWhenTold(false);
      SessionStore::setTimeLimitForTests(0);
      SessionStore::setPromptLimitForTests(0);
    });
    // Every word spoken has had its turn: the next word is let in from the event loop.
    const auto answerWhatIsLeft = [this] {
      QVERIFY(TestWait::until([this] {
        m_store->answerNext();
        return m_store->waiting() == 0 && SessionStore::quietForTests();
      }, TestTiming::held(5000)));
    };
    // Runs a task to its end, the store answering each call as it comes.
    const auto withStoreAnswering = [this](QCoro::Task<QString> task) {
      const auto out = TestAwait::start(std::move(task));
      (void)TestWait::until([&] {
        m_store->answerNext();
        return out->done;
      }, TestTiming::held(5000));
      return out->value.value_or("<unfinished>");
    };

    const DevTokens t = signIn(10, true);
    QCOMPARE(m_store->waiting(), 1);  // the write of the access token, past its limit
    m_store->answerNext();            // it lands after all: the session is written again
    QTRY_COMPARE(m_store->waiting(), 1);

    QString fresh;
    if (signOut) {
      const auto ended = TestAwait::start(TestAwait::asInt(AuthService::logout()));
      for (int i = 0; i < answeredAtOnce; ++i) {
        QTRY_VERIFY(m_store->waiting() > 0);
        m_store->answerNext();
      }
      // The store is slow again: the sign-out gives up on it.
      QTRY_VERIFY_WITH_TIMEOUT(ended->done, TestTiming::held(5000));
    } else {
      clockAtIssue(t.accessToken, 20);  // a refresh is due
      const auto token = TestAwait::start(AuthService::getValidToken());
      QTRY_VERIFY(token->done);
      fresh = token->value.value_or(QString());
      QVERIFY(srv().isValidAccess(fresh));
    }
    answerWhatIsLeft();

    QCOMPARE(Prefs::getBool("session_signed_out"), signOut);
    if (!signOut) {
      QCOMPARE(m_store->values().value("access_token"), fresh);
      const QString refresh = m_store->values().value("refresh_token");
      QVERIFY(refresh != t.refreshToken);  // the spent one is gone
      QVERIFY(srv().refreshLookup(refresh));
    }
    // In memory, this run, and after a restart: the newest word.
    QCOMPARE(withStoreAnswering(AuthService::getToken()), fresh);
    restart();
    QCOMPARE(withStoreAnswering(AuthService::getToken()), fresh);
    if (signOut) QVERIFY(m_store->values().isEmpty());
  }

  // A sign-out while the start still reads the remembered session from a slow store: what the
  // read brings back is older than the sign-out and is not taken up.
  void signOutDuringTheStartsRead() {
    const DevTokens t = signIn(900, true);
    QCOMPARE(m_store->values().value("access_token"), t.accessToken);
    restart();
    m_store->setAnsweringWhenTold(true);
    const auto answerAll = qScopeGuard([store = m_store] { store->setAnsweringWhenTold(false); });
    const auto read = TestAwait::start(AuthService::getToken());
    QTRY_COMPARE(m_store->waiting(), 1);
    const auto ended = TestAwait::start(TestAwait::asInt(AuthService::logout()));
    QVERIFY(TestWait::until([&] {
      m_store->answerNext();
      return read->done && ended->done;
    }));
    QCOMPARE(read->value, std::optional<QString>(QString()));
    QCOMPARE(runToEnd(AuthService::getToken()).value_or("x"), QString());
    QVERIFY(m_store->values().isEmpty());
  }

  // A refresh that hangs gives up like a lost connection: start-up goes on signed out, and the
  // session stays for the next try.
  void hangingRefreshGivesUp() {
    const DevTokens t = signIn(10, true);
    clockAtIssue(t.accessToken, 20);  // inside the last 30 seconds: a refresh is due
    AuthService::setRefreshLimitForTests(300);
    srv().scriptFault("POST", kRefreshPath, DevFault{.gated = true});
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(runToEnd(AuthService::isLoggedIn(), 2500), std::optional<bool>(false));
    QVERIFY2(clock.elapsed() < 2500, "the refresh waited for the back end");
    QCOMPARE(m_expired, 0);
    QCOMPARE(m_store->values().value("refresh_token"), t.refreshToken);
  }

  // A request that meets that hanging refresh fails as the time-out it is, which Retry answers, not
  // as the session's end ("Session expired"): the session is still held and nothing ended it. A
  // change of the second factor, whose limit is longer than the refresh's, hears the same.
  void requestMeetingAHangingRefreshTimesOut_data() {
    QTest::addColumn<QString>("request");
    QTest::newRow("a read") << "read";
    QTest::newRow("the second factor turned off") << "second factor";
  }
  void requestMeetingAHangingRefreshTimesOut() {
    QFETCH(QString, request);
    const DevTokens t = signIn(10, true);
    clockAtIssue(t.accessToken, 20);
    AuthService::setRefreshLimitForTests(300);
    srv().scriptFault("POST", kRefreshPath, DevFault{.gated = true});
    if (request == "read") {
      const auto reply = runToEnd(ApiCall::sendAsIs(ApiRequest::get(QUrl(m_dev->apiBase() + "/3001/user/me"))), 2500);
      QVERIFY(reply);
      QVERIFY2(reply->has_value(), "said as the session's end");
      QVERIFY((*reply)->transportError && (*reply)->notSent);
    } else {
      const auto answer = TestAwait::start(AuthService::disableTwoFactor("demo1234", QStringLiteral("123456"), {}));
      QTRY_VERIFY_WITH_TIMEOUT(answer->done, 2500);
      QVERIFY2(!answer->value, "answered as the session's end or a refusal");
      try {
        std::rethrow_exception(answer->error);
      } catch (const NetworkFailure&) {
      } catch (...) {
        QFAIL("failed as something other than no answer");
      }
      QCOMPARE(m_dev->sent("/api/3001/auth/2fa/disable"), 0);
    }
    QVERIFY(AuthService::holdsSession());
    QCOMPARE(m_expired, 0);
  }

  // Without a session id there is nobody to tell; without a back end, the local sign-out still happens.
  void logoutIsBestEffort_data() {
    QTest::addColumn<bool>("readableToken");
    QTest::addColumn<bool>("reachable");
    QTest::newRow("token without session id") << false << true;
    QTest::newRow("back end unreachable") << true << false;
  }
  void logoutIsBestEffort() {
    QFETCH(bool, readableToken);
    QFETCH(bool, reachable);
    const DevTokens t = m_dev->tokensFor("u-demo");
    clockAtIssue(t.accessToken);
    runToEnd(AuthService::_storeSession(readableToken ? t.accessToken : "opaque", t.refreshToken, true));
    if (!reachable) ApiConfig::setApiBase(unreachableApiBase());
    QVERIFY(runToEnd(AuthService::logout()));
    ApiConfig::setApiBase(m_dev->apiBase());
    QVERIFY(srv().lastRequest(kLogoutPath).path.isEmpty());
    QCOMPARE(runToEnd(AuthService::getToken()).value_or("x"), QString());
    QVERIFY(m_store->values().isEmpty());
  }

  // A refresh answered after sign-out must not bring the session back.
  void refreshAnsweredAfterLogoutIsDropped() {
    signIn(10, true);
    srv().scriptFault("POST", kRefreshPath, DevFault{.gated = true});
    std::optional<QString> got;
    [](std::optional<QString>* out) -> QCoro::Task<> { *out = co_await AuthService::getValidToken(); }(&got);
    QTRY_COMPARE(srv().heldAt("POST", kRefreshPath), 1);
    QVERIFY(runToEnd(AuthService::logout()));
    QCOMPARE(srv().release("POST", kRefreshPath), 1);
    QTRY_VERIFY(got.has_value());
    QCOMPARE(*got, QString());
    QCOMPARE(runToEnd(AuthService::getToken()).value_or("x"), QString());
    QVERIFY(m_store->values().isEmpty());
    QCOMPARE(m_expired, 0);
  }

  // Reads held by a back end that was paused past the access token's life are refused (401) when it
  // resumes. Each goes again with the token held now: the one refresh of the refused token's refresh
  // token renews it (shared by every read it refuses), or the refresh that came meanwhile already
  // did; the session ends only when the back end refuses that refresh.
  void readsRefusedPastTheTokensLife_data() {
    QTest::addColumn<QString>("meanwhile");  // "nothing", "refreshed", "revoked"
    QTest::newRow("one refresh renews it") << "nothing";
    QTest::newRow("renewed while they were held: no refresh") << "refreshed";
    QTest::newRow("the session was ended: it ends here once") << "revoked";
  }
  void readsRefusedPastTheTokensLife() {
    QFETCH(QString, meanwhile);
    const QString me = "/api/3001/user/me";
    const DevTokens t = signIn(900);
    srv().scriptFault("GET", me, DevFault{.times = -1, .gated = true});
    const auto release = qScopeGuard([this] { srv().releaseHeld(); });
    std::vector<std::shared_ptr<TestAwait::Outcome<std::optional<HttpResponse>>>> reads;
    for (int i = 0; i < 40; ++i)
      reads.push_back(TestAwait::start(ApiCall::send(ApiRequest::get(QUrl(ApiConfig::serviceBase(3001) + "/user/me")))));
    // As many as the network layer has connections for reach the back end; the rest wait for one.
    QTRY_VERIFY(srv().heldAt("GET", me) >= 6);
    // Twenty minutes pass, on both clocks.
    srv().passTime(1200);
    m_nowMs += 1'200'000;
    QVERIFY(!srv().isValidAccess(t.accessToken));
    if (meanwhile == "refreshed") QVERIFY(srv().isValidAccess(runToEnd(AuthService::getValidToken()).value_or("")));
    if (meanwhile == "revoked") srv().revokeSession(t.sessionId);
    srv().clearFaults();
    srv().release("GET", me);
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(reads.begin(), reads.end(), [](const auto& r) { return r->done; }),
                             TestTiming::held(20000));
    QCOMPARE(refreshCount(), 1);
    int answered = 0;
    for (const auto& r : reads) answered += !r->error && r->value && *r->value && (*r->value)->status == 200;
    const QString now = runToEnd(AuthService::getToken()).value_or("<none>");
    if (meanwhile == "revoked") {
      QCOMPARE(answered, 0);
      QCOMPARE(now, QString());
      QCOMPARE(m_expired, 1);
      return;
    }
    QCOMPARE(answered, 40);
    QVERIFY(srv().isValidAccess(now));
    QCOMPARE(m_expired, 0);
    // Each read went twice: refused with the old token, answered with the one held now.
    int withNow = 0;
    for (const DevRequest& r : srv().requests())
      if (r.path == me) withNow += r.header("authorization") == "Bearer " + now.toUtf8();
    QCOMPARE(withNow, 40);
    QCOMPARE(m_dev->sent(me), 80);
  }

  // A refresh that is out is the one refresh of its refresh token, however long the back end keeps
  // it: callers give up at their limit, later callers wait for the same one, and its answer, when
  // it comes, renews the session. A second refresh with the spent token would be refused.
  void aRefreshOutIsSentOnce() {
    const DevTokens t = signIn(10);
    AuthService::setRefreshLimitForTests(TestTiming::held(300));
    srv().scriptFault("POST", kRefreshPath, DevFault{.gated = true});
    const auto release = qScopeGuard([this] { srv().releaseHeld(); });
    QCOMPARE(runToEnd(AuthService::getValidToken(), TestTiming::held(3000)).value_or("<unfinished>"), QString());
    QCOMPARE(runToEnd(AuthService::getValidToken(), TestTiming::held(3000)).value_or("<unfinished>"), QString());
    QCOMPARE(refreshCount(), 1);
    QCOMPARE(srv().release("POST", kRefreshPath), 1);
    QVERIFY(TestWait::noRequestOut());
    QVERIFY(runToEnd(AuthService::getToken()).value_or(t.accessToken) != t.accessToken);
    const QString fresh = runToEnd(AuthService::getValidToken()).value_or("");
    QVERIFY(srv().isValidAccess(fresh));
    QCOMPARE(refreshCount(), 1);
    QCOMPARE(m_expired, 0);
  }

  // A sign-in answered after the client gave up on it (the back end hung past its limit) opened a
  // session nobody holds: it is ended at the back end as its answer comes, and nothing else happens.
  void signInAnsweredTooLateIsEnded() {
    const QString login = "/api/3001/auth/login";
    ApiCall::setWriteTimeLimitForTests(TestTiming::held(300));
    const auto limits = qScopeGuard([] { ApiCall::setWriteTimeLimitForTests(0); });
    QSignalSpy changed(&AuthService::sessionChanged(), &NotifierBase::changed);
    srv().scriptFault("POST", login, DevFault{.gated = true});
    const auto release = qScopeGuard([this] { srv().releaseHeld(); });
    const qsizetype before = srv().state().sessions.size();
    AuthService auth;
    const auto signIn = TestAwait::start(auth.login("demo", "demo1234", false));
    QTRY_VERIFY_WITH_TIMEOUT(signIn->done, TestTiming::held(5000));
    QVERIFY(signIn->error);  // no answer in time, as for a lost connection
    QCOMPARE(srv().release("POST", login), 1);
    QTRY_VERIFY(!srv().lastRequest(kLogoutPath).path.isEmpty());
    QTRY_COMPARE(srv().state().sessions.size(), before);
    QCOMPARE(runToEnd(AuthService::getToken()).value_or("x"), QString());
    QCOMPARE(changed.count(), 0);
    QVERIFY(m_store->values().isEmpty());
  }

  // The header forms: which headers, in which order; nothing without a token (but the optional form).
  void headerForms_data() {
    QTest::addColumn<int>("form");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("none");  // nothing at all: the client sends no request
    const auto F = [](HeaderForm f) { return int(f); };
    QTest::newRow("json then bearer") << F(HeaderForm::JsonThenBearer) << true
                                      << QStringList{"Content-Type", "Authorization"} << false;
    QTest::newRow("bearer then json") << F(HeaderForm::BearerThenJson) << true
                                      << QStringList{"Authorization", "Content-Type"} << false;
    QTest::newRow("bearer only") << F(HeaderForm::BearerOnly) << true << QStringList{"Authorization"} << false;
    QTest::newRow("optional, signed in") << F(HeaderForm::Optional) << true
                                         << QStringList{"Content-Type", "Authorization"} << false;
    QTest::newRow("json then bearer, no token") << F(HeaderForm::JsonThenBearer) << false << QStringList{} << true;
    QTest::newRow("bearer then json, no token") << F(HeaderForm::BearerThenJson) << false << QStringList{} << true;
    QTest::newRow("bearer only, no token") << F(HeaderForm::BearerOnly) << false << QStringList{} << true;
    QTest::newRow("optional, no token") << F(HeaderForm::Optional) << false << QStringList{"Content-Type"} << false;
  }
  void headerForms() {
    QFETCH(int, form);
    QFETCH(bool, signedIn);
    QFETCH(QStringList, names);
    QFETCH(bool, none);
    const QString token = signedIn ? signIn().accessToken : QString();
    const auto headers = runToEnd(authHeaders(HeaderForm(form)));
    QVERIFY(headers.has_value());
    QCOMPARE(!headers->has_value(), none);
    if (none) return;
    QStringList got;
    for (const auto& [name, value] : **headers) {
      got.append(QString::fromLatin1(name));
      if (name == "Content-Type") QCOMPARE(value, "application/json");
      if (name == "Authorization") QCOMPARE(value, "Bearer " + token.toUtf8());
    }
    QCOMPARE(got, names);
  }

  // Requests that find the token expiring all send the refreshed one; the optional form never
  // ends a session that is refused, the others do.
  void headersUseTheRefreshedToken() {
    signIn(10);
    std::vector<std::optional<std::optional<Headers>>> got(3);
    for (auto& slot : got) {
      [](std::optional<std::optional<Headers>>* out) -> QCoro::Task<> { *out = co_await authHeaders(); }(&slot);
    }
    QTRY_VERIFY(std::all_of(got.begin(), got.end(), [](const auto& g) { return g.has_value(); }));
    QCOMPARE(refreshCount(), 1);
    const QByteArray fresh = "Bearer " + runToEnd(AuthService::getToken()).value_or("").toUtf8();
    for (const auto& g : got) QCOMPARE(g->value().at(1).second, fresh);
  }

  void refusedSessionAndHeaderForms_data() {
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("expired");
    QTest::newRow("optional keeps the session") << int(HeaderForm::Optional) << 0;
    QTest::newRow("shared form ends it") << int(HeaderForm::JsonThenBearer) << 1;
  }
  void refusedSessionAndHeaderForms() {
    QFETCH(int, form);
    QFETCH(int, expired);
    const DevTokens t = signIn(10);
    srv().revokeSession(t.sessionId);
    const auto headers = runToEnd(authHeaders(HeaderForm(form)));
    QVERIFY(headers.has_value());
    if (HeaderForm(form) == HeaderForm::Optional)
      QVERIFY(headers->value() == Headers({{"Content-Type", "application/json"}}));
    else
      QVERIFY(!headers->has_value());
    QCOMPARE(m_expired, expired);
  }
};

TAVLEN_TEST(SessionTest);
#include "test_session.moc"
