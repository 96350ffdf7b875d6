#include "app/trading_app.h"

#include <QApplication>
#include <QPainter>

#include "app/app_routes.h"
#include "ui/theme.h"
#include "screens/lock_screen.h"
#include "screens/login_screen.h"
#include "screens/sign_in_flow.h"
#include "services/auth_service.h"
#include "services/biometric_lock.h"
#include "services/session_store/session_store.h"
#include "ui/anim.h"
#include "ui/layers.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/scroll_style.h"
#include "ui/snack_bar.h"
#include "ui/style.h"

namespace {
QPointer<TradingApp> g_app;

// The old look as a picture, fading out over the re-themed window.
class ThemeFade : public QWidget {
 public:
  ThemeFade(QWidget* parent, QPixmap shot) : QWidget(parent), m_shot(std::move(shot)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_anim = new Anim(this, 1.0);
    m_anim->onTick = [this] { update(); };
    m_anim->onFinished = [this] { deleteLater(); };
  }
  void run() { m_anim->start(1.0, 0.0, Style::kThemeFadeMs, QEasingCurve::Linear); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setOpacity(m_anim->value());
    p.drawPixmap(0, 0, m_shot);
  }

 private:
  QPixmap m_shot;
  Anim* m_anim;
};
}  // namespace

TradingApp::TradingApp(QWidget* parent, bool firstRouteLater) : QWidget(parent) {
  setObjectName("tradingApp");
  g_app = this;
  m_navigator = new Navigator(this);
  Layers::place(this, m_navigator, Layers::Routes);
  m_navigator->setRouteFactory(&routeFor);
  Navigator::setRoot(m_navigator);

  m_overlays = new OverlayHost(this);
  Layers::place(this, m_overlays, Layers::Overlays);
  m_overlays->hide();
  OverlayHost::setRoot(m_overlays);
  // A dialog a background task opens while the app is locked waits under the lock with the rest,
  // asleep, and the keyboard stays with the lock.
  connect(m_overlays, &OverlayHost::stackChanged, this, [this] {
    if (!m_lock || !m_overlays->isVisible()) return;
    m_overlays->hide();
    QWidget* had = m_lock->focusWidget();
    (had ? had : m_lock.data())->setFocus(Qt::OtherFocusReason);
  });

  m_snackBars = new SnackBarHost(this);
  SnackBarHost::setRoot(m_snackBars);
  // The word that a remembered session could not be kept may come well after the sign-in: once the
  // credential store has answered its own prompt, or given no answer for the time one takes.
  connect(&SessionStore::noticeNotifier(), &NotifierBase::changed, this, [] { SignInFlow::showSessionStoreNotice(); });

  applyTheme(false);
  ThemeController::mode().listen(this, [this] { applyTheme(true); });
  BiometricLock::locked().listen(this, [this] { updateLock(); });
  updateLock();

  if (!firstRouteLater) openFirstRoute();
}

TradingApp::~TradingApp() {
  if (Navigator::root() == m_navigator) Navigator::setRoot(nullptr);
  if (OverlayHost::root() == m_overlays) OverlayHost::setRoot(nullptr);
  if (SnackBarHost::root() == m_snackBars) SnackBarHost::setRoot(nullptr);
}

TradingApp* TradingApp::instance() { return g_app; }

void TradingApp::openFirstRoute() {
  if (m_navigator->currentPage()) return;
  // Without a session to look for, the sign-in form is the first frame: nothing needs the credential
  // store. Otherwise the splash waits for the store (within its time limit) to say which screen.
  if (AuthService::signedOutForSure())
    m_navigator->pushNamed("/login");
  else
    m_navigator->push(createSplashRouter(), RouteSettings{"/", {}});
}

void TradingApp::applyTheme(bool animate) {
  const AppTheme& theme = ThemeController::isDark() ? AppColors::darkTheme() : AppColors::lightTheme();
  if (animate && isVisible() && Anim::enabled()) {
    if (m_fade) m_fade->deleteLater();
    auto* fade = new ThemeFade(this, grab());
    m_fade = fade;
    fade->setGeometry(rect());
    Layers::place(this, fade, Layers::ThemeFade);
    fade->show();
    fade->run();
  }
  ScrollStyle::install();
  QApplication::setPalette(theme.palette());
  // Everything paints its colours from the theme at paint time: one repaint re-themes the window.
  for (QWidget* w : findChildren<QWidget*>()) w->update();
  update();
}

void TradingApp::updateLock() {
  const bool locked = BiometricLock::locked().value();
  if (locked && !m_lock) {
    m_focusBeforeLock = QApplication::focusWidget();
    auto* lock = new LockScreen(this);
    m_lock = lock;
    lock->setGeometry(rect());
    Layers::place(this, lock, Layers::Lock);
    lock->show();
    lock->setFocus();
    // Routes and dialogs keep their state underneath, but sleep: hidden, their polls, ticks and
    // spinners stop, and they catch up once when the lock opens.
    m_navigator->hide();
    m_overlays->hide();
  } else if (!locked && m_lock) {
    m_navigator->show();
    m_overlays->setVisible(m_overlays->count() > 0);
    m_lock->deleteLater();
    m_lock = nullptr;
    // The keyboard goes back where it was, unless a dialog opened over that meanwhile: then to the
    // top dialog, never to a field beneath a barrier.
    QWidget* back = m_focusBeforeLock;
    if (!back || !back->isVisible() || m_overlays->covers(back)) {
      back = m_overlays->topContent();
      while (back && back->parentWidget() != m_overlays) back = back->parentWidget();
    }
    if (!back) back = m_navigator->currentPage();
    if (back) back->setFocus(Qt::OtherFocusReason);
  }
}

void TradingApp::resizeEvent(QResizeEvent*) {
  m_navigator->setGeometry(rect());
  m_overlays->setGeometry(rect());
  if (m_lock) m_lock->setGeometry(rect());
  if (m_fade) m_fade->setGeometry(rect());
}

void TradingApp::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), AppColors::of(this).background());
}

void sessionExpiredAction() {
  Navigator* nav = Navigator::root();
  if (!nav) return;
  // A remembered session refused while the user signs in, signs up or resets a password belonged
  // to nobody on screen: its tokens are already gone, and what is being typed stays.
  if (nav->showsSignedOutPage()) return;
  if (OverlayHost* overlays = OverlayHost::root()) overlays->closeAll();
  nav->pushAndRemoveUntil(new LoginScreen, RouteSettings{}, &Navigator::removeAll);
  if (SnackBarHost* snacks = SnackBarHost::root())
    snacks->show("Your session expired. Please sign in again.", SnackKind::Notice, 4000);
}
