#include "app/app_routes.h"

#include <QApplication>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/start_up.h"
#include "screens/achievements_screen.h"
#include "screens/forgot_password_screen.h"
#include "screens/goal_planner_screen.h"
#include "screens/home_shell.h"
#include "screens/login_screen.h"
#include "screens/my_strategies_screen.h"
#include "screens/position_history_screen.h"
#include "screens/register_screen.h"
#include "screens/spreads_screen.h"
#include "screens/subscription_screen.h"
#include "screens/trader_card_screen.h"
#include "screens/wrapped_screen.h"
#include "services/auth_service.h"
#include "services/biometric_lock.h"
#include "ui/spinner.h"
#include "widgets/history/recap_history.h"
#include "widgets/common/page.h"

namespace AppRoutes {
const QStringList& names() {
  static const QStringList n{"/dashboard", "/wallets", "/markets", "/leaderboard", "/signals",
                             "/hub", "/notifications", "/settings", "/news"};
  return n;
}

QString _normalise(const QString& name) {
  QString path = name.section('?', 0, 0);
  if (path.size() > 1 && path.endsWith('/')) path.chop(1);
  return path;
}

std::optional<int> tabFor(const std::optional<QString>& name) {
  if (!name) return std::nullopt;
  const int i = int(names().indexOf(_normalise(*name)));
  if (i < 0) return std::nullopt;
  return i;
}
}  // namespace AppRoutes

namespace {
// The spinner page shared by the splash screen and the gate while it checks.
class SpinnerPage : public Page {
 public:
  explicit SpinnerPage(QWidget* parent = nullptr) : Page(parent) {
    setObjectName("spinnerPage");
    auto* lay = new QVBoxLayout(this);
    lay->setAlignment(Qt::AlignCenter);
    lay->addWidget(new Spinner(this));
  }
};

class SplashRouter : public SpinnerPage {
 public:
  SplashRouter() {
    setObjectName("splashRouter");
    // Decides once it stands on the navigator, not while it is being built, and at start-up once
    // the window's first frame (this spinner) is up: the stored session is read from the credential
    // store, whose module and D-Bus would otherwise load before the window maps. Until the answer
    // the spinner stays, so neither the sign-in window nor home shows before it is known which.
    StartUp::afterFirstFrame(this, [this] { _route(); });
  }

 private:
  QCoro::Task<> _route() {
    QPointer<SplashRouter> self(this);
    bool signedIn = false;
    try {
      signedIn = co_await AuthService::isLoggedIn();
    } catch (...) {
      signedIn = false;
    }
    if (!signedIn) BiometricLock::locked().setValue(false);
    if (!self) co_return;
    Navigator* nav = Navigator::of(self);
    if (!nav || nav->currentPage() != self.data()) co_return;
    nav->pushReplacementNamed(signedIn ? "/dashboard" : "/login");
  }
};

class AuthGate : public QWidget {
 public:
  explicit AuthGate(std::function<QWidget*()> guarded) : m_make(std::move(guarded)) {
    setObjectName("authGate");
    m_stack = new QStackedLayout(this);
    m_spinner = new SpinnerPage(this);
    m_stack->addWidget(m_spinner);
    // Checked once here and again only when the session changes: re-checking on every rebuild
    // would tear down the guarded screen (and its kept-alive tabs) on a theme change.
    QObject::connect(&AuthService::sessionChanged(), &NotifierBase::changed, this, [this] { check(); });
    check();
  }

 private:
  QCoro::Task<> check() {
    QPointer<AuthGate> self(this);
    const int generation = ++m_generation;
    bool signedIn = false;
    try {
      signedIn = co_await AuthService::isLoggedIn();
    } catch (...) {
      signedIn = false;
    }
    if (!self || generation != m_generation) co_return;
    if (signedIn) {
      if (m_login) {
        m_login->deleteLater();
        m_login = nullptr;
      }
      if (!m_screen) {
        m_screen = m_make();
        m_stack->addWidget(m_screen);
      }
      m_stack->setCurrentWidget(m_screen);
    } else {
      // The guarded screen belongs to the session that ended.
      if (m_screen) {
        m_screen->deleteLater();
        m_screen = nullptr;
      }
      if (!m_login) {
        m_login = new LoginScreen;
        m_stack->addWidget(m_login);
      }
      m_stack->setCurrentWidget(m_login);
    }
    // The focus the navigator gives this route reaches the screen it shows.
    QWidget* shown = m_stack->currentWidget();
    setFocusProxy(shown);
    if (Navigator* nav = Navigator::of(this); nav && nav->currentPage() == this && !isAncestorOf(QApplication::focusWidget()))
      shown->setFocus(Qt::OtherFocusReason);
  }

  std::function<QWidget*()> m_make;
  QStackedLayout* m_stack;
  QWidget* m_spinner;
  QPointer<QWidget> m_screen;
  QPointer<QWidget> m_login;
  int m_generation = 0;
};
}  // namespace

QWidget* createSplashRouter() { return new SplashRouter; }

QWidget* createAuthGate(std::function<QWidget*()> guarded) { return new AuthGate(std::move(guarded)); }

QWidget* routeFor(const RouteSettings& settings) {
  const QString& name = settings.name;
  if (const auto tab = AppRoutes::tabFor(name)) {
    const int t = *tab;
    return createAuthGate([t] { return new HomeShell(t); });
  }
  if (name == "/login") return new LoginScreen;
  if (name == "/register") return new RegisterScreen;
  if (name == "/forgot-password") return new ForgotPasswordScreen;
  if (name == "/spreads") return createAuthGate([] { return new SpreadsScreen; });
  if (name == "/strategies") return createAuthGate([] { return new MyStrategiesScreen; });
  // The recap pages of one exchange account: RecapHistory::args(connection id, label).
  if (name == RecapHistory::kAchievementsRoute || name == RecapHistory::kWrappedRoute ||
      name == RecapHistory::kTraderCardRoute) {
    const QString id = RecapHistory::connectionIdOf(settings.arguments);
    const QString label = RecapHistory::labelOf(settings.arguments);
    if (name == RecapHistory::kAchievementsRoute) return createAuthGate([id, label] { return new AchievementsScreen(id, label); });
    if (name == RecapHistory::kWrappedRoute) return createAuthGate([id, label] { return new WrappedScreen(id, label); });
    return createAuthGate([id, label] { return new TraderCardScreen(id, label); });
  }
  if (name == "/subscription") return createAuthGate([] { return new SubscriptionScreen; });
  if (name == "/goal-planner") return createAuthGate([] { return new GoalPlannerScreen; });
  if (name == "/position-history") {
    if (!settings.arguments.canConvert<ExchangeConnection>()) return nullptr;
    const ExchangeConnection connection = settings.arguments.value<ExchangeConnection>();
    return createAuthGate([connection] { return new PositionHistoryScreen(connection); });
  }
  return nullptr;
}
