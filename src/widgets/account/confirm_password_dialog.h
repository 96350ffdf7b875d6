#pragma once
#include <optional>

#include <QCoro/QCoroTask>

#include "widgets/common/account_dialog.h"

class Button;
class TextField;
class WriteFlow;

// Asks for the account password before biometric unlock is turned on, proving it with a full
// remembered sign-in under the account's user name. Closes with true when the back end accepted
// it (also when it then asks for the second factor), false on "Cancel"; dismissal answers nothing.
class ConfirmPasswordDialog : public AccountDialog {
  Q_OBJECT
 public:
  // A sign-in whose answer never came: no session came with it, so it is asked again.
  static inline const QString kNoAnswer =
      QStringLiteral("No answer came, so your password could not be confirmed. Try again.");

  explicit ConfirmPasswordDialog(QWidget* parent = nullptr);
  bool isBusy() const;
  // Whether the account's user name has been read.
  bool accountRead() const { return m_username.has_value(); }
  QString errorText() const;

 private:
  void confirm();
  QCoro::Task<> _readUser();
  QCoro::Task<> _confirm();
  void render();

  std::optional<QString> m_username;
  WriteFlow* m_writes = nullptr;
  TextField* m_password;
  TextLabel* m_error;
  Button* m_cancel;
  Button* m_ok;
};
