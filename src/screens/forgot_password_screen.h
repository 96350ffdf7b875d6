#pragma once
#include "ui/navigator.h"
#include "widgets/common/page.h"
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

class AuthBanner;
class TextField;
class Button;
class TextLabel;

// Sets a new password in three steps: send a 6-digit code to the account's e-mail address,
// verify it, choose the new password. Closes with the e-mail address after a successful reset;
// without a result through "Back" on the first step. Esc goes back as "Back" does.
class ForgotPasswordScreen : public Page, public PageBack {
  Q_OBJECT
 public:
  enum class Step { email, otp, password };

  // What a reset whose answer never came says: the password may be the new one already.
  static inline const QString kMayHaveReset = QStringLiteral(
      "The password may have been reset. Try signing in with the new one before resetting it again.");

  explicit ForgotPasswordScreen(std::optional<QString> email = std::nullopt, QWidget* parent = nullptr);
  Step step() const { return m_step; }
  void goBack() override { _back(); }

 private:
  QCoro::Task<> _sendCode();
  QCoro::Task<> _verifyCode();
  QCoro::Task<> _resendCode();
  QCoro::Task<> _resetPassword();
  void _back();
  // One request of a step with the screen busy and the messages cleared; `request` gives the
  // error text or nothing and makes its own progress. Failing to reach the server is an error too.
  // Taken by reference: the caller keeps it alive while it waits.
  using Request = std::function<QCoro::Task<std::optional<QString>>()>;
  QCoro::Task<> runStep(const Request& request);
  QWidget* _stepContent(Step step);
  void render();

  TextField* m_email = nullptr;
  TextField* m_code = nullptr;
  TextField* m_newPassword = nullptr;
  TextField* m_confirm = nullptr;
  TextLabel* m_title = nullptr;
  TextLabel* m_subtitle = nullptr;
  AuthBanner* m_errorBanner = nullptr;
  AuthBanner* m_infoBanner = nullptr;
  QWidget* m_steps[3] = {};
  Button* m_buttons[3] = {};
  Button* m_resend = nullptr;

  Step m_step = Step::email;
  bool m_busy = false;
  std::optional<QString> m_error;
  std::optional<QString> m_info;
  QString m_resetToken;
};
