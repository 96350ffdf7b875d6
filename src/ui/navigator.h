#pragma once
#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>

#include "ui/async.h"
#include "ui/focus/after_close.h"

class Anim;
class OpeningFocus;
class PageTransitionCover;

// What a route was pushed with: its name (empty for unnamed routes) and arguments.
struct RouteSettings {
  QString name;
  QVariant arguments;
};

// A pushed page whose back control has rules of its own (a step to return to first, a request
// that must answer before the page may go) implements this; Esc then goes back through those
// rules instead of popping the page.
class PageBack {
 public:
  virtual ~PageBack() = default;
  // What the page's back control does.
  virtual void goBack() = 0;
};

// A stack of page widgets filling the window. The top page shows; the others keep their state
// underneath. push() gives a Future that completes with the value the page is popped with
// (an invalid QVariant when it was popped without one, replaced or removed).
// Esc goes back from a pushed page, as its back arrow does (through PageBack where the page has
// one), unless something on the page used the key itself (a field, an open menu).
// A page pushed over another opens as a dialog does (OpeningFocus): ringed on its first control
// where the first key sends nothing, its back arrow only when it has nothing else; and, as the
// window shrinks, the control that has the focus stays in view (keepFocusInView).
class Navigator : public QWidget {
  Q_OBJECT
 public:
  using RouteFactory = std::function<QWidget*(const RouteSettings&)>;
  using RoutePredicate = std::function<bool(const RouteSettings&)>;

  explicit Navigator(QWidget* parent = nullptr);
  ~Navigator() override;

  // The navigator whose page holds w (the nearest one up the tree).
  static Navigator* of(const QWidget* w);
  // The application's root navigator (the "navigator key"); null until the window exists.
  static Navigator* root();
  static void setRoot(Navigator* n);

  void setRouteFactory(RouteFactory f) { m_factory = std::move(f); }
  // The page for a name through the route factory, or null for an unknown name.
  QWidget* buildRoute(const RouteSettings& settings) const;

  Future<QVariant> push(QWidget* page, RouteSettings settings = {});
  // Unknown names push nothing; the Future is complete at once.
  Future<QVariant> pushNamed(const QString& name, QVariant arguments = {});
  // The current route completes with result and the new page takes its place.
  Future<QVariant> pushReplacement(QWidget* page, RouteSettings settings = {}, QVariant result = {});
  Future<QVariant> pushReplacementNamed(const QString& name, QVariant arguments = {});
  // Pushes page, then removes the routes below it until keep() holds for one (never, with a
  // predicate that always answers false: the page becomes the only route).
  Future<QVariant> pushAndRemoveUntil(QWidget* page, RouteSettings settings, const RoutePredicate& keep);
  Future<QVariant> pushNamedAndRemoveUntil(const QString& name, const RoutePredicate& keep);
  static bool removeAll(const RouteSettings&) { return false; }

  bool canPop() const { return m_routes.size() > 1; }
  // Pops the top route with result; does nothing on the last route.
  bool pop(QVariant result = {});
  // What Esc and a page's back arrow do: the page's own back rule (PageBack) or a pop. A page that
  // is writing (holdsWrite) is not left until its write has ended, so its outcome is told where it
  // was started (backWaits says so, for the page to be told why); the answer says whether
  // anything was done.
  bool goBack();
  void popUntil(const RoutePredicate& keep);

  int depth() const { return int(m_routes.size()); }
  QWidget* currentPage() const;
  QStringList routeNames() const;
  RouteSettings settingsOf(const QWidget* page) const;
  bool isCurrent(const QWidget* page) const { return currentPage() == page; }
  // Pages a signed-out user works in (sign-in, sign-up, reset, verification) mark themselves, so
  // that the end of a session nobody was using can pass without disturbing them.
  static void markSignedOutPage(QWidget* page);
  // The top page is one of them.
  bool showsSignedOutPage() const;
  // The page transition's progress, 0 to 1 (1 when none plays).
  double transitionValue() const;
  bool transitionRunning() const;
  // The picture the running transition brings its page in with (tests).
  QPixmap arrivingPicture() const;

 Q_SIGNALS:
  void routesChanged();
  // Esc or the back arrow was refused because the page is writing.
  void backWaits(QWidget* page);

 protected:
  void resizeEvent(QResizeEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  struct Route {
    QPointer<QWidget> page;
    RouteSettings settings;
    Completer<QVariant> result;
    // What had the focus on the page below when this one was pushed.
    FocusReturn opener;
    // Where the page opened the focus, while it watches for a field that shows later.
    QPointer<OpeningFocus> opening;
  };
  void adopt(QWidget* page);
  // back: the focus the page coming back had when the page above it was pushed.
  void showTop(QWidget* previous, bool forward, const FocusReturn* back = nullptr);
  // Puts the page on top as a new route and shows it, coming from `previous`.
  Future<QVariant> placeOnTop(QWidget* page, RouteSettings settings, QWidget* previous);
  void dispose(Route& r, const QVariant& result);

  std::vector<Route> m_routes;
  RouteFactory m_factory;
  void focusPage(QWidget* page, const FocusReturn* back);
  // Page transition: pictures of both pages on a cover above the live incoming page.
  Anim* m_transition = nullptr;
  PageTransitionCover* m_cover = nullptr;
};
