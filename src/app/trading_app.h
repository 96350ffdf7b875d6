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
  // The first route comes at once, or, with firstRouteLater, when openFirstRoute() is called: start-up
  // maps the window first, since building the sign-in form (and the fonts it needs) would hold up the map.
  explicit TradingApp(QWidget* parent = nullptr, bool firstRouteLater = false);
  ~TradingApp() override;

  // The sign-in form when there is surely no session, else the splash that looks for one.
  void openFirstRoute();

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
