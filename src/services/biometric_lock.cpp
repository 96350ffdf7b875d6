#include "services/biometric_lock.h"

#include "platform/biometrics.h"
#include "ui/prefs.h"

namespace {
const QString kEnabledKey = QStringLiteral("biometric_lock_enabled");
bool g_enabled = false;
}  // namespace

std::function<QCoro::Task<>()> BiometricLock::persistSession;

ValueNotifier<bool>& BiometricLock::locked() {
  static ValueNotifier<bool> v(false);
  return v;
}

bool BiometricLock::enabled() { return g_enabled; }

QCoro::Task<> BiometricLock::init() {
  const bool saved = Prefs::getBool(kEnabledKey, false);
  // A saved choice from a machine with a prompt means nothing where there is none: the lock
  // would never open again.
  g_enabled = saved && co_await isAvailable();
  if (g_enabled) locked().setValue(true);
}

QCoro::Task<bool> BiometricLock::isAvailable() {
  try {
    co_return co_await Biometrics::isAvailable();
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<bool> BiometricLock::authenticate(QString reason) {
  try {
    co_return co_await Biometrics::prompt(std::move(reason));
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<bool> BiometricLock::setEnabled(bool on) {
  if (on) {
    if (!co_await authenticate(QStringLiteral("Confirm to enable Touch ID unlock"))) co_return g_enabled;
    // The lock guards a session that outlives the process, so it must be a remembered one.
    if (persistSession) co_await persistSession();
  }
  g_enabled = on;
  Prefs::setBool(kEnabledKey, on);
  co_return g_enabled;
}

QCoro::Task<bool> BiometricLock::unlock() {
  const bool passed = co_await authenticate(QStringLiteral("Unlock Tavlen"));
  if (passed) locked().setValue(false);
  co_return passed;
}

void BiometricLock::resetForTests() {
  g_enabled = false;
  locked().setValue(false);
  persistSession = nullptr;
}
