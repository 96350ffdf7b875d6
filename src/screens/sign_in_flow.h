#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

class QWidget;
class SocialButton;

// What the sign-in screens share beyond their look.
namespace SignInFlow {
// The whole text is one e-mail address: "^[^@\s]+@[^@\s]+\.[^@\s]+$".
bool isEmailAddress(const QString& text);

// The browser sign-in for a screen: nothing when it delivered a session, else the text to show
// (empty when it was cancelled). Its listener closes when the screen goes away. The account the
// browser delivered is read and shown ("Continue as …?") before it becomes the session; "Not me"
// signs out of it and gives kSignInCancelled, a failed read signs out and says so.
extern const QString kSignInCancelled;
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

// The Google button's work on a sign-in screen, a child of the screen. A press on button starts
// the browser sign-in, a press while it waits cancels it (the button shows busy meanwhile); a
// delivered session goes home (removeAll as in goHome). `error` is the screen's error message: cleared as the
// wait begins and given a failure's text (a cancel leaves it empty); `notice`, when not null, is a
// further message the wait clears; `render` shows the screen again after each change.
class GoogleSignIn : public QObject {
 public:
  GoogleSignIn(QWidget* screen, SocialButton* button, bool removeAll, std::optional<QString>* error,
               std::optional<QString>* notice, std::function<void()> render);
  void press();

 private:
  QCoro::Task<> run();
  void setBusy(bool busy);

  QWidget* m_screen;
  SocialButton* m_button;
  bool m_removeAll;
  std::optional<QString>* m_error;
  std::optional<QString>* m_notice;
  std::function<void()> m_render;
  bool m_busy = false;
};
}  // namespace SignInFlow
