#pragma once
#include <QWidget>
#include <optional>

#include <QCoro/QCoroTask>

#include "ui/navigator.h"

class AuthBanner;
class TextField;
class Button;
class WriteFlow;
namespace SignInFlow {
class GoogleSignIn;
}

// Creates an account: user name, e-mail address, password with confirmation and an optional
// referral code, or a Google sign-in instead. Closes with the new user name once the e-mail
// verification screen it opens has closed; without a result through "Sign in" (and Esc), which
// waits while a sign-up is out: its answer decides where the user goes.
class RegisterScreen : public QWidget, public PageBack {
  Q_OBJECT
 public:
  // What a sign-up whose answer never came says, over a way to sign in and one to enter the code.
  static inline const QString kMayHaveRegistered = QStringLiteral(
      "The account may have been created. Sign in, or enter the code from your e-mail, before registering again.");

  explicit RegisterScreen(QWidget* parent = nullptr);
  void goBack() override { _back(); }
  // What the form's line says, as it is drawn next.
  std::optional<QString> errorText() const { return m_error; }

  // The first rule the fields break, or nothing. The user name and e-mail address are taken
  // trimmed, the passwords as typed.
  static std::optional<QString> _validate(const QString& username, const QString& email, const QString& password,
                                          const QString& confirm);

 private:
  QCoro::Task<> _register();
  // After a lost answer: on to the e-mail check for the address typed, then back to sign-in.
  QCoro::Task<> _verify(QString email, QString username);
  void _back();
  // A sign-up is out, or the e-mail check opened from here is showing.
  bool isBusy() const;
  QWidget* _buildFormContent();
  void render();

  TextField* m_username = nullptr;
  TextField* m_email = nullptr;
  TextField* m_password = nullptr;
  TextField* m_confirm = nullptr;
  TextField* m_referral = nullptr;
  QWidget* m_referralPart = nullptr;
  Button* m_referralLink = nullptr;
  Button* m_create = nullptr;
  SignInFlow::GoogleSignIn* m_googleSignIn = nullptr;
  AuthBanner* m_errorBanner = nullptr;
  QWidget* m_lostActions = nullptr;
  // The sign-up whose answer was lost (user name, e-mail): its account may exist.
  std::optional<std::pair<QString, QString>> m_lost;

  bool m_verifying = false;  // the e-mail check opened from here is showing
  WriteFlow* m_writes = nullptr;
  bool m_referralShown = false;
  std::optional<QString> m_error;
};
