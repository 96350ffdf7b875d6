#pragma once
#include <QWidget>
#include <optional>

#include <QCoro/QCoroTask>

class AuthBanner;
class TextField;
class CheckRow;
class Button;
class StatsGrid;
namespace SignInFlow {
class GoogleSignIn;
}

// The way in for a signed-out user: user name or e-mail address and password (then the
// second-factor code when the account has one), or Google in the default browser. Sign-up and
// password reset are pushed over it and come back with a notice.
class LoginScreen : public QWidget {
  Q_OBJECT
 public:
  explicit LoginScreen(QWidget* parent = nullptr);

  // "12400" → "12,400": a comma before every complete group of three digits from the right.
  static QString _formatCount(int count);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<> _loadAssetCount();
  QCoro::Task<> _login();
  QCoro::Task<> _openRegister();
  QCoro::Task<> _openForgotPassword();
  QWidget* _buildFormContent();
  void _goHome();
  void render();

  TextField* m_username = nullptr;
  TextField* m_password = nullptr;
  CheckRow* m_remember = nullptr;
  Button* m_signIn = nullptr;
  SignInFlow::GoogleSignIn* m_googleSignIn = nullptr;
  AuthBanner* m_noticeBanner = nullptr;
  AuthBanner* m_storeBanner = nullptr;
  AuthBanner* m_errorBanner = nullptr;
  StatsGrid* m_stats = nullptr;

  bool m_busy = false;
  std::optional<QString> m_error;
  std::optional<QString> m_notice;
  std::optional<QString> m_storeNotice;
  std::optional<int> m_assetCount;
};
