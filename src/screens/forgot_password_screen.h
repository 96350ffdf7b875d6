#pragma once
#include "ui/navigator.h"
#include "widgets/common/page.h"
#include "widgets/common/write_flow.h"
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
  // A code send whose answer never came: sending again only mails a newer code.
  static inline const QString kMayHaveSentCode =
      QStringLiteral("No answer came, so a code may be on its way. If none arrives, send a new one.");
  // A check of the code whose answer never came.
  static inline const QString kCodeNotChecked = QStringLiteral("No answer came. Verify the code again.");

  explicit ForgotPasswordScreen(std::optional<QString> email = std::nullopt, QWidget* parent = nullptr);
  Step step() const { return m_step; }
  bool isBusy() const { return m_writes->isBusy(); }
  void goBack() override { _back(); }

 private:
  QCoro::Task<> _sendCode();
  QCoro::Task<> _verifyCode();
  QCoro::Task<> _resendCode();
  QCoro::Task<> _resetPassword();
  void _back();
  // One request of a step on the screen's write path with the messages cleared; what did not end
  // done is said in the error banner.
  template <class R>
  QCoro::Task<std::optional<WriteFlow::Ended<R>>> runStep(WriteFlow::Write<R> w);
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
  WriteFlow* m_writes = nullptr;
  std::optional<QString> m_error;
  std::optional<QString> m_info;
  QString m_resetToken;
};
