#pragma once
#include <QCoro/QCoroTask>
#include <QString>

// Launch at login, for the Settings switch. Every failure of the platform's facility answers false,
// so the switch shows off.
class AutoLaunchService {
 public:
  // The first call of a run registers "Tavlen" and the running executable; later calls do nothing.
  static QCoro::Task<> ensureSetup();
  // Answers the state read back after the change.
  static QCoro::Task<bool> setEnabled(bool on);
  static QCoro::Task<bool> enabled();

  // Tests: the executable to register instead of the running one; empty returns to it. The next
  // ensureSetup registers again.
  static void setExecutablePathForTests(const QString& path);
};
