#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

#include "ui/value_notifier.h"

// The app lock: while locked() is true the window is covered by the lock screen, and only a
// passed biometric prompt opens it. On this desktop there is no prompt, so the lock stays off.
class BiometricLock {
 public:
  static ValueNotifier<bool>& locked();
  // Whether unlocking by biometrics is switched on (the Settings switch).
  static bool enabled();

  // Reads the saved choice; it takes effect only where a prompt is available.
  static QCoro::Task<> init();
  static QCoro::Task<bool> isAvailable();
  // Any platform error counts as not passed.
  static QCoro::Task<bool> authenticate(QString reason);
  // Answers the resulting enabled(). Switching on needs a passed prompt and makes the current
  // session a remembered one; switching off needs nothing.
  static QCoro::Task<bool> setEnabled(bool on);
  // Opens the lock after a passed prompt; answers whether it passed.
  static QCoro::Task<bool> unlock();

  // Makes the current session survive a restart. Installed by main (AuthService's
  // persistCurrentSession); the lock itself does not know the session.
  static std::function<QCoro::Task<>()> persistSession;

  // Tests: back to the state at start.
  static void resetForTests();
};
