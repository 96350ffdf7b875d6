#pragma once
#include <optional>

#include <QCoro/QCoroTask>

#include "widgets/common/account_dialog.h"

class Button;
class TextField;

// Asks for the account password before biometric unlock is turned on, proving it with a full
// remembered sign-in under the account's user name. Closes with true when the back end accepted
// it (also when it then asks for the second factor), false on "Cancel"; dismissal answers nothing.
class ConfirmPasswordDialog : public AccountDialog {
  Q_OBJECT
 public:
  explicit ConfirmPasswordDialog(QWidget* parent = nullptr);
  bool isBusy() const { return m_busy; }
  // Whether the account's user name has been read.
  bool accountRead() const { return m_username.has_value(); }
  QString errorText() const;

 private:
  void confirm();
  QCoro::Task<> _readUser();
  QCoro::Task<> _confirm();
  void render();

  std::optional<QString> m_username;
  bool m_busy = false;
  TextField* m_password;
  TextLabel* m_error;
  Button* m_cancel;
  Button* m_ok;
};
