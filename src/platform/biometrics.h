#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

// The platform's biometric prompt. This desktop has none: it reports itself unavailable and every
// prompt fails, so the app lock never engages. Tests replace both answers.
class Biometrics {
 public:
  static QCoro::Task<bool> isAvailable();
  // Shows the prompt with the reason and answers whether the user passed it. May throw on a
  // platform error; callers treat that as not passed.
  static QCoro::Task<bool> prompt(QString reason);

  using PromptFn = std::function<QCoro::Task<bool>(QString reason)>;
  // An empty function or nullopt returns to the platform's behaviour.
  static void setPromptForTests(PromptFn fn);
  static void setAvailableForTests(std::optional<bool> available);
};
