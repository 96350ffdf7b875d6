#include "services/auth_service.h"

namespace {
QString g_access;
QString g_refresh;
}  // namespace

std::function<void()> AuthService::onSessionExpired;

NotifierBase& AuthService::sessionChanged() {
  static NotifierBase n;
  return n;
}

QCoro::Task<bool> AuthService::isLoggedIn() { co_return !g_access.isEmpty(); }

QCoro::Task<QString> AuthService::getToken() { co_return g_access; }

void AuthService::_storeSession(const QString& access, const QString& refresh) {
  g_access = access;
  g_refresh = refresh;
  sessionChanged().notify();
}

QCoro::Task<> AuthService::logout() {
  const bool had = !g_access.isEmpty() || !g_refresh.isEmpty();
  g_access.clear();
  g_refresh.clear();
  if (had) sessionChanged().notify();
  co_return;
}
