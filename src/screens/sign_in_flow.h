#pragma once
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

class QWidget;

// What the sign-in screens share beyond their look.
namespace SignInFlow {
// The whole text is one e-mail address: "^[^@\s]+@[^@\s]+\.[^@\s]+$".
bool isEmailAddress(const QString& text);

// The browser sign-in for a screen: nothing when it delivered a session, else the text to show
// (empty when it was cancelled). Its listener closes when the screen goes away.
QCoro::Task<std::optional<QString>> browserSignIn(QWidget* screen);
// Cancels the browser sign-in that is waiting; the screen that started it hears an empty text.
void cancelBrowserSignIn();

// A signed-in user goes to the home shell on its first tab. The screen's own route is replaced
// (removeAll: every route goes, so nothing is left beneath the home shell). A sign-in screen that
// a guarded route shows in place of its screen leaves the route to that guard, which shows the
// screen asked for once the session is there.
void goHome(QWidget* screen, bool removeAll);

// The one-time word that the session could not be remembered on this computer: shown once,
// as a snack bar over whatever comes next, when it is due.
void showSessionStoreNotice();
}  // namespace SignInFlow
