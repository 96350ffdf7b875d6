#include "platform/biometrics.h"

namespace {
Biometrics::PromptFn& promptOverride() {
  static Biometrics::PromptFn f;
  return f;
}
std::optional<bool>& availableOverride() {
  static std::optional<bool> v;
  return v;
}
}  // namespace

QCoro::Task<bool> Biometrics::isAvailable() { co_return availableOverride().value_or(false); }

QCoro::Task<bool> Biometrics::prompt(QString reason) {
  // Copied so that a test replacing the seam during the prompt cannot pull it from under us.
  if (PromptFn f = promptOverride()) co_return co_await f(std::move(reason));
  co_return false;
}

void Biometrics::setPromptForTests(PromptFn fn) { promptOverride() = std::move(fn); }
void Biometrics::setAvailableForTests(std::optional<bool> available) { availableOverride() = available; }
