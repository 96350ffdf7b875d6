#include "ui/navigator.h"

#include "ui/write_hold.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>

#include "ui/theme.h"
#include "ui/anim.h"
#include "ui/layouts.h"
#include "ui/focus/on_open.h"
#include "ui/style.h"
#include "ui/focus/into_view.h"
#include "ui/focus/ring.h"

namespace {
QPointer<Navigator> g_rootNavigator;
}

// Above the pages while a transition plays: the outgoing page's picture fading over the incoming
// one's, which slides into place. The incoming page is already shown, laid out and focused
// underneath, so nothing is ever drawn from a hidden page.
class PageTransitionCover : public QWidget {
 public:
  explicit PageTransitionCover(Navigator* nav) : QWidget(nav), m_nav(nav) {
    setObjectName("pageTransitionCover");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // It fills itself: each frame repaints the cover alone, not the live pages beneath it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
  }
  QPixmap from;
  QPixmap to;
  bool forward = true;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background());
    const double t = m_nav->transitionValue();
    const double shift = width() * 0.06;
    if (forward) {
      p.setOpacity(1.0 - t);
      p.drawPixmap(0, 0, from);
      p.setOpacity(t);
      p.drawPixmap(QPointF((1.0 - t) * shift, 0), to);
    } else {
      p.setOpacity(t);
      p.drawPixmap(0, 0, to);
      p.setOpacity(1.0 - t);
      p.drawPixmap(QPointF(t * shift, 0), from);
    }
  }

 private:
  Navigator* m_nav;
};

Navigator::Navigator(QWidget* parent) : QWidget(parent) {
  setObjectName("navigator");
  FocusRing::watchInput();
  // A control a page's scroll area holds is scrolled into view when it takes the focus, also when
  // the focus comes from outside the area (a bar pinned above it), which the area itself ignores.
  keepFocusInView(this, [this] { return std::pair{0, height()}; });
  m_cover = new PageTransitionCover(this);
  m_transition = new Anim(this, 1.0);
  m_transition->onTick = [this] { m_cover->update(); };
  m_transition->onFinished = [this] {
    m_cover->hide();
    m_cover->from = {};
    m_cover->to = {};
  };
}

Navigator::~Navigator() {
  // Anyone still waiting for a route's result hears "nothing" rather than waiting forever, from the
  // event loop once this navigator and its pages are gone: resumed here, it would run inside a page
  // half taken apart.
  auto routes = std::move(m_routes);
  m_routes.clear();
  for (auto& r : routes) completeFromEventLoop(r.result, QVariant());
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

void Navigator::showTop(QWidget* previous, bool forward, const FocusReturn* back) {
  QWidget* top = currentPage();
  if (!top) return;
  top->setGeometry(rect());
  const bool animate = Anim::enabled() && previous && previous != top && previous->isVisible() && isVisible() &&
                       width() > 0;
  // The incoming page is shown before anything pictures either page. Picturing makes Qt deliver
  // the window's pending resizes from inside the grab, also to a page that was never shown; a page
  // that re-arranges its children on resize then leaves them in a state that never paints.
  top->show();
  top->raise();
  focusPage(top, back);
  if (animate) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QLayout* l = top->layout()) l->activate();
    m_cover->from = previous->grab();
    {
      // The live page takes over when the cover lifts: the picture shows its entrances as they
      // will stand then, not at their first instant, when they have drawn nothing yet.
      const Anim::PictureAhead ahead(Style::kPageTransitionMs);
      m_cover->to = top->grab();
    }
    m_cover->forward = forward;
    m_cover->setGeometry(rect());
    m_cover->show();
    m_cover->raise();
    m_transition->start(0.0, 1.0, Style::kPageTransitionMs, QEasingCurve::OutCubic);
  } else if (m_transition->running()) {
    m_transition->finish();
  }
  for (const auto& r : m_routes)
    if (r.page && r.page != top) r.page->hide();
  if (previous && previous != top && previous->parentWidget() == this) previous->hide();
  Q_EMIT routesChanged();
}

void Navigator::dispose(Route& r, const QVariant& result) {
  if (r.page) {
    r.page->hide();
    r.page->deleteLater();
  }
  r.result.complete(result);
}

Future<QVariant> Navigator::placeOnTop(QWidget* page, RouteSettings settings, QWidget* previous) {
  const FocusReturn opener = FocusReturn::here();
  // The page below stops looking for a field of its own to put the focus on: the focus is now above it.
  if (!m_routes.empty()) delete m_routes.back().opening;
  adopt(page);
  m_routes.push_back(Route{page, std::move(settings), {}, opener});
  auto f = m_routes.back().result.future();
  showTop(previous, true);
  return f;
}

Future<QVariant> Navigator::push(QWidget* page, RouteSettings settings) {
  return placeOnTop(page, std::move(settings), currentPage());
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
  auto f = placeOnTop(page, std::move(settings), previous);
  // Popped, the new page gives the focus back to what opened the one it replaced.
  m_routes.back().opener = old.opener;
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
  auto f = placeOnTop(page, std::move(settings), previous);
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
  showTop(previous, false, &old.opener);
  QWidget* top = currentPage();
  dispose(old, result);
  // What awaited the page may have hidden or rebuilt its opener on the answer (a list read again),
  // and Qt then hands its focus, ringed, to the next control: it goes back to the opener instead.
  if (QWidget* w = old.opener.widget(); w && top && top->isAncestorOf(w) && !w->hasFocus() && !w->isVisible())
    old.opener.restore(top);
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
  // The focus goes back to what opened the lowest page removed.
  showTop(previous, false, &removed.back().opener);
  for (auto& r : removed) dispose(r, QVariant());
}

namespace {
const char* const kSignedOutPageProperty = "tavlenSignedOutPage";
}

void Navigator::markSignedOutPage(QWidget* page) { page->setProperty(kSignedOutPageProperty, true); }

bool Navigator::showsSignedOutPage() const {
  // A guarded route showing the sign-in screen in place does not count: that is where a session
  // that just ended leaves the user, and the user must hear why.
  QWidget* top = currentPage();
  return top && top->property(kSignedOutPageProperty).toBool();
}

double Navigator::transitionValue() const { return m_transition->value(); }
QPixmap Navigator::arrivingPicture() const { return m_cover->to; }

bool Navigator::transitionRunning() const { return m_transition->running(); }

void Navigator::focusPage(QWidget* page, const FocusReturn* back) {
  // Back on a page (a pushed page popped), the focus returns to what opened the page above it, with
  // its ring when the keyboard did.
  if (back && back->restore(page)) return;
  // A page pushed over another opens where the first key sends nothing, ringed, as a dialog does;
  // one that reads first moves on to its field once that shows.
  if (!back && canPop() && m_routes.back().page == page) {
    auto* opening = new OpeningFocus(page, page, OpeningFocus::Kind::Page, page);
    m_routes.back().opening = opening;
    opening->open();
    return;
  }
  // Otherwise to where it was inside the page, or the page itself takes it, so that its shortcuts
  // work without a click.
  QWidget* inner = page->focusWidget();
  if (inner && inner != page && page->isAncestorOf(inner) && inner->isVisibleTo(page) && inner->isEnabled())
    inner->setFocus(Qt::OtherFocusReason);
  else
    page->setFocus(Qt::OtherFocusReason);
}

bool Navigator::goBack() {
  if (!canPop()) return false;
  if (holdsWrite(currentPage())) {
    Q_EMIT backWaits(currentPage());
    return false;
  }
  if (auto* own = dynamic_cast<PageBack*>(currentPage()))
    own->goBack();
  else
    pop();
  return true;
}

void Navigator::keyPressEvent(QKeyEvent* e) {
  // Reaching here, the key went unused by everything between the focus and the navigator.
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && canPop()) {
    goBack();
    e->accept();
    return;
  }
  // A page that scrolls scrolls by the keys no control took.
  if (scrollByKey(currentPage(), QApplication::focusWidget(), e)) {
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

void Navigator::resizeEvent(QResizeEvent*) {
  for (const auto& r : m_routes)
    if (r.page) r.page->setGeometry(rect());
  m_cover->setGeometry(rect());
}

void Navigator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), AppColors::of(this).background());
}
