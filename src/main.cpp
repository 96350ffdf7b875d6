#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <cstdio>

#include "ui/theme.h"
#include "app/trading_app.h"
#include "services/api_config.h"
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

  // A back end given on the command line or in TAVLEN_API_BASE must be https, or plain http on
  // this machine: tokens never travel in the clear.
  QString base = qEnvironmentVariable("TAVLEN_API_BASE");
  const QStringList args = QApplication::arguments();
  if (const int i = int(args.indexOf("--api-base")); i >= 0 && i + 1 < args.size()) base = args[i + 1];
  for (const QString& a : args)
    if (a.startsWith("--api-base=")) base = a.mid(int(qstrlen("--api-base=")));
  if (!base.isEmpty() && !ApiConfig::setApiBase(base)) {
    std::fprintf(stderr, "tavlen: refusing API base %s: use https, or http on a loopback address\n",
                 qPrintable(base));
    return 2;
  }

  // The first frame already shows the saved theme.
  ThemeController::load();
  // Amounts show in dollars until the rates arrive; nothing waits for them.
  Currency::init();

  TradingApp app;
  startUp(&app);
  return qapp.exec();
}
