#include "app/start_up.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <utility>

#include "app/trading_app.h"
#include "services/api_config.h"
#include "services/auth_service.h"
#include "services/biometric_lock.h"
#include "services/currency.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "widgets/common/toast.h"

namespace {
// How long a closed window waits for the back end to hear that its session ended.
constexpr int kFarewellLimitMs = 3000;
// What waits for the first frame while start-up has one to come.
struct StartUpPending {
  QPointer<QObject> context;
  std::function<void()> run;
};
bool g_waitingFirstFrame = false;
QList<StartUpPending>& startUpPending() {
  static QList<StartUpPending> pending;
  return pending;
}

QScreen* startUpScreenUnderPointer() {
  if (QScreen* s = QGuiApplication::screenAt(QCursor::pos())) return s;
  return QGuiApplication::primaryScreen();
}

// The first frame is the sign-in form, or the splash's spinner while a remembered session is looked
// for: neither needs the rates, and the window maps sooner without them and the rest of the fonts.
// They come once that frame is painted (or after a second, should it never be); anything that asks
// for a font before registers the fonts itself.
class StartUpFirstFrame : public QObject {
 public:
  explicit StartUpFirstFrame(QWidget* window) : QObject(window) {
    setObjectName("startUpFirstFrame");
    window->installEventFilter(this);
    QTimer::singleShot(1000, this, &StartUpFirstFrame::done);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    // After the paint has been delivered, not inside it.
    if (e->type() == QEvent::Paint) QMetaObject::invokeMethod(this, &StartUpFirstFrame::done, Qt::QueuedConnection);
    return false;
  }

 private:
  void done() {
    if (m_done) return;
    m_done = true;
    parent()->removeEventFilter(this);
    g_waitingFirstFrame = false;
    for (const StartUpPending& p : std::exchange(startUpPending(), {}))
      if (p.context) QMetaObject::invokeMethod(p.context, p.run, Qt::QueuedConnection);
    Fonts::init();
    // Amounts show in dollars until the rates arrive; nothing waits for them.
    Currency::refreshRate();
    deleteLater();
  }
  bool m_done = false;
};

QCoro::Task<> startUpShowWindow(TradingApp* app) {
  QPointer<TradingApp> self(app);
  co_await BiometricLock::init();
  if (!self) co_return;
  // An app lock left on from an earlier session has nothing to guard when no session can be found.
  if (AuthService::signedOutForSure()) BiometricLock::locked().setValue(false);

  AppToast::setNavigator(app->navigator());
  AuthService::onSessionExpired = &sessionExpiredAction;
  BiometricLock::persistSession = []() -> QCoro::Task<> { co_await AuthService::persistCurrentSession(); };

  app->setWindowState(app->windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
  QScreen* screen = startUpScreenUnderPointer();
  app->resize(StartUp::windowSize(screen ? screen->availableGeometry().size() : QSize()));
  if (screen) {
    QRect frame(QPoint(), app->size());
    frame.moveCenter(screen->availableGeometry().center());
    app->move(frame.topLeft());
  }
  app->setMinimumSize(StartUp::kMinimumSize);
  app->setWindowTitle("Tavlen");
  // The window goes to the window system before its content shows: showing the content sends each
  // widget its Show event, and the first of them starts the accessibility bridge (a D-Bus
  // connection), which need not hold up the map. Nothing is painted in between: the first paint
  // comes from the event loop, after both.
  QList<QWidget*> content;
  for (QWidget* w : app->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (w->isHidden()) continue;
    content << w;
    w->hide();
  }
  app->show();
  for (QWidget* w : content) w->show();
  // Built after the map and before the first paint, which comes from the event loop: the first frame
  // is the first route.
  app->openFirstRoute();
  app->raise();
  app->activateWindow();
  new StartUpFirstFrame(app);
}
}  // namespace

void StartUp::afterFirstFrame(QObject* context, std::function<void()> f) {
  if (g_waitingFirstFrame) startUpPending().append({context, std::move(f)});
  else QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
}

QSize StartUp::windowSize(QSize available) {
  // A display smaller than the usual window (a 1366 x 768 laptop) would leave the window's edges,
  // and the controls there, off the screen: the window takes the display's free area instead.
  const QSize usual(1400, 900);
  if (!available.isValid()) return usual;
  return usual.boundedTo(available).expandedTo(kMinimumSize);
}

bool StartUp::prepare(const QStringList& args, QString* error) {
  QApplication::setApplicationName("Tavlen");
  QApplication::setOrganizationName("Tavlen");
  QApplication::setApplicationDisplayName("Tavlen");
  Resources::init();

  // A back end given on the command line or in TAVLEN_API_BASE must be https, or plain http on
  // this machine: tokens never travel in the clear.
  QString base = qEnvironmentVariable("TAVLEN_API_BASE");
  if (const int i = int(args.indexOf("--api-base")); i >= 0 && i + 1 < args.size()) base = args[i + 1];
  for (const QString& a : args)
    if (a.startsWith("--api-base=")) base = a.mid(int(qstrlen("--api-base=")));
  if (!base.isEmpty() && !ApiConfig::setApiBase(base)) {
    if (error) *error = QString("refusing API base %1: use https, or http on a loopback address").arg(base);
    return false;
  }
  return true;
}

TradingApp* StartUp::open() {
  // The first frame already shows the saved theme.
  ThemeController::load();
  // The saved display currency; its rates are asked for after the first frame.
  Currency::restore();
  g_waitingFirstFrame = true;
  auto* app = new TradingApp(nullptr, true);
  startUpShowWindow(app);
  // Closing the window ends the program once a session that no later run can take up has been
  // ended at the back end (a short wait, and only then).
  QApplication::setQuitOnLastWindowClosed(false);
  QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp, [] {
    []() -> QCoro::Task<> {
      try {
        co_await AuthService::endUnkeptSessionBeforeQuit(kFarewellLimitMs);
      } catch (...) {
      }
      QCoreApplication::quit();
    }();
  });
  return app;
}
