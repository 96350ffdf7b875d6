#include "ui/navigator.h"

#include <QPainter>
#include <QResizeEvent>

#include "ui/theme.h"
#include "ui/anim.h"
#include "ui/style.h"

namespace {
QPointer<Navigator> g_rootNavigator;
}

Navigator::Navigator(QWidget* parent) : QWidget(parent) {
  setObjectName("navigator");
  m_transition = new Anim(this, 1.0);
  m_transition->onTick = [this] { update(); };
  m_transition->onFinished = [this] {
    m_fromShot = {};
    m_toShot = {};
    if (QWidget* top = currentPage()) top->show();
    update();
  };
}

Navigator::~Navigator() {
  // Anyone still waiting for a route's result hears "nothing" rather than waiting forever.
  auto routes = std::move(m_routes);
  m_routes.clear();
  for (auto& r : routes) r.result.complete(QVariant());
}

Navigator* Navigator::of(const QWidget* w) {
  for (QObject* p = w ? w->parent() : nullptr; p; p = p->parent())
    if (auto* n = qobject_cast<Navigator*>(p)) return n;
  return g_rootNavigator;
}

Navigator* Navigator::root() { return g_rootNavigator; }
void Navigator::setRoot(Navigator* n) { g_rootNavigator = n; }

QWidget* Navigator::buildRoute(const RouteSettings& settings) const {
  return m_factory ? m_factory(settings) : nullptr;
}

QWidget* Navigator::currentPage() const { return m_routes.empty() ? nullptr : m_routes.back().page.data(); }

QStringList Navigator::routeNames() const {
  QStringList names;
  for (const auto& r : m_routes) names << r.settings.name;
  return names;
}

RouteSettings Navigator::settingsOf(const QWidget* page) const {
  for (const auto& r : m_routes)
    if (r.page == page) return r.settings;
  return {};
}

void Navigator::adopt(QWidget* page) {
  page->setParent(this);
  page->setGeometry(rect());
}

void Navigator::showTop(QWidget* previous, bool forward) {
  QWidget* top = currentPage();
  if (!top) return;
  top->setGeometry(rect());
  for (const auto& r : m_routes)
    if (r.page && r.page != top) r.page->hide();
  const bool animate = Anim::enabled() && previous && previous != top && isVisible() && width() > 0;
  if (!animate) {
    top->show();
    top->raise();
    top->setFocus();
    Q_EMIT routesChanged();
    return;
  }
  // Animate pictures, not live layouts: the outgoing page fades while the incoming one slides in.
  m_forward = forward;
  m_fromShot = previous->grab();
  top->ensurePolished();
  m_toShot = top->grab();
  if (previous->parentWidget() == this) previous->hide();
  top->hide();
  top->raise();
  m_transition->start(0.0, 1.0, Style::kPageTransitionMs, QEasingCurve::OutCubic);
  top->setFocus();
  Q_EMIT routesChanged();
}

void Navigator::dispose(Route& r, const QVariant& result) {
  if (r.page) {
    r.page->hide();
    r.page->deleteLater();
  }
  r.result.complete(result);
}

Future<QVariant> Navigator::push(QWidget* page, RouteSettings settings) {
  QWidget* previous = currentPage();
  adopt(page);
  m_routes.push_back(Route{page, std::move(settings), {}});
  auto f = m_routes.back().result.future();
  showTop(previous, true);
  return f;
}

Future<QVariant> Navigator::pushNamed(const QString& name, QVariant arguments) {
  RouteSettings s{name, std::move(arguments)};
  QWidget* page = buildRoute(s);
  if (!page) return Future<QVariant>::ready(QVariant());
  return push(page, std::move(s));
}

Future<QVariant> Navigator::pushReplacement(QWidget* page, RouteSettings settings, QVariant result) {
  if (m_routes.empty()) return push(page, std::move(settings));
  QWidget* previous = currentPage();
  Route old = std::move(m_routes.back());
  m_routes.pop_back();
  adopt(page);
  m_routes.push_back(Route{page, std::move(settings), {}});
  auto f = m_routes.back().result.future();
  showTop(previous, true);
  dispose(old, result);
  return f;
}

Future<QVariant> Navigator::pushReplacementNamed(const QString& name, QVariant arguments) {
  RouteSettings s{name, std::move(arguments)};
  QWidget* page = buildRoute(s);
  if (!page) return Future<QVariant>::ready(QVariant());
  return pushReplacement(page, std::move(s));
}

Future<QVariant> Navigator::pushAndRemoveUntil(QWidget* page, RouteSettings settings, const RoutePredicate& keep) {
  QWidget* previous = currentPage();
  std::vector<Route> removed;
  while (!m_routes.empty() && !keep(m_routes.back().settings)) {
    removed.push_back(std::move(m_routes.back()));
    m_routes.pop_back();
  }
  adopt(page);
  m_routes.push_back(Route{page, std::move(settings), {}});
  auto f = m_routes.back().result.future();
  showTop(previous, true);
  // Results are delivered after the stack is final, so a waiter sees the new state.
  for (auto& r : removed) dispose(r, QVariant());
  return f;
}

Future<QVariant> Navigator::pushNamedAndRemoveUntil(const QString& name, const RoutePredicate& keep) {
  RouteSettings s{name, {}};
  QWidget* page = buildRoute(s);
  if (!page) return Future<QVariant>::ready(QVariant());
  return pushAndRemoveUntil(page, std::move(s), keep);
}

bool Navigator::pop(QVariant result) {
  if (!canPop()) return false;
  QWidget* previous = currentPage();
  Route old = std::move(m_routes.back());
  m_routes.pop_back();
  showTop(previous, false);
  dispose(old, result);
  return true;
}

void Navigator::popUntil(const RoutePredicate& keep) {
  QWidget* previous = currentPage();
  std::vector<Route> removed;
  while (m_routes.size() > 1 && !keep(m_routes.back().settings)) {
    removed.push_back(std::move(m_routes.back()));
    m_routes.pop_back();
  }
  if (removed.empty()) return;
  showTop(previous, false);
  for (auto& r : removed) dispose(r, QVariant());
}

void Navigator::resizeEvent(QResizeEvent*) {
  for (const auto& r : m_routes)
    if (r.page) r.page->setGeometry(rect());
}

void Navigator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), AppColors::of(this).background());
  if (m_fromShot.isNull() && m_toShot.isNull()) return;
  const double t = m_transition->value();
  const double shift = width() * 0.06;
  if (m_forward) {
    p.setOpacity(1.0 - t);
    p.drawPixmap(0, 0, m_fromShot);
    p.setOpacity(t);
    p.drawPixmap(QPointF((1.0 - t) * shift, 0), m_toShot);
  } else {
    p.setOpacity(t);
    p.drawPixmap(0, 0, m_toShot);
    p.setOpacity(1.0 - t);
    p.drawPixmap(QPointF(t * shift, 0), m_fromShot);
  }
}
