// Signing in, signing up, verifying, resetting and the second factor, against the development
// back end over loopback HTTP; and the browser sign-in's loopback listener, driven by an HTTP
// client playing the browser.
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>

#include "browser_client.h"
#include "dev_fixture.h"
#include "await_task.h"
#include "services/api_config.h"
#include "services/api_error.h"
#include "services/auth_service.h"
#include "services/browser_sign_in.h"
#include "services/device_name.h"
#include "services/http.h"
#include "services/open_url/open_url.h"
#include "services/session_store/session_store.h"
#include "test_main.h"

using TestAwait::finish;
using namespace TestBrowser;

namespace {

// The login route: scripted faults target it and lastRequest reads back what was posted there.
const QString kLogin = "/api/3001/auth/login";

// Compact JSON bytes for scripted reply bodies.
QByteArray body(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// The user's answer to "Continue as …?", given at once.
std::function<QCoro::Task<bool>()> answered(bool yes) {
  // The coroutine completes without waiting, so the confirm step never blocks a test.
  return [yes]() -> QCoro::Task<bool> { co_return yes; };
}

bool portFree(quint16 port) {
  // A successful listen means nothing holds the port. The probe closes when it goes out of scope,
  // so the check leaves the port free.
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHost, port);
}

}  // namespace

// Each test gets a fresh development back end, an in-memory credential store and a recorder of the
// addresses the program opens.
class SignInServiceTest : public QObject {
  Q_OBJECT

 private:
  // Built in init and destroyed in cleanup, so no server state crosses from one test to the next.
  std::unique_ptr<DevFixture> m_dev;
  // Points at the backend that SessionStore::useMemoryBackend returns; not owned here.
  MemorySecretBackend* m_store = nullptr;
  // Records every address the program asks the system to open, standing in for the browser.
  std::unique_ptr<TestBrowser::OpenedUrls> m_opened;

  DevServer& srv() { return m_dev->server(); }
  // A session counts as remembered when the credential store holds an access token.
  bool remembered() const { return m_store->values().contains("access_token"); }
  // The refresh route's status for a refresh token, as anyone holding it would ask.
  int refreshWith(const QString& refreshToken) {
    // Sent straight through Http rather than AuthService, with a timeout argument of 5000, so the
    // result reflects only what the back end does with that token.
    const QJsonObject payload{{"refreshToken", refreshToken}};
    const HttpResponse reply = finish(Http::sendJson("POST", QUrl(srv().apiBase() + "/3001/auth/refresh"),
                                                     {{"Content-Type", "application/json"}}, payload, 5000));
    return reply.status;
  }
  void signInDemo() {
    // Tokens minted by the fixture for the demo user, installed without a login request.
    const DevTokens t = m_dev->tokensFor("u-demo");
    // t is passed by value so the coroutine frame keeps its own copy across the co_await.
    finish([](DevTokens t) -> QCoro::Task<int> {
      co_await AuthService::_storeSession(t.accessToken, t.refreshToken, false);
      co_return 0;
    }(t));
  }

 private Q_SLOTS:
  void init() {
    // Server first, then the memory store, then a reset AuthService, so the service starts with no
    // session against this run's back end.
    m_dev = std::make_unique<DevFixture>();
    m_store = &SessionStore::useMemoryBackend();
    AuthService::resetForTests();
    m_opened = std::make_unique<TestBrowser::OpenedUrls>();
  }
  void cleanup() {
    // Torn down in reverse: the URL recorder goes first, and the browser timeout override is
    // cleared so a later test waits the normal time.
    m_opened.reset();
    AuthService::setBrowserSignInTimeoutForTests(std::nullopt);
    AuthService::resetForTests();
    m_dev.reset();
  }

  // ---- password sign-in

  void loginSendsTheFormAndInstallsTheSession_data() {
    QTest::addColumn<bool>("remember");
    QTest::newRow("remembered") << true;
    QTest::newRow("this run only") << false;
  }
  void loginSendsTheFormAndInstallsTheSession() {
    QFETCH(bool, remember);
    // A fresh service per test; the session it installs is read back through the static getToken.
    AuthService auth;
    // The user name is the caller's to trim; the password goes as typed, and the back end's
    // account has none with outer blanks, so this one is refused.
    const LoginResult spaced = finish(auth.login("demo", " demo1234 ", remember));
    // A refused sign-in still posts the form, which is what the checks below inspect.
    QVERIFY(!spaced.success);
    const DevRequest sent = srv().lastRequest(kLogin);
    QCOMPARE(sent.method, QString("POST"));
    // The form the back end knows, naming the system this runs on.
    const QByteArray agent = sent.header("user-agent");
    // Exactly one parenthesised part, and it closes the header.
    QVERIFY(agent.startsWith("Tavlen/1.0 (") && agent.endsWith(")"));
    QCOMPARE(agent.count('('), 1);
#ifdef Q_OS_LINUX
    // On Linux the platform part is fixed down to the CPU architecture Qt reports.
    QCOMPARE(agent, "Tavlen/1.0 (X11; Linux " + QSysInfo::currentCpuArchitecture().toLatin1() + ")");
#endif
    QCOMPARE(sent.header("content-type"), QByteArray("application/json"));
    // The password reaches the wire with its blanks.
    QCOMPARE(sent.jsonObject().value("password").toString(), QString(" demo1234 "));
    // The remember flag travels as a JSON bool.
    QCOMPARE(sent.jsonObject().value("rememberMe"), QJsonValue(remember));

    // Against the same service the correct password signs in without a second factor and with no
    // message.
    const LoginResult ok = finish(auth.login("demo", "demo1234", remember));
    QVERIFY(ok.success);
    QVERIFY(!ok.requiresTwoFactor);
    QVERIFY(!ok.message);
    QVERIFY(!finish(AuthService::getToken()).isEmpty());
    // Only a remembered sign-in writes the credential store.
    QCOMPARE(remembered(), remember);
  }

  void loginAnswers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("message");
    // Any refusal other than 429, whatever its body, reads as this one message.
    const QString invalid = "Invalid email or password.";
    const QString slowDown = "Too many attempts. Please wait and try again.";
    QTest::newRow("401") << 401 << body({{"message", "Invalid credentials"}}) << invalid;
    QTest::newRow("400 with a message") << 400 << body({{"message", "username should not be empty"}}) << invalid;
    QTest::newRow("500") << 500 << QByteArray("oops") << invalid;
    // For 429 a known code takes its own text first, then the server's message, and this fallback
    // covers an empty message, a bare object or a body that is not JSON.
    QTest::newRow("429 known code") << 429 << body({{"code", "RATE_LIMITED"}, {"message", "x"}})
                                    << ApiError::textForCode("RATE_LIMITED");
    QTest::newRow("429 server message") << 429 << body({{"message", "Slow down"}}) << "Slow down";
    QTest::newRow("429 bare") << 429 << QByteArray("{}") << slowDown;
    QTest::newRow("429 empty message") << 429 << body({{"message", ""}}) << slowDown;
    QTest::newRow("429 not json") << 429 << QByteArray("<html>") << slowDown;
  }
  void loginAnswers() {
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, message);
    // The next login POST gets this status and body instead of the back end's own answer.
    srv().scriptFault("POST", kLogin, DevFault{.status = status, .body = reply});
    AuthService auth;
    const LoginResult r = finish(auth.login("demo", "demo1234", false));
    QVERIFY(!r.success);
    QCOMPARE(r.message.value_or("<none>"), message);
    // A refused sign-in leaves no token behind.
    QVERIFY(finish(AuthService::getToken()).isEmpty());
  }

  void loginHandsOffToTheSecondFactor_data() {
    QTest::addColumn<bool>("remember");
    QTest::newRow("remember me") << true;
    QTest::newRow("not remembered") << false;
  }
  void loginHandsOffToTheSecondFactor() {
    QFETCH(bool, remember);
    AuthService auth;
    // The second-factor account answers with success plus requiresTwoFactor and a temporary token,
    // but no session yet.
    const LoginResult r = finish(auth.login("demo2fa", "demo1234", remember));
    QVERIFY(r.success);
    QVERIFY(r.requiresTwoFactor);
    QVERIFY(r.tempToken && !r.tempToken->isEmpty());
    QVERIFY(finish(AuthService::getToken()).isEmpty());  // reads the store for a remembered session
    // Snapshot of store traffic, so the check below can tell whether the verify step wrote the
    // store.
    const int storeCalls = m_store->calls();

    // Refused codes and a 201 do not sign in; the right code does, remembered as the sign-in
    // asked: "Remember me" left off keeps the session out of the credential store.
    QVERIFY(!finish(AuthService::verifyTwoFactor(*r.tempToken, "000000", remember)));
    // A 201 with empty data carries no tokens. The failed call leaves the temporary token usable,
    // since the same code succeeds on the next call.
    srv().scriptFault("POST", "/api/3001/auth/2fa/verify", DevFault{.status = 201, .body = body({{"data", QJsonObject{}}})});
    QVERIFY(!finish(AuthService::verifyTwoFactor(*r.tempToken, "123456", remember)));
    QVERIFY(finish(AuthService::verifyTwoFactor(*r.tempToken, "123456", remember)));
    QVERIFY(!finish(AuthService::getToken()).isEmpty());
    QCOMPARE(remembered(), remember);
    // The store is written only when the sign-in asked to be remembered.
    QCOMPARE(m_store->calls() > storeCalls, remember);
    // The verify body holds exactly the temporary token and the code; no remember flag is sent.
    QCOMPARE(srv().lastRequest("/api/3001/auth/2fa/verify").jsonObject(),
             QJsonObject({{"tempToken", *r.tempToken}, {"code", "123456"}}));
    // A temporary token serves once.
    QVERIFY(!finish(AuthService::verifyTwoFactor(*r.tempToken, "123456", remember)));
  }

  // The transport names the program on every request: the second factor's sign-in is listed
  // under it in the login activity, and a read signed in after it carries it too.
  void everyRequestNamesTheProgram() {
    AuthService auth;
    // Not remembered, so the session lives in memory only.
    const LoginResult r = finish(auth.login("demo2fa", "demo1234", false));
    QVERIFY(r.tempToken);
    QVERIFY(finish(AuthService::verifyTwoFactor(*r.tempToken, "123456", false)));
    // An authenticated read after the second factor, which also tells the server whose login log
    // to look in.
    QVERIFY(finish(AuthService::twoFactorStatus()).has_value());
    // The value every request below must carry, built by DeviceName.
    const QByteArray agent = DeviceName::userAgent();
    QVERIFY(agent.startsWith("Tavlen/1.0 ("));
    for (const char* path : {"/api/3001/auth/login", "/api/3001/auth/2fa/verify", "/api/3001/auth/2fa/status"})
      QCOMPARE(srv().lastRequest(path).header("user-agent"), agent);
    // The user id the server resolved for the status call keys the login logs.
    const QString user = srv().lastRequest("/api/3001/auth/2fa/status").userId;
    // The first login log for that user records the same agent string.
    QCOMPARE(srv().state().loginLogs.value(user).first().userAgent, QString::fromLatin1(agent));
    // A client's own agent is kept, not doubled.
    finish(Http::get(QUrl(srv().apiBase() + "/3001/health"), {{"user-agent", "probe/1"}}));
    // The caller's lowercase header is the only agent on the request.
    QCOMPARE(srv().requests().last().header("user-agent"), QByteArray("probe/1"));
  }

  void loginReplyShapes() {
    AuthService auth;
    // The hand-off without a temporary token is an ordinary sign-in without a token: a failure
    // that reaches the caller.
    srv().scriptFault("POST", kLogin, DevFault{.status = 200, .body = body({{"data", QJsonObject{{"requiresTwoFactor", true}}}})});
    // The failed hand-off leaves no session.
    QVERIFY_THROWS_EXCEPTION(NetworkFailure, finish(auth.login("demo", "demo1234", false)));
    QVERIFY(finish(AuthService::getToken()).isEmpty());
    // Tokens at the top level, without "data", sign in; no refresh token gives an empty one.
    const DevTokens t = m_dev->tokensFor();
    // A 201 whose access token sits at the top level, with no data wrapper and no refresh token.
    srv().scriptFault("POST", kLogin, DevFault{.status = 201, .body = body({{"access_token", t.accessToken}})});
    QVERIFY(finish(auth.login("demo", "demo1234", false)).success);
    // The top-level access token becomes the session as given.
    QCOMPARE(finish(AuthService::getToken()), t.accessToken);
    QVERIFY(!AuthService::sessionWatchForTests());
  }

  void failedConnectionsReachTheCaller() {
    // Every call below meets a refused connection; the first four throw out of finish.
    ApiConfig::setApiBase(unreachableApiBase());
    AuthService auth;
    QVERIFY_THROWS_EXCEPTION(NetworkFailure, finish(auth.login("demo", "demo1234", false)));
    QVERIFY_THROWS_EXCEPTION(NetworkFailure, finish(auth.register_("new_user", "n@x.io", "password1")));
    QVERIFY_THROWS_EXCEPTION(NetworkFailure, finish(auth.forgotPassword("n@x.io")));
    QVERIFY_THROWS_EXCEPTION(NetworkFailure, finish(AuthService::verifyTwoFactor("t", "123456", true)));
    // These two say it in words instead.
    const auto resent = finish(auth.resendVerification("n@x.io"));
    QVERIFY(!resent.first);
    QCOMPARE(resent.second.value_or(""), QString("Connection error. Please try again."));
    QCOMPARE(finish(auth.verifyEmail("n@x.io", "123456")).value_or(""), QString("Connection error. Please try again."));
  }

  // ---- sign-up and e-mail verification

  void registerSendsTheReferralOnlyWhenGiven_data() {
    QTest::addColumn<std::optional<QString>>("referral");
    QTest::addColumn<QJsonValue>("sent");
    // A missing key reads back as Undefined, so "none" and "blanks" both require the field to be
    // left out of the body entirely.
    QTest::newRow("none") << std::optional<QString>() << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("blanks") << std::optional<QString>("   ") << QJsonValue(QJsonValue::Undefined);
    // Surrounding blanks are trimmed before sending.
    QTest::newRow("trimmed") << std::optional<QString>("  DARA-7K2Q ") << QJsonValue("DARA-7K2Q");
  }
  void registerSendsTheReferralOnlyWhenGiven() {
    QFETCH(std::optional<QString>, referral);
    QFETCH(QJsonValue, sent);
    AuthService auth;
    // register_ returns nullopt on success; the password keeps its blanks.
    QCOMPARE(finish(auth.register_("new_user", "new@tavlen.dev", " spaced pass ", referral)), std::nullopt);
    const QJsonObject b = srv().lastRequest("/api/3001/auth/register").jsonObject();
    QCOMPARE(b.value("referralCode"), sent);
    QCOMPARE(b.value("password").toString(), QString(" spaced pass "));
    QCOMPARE(b.value("username").toString(), QString("new_user"));
  }

  void registerErrors_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("error");
    const QString fallback = "Registration failed. Please try again.";
    // A message string comes through as is, and a list is joined with newlines ("a", "b" gives
    // "a\nb").
    QTest::newRow("text") << 409 << body({{"message", "Username is already taken"}}) << "Username is already taken";
    QTest::newRow("list") << 400 << body({{"message", QJsonArray{"a", "b"}}}) << "a\nb";
    // An empty message, no message or a body that is not JSON all give the fallback.
    QTest::newRow("empty text") << 400 << body({{"message", ""}}) << fallback;
    QTest::newRow("no message") << 400 << QByteArray("{}") << fallback;
    QTest::newRow("not json") << 502 << QByteArray("Bad gateway") << fallback;
  }
  void registerErrors() {
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, error);
    srv().scriptFault("POST", "/api/3001/auth/register", DevFault{.status = status, .body = reply});
    AuthService auth;
    // "<ok>" stands for a nullopt result, which no row expects.
    QCOMPARE(finish(auth.register_("new_user", "new@tavlen.dev", "password1")).value_or("<ok>"), error);
  }

  void signUpThenVerifyWithTheMailedCode() {
    AuthService auth;
    QCOMPARE(finish(auth.register_("fresh_one", "fresh@tavlen.dev", "password1")), std::nullopt);
    // The six-character code the back end generated for this address, read from its state instead
    // of a mailbox.
    const QString code = srv().state().verificationCodes.value("fresh@tavlen.dev").value;
    QCOMPARE(code.size(), 6);
    // The back end's own refusal comes through; the right code verifies.
    QCOMPARE(finish(auth.verifyEmail(" fresh@tavlen.dev ", "000000")).value_or("<ok>"),
             QString("Invalid or expired verification code"));
    // Both the e-mail and the code are sent trimmed, as the body check below shows.
    QCOMPARE(finish(auth.verifyEmail(" fresh@tavlen.dev ", " " + code + " ")), std::nullopt);
    QCOMPARE(srv().lastRequest("/api/3001/auth/verify-email").jsonObject(),
             QJsonObject({{"email", "fresh@tavlen.dev"}, {"otp", code}}));
    // The back end marked the account verified.
    QVERIFY(srv().state().userByLogin("fresh_one")->emailVerified);
    // Signing in works without any further step.
    QVERIFY(finish(auth.login("fresh_one", "password1", false)).success);
  }

  void verifyEmailEmptyRefusalIsNotSuccess() {
    srv().scriptFault("POST", "/api/3001/auth/verify-email", DevFault{.status = 400, .body = body({{"message", ""}})});
    AuthService auth;
    // An empty refusal gets its own text rather than reading as success.
    QCOMPARE(finish(auth.verifyEmail("x@y.io", "123456")).value_or("<ok>"), QString("That code did not work. Try again."));
  }

  void resendVerification_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("error");
    QTest::newRow("sent") << 200 << body({{"data", QJsonObject{{"sent", true}}}}) << true << "";
    // A 201 without data counts as sent.
    QTest::newRow("no data") << 201 << QByteArray("{}") << true << "";
    // A numeric wait is cut to whole seconds: 42.7 shows as 42s.
    QTest::newRow("wait with seconds cut") << 200 << body({{"data", QJsonObject{{"sent", false}, {"retryAfterSeconds", 42.7}}}})
                                           << false << "Please wait 42s before asking for another code.";
    // A wait given as a string is not read as a number, so the text names no seconds.
    QTest::newRow("wait") << 200 << body({{"data", QJsonObject{{"sent", false}, {"retryAfterSeconds", "42"}}}}) << false
                          << "Please wait before asking for another code.";
    QTest::newRow("refused") << 400 << body({{"message", "Email is already verified"}}) << false
                             << "Email is already verified";
    QTest::newRow("refused empty") << 400 << body({{"message", ""}}) << false << "Could not send a new code.";
  }
  void resendVerification() {
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, sent);
    QFETCH(QString, error);
    srv().scriptFault("POST", "/api/3001/auth/resend-verification", DevFault{.status = status, .body = reply});
    AuthService auth;
    // The address is sent trimmed, as the body check below confirms.
    const auto r = finish(auth.resendVerification(" a@b.io "));
    QCOMPARE(r.first, sent);
    QCOMPARE(r.second.value_or(""), error);
    QCOMPARE(srv().lastRequest("/api/3001/auth/resend-verification").jsonObject(), QJsonObject({{"email", "a@b.io"}}));
  }

  // ---- password reset

  void resetByCodeEndsTheOldSessions() {
    // The demo user holds a session before the reset begins.
    signInDemo();
    AuthService auth;
    QCOMPARE(finish(auth.forgotPassword("demo@tavlen.dev")), std::nullopt);
    // The reset code comes from the server's state, keyed by e-mail.
    const QString code = srv().state().resetCodes.value("demo@tavlen.dev").value;
    const ResetOtpResult wrong = finish(auth.verifyResetOtp("demo@tavlen.dev", "000000"));
    QVERIFY(!wrong.token);
    QCOMPARE(wrong.error.value_or(""), QString("Invalid or expired code"));
    const ResetOtpResult right = finish(auth.verifyResetOtp("demo@tavlen.dev", code));
    // The right code yields a reset token and no error.
    QVERIFY(right.token && !right.error);
    // The new password is sent with its blanks, as typed.
    QCOMPARE(finish(auth.resetPassword(*right.token, " new password ")), std::nullopt);
    QCOMPARE(srv().lastRequest("/api/3001/auth/reset-password").jsonObject(),
             QJsonObject({{"resetToken", *right.token}, {"newPassword", " new password "}}));
    // The token is spent.
    QCOMPARE(finish(auth.resetPassword(*right.token, "another one")).value_or("<ok>"), QString("Reset session expired"));
    // After the reset the old password is refused and the new one works, blanks included.
    QVERIFY(!finish(auth.login("demo", "demo1234", false)).success);
    QVERIFY(finish(auth.login("demo", " new password ", false)).success);
  }

  void resetReplies_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("error");
    // A list message with one entry shows as that entry alone.
    QTest::newRow("send refused") << "forgot-password" << 400 << body({{"message", QJsonArray{"email must be an email"}}})
                                  << "email must be an email";
    QTest::newRow("send empty message") << "forgot-password" << 500 << body({{"message", ""}})
                                        << "Could not send the code. Please try again.";
    QTest::newRow("code refused bare") << "verify-otp" << 400 << QByteArray("{}") << "The code is invalid or has expired.";
    // A 200 with an empty reset token is treated like an unreadable reply.
    QTest::newRow("code without token") << "verify-otp" << 200 << body({{"data", QJsonObject{{"resetToken", ""}}}})
                                        << "Unexpected response. Please try again.";
    QTest::newRow("code unreadable") << "verify-otp" << 200 << QByteArray("nope") << "Unexpected response. Please try again.";
    QTest::newRow("reset empty message") << "reset-password" << 400 << body({{"message", ""}})
                                         << "Could not reset the password. Please try again.";
  }
  void resetReplies() {
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, error);
    srv().scriptFault("POST", "/api/3001/auth/" + path, DevFault{.status = status, .body = reply});
    AuthService auth;
    // Stays nullopt unless the path matches one of the three routes; each route sets it once.
    std::optional<QString> got;
    if (path == "forgot-password") got = finish(auth.forgotPassword("a@b.io"));
    if (path == "verify-otp") {
      const ResetOtpResult r = finish(auth.verifyResetOtp("a@b.io", "123456"));
      // No token may come with an error.
      QVERIFY(!r.token);
      got = r.error;
    }
    if (path == "reset-password") got = finish(auth.resetPassword("t", "password1"));
    QCOMPARE(got.value_or("<ok>"), error);
  }

  // ---- the second factor in the settings

  void secondFactorNeedsASession() {
    // Without a session, status is an empty optional and setup and enable fail.
    QCOMPARE(finish(AuthService::twoFactorStatus()), std::optional<bool>());
    QVERIFY(!finish(AuthService::setupTwoFactor()));
    QVERIFY(!finish(AuthService::enableTwoFactor("S", "123456")));
    // Disabling reports an expired session.
    QCOMPARE(finish(AuthService::disableTwoFactor("demo1234", QString("123456"), std::nullopt)).value_or(""),
             QString("Session expired."));
    // None of these calls reaches the network.
    QVERIFY(srv().requests().isEmpty());
    // The back end itself refuses them without a bearer token.
    for (const char* path : {"/auth/2fa/status", "/auth/2fa/setup"})
      QCOMPARE(finish(Http::get(QUrl(srv().apiBase() + "/3001" + path))).status, 401);
  }

  // Setting up, enabling and disabling the second factor, all under the demo user's session.
  void secondFactorSetUpEnableAndDisable() {
    signInDemo();
    QCOMPARE(finish(AuthService::twoFactorStatus()), std::optional<bool>(false));
    const auto setup = finish(AuthService::setupTwoFactor());
    QVERIFY(setup);
    QVERIFY(setup->qrCode.startsWith("data:image/png;base64,"));
    // mid(22) skips the 22-character "data:image/png;base64," prefix, leaving base64 that must
    // decode to a readable image.
    QVERIFY(!QImage::fromData(QByteArray::fromBase64(setup->qrCode.mid(22).toLatin1())).isNull());
    QVERIFY(!finish(AuthService::enableTwoFactor(setup->secret, "000000")));
    const auto codes = finish(AuthService::enableTwoFactor(setup->secret, "123456"));
    // Enabling with the right code returns eight backup codes.
    QVERIFY(codes && codes->size() == 8);
    // Enable carries the session as a bearer token.
    QCOMPARE(srv().lastRequest("/api/3001/auth/2fa/enable").header("authorization").left(7), QByteArray("Bearer "));
    QCOMPARE(finish(AuthService::twoFactorStatus()), std::optional<bool>(true));

    // The server's own refusal text for a wrong password comes through.
    QCOMPARE(finish(AuthService::disableTwoFactor("wrong", QString("123456"), std::nullopt)).value_or(""),
             QString("Wrong password"));
    // A scripted 400 with an empty object gives the fallback text.
    srv().scriptFault("POST", "/api/3001/auth/2fa/disable", DevFault{.status = 400, .body = QByteArray("{}")});
    QCOMPARE(finish(AuthService::disableTwoFactor("demo1234", QString("123456"), std::nullopt)).value_or(""),
             QString("Failed to disable 2FA."));
    // A backup code with no authenticator code disables the second factor.
    QCOMPARE(finish(AuthService::disableTwoFactor("demo1234", std::nullopt, codes->first())), std::nullopt);
    // The body holds only the password and the backup code, with no code key.
    QCOMPARE(srv().lastRequest("/api/3001/auth/2fa/disable").jsonObject(),
             QJsonObject({{"password", "demo1234"}, {"backupCode", codes->first()}}));
    QCOMPARE(finish(AuthService::twoFactorStatus()), std::optional<bool>(false));
  }

  // ---- browser sign-in

  void browserSignInCompletesThroughTheCallbackPage() {
    // Starts the sign-in without waiting; pending reports done, value and error later.
    auto pending = TestAwait::start(AuthService().loginWithGoogle(answered(true)));
    // Waits until the program has asked to open exactly one address.
    QTRY_COMPARE(m_opened->size(), 1);
    QCOMPARE(m_opened->first().toString(), srv().apiBase() + "/3001/auth/google");

    // The browser: the back end sends it to the listener with the tokens in the fragment.
    const Fetched google = fetch("GET", m_opened->first());
    QCOMPARE(google.status, 302);
    QCOMPARE(google.cacheControl, QByteArray("no-store"));  // the tokens ride in its Location
    const QUrl callback = QUrl::fromEncoded(google.location);
    // The redirect points at the listener's callback path.
    QCOMPARE(callback.adjusted(QUrl::RemoveFragment), listenerUrl("/callback"));
    // The fragment is parsed as a query string to read the tokens.
    const QUrlQuery fragment(callback.fragment(QUrl::FullyEncoded));
    QVERIFY(!fragment.queryItemValue("access_token").isEmpty());

    // Anything else is 404 and the listener goes on waiting.
    QCOMPARE(fetch("GET", listenerUrl("/favicon.ico")).status, 404);
    // The callback page embeds a nonce that a token form must echo.
    const Fetched page = fetch("GET", listenerUrl("/callback"));
    QCOMPARE(page.status, 200);
    QVERIFY(page.body.contains("Completing sign-in&hellip;"));
    const QByteArray nonce = nonceOf(page.body);
    QVERIFY(nonce.size() >= 22);  // at least 128 bits in base64url

    // Tokens without the page's nonce, in the address, or from a forged form are refused.
    const QString access = fragment.queryItemValue("access_token", QUrl::FullyDecoded);
    const QString refresh = fragment.queryItemValue("refresh_token", QUrl::FullyDecoded);
    // Tokens in the query string are refused.
    QCOMPARE(fetch("GET", listenerUrl("/tokens?access_token=" + access)).status, 403);
    QCOMPARE(fetch("POST", listenerUrl("/tokens"), formBody({{"access_token", "forged"}, {"nonce", "guess"}})).status,
             403);
    // Posted by any page but the listener's own (or by an opaque one): refused, even with the
    // right nonce.
    for (const QByteArray& origin : {QByteArray("http://evil.example"), QByteArray("null"),
                                    QByteArray("http://localhost:53131"), QByteArray("http://127.0.0.1:53132")})
      QCOMPARE(fetch("POST", listenerUrl("/tokens"),
                     formBody({{"nonce", QString::fromLatin1(nonce)}, {"access_token", "forged"}}), origin)
                   .status,
               403);
    // None of the refused posts ended the wait.
    QVERIFY(!pending->done);

    // The form as the page's script submits it.
    const Fetched tokens = fetch("POST", listenerUrl("/tokens"),
                                    formBody({{"nonce", QString::fromLatin1(nonce)},
                                              {"access_token", access},
                                              {"refresh_token", refresh}}),
                                    "http://127.0.0.1:" + QByteArray::number(BrowserSignInListener::port()));
    QCOMPARE(tokens.status, 200);
    QCOMPARE(tokens.cacheControl, QByteArray("no-store"));
    // Both the page and the token reply carry the same framing and referrer headers.
    for (const Fetched& answered : {page, tokens}) {
      QCOMPARE(answered.frameOptions, QByteArray("DENY"));
      QCOMPARE(answered.contentSecurityPolicy, QByteArray("frame-ancestors 'none'"));
      QCOMPARE(answered.referrerPolicy, QByteArray("same-origin"));
    }
    QVERIFY(tokens.body.contains("signed in!"));
    // The sign-in finishes only after the genuine form, and it finishes true with no error.
    QTRY_VERIFY(pending->done);
    QVERIFY(!pending->error);
    QVERIFY(*pending->value);
    // The pair the browser carried was traded once: the session holds only the answer, and the
    // browser's copy of the refresh token mints nothing any more.
    QCOMPARE(srv().lastRequest("/api/3001/auth/refresh").jsonObject().value("refreshToken").toString(), refresh);
    const QString kept = finish(AuthService::getToken());
    QVERIFY(srv().isValidAccess(kept));
    QCOMPARE(m_store->values().value("access_token"), kept);
    QVERIFY(!m_store->values().value("refresh_token").isEmpty());
    // The stored refresh token is the newly minted one, not the browser's.
    QVERIFY(m_store->values().value("refresh_token") != refresh);
    QVERIFY(remembered());
    QCOMPARE(refreshWith(refresh), 401);
    QCOMPARE(refreshWith(refresh), 401);  // and never again
    // The listener lets go of its port after success.
    QTRY_VERIFY(portFree(BrowserSignInListener::port()));
  }

  // Tokens the browser delivered are the program's only after the user's yes and a successful
  // trade; every other way ends with no session, nothing stored and the back end told.
  void browserSignInKeepsNothingUnconfirmed_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("no confirm step") << "empty";
    QTest::newRow("not me") << "no";
    QTest::newRow("trade refused") << "401";
    QTest::newRow("trade failed") << "500";
    QTest::newRow("trade unanswered") << "drop";
  }
  void browserSignInKeepsNothingUnconfirmed() {
    QFETCH(QString, how);
    // Scripted refresh faults for the refused and failed cases.
    if (how == "401" || how == "500") srv().scriptFault("POST", "/api/3001/auth/refresh", DevFault{.status = how.toInt(), .body = "{}"});
    // Drop means the refresh request gets no reply.
    if (how == "drop") srv().scriptFault("POST", "/api/3001/auth/refresh", DevFault{.drop = true});
    std::function<QCoro::Task<bool>()> confirm;
    // The "empty" case leaves confirm as an empty function.
    if (how != "empty") confirm = answered(how != "no");
    int changes = 0;
    QObject probe;
    // Counts every sessionChanged notification during the attempt.
    QObject::connect(&AuthService::sessionChanged(), &NotifierBase::changed, &probe, [&changes] { ++changes; });
    auto pending = TestAwait::start(AuthService().loginWithGoogle(confirm));
    QTRY_COMPARE(m_opened->size(), 1);
    // The browser's side of the flow completes with 200 even when the program then turns the
    // tokens down.
    QCOMPARE(completeSignIn(m_opened->first()).status, 200);
    QTRY_VERIFY(pending->done);
    QVERIFY(!pending->error);
    QVERIFY(!*pending->value);
    QVERIFY(finish(AuthService::getToken()).isEmpty());
    QVERIFY(m_store->values().isEmpty());
    // Logout is sent exactly once; QTRY allows it to arrive after the sign-in has ended.
    QTRY_COMPARE(m_dev->sent("/api/3001/auth/logout"), 1);
    // The refresh trade is attempted only after a yes.
    QCOMPARE(m_dev->sent("/api/3001/auth/refresh"), how == "empty" || how == "no" ? 0 : 1);
    QVERIFY(changes <= 1);  // at most the sign-out of the held session
  }

  void browserSignInWithoutTokensFails() {
    auto pending = TestAwait::start(AuthService().loginWithGoogle(answered(true)));
    QTRY_COMPARE(m_opened->size(), 1);
    const QByteArray nonce = nonceOf(fetch("GET", listenerUrl("/callback")).body);
    // A valid nonce but no tokens.
    const Fetched done = fetch("POST", listenerUrl("/tokens"), formBody({{"nonce", QString::fromLatin1(nonce)}}));
    QCOMPARE(done.status, 200);
    // The page tells the browser the sign-in failed, and the result is false.
    QVERIFY(done.body.contains("Sign-in failed"));
    QTRY_VERIFY(pending->done);
    QVERIFY(!*pending->value);
    QVERIFY(finish(AuthService::getToken()).isEmpty());
    QTRY_VERIFY(portFree(BrowserSignInListener::port()));

    // A nonce serves one attempt: the next sign-in refuses the old one.
    auto second = TestAwait::start(AuthService().loginWithGoogle(answered(true)));
    QTRY_COMPARE(m_opened->size(), 2);
    // The first attempt's nonce is refused by the second listener.
    QCOMPARE(fetch("POST", listenerUrl("/tokens"),
                      formBody({{"nonce", QString::fromLatin1(nonce)}, {"access_token", "x"}}))
                 .status,
             403);
    // The refused post leaves the second sign-in waiting.
    QVERIFY(!second->done);
    const QByteArray fresh = nonceOf(fetch("GET", listenerUrl("/callback")).body);
    QVERIFY(fresh != nonce);
    // Posting the fresh nonce without tokens ends the second attempt.
    fetch("POST", listenerUrl("/tokens"), formBody({{"nonce", QString::fromLatin1(fresh)}}));
    QTRY_VERIFY(second->done);
  }

  // Tests move the listener to a free port; the program and the development back end meet on the
  // listener's own.
  void browserSignInPortOutsideTests() {
    QCOMPARE(srv().browserCallbackPort(), BrowserSignInListener::port());
    // Under test the listener uses a port other than kPort.
    QVERIFY(BrowserSignInListener::port() != BrowserSignInListener::kPort);
    // A back end built outside the fixture expects kPort.
    QCOMPARE(DevServer().browserCallbackPort(), BrowserSignInListener::kPort);
    BrowserSignInListener::setPortForTests(std::nullopt);
    // Clearing the override brings back kPort.
    QCOMPARE(BrowserSignInListener::port(), BrowserSignInListener::kPort);
    // The fixture's port is put back so the listener and back end agree again.
    BrowserSignInListener::setPortForTests(srv().browserCallbackPort());
  }

  void browserSignInWhenThePortIsTaken() {
    QTcpServer holder;
    // The listener's port is held before the sign-in starts.
    QVERIFY(holder.listen(QHostAddress::LocalHost, BrowserSignInListener::port()));
    AuthService auth;
    // The sign-in fails, and no browser is opened.
    QVERIFY(!finish(auth.loginWithGoogle(answered(true))));
    QVERIFY(m_opened->isEmpty());
  }

  // Without a browser there is nothing to wait for: false at once, the port free again.
  void browserSignInWithoutABrowserEndsAtOnce() {
    // The opener reports that no browser could be opened.
    setOpenerForTests([](const QUrl&) { return false; });
    auto pending = TestAwait::start(AuthService().loginWithGoogle(answered(true)));
    // The sign-in ends within 1000.
    QTRY_VERIFY_WITH_TIMEOUT(pending->done, 1000);
    QVERIFY(!pending->error);
    QVERIFY(!*pending->value);
    QTRY_VERIFY(portFree(BrowserSignInListener::port()));
    m_opened.reset();
    m_opened = std::make_unique<TestBrowser::OpenedUrls>();
  }

  // A cancel closes the listener; tokens after a cancel, or after another session was installed
  // while the browser was busy, never become the session.
  void browserSignInCancelAndLateTokens() {
    auto cancelled = TestAwait::start(AuthService().loginWithGoogle(answered(true)));
    QTRY_COMPARE(m_opened->size(), 1);
    AuthService::cancelGoogleSignIn();
    QTRY_VERIFY(cancelled->done);
    QVERIFY(!*cancelled->value);
    QTRY_VERIFY(portFree(BrowserSignInListener::port()));
    // Status 0: nothing answers on the port.
    QCOMPARE(fetch("GET", listenerUrl("/callback")).status, 0);  // nobody listens any more

    auto late = TestAwait::start(AuthService().loginWithGoogle(answered(true)));
    QTRY_COMPARE(m_opened->size(), 2);
    // The second address opened, belonging to this attempt.
    const QUrl signInPage = m_opened->list().at(1);
    const DevTokens other = m_dev->tokensFor("u-demo2fa");
    // Another session is installed while the browser is busy.
    finish(AuthService::_storeSession(other.accessToken, other.refreshToken, false));
    QCOMPARE(completeSignIn(signInPage).status, 200);
    QTRY_VERIFY(late->done);
    QVERIFY(!*late->value);
    // The installed session stays in place.
    QCOMPARE(finish(AuthService::getToken()), other.accessToken);
    QTRY_VERIFY(portFree(BrowserSignInListener::port()));
  }

  void browserSignInTimesOutAndCloses() {
    // A timeout of 300 replaces the normal wait.
    AuthService::setBrowserSignInTimeoutForTests(300);
    auto pending = TestAwait::start(AuthService().loginWithGoogle(answered(true)));
    QTRY_VERIFY(pending->done);
    QVERIFY(pending->error);
    // The error is a SignInTimedOut.
    QVERIFY_THROWS_EXCEPTION(SignInTimedOut, std::rethrow_exception(pending->error));
    QTRY_VERIFY(portFree(BrowserSignInListener::port()));
    // The timeout leaves no session.
    QVERIFY(finish(AuthService::getToken()).isEmpty());
  }
};

TAVLEN_TEST(SignInServiceTest);

#include "test_sign_in.moc"
