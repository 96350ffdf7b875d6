#pragma once
#include <QImage>
#include <QStringList>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/auth_service.h"
#include "ui/load_state.h"
#include "widgets/common/account_dialog.h"

class Button;
class AuthBanner;
class LoadPane;
class WriteFlow;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
class TextField;

// Turning the second sign-in factor on: the QR image and secret from the back end, a code from
// the authenticator app, then the backup codes. Its result is true only when it closes through
// "Done" or the close icon after enabling succeeded.
class TwoFactorSetupDialog : public AccountDialog {
  Q_OBJECT
 public:
  explicit TwoFactorSetupDialog(QWidget* parent = nullptr);

  // The image in a data address ("data:image/png;base64,…"): the base64 after the last ",".
  // A null image when that is not base64 or not an image.
  static QImage qrImage(const QString& dataAddress);

  std::optional<QStringList> backupCodes() const { return m_backupCodes; }
  bool isBusy() const;

 private:
  void loadSetup();
  QCoro::Task<> _loadSetup();
  void enable();
  QCoro::Task<> _enable();
  void render();
  void showBackupCodes();

  LoadState<TwoFactorSetup> m_setup;
  std::optional<QStringList> m_backupCodes;
  WriteFlow* m_writes = nullptr;

  LoadPane* m_pane;
  QStackedLayout* m_steps;  // the form, then the backup codes
  QWidget* m_formView;
  QLabel* m_qr;
  Button* m_secretChip;
  TextField* m_code;
  TextLabel* m_enableError;
  Button* m_verify;
  QWidget* m_codesView;
  QVBoxLayout* m_codesList;
};

// Shows the setup dialog over context; false when it was dismissed.
QCoro::Task<bool> showTwoFactorSetupDialog(QWidget* context);

// Turning the second factor off with the password and an authenticator or backup code. Closes with
// true once it is off, false on "Cancel".
class DisableTwoFactorDialog : public AccountDialog {
  Q_OBJECT
 public:
  explicit DisableTwoFactorDialog(QWidget* parent = nullptr);

  bool isBusy() const;
  bool usesBackupCode() const { return m_useBackup; }
  // A request left and no answer came: two-factor may be off already.
  bool answerLost() const { return m_answerLost; }
  QString errorText() const;

 Q_SIGNALS:
  void answerWasLost();

 private:
  void submit();
  QCoro::Task<> _submit();
  void setBackup(bool on);
  void render();

  WriteFlow* m_writes = nullptr;
  bool m_useBackup = false;
  bool m_answerLost = false;
  TextField* m_password;
  TextField* m_code;
  Button* m_switchKind;
  AuthBanner* m_error;
  Button* m_cancel;
  Button* m_disable;
};

enum class DisableOutcome { NotDisabled, Disabled, MaybeDisabled };
// Shows the disable dialog over context: Disabled on an exact true, MaybeDisabled when an answer
// was lost on the way, else NotDisabled.
QCoro::Task<DisableOutcome> showDisableTwoFactorDialog(QWidget* context);
