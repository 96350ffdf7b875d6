/*
 * Runs the browser sign-in from a sign-in screen. GoogleSignIn ties a button to browserSignIn,
 * which drives AuthService::loginWithGoogle and turns its outcome into a message, or into none on
 * success. During the login, confirmAccount reads the delivered account and asks the user to
 * confirm it. A shared verdict records how far that got, and it picks the failure message. A
 * file-wide flag marks a user cancel so that it ends quietly, and goHome then swaps the screen for
 * the home shell.
 */
#include "screens/sign_in_flow.h"

#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QWidget>
#include <memory>

#include "screens/home_shell.h"
#include "services/api_call.h"
#include "services/auth_service.h"
#include "services/session_store/session_store.h"
#include "services/user_service.h"
#include "ui/navigator.h"
#include "ui/snack_bar.h"
#include "widgets/auth/account_confirm_dialog.h"
#include "widgets/common/auth_widgets.h"

namespace SignInFlow {

bool isEmailAddress(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
  return pattern.match(text).hasMatch();
}

namespace {
// Cleared when each browserSignIn starts and set by a cancel; it is read only after the login has
// failed.
bool g_browserSignInCancelled = false;
}

void cancelBrowserSignIn() {
  g_browserSignInCancelled = true;
  AuthService::cancelGoogleSignIn();
}

const QString kSignInCancelled = QStringLiteral("Sign-in cancelled.");

namespace {
// NoTokens until the confirm callback runs, Unread while the profile read is out or after it
// fails, then the user's answer.
enum class AccountVerdict { NoTokens, Unread, Confirmed, NotMe };

// Reads whose account the browser delivered and asks the user about it over the screen.
QCoro::Task<bool> confirmAccount(QPointer<QWidget> screen, std::shared_ptr<AccountVerdict> verdict) {
  *verdict = AccountVerdict::Unread;
  // Taken before the await, so a sign-out or a new attempt during the read shows as a changed
  // number.
  const quint64 session = AuthService::sessionNumber();
  std::optional<UserProfile> me;
  try {
    // Has the read time limit: a stalled back end ends it as a failure the user can try again.
    me = co_await UserService().fetchMe();
  } catch (...) {
    // A failed read leaves the verdict at Unread, which is reported as "Could not confirm".
    me.reset();
  }
  // Cancelled meanwhile (the held session was signed out of): there is nobody left to ask.
  if (!me || !screen || AuthService::sessionNumber() != session || !AuthService::_heldSession()) co_return false;
  const bool confirmed = co_await showAccountConfirmDialog(screen, *me);
  *verdict = confirmed ? AccountVerdict::Confirmed : AccountVerdict::NotMe;
  co_return confirmed;
}
}  // namespace

// Yields nullopt when signed in, an empty string for a cancel, and otherwise the message to show.
QCoro::Task<std::optional<QString>> browserSignIn(QWidget* screen) {
  // Tokens must not arrive for a screen that is gone.
  const QMetaObject::Connection closeWithScreen =
      QObject::connect(screen, &QObject::destroyed, [] { AuthService::cancelGoogleSignIn(); });
  // The connection is dropped on every exit, so the screen's later destruction cannot cancel a
  // different sign-in.
  const auto disconnect = qScopeGuard([closeWithScreen] { QObject::disconnect(closeWithScreen); });
  g_browserSignInCancelled = false;
  try {
    AuthService auth;
    const QPointer<QWidget> guard(screen);
    // Shared with the callback so this coroutine sees its outcome; it stays NoTokens if the
    // callback never ran.
    auto verdict = std::make_shared<AccountVerdict>(AccountVerdict::NoTokens);
    const bool signedIn =
        co_await auth.loginWithGoogle([guard, verdict] { return confirmAccount(guard, verdict); });
    if (signedIn) co_return std::nullopt;
    // A cancel is the answer, whatever step it came in.
    if (g_browserSignInCancelled) co_return QString();
    if (*verdict == AccountVerdict::NotMe) co_return kSignInCancelled;
    // Unread, or Confirmed but the login still did not finish.
    if (*verdict != AccountVerdict::NoTokens) co_return QStringLiteral("Could not confirm the account. Try again.");
    co_return QStringLiteral("Google sign-in failed. Please try again.");
  } catch (const SignInTimedOut&) {
    co_return QStringLiteral("Google sign-in timed out. Please try again.");
  } catch (...) {
    co_return ApiCall::kUnreachable;
  }
}

// Parented to the screen, so it dies with it; error and notice belong to the screen, and render
// redraws it.
GoogleSignIn::GoogleSignIn(QWidget* screen, SocialButton* button, bool removeAll, std::optional<QString>* error,
                           std::optional<QString>* notice, std::function<void()> render)
    : QObject(screen),
      m_screen(screen),
      m_button(button),
      m_removeAll(removeAll),
      m_error(error),
      m_notice(notice),
      m_render(std::move(render)) {
  connect(button, &QAbstractButton::clicked, this, &GoogleSignIn::press);
}

void GoogleSignIn::setBusy(bool busy) {
  m_busy = busy;
  m_button->setBusy(busy);
}

// While busy, the same button cancels.
void GoogleSignIn::press() {
  if (m_busy)
    cancelBrowserSignIn();
  else
    run();
}

QCoro::Task<> GoogleSignIn::run() {
  // The screen owns this object: once the screen is gone, nothing here may be touched.
  QPointer<QWidget> screen(m_screen);
  setBusy(true);
  m_error->reset();
  if (m_notice) m_notice->reset();
  m_render();
  const std::optional<QString> error = co_await browserSignIn(m_screen);
  if (!screen) co_return;
  // An empty message is a cancel: no error is set.
  if (!error)
    goHome(m_screen, m_removeAll);
  else if (!error->isEmpty())
    *m_error = *error;
  // Checked again because goHome navigates away from the screen.
  if (!screen) co_return;
  setBusy(false);
  m_render();
}

void goHome(QWidget* screen, bool removeAll) {
  showSessionStoreNotice();
  Navigator* nav = Navigator::of(screen);
  // Only the page on top goes home, so a screen already left pushes nothing.
  if (!nav || nav->currentPage() != screen) return;
  RouteSettings settings{QStringLiteral("/dashboard"), {}};
  if (removeAll)
    nav->pushAndRemoveUntil(new HomeShell(0), settings, &Navigator::removeAll);
  else
    nav->pushReplacement(new HomeShell(0), settings);
}

void showSessionStoreNotice() {
  // If there is no host the notice stays due, and it is marked shown only once it has been shown.
  if (!SessionStore::unavailableNoticeDue()) return;
  SnackBarHost* host = SnackBarHost::root();
  if (!host) return;
  host->show(SessionStore::unavailableNoticeText());
  SessionStore::markUnavailableNoticeShown();
}

}  // namespace SignInFlow
