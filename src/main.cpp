#include <QApplication>
#include <QCursor>
#include <QScreen>

#include "app/theme.h"
#include "app/trading_app.h"
#include "services/auth_service.h"
#include "services/biometric_lock.h"
#include "services/currency.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "widgets/toast.h"

namespace {
QScreen* screenUnderPointer() {
  if (QScreen* s = QGuiApplication::screenAt(QCursor::pos())) return s;
  return QGuiApplication::primaryScreen();
}

QCoro::Task<> startUp(TradingApp* app) {
  co_await BiometricLock::init();

  AppToast::setNavigator(app->navigator());
  AuthService::onSessionExpired = &sessionExpiredAction;
  BiometricLock::persistSession = []() -> QCoro::Task<> { co_await AuthService::persistCurrentSession(); };

  app->setWindowState(app->windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
  app->resize(1400, 900);
  if (QScreen* screen = screenUnderPointer()) {
    QRect frame(QPoint(), app->size());
    frame.moveCenter(screen->availableGeometry().center());
    app->move(frame.topLeft());
  }
  app->setMinimumSize(800, 600);
  app->setWindowTitle("Tavlen");
  app->show();
  app->raise();
  app->activateWindow();
}
}  // namespace

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  QApplication::setApplicationName("Tavlen");
  QApplication::setOrganizationName("Tavlen");
  QApplication::setApplicationDisplayName("Tavlen");
  Fonts::init();

  // The first frame already shows the saved theme.
  ThemeController::load();
  // Amounts show in dollars until the rates arrive; nothing waits for them.
  Currency::init();

  TradingApp app;
  startUp(&app);
  return qapp.exec();
}
