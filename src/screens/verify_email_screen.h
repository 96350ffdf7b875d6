#pragma once
#include "widgets/common/page.h"
#include <optional>

#include <QCoro/QCoroTask>

class CodeField;
class Button;
class QLabel;
class QTimer;
class TextLabel;

// Confirms a new account's e-mail address with the 6-digit code mailed at sign-up. Closes with
// true once verified, false through "I'll verify later", and without a result through the back
// arrow. A new code may be asked for 60 seconds after the previous one.
class VerifyEmailScreen : public Page {
  Q_OBJECT
 public:
  explicit VerifyEmailScreen(QString email, QWidget* parent = nullptr);
  ~VerifyEmailScreen() override;

  int cooldown() const { return m_cooldown; }

 protected:
  void showEvent(QShowEvent*) override;

 private:
  QCoro::Task<> _verify();
  QCoro::Task<> _resend();
  void _startCooldown();
  void render();

  QString m_email;
  CodeField* m_code = nullptr;
  Button* m_verifyButton = nullptr;
  Button* m_resendButton = nullptr;
  Button* m_laterButton = nullptr;
  QWidget* m_errorRow = nullptr;
  TextLabel* m_errorText = nullptr;

  bool m_verifying = false;
  bool m_resending = false;
  std::optional<QString> m_error;
  int m_cooldown = 0;
  QTimer* m_cooldownTimer = nullptr;
};
