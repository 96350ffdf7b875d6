#pragma once
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "ui/value_notifier.h"

class QTimer;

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
  // The application-wide end of a session; installed by main. Runs at most once per stored
  // session, however many callers meet the refused refresh.
  static std::function<void()> onSessionExpired;
  // Heard whenever a session is stored or cleared.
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
  // Makes the session held in memory a remembered one. False without a session, or when no
  // credential store keeps it (it then lasts for this run only).
  static QCoro::Task<bool> persistCurrentSession();
  // Signs the session out at the back end where possible (best effort) and forgets it locally.
  // Does not run onSessionExpired.
  static QCoro::Task<> logout();

  // The back end's id of the current session ("session_state" of the access token); empty when
  // there is none.
  static QString currentSessionId();
  // The session window of the access token ("iat" to "exp", or the last 300 seconds before "exp").
  // Nothing without a token, or for a token without a usable expiry.
  static std::optional<std::chrono::seconds> sessionRemaining();
  // 1 at the start of the window, falling to 0 at expiry.
  static std::optional<double> sessionProgress();

  // Installs a new session (sign-in, second factor, browser sign-in, refresh). The tokens are
  // usable as soon as this is called; the returned task finishes once they are stored.
  static QCoro::Task<> _storeSession(QString access, QString refresh, bool remember = false);
  // Ends the session and tells the application once (also used on HTTP 401 by other clients).
  static QCoro::Task<> _handleSessionExpired();

  // Tests: the clock the tokens are judged by, in milliseconds since the epoch (nullptr: the real
  // one); the running watch timer, or nullptr; and everything back to the state at start, as after
  // a restart (the credential store keeps what it holds).
  static void setClockForTests(std::function<qint64()> nowMs);
  static QTimer* sessionWatchForTests();
  static void resetForTests();
};
