#pragma once
#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include <QCoro/QCoroTask>

#include "ui/value_notifier.h"

class QTimer;

// The outcome of a password sign-in: success, a request for the second-factor code with a
// temporary token (no session installed yet), or the error to show.
struct LoginResult {
  bool success = false;
  bool requiresTwoFactor = false;
  std::optional<QString> tempToken;
  std::optional<QString> message;
};

// Checking a password-reset code: exactly one of the two is set.
struct ResetOtpResult {
  std::optional<QString> error;
  std::optional<QString> token;
};

// What setting up the second factor hands over: the ready-made QR image and the secret.
struct TwoFactorSetup {
  QString qrCode;
  QString secret;
};

// The browser sign-in got no answer within its time limit.
struct SignInTimedOut : std::exception {
  const char* what() const noexcept override { return "browser sign-in timed out"; }
};

// The one user session of the application, held as class-level state: the access and refresh
// tokens, whether the session is remembered across runs, the silent refresh of an access token
// that is about to expire, the periodic watch that keeps an idle session fresh, and the
// application-wide end of a session.
//
// A remembered session lives in the OS credential store (SessionStore), never in the preferences
// file. Where no credential store answers, it lasts for this run only.
//
// Everything runs on the UI thread. While a refresh runs, every caller waits for that same one.
class AuthService {
 public:
  // ---- Signing in and the account operations around a session. Requests that cannot be sent
  // throw NetworkFailure unless said otherwise; the screens show their own connection error.

  // The identifier goes in "username" whether it is a user name or an e-mail address. The
  // password is sent as typed.
  QCoro::Task<LoginResult> login(QString username, QString password, bool remember);
  // Browser sign-in through a listener on 127.0.0.1:53131. False when the port is taken or no
  // tokens came; throws SignInTimedOut after 300 seconds. The listener is closed on every path.
  // A session that arrives this way is always remembered.
  // False at once when no browser could be opened. Tokens that arrive after a cancel or after
  // another session was installed are dropped.
  // Any page or program on this machine can deliver tokens, so there is no sign-in without
  // confirm: the tokens are first held (requests can use them, but nothing else hears of them and
  // nothing is stored) while confirm asks the user. Its true exchanges them once through the
  // refresh call and installs only what that answers, so the copies the browser kept are dead;
  // false, a throw, a failed exchange or an empty confirm signs out of that session and gives false.
  QCoro::Task<bool> loginWithGoogle(std::function<QCoro::Task<bool>()> confirm);
  // Ends the browser sign-in that is waiting (its listener closes; it gives false), also once the
  // tokens came and confirm is still under way (reading the account): that counts as its "no".
  static void cancelGoogleSignIn();
  // An error text, or nothing on success (the user then verifies the e-mail). The name carries
  // a trailing underscore because "register" is a C++ keyword. register_ and resetPassword throw
  // ApiCall::AnswerLost when the request left and no answer came: the account may exist, the
  // password may have changed.
  QCoro::Task<std::optional<QString>> register_(QString username, QString email, QString password,
                                                std::optional<QString> referralCode = std::nullopt);
  // Never throws: a failed connection is an error text.
  QCoro::Task<std::pair<bool, std::optional<QString>>> resendVerification(QString email);
  // Never throws.
  QCoro::Task<std::optional<QString>> verifyEmail(QString email, QString code);
  // Throws ApiCall::AnswerLost when the request left and no answer came: a code may be on its way.
  QCoro::Task<std::optional<QString>> forgotPassword(QString email);
  QCoro::Task<ResetOtpResult> verifyResetOtp(QString email, QString code);
  QCoro::Task<std::optional<QString>> resetPassword(QString resetToken, QString newPassword);

  // What is wrong with a new password that could never be typed at sign-in, or nothing: one of only
  // blanks, or one holding line breaks or control characters.
  static std::optional<QString> newPasswordProblem(const QString& password);
  static inline const QString kPasswordOnlyBlanks = QStringLiteral("A password cannot be only spaces.");
  static inline const QString kPasswordControl =
      QStringLiteral("A password cannot contain line breaks or control characters.");

  // The second factor. Without a session these send nothing.
  // Whether the second factor is on; nothing when it could not be read (no session, a failed or
  // malformed reply, no answer within 12 seconds).
  static QCoro::Task<std::optional<bool>> twoFactorStatus();
  // A status read that hangs would leave the Settings row checking for good: it ends after this
  // long, counted from the call (a refresh it waits for included). The limit in force is
  // twoFactorStatusLimitMs (a test's shorter read limit shortens it).
  static constexpr int kTwoFactorStatusLimitMs = 12000;
  static int twoFactorStatusLimitMs();
  static QCoro::Task<std::optional<TwoFactorSetup>> setupTwoFactor();
  static QCoro::Task<std::optional<QStringList>> enableTwoFactor(QString secret, QString code);
  static QCoro::Task<std::optional<QString>> disableTwoFactor(QString password, std::optional<QString> code,
                                                              std::optional<QString> backupCode);
  // The second half of a sign-in that needs the second factor; installs the session, remembered
  // when the sign-in asked for it.
  static QCoro::Task<bool> verifyTwoFactor(QString tempToken, QString code, bool remember);

  // Tests: the browser sign-in's time limit (nullopt: 300 seconds).
  static void setBrowserSignInTimeoutForTests(std::optional<int> ms);

  // The application-wide end of a session; installed by main. Runs at most once per stored
  // session, however many callers meet the refused refresh.
  static std::function<void()> onSessionExpired;
  // Heard whenever a session is installed or ended; a silent refresh of the session in place is
  // not a new session and is not heard.
  static NotifierBase& sessionChanged();

  // The current access token (empty without a session), loaded from the credential store on
  // first use. Starts the session watch when a session is present.
  static QCoro::Task<QString> getToken();
  // A usable access token: refreshed first when it expires within 30 seconds; empty without a
  // session or after a failed refresh. With triggerOnExpiry, a refused refresh (HTTP 401, or no
  // refresh token) ends the session.
  static QCoro::Task<QString> getValidToken(bool triggerOnExpiry = true);
  // Never ends the session by itself.
  static QCoro::Task<bool> isLoggedIn();
  // True when there is surely no session: none in this run, and none the credential store may hold.
  // Known at once, so a start without a remembered session shows the sign-in form in its first frame.
  static bool signedOutForSure();
  // A session is held in this run (its access token, however old): a read that found no token in
  // time met a refresh that did not answer, not the session's end.
  static bool holdsSession();
  // Makes the session held in memory a remembered one. False without a session or without a
  // refresh token, for a session still on probation (_holdSession), or when no credential store
  // keeps it (it then lasts for this run only).
  static QCoro::Task<bool> persistCurrentSession();
  // Forgets the session locally and finishes once the stored tokens are removed (or the credential
  // store gave up: they are then removed at the next start, before anything is read); the back end is
  // told afterwards, without being waited for (best effort, 10 seconds). Does not run
  // onSessionExpired.
  static QCoro::Task<> logout();
  // The program is about to end. A session not to be remembered ends with it, and so does one the
  // user asked to remember that the credential store has not kept (it hangs, refused, or is not
  // there), since no later run can take it up: the back end hears that it ended, so no valid session
  // or refresh token outlives the program unseen. Waits at most limitMs for the back end; nothing
  // else is asked of it.
  static QCoro::Task<> endUnkeptSessionBeforeQuit(int limitMs);

  // The back end's id of the current session ("session_state" of the access token); empty when
  // there is none.
  static QString currentSessionId();
  // The account the current session belongs to ("sub" of the access token); empty when there is
  // no session or the token does not say.
  static QString currentAccountId();
  // The session window of the access token ("iat" to "exp", or the last 300 seconds before "exp").
  // Nothing without a token, or for a token without a usable expiry.
  static std::optional<std::chrono::seconds> sessionRemaining();
  // 1 at the start of the window, falling to 0 at expiry.
  static std::optional<double> sessionProgress();

  // Installs a new session (sign-in, second factor, browser sign-in). The tokens are usable as
  // soon as this is called; for a session to be remembered the returned task finishes once the
  // credential store kept them or gave up (its time limit). One not to be remembered finishes at
  // once: it is stored nowhere, and an earlier remembered session is removed in the background.
  static QCoro::Task<> _storeSession(QString access, QString refresh, bool remember = false);
  // Makes the tokens the ones requests use, without telling anyone and without storing them:
  // a session on probation until it is installed or signed out of.
  static void _holdSession(QString access, QString refresh);
  // The held session's access and refresh token (a refresh may have replaced them); nothing once
  // it was installed, signed out of or replaced.
  static std::optional<std::pair<QString, QString>> _heldSession();
  // Trades the held session's tokens once through the refresh call, whatever their expiry, and
  // keeps only what it answers (no refresh token when the answer has none). False when the
  // session is no longer held or the refresh gave no access token; the held tokens then stay.
  static QCoro::Task<bool> _exchangeHeldSession();
  // A request sent with the access token refused was answered 401 (sentUnder: the sessionNumber it
  // was sent under). The token to send it again with: the one held now when a refresh replaced the
  // refused one meanwhile, or, when the refused one has run out by our clock, what the one refresh
  // of its refresh token gives (shared with every caller; a refusal of that refresh ends the session
  // when triggerOnExpiry). An empty text when the refusal stands: the token is valid by our clock
  // (the back end's own word on the request), the request belonged to a session that has ended, or
  // this one ended now. Nothing when no token could be had (the refresh failed or is still out):
  // the session goes on and the request counts as not sent.
  static QCoro::Task<std::optional<QString>> tokenAfterRefusal(QString refused, quint64 sentUnder,
                                                               bool triggerOnExpiry = true);
  // Ends at the back end a session opened for a sign-in the client had already given up on (its
  // answer came after the limit): nobody holds it, and it must not stay valid. Nothing is told.
  static QCoro::Task<> _endAbandonedSession(QString access);
  // Ends the session and tells the application once (also used on HTTP 401 by other clients).
  // With sentUnder (the sessionNumber a request was sent under), a session installed since then
  // is left alone: a late refusal of an older session's request cannot end it.
  static QCoro::Task<> _handleSessionExpired(std::optional<quint64> sentUnder = std::nullopt);
  // Names the session in place: it changes when a session is installed or ended, not when a
  // refresh replaces its tokens. A request notes it when it is sent.
  static quint64 sessionNumber();

  // Tests: the clock the tokens are judged by, in milliseconds since the epoch (nullptr: the real
  // one); the running watch timer, or nullptr; and everything back to the state at start, as after
  // a restart (the credential store keeps what it holds).
  static void setClockForTests(std::function<qint64()> nowMs);
  // Tests: the refresh's time limit (nullopt: 15 seconds).
  static void setRefreshLimitForTests(std::optional<int> ms);
  static QTimer* sessionWatchForTests();
  static void resetForTests();
};
