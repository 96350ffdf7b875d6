#pragma once
#include <QPointer>
#include <QWidget>

class Navigator;
class OverlayHost;
class SnackBarHost;
class Anim;

// The application's window content: the routes, the dialogs and sheets above them, the snack
// bars and toasts, and the lock cover over everything while the app is locked.
class TradingApp : public QWidget {
  Q_OBJECT
 public:
  explicit TradingApp(QWidget* parent = nullptr);
  ~TradingApp() override;

  static TradingApp* instance();
  Navigator* navigator() const { return m_navigator; }
  OverlayHost* overlays() const { return m_overlays; }
  SnackBarHost* snackBars() const { return m_snackBars; }
  QWidget* lockCover() const { return m_lock; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void applyTheme(bool animate);
  void updateLock();

  Navigator* m_navigator;
  OverlayHost* m_overlays;
  SnackBarHost* m_snackBars;
  QPointer<QWidget> m_lock;
  QPointer<QWidget> m_focusBeforeLock;
  QPointer<QWidget> m_fade;
};

// The application-wide end of a session: the sign-in screen becomes the only route (open
// dialogs close with it) and a snack bar says why.
void sessionExpiredAction();
