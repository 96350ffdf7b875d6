#pragma once
#include <QWidget>
#include <optional>

#include <QCoro/QCoroTask>

class AuthBanner;
class AuthTextField;
class LinkButton;
class PrimaryButton;
class TextLabel;

// Sets a new password in three steps: send a 6-digit code to the account's e-mail address,
// verify it, choose the new password. Closes with the e-mail address after a successful reset;
// without a result through "Back" on the first step.
class ForgotPasswordScreen : public QWidget {
  Q_OBJECT
 public:
  enum class Step { email, otp, password };

  explicit ForgotPasswordScreen(std::optional<QString> email = std::nullopt, QWidget* parent = nullptr);
  Step step() const { return m_step; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QCoro::Task<> _sendCode();
  QCoro::Task<> _verifyCode();
  QCoro::Task<> _resendCode();
  QCoro::Task<> _resetPassword();
  void _back();
  QWidget* _stepContent(Step step);
  void render();

  AuthTextField* m_email = nullptr;
  AuthTextField* m_code = nullptr;
  AuthTextField* m_newPassword = nullptr;
  AuthTextField* m_confirm = nullptr;
  TextLabel* m_title = nullptr;
  TextLabel* m_subtitle = nullptr;
  AuthBanner* m_errorBanner = nullptr;
  AuthBanner* m_infoBanner = nullptr;
  QWidget* m_steps[3] = {};
  PrimaryButton* m_buttons[3] = {};
  LinkButton* m_resend = nullptr;

  Step m_step = Step::email;
  bool m_busy = false;
  std::optional<QString> m_error;
  std::optional<QString> m_info;
  QString m_resetToken;
};
