#pragma once
#include <QString>
#include <functional>

#include <QCoro/QCoroTask>

#include "ui/value_notifier.h"

// The signed-in session. This first form keeps the tokens in memory only; the token rules
// (refresh, expiry watch, remembered sessions) build on this interface.
class AuthService {
 public:
  // The application-wide end of a session; installed by main.
  static std::function<void()> onSessionExpired;
  // Heard whenever a session is stored or cleared.
  static NotifierBase& sessionChanged();

  static QCoro::Task<bool> isLoggedIn();
  static QCoro::Task<QString> getToken();
  static void _storeSession(const QString& access, const QString& refresh);
  static QCoro::Task<> logout();
};
