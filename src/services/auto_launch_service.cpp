#include "services/auto_launch_service.h"

#include <QCoreApplication>

#include "platform/launch_at_login.h"

namespace {
bool g_setUp = false;
QString g_pathOverride;
}  // namespace

QCoro::Task<> AutoLaunchService::ensureSetup() {
  if (g_setUp) co_return;
  g_setUp = true;
  const QString path = g_pathOverride.isEmpty() ? QCoreApplication::applicationFilePath() : g_pathOverride;
  LaunchAtLogin::setup(QStringLiteral("Tavlen"), path);
}

QCoro::Task<bool> AutoLaunchService::setEnabled(bool on) {
  try {
    co_await ensureSetup();
    (void)(on ? LaunchAtLogin::enable() : LaunchAtLogin::disable());
  } catch (...) {
  }
  // The state read back, whatever the attempt answered: a removal that failed leaves launch at
  // login on, and the switch must say so.
  co_return co_await enabled();
}

QCoro::Task<bool> AutoLaunchService::enabled() {
  try {
    co_await ensureSetup();
    co_return LaunchAtLogin::isEnabled();
  } catch (...) {
    co_return false;
  }
}

void AutoLaunchService::setExecutablePathForTests(const QString& path) {
  g_pathOverride = path;
  g_setUp = false;
}
