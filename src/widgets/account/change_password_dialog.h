#pragma once
#include <optional>

#include <QCoro/QCoroTask>

#include "widgets/common/account_dialog.h"

class Button;
class AuthBanner;
class TextField;
class WriteFlow;

// Replaces the account password: the current one and the new one twice, checked here before
// anything is sent. Closes with true after a successful change; the close icon and a dismissal
// answer nothing. The session in use stays as it is.
class ChangePasswordDialog : public AccountDialog {
  Q_OBJECT
 public:
  explicit ChangePasswordDialog(QWidget* parent = nullptr);

  // The first rule the texts (as typed) break, or nothing.
  static std::optional<QString> validate(const QString& current, const QString& next, const QString& confirmation);
  // What a change whose answer never came says: it may have happened.
  static const QString kMayHaveChanged;

  bool isSaving() const;
  QString errorText() const;

 private:
  TextField* passwordField(const QString& caption, const QString& hint, const QString& name);
  void submit();
  QCoro::Task<> _submit();

  WriteFlow* m_writes = nullptr;
  AuthBanner* m_error;
  TextField* m_current;
  TextField* m_next;
  TextField* m_confirm;
  Button* m_update;
};
