#include "ui/focus/into_view.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace {
// As scrollIntoView; with anyPart, one that shows in part stays where it is, whatever its height
// (what a press landed on, under the pointer).
void bringIntoView(QWidget* w, const std::function<QRect()>& box, const QWidget* ref, int top, int bottom, bool upward,
                   bool anyPart) {
  if (!w || !ref || !ref->isAncestorOf(w)) return;
  for (QWidget* p = w->parentWidget(); p && p != ref; p = p->parentWidget()) {
    auto* area = qobject_cast<QAbstractScrollArea*>(p);
    if (!area || !(area->viewport() == w || area->viewport()->isAncestorOf(w))) continue;
    const QRect r = box();
    // Sideways first (a wide table in a narrow card): the box's start, and as much of it as fits.
    if (QScrollBar* across = area->horizontalScrollBar(); across && across->maximum() > 0) {
      const int x = w->mapTo(area->viewport(), r.topLeft()).x();
      const int width = area->viewport()->width();
      if (x < 0)
        across->setValue(across->value() + x - kFocusMargin);
      else if (x + r.width() > width)
        across->setValue(across->value() + std::min(x + r.width() - width + kFocusMargin, x));
    }
    QScrollBar* bar = area->verticalScrollBar();
    const int at = w->mapTo(ref, r.topLeft()).y();
    const int viewTop = area->viewport()->mapTo(ref, QPoint(0, 0)).y();
    const int from = std::max(viewTop + kFocusMargin, top);
    const int to = std::min(viewTop + area->viewport()->height() - kFocusMargin, bottom);
    // One taller than the band (a list, a long text) that shows already stays where the reader has it.
    if ((anyPart || r.height() > to - from) && at < to && at + r.height() > from) continue;
    int step = 0;
    if (at < from)
      step = upward ? at - from : 0;
    else if (at + r.height() > to)
      step = std::min(at + r.height() - to, at - from);  // its top stays in view
    if (step != 0) bar->setValue(bar->value() + step);
  }
}
}  // namespace

void scrollIntoView(QWidget* w, const std::function<QRect()>& box, const QWidget* ref, int top, int bottom,
                    bool upward) {
  bringIntoView(w, box, ref, top, bottom, upward, false);
}

void scrollIntoView(QWidget* w, const QWidget* ref, int top, int bottom, bool upward, const QRect& part) {
  scrollIntoView(w, [w, part] { return part.isEmpty() ? w->rect() : part; }, ref, top, bottom, upward);
}

namespace {
const char* const kFocusPart = "focusPart";

QRect focusPartOf(const QWidget* w) { return w->property(kFocusPart).toRect(); }

// The hosts that keep the focus in view, so a part that moves inside a focused widget is kept too.
struct FocusKeeper {
  QPointer<QWidget> host;
  std::function<void(QWidget*)> show;
};
// Those whose host still stands.
std::vector<FocusKeeper>& liveFocusKeepers() {
  static std::vector<FocusKeeper> keepers;
  keepers.erase(std::remove_if(keepers.begin(), keepers.end(), [](const FocusKeeper& k) { return !k.host; }),
                keepers.end());
  return keepers;
}
}  // namespace

void setFocusPart(QWidget* w, const QRect& part) {
  w->setProperty(kFocusPart, part);
  if (!w->hasFocus() || part.isEmpty()) return;
  // A copy: what a keeper's scroll sets off (a layout, a nested call here) may add a keeper or drop
  // the ended ones, either of which changes the list.
  const std::vector<FocusKeeper> keepers = liveFocusKeepers();
  for (const FocusKeeper& k : keepers)
    if (k.host && k.host->isAncestorOf(w)) k.show(w);
}

namespace {
// Runs a task once every mouse button is up, after the release has reached its control.
class AfterRelease : public QObject {
 public:
  AfterRelease(QObject* context, std::function<void()> task) : QObject(context), m_task(std::move(task)) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (!m_done && e->type() == QEvent::MouseButtonRelease && QGuiApplication::mouseButtons() == Qt::NoButton) {
      m_done = true;
      QTimer::singleShot(0, parent(), std::move(m_task));
      deleteLater();
    }
    return false;
  }

 private:
  std::function<void()> m_task;
  bool m_done = false;
};

// A list, table or grid shows its focus on its current item: that item is what must be in view.
void showCurrentItem(QAbstractItemView* view, const QWidget* host, int top, int bottom, bool upward,
                     bool anyPart = false) {
  const QPersistentModelIndex current = view->currentIndex();
  if (!current.isValid()) {
    bringIntoView(
        view, [view] { return view->rect(); }, host, top, bottom, upward, anyPart);
    return;
  }
  bringIntoView(
      view->viewport(), [view, current] { return view->visualRect(current); }, host, top, bottom, upward, anyPart);
}

// Which host already follows a list's current item: one mark per host, as a list inside a host that
// sits inside another (a tab host inside the navigator) is followed by each, each with its own band.
class FollowedBy : public QObject {
 public:
  FollowedBy(QWidget* host, QObject* model) : QObject(model), host(host) {}
  QPointer<QWidget> host;
};

// Follows the current item of a focused list as the arrows move it (after the list's own scroll
// to it, which knows nothing of what floats over the page).
void followCurrentItem(QAbstractItemView* view, QWidget* host, const std::function<std::pair<int, int>()>& band) {
  QItemSelectionModel* model = view->selectionModel();
  if (!model) return;
  for (const QObject* c : model->children())
    if (const auto* mark = dynamic_cast<const FollowedBy*>(c); mark && mark->host == host) return;
  new FollowedBy(host, model);
  QObject::connect(model, &QItemSelectionModel::currentChanged, host,
                   [view = QPointer<QAbstractItemView>(view), host, band] {
                     // Moved by a press: the row is where the pointer is.
                     if (QGuiApplication::mouseButtons() != Qt::NoButton) return;
                     QTimer::singleShot(0, host, [view, host, band] {
                       if (!view || !view->hasFocus() || QGuiApplication::mouseButtons() != Qt::NoButton) return;
                       const auto [top, bottom] = band();
                       showCurrentItem(view, host, top, bottom, true);
                     });
                   });
}
}  // namespace

namespace {
// Whether w shows in every scrolling area around it inside host, at least in part.
bool showsInItsAreas(const QWidget* w, const QWidget* host) {
  for (const QWidget* p = w->parentWidget(); p && p != host; p = p->parentWidget()) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(p);
    if (!area || !area->viewport()->isAncestorOf(w)) continue;
    if (!area->viewport()->rect().intersects(QRect(w->mapTo(area->viewport(), QPoint(0, 0)), w->size()))) return false;
  }
  return true;
}

// The control that has the focus inside host and showed before host was resized shows after it
// too, once the layouts have placed everything at the new size (a window shrinking by the user's
// drag). One the user had scrolled away is left where it is.
class FocusKeptThroughResize : public QObject {
 public:
  FocusKeptThroughResize(QWidget* host, std::function<void(QWidget*, bool)> show)
      : QObject(host), m_host(host), m_show(std::move(show)) {
    host->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o != m_host || e->type() != QEvent::Resize) return false;
    // Seen before the host's own handling, while what it holds still stands where the old size put it.
    QWidget* now = QApplication::focusWidget();
    if (!now || !m_host->isAncestorOf(now) || now->focusPolicy() == Qt::NoFocus || !showsInItsAreas(now, m_host))
      return false;
    m_target = now;
    if (m_pending) return false;
    m_pending = true;
    // Once the layouts have answered the new size, and once more for what those answers laid out again.
    QTimer::singleShot(0, this, [this] {
      m_pending = false;
      m_show(m_target, true);
      QTimer::singleShot(0, this, [this] { m_show(m_target, true); });
    });
    return false;
  }

 private:
  QWidget* m_host;
  std::function<void(QWidget*, bool)> m_show;
  QPointer<QWidget> m_target;
  bool m_pending = false;
};
}  // namespace

namespace {
// The control that took the focus from the keyboard or from code, as it grows (an entrance that
// grows it to its height): brought into view at the size it had then, its lower part would end
// past the view's bottom edge. Each time it grows it is brought in again, only ever down, until the
// focus leaves it, a press comes or the user scrolls (the wheel, the bar, the keys): from then on
// the view is theirs.
class KeptWholeWhileGrowing : public QObject {
 public:
  KeptWholeWhileGrowing(QWidget* host, std::function<void(QWidget*)> show)
      : QObject(host), m_host(host), m_show(std::move(show)) {}

  void follow(QWidget* w) {
    stop();
    if (!w || !m_host->isAncestorOf(w)) return;
    m_target = w;
    w->installEventFilter(this);
    qApp->installEventFilter(this);
    for (QWidget* p = w->parentWidget(); p && p != m_host; p = p->parentWidget())
      if (auto* area = qobject_cast<QAbstractScrollArea*>(p); area && area->viewport()->isAncestorOf(w))
        m_connections << connect(area->verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
                                 [this] { stop(); });
  }
  void stop() {
    if (m_target) m_target->removeEventFilter(this);
    qApp->removeEventFilter(this);
    for (const QMetaObject::Connection& c : m_connections) disconnect(c);
    m_connections.clear();
    m_target = nullptr;
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::Wheel) {
      stop();
      return false;
    }
    if (!m_target || o != m_target || e->type() != QEvent::Resize) return false;
    const auto* resized = static_cast<QResizeEvent*>(e);
    if (resized->size().height() <= resized->oldSize().height()) return false;
    if (!m_target->hasFocus() || QGuiApplication::mouseButtons() != Qt::NoButton) {
      stop();
      return false;
    }
    if (m_pending) return false;
    m_pending = true;
    // Once the layouts have placed it at its new height, and once more for the scroll range the
    // content's new size gives.
    QTimer::singleShot(0, this, [this] {
      m_pending = false;
      if (!m_target) return;
      m_show(m_target);
      QTimer::singleShot(0, this, [this] {
        if (m_target) m_show(m_target);
      });
    });
    return false;
  }

 private:
  QWidget* m_host;
  std::function<void(QWidget*)> m_show;
  QPointer<QWidget> m_target;
  QList<QMetaObject::Connection> m_connections;
  bool m_pending = false;
};
}  // namespace

namespace {
class PlaceKeeper;

// The widget a mouse press lands on, told to every keeper of places: one press is seen once, on the
// widget under the pointer, not again as it passes on to the widgets around it.
class PressWatch : public QObject {
 public:
  static PressWatch* instance() {
    QPointer<PressWatch>& watch = current();
    if (!watch) {
      watch = new PressWatch(qApp);
      qApp->installEventFilter(watch);
    }
    return watch;
  }
  // The one that stands, if any (none once the application has gone).
  static QPointer<PressWatch>& current() {
    static QPointer<PressWatch> watch;
    return watch;
  }
  std::vector<PlaceKeeper*> keepers;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  explicit PressWatch(QObject* parent) : QObject(parent) {}
  QPointer<QWidget> m_last;
  quint64 m_lastAt = 0;
};

// A widget whose keeper of places is set up (keepFocusedPlace): one further out leaves what lies inside it to it.
const char* const kPlaceKeeperHost = "placeKeeperHost";

// One scroll area around the kept control: where the control (or the inner scroll area that holds
// it) stood in the area's content, and the scroll that showed it there.
struct KeptPlace {
  QPointer<QScrollArea> area;
  QPointer<QWidget> item;
  int at = 0;
  int value = 0;
  bool shown = false;    // it showed in the area's view then: a control scrolled out of sight is not held
  bool pending = false;  // the scroll that keeps it was cut short by a range not grown yet
};

// Keeps the control the user is on, where it stands on screen, while the content of the scroll areas
// around it inside host is laid out again: a line, a notice or a card that appears, grows or goes
// above it in the content moves it there, and the area scrolls by as much, in the same pass, so
// nothing is drawn in between. The control is the one with the focus, or one just pressed that
// takes none (a link). What the user scrolls stays theirs: only a move of the control inside the
// content is followed, never one of the view; a control out of sight is left where it goes.
class PlaceKeeper : public QObject {
 public:
  explicit PlaceKeeper(QWidget* host) : QObject(host), m_host(host) {
    host->setProperty(kPlaceKeeperHost, true);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { keep(now); });
    PressWatch::instance()->keepers.push_back(this);
  }
  ~PlaceKeeper() override {
    if (PressWatch* watch = PressWatch::current()) {
      auto& keepers = watch->keepers;
      keepers.erase(std::remove(keepers.begin(), keepers.end(), this), keepers.end());
    }
    letGo();
  }

  // Holds w's place from now on (nothing when w is outside the host or in no scroll area).
  void keep(QWidget* w) {
    if (w == m_target && !m_places.empty()) return;
    // The focus parked on what holds the control (busy a while, FocusWhileDisabled) is still on it.
    if (w && m_target && w->isAncestorOf(m_target) && m_target->isVisible()) return;
    letGo();
    if (!w || !m_host->isAncestorOf(w)) return;
    m_target = w;
    QWidget* item = w;
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
      // What lies inside a host of its own is its keeper's.
      if (p != m_host && p->property(kPlaceKeeperHost).toBool()) {
        item = p;
        m_places.clear();
      }
      if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget() && area->widget()->isAncestorOf(item)) {
        m_places.push_back({area, item});
        item = area;
      }
      if (p == m_host) break;
    }
    for (KeptPlace& place : m_places) {
      rebase(place, true);
      for (QWidget* x = place.item; x && x != place.area->widget(); x = x->parentWidget()) watch(x);
      QScrollBar* bar = place.area->verticalScrollBar();
      m_connections << connect(bar, &QScrollBar::rangeChanged, this, [this] { followAll(); });
      m_connections << connect(bar, &QScrollBar::valueChanged, this, [this, bar] { scrolled(bar); });
    }
  }

  // The widget pressed (after the focus went where the press gives it): the place under the pointer
  // is its, whether or not it took the focus (a link takes none).
  void pressed(QWidget* w) {
    if (w && m_host->isAncestorOf(w)) keep(w);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Move) followAll();
    return false;
  }

 private:
  void watch(QWidget* w) {
    w->installEventFilter(this);
    m_watched.push_back(w);
  }
  void letGo() {
    for (const QPointer<QWidget>& w : m_watched)
      if (w) w->removeEventFilter(this);
    m_watched.clear();
    for (const QMetaObject::Connection& c : m_connections) disconnect(c);
    m_connections.clear();
    m_places.clear();
    m_target = nullptr;
  }
  static int topIn(const KeptPlace& p) { return p.item->mapTo(p.area->widget(), QPoint()).y(); }
  // Takes where the item stands now as its place; with look, also whether it shows there (only when
  // the user or the focus put it there: in the middle of a layout pass it may stand anywhere).
  static void rebase(KeptPlace& p, bool look = false) {
    p.at = topIn(p);
    p.value = p.area->verticalScrollBar()->value();
    if (look) {
      const QRect inView(p.item->mapTo(p.area->viewport(), QPoint()), p.item->size());
      p.shown = p.item->isVisible() && p.area->viewport()->rect().intersects(inView);
    }
    p.pending = false;
  }
  void followAll() {
    for (KeptPlace& p : m_places) follow(p);
  }
  void follow(KeptPlace& p) {
    if (!p.area || !p.item || !p.area->widget() || !p.area->widget()->isAncestorOf(p.item)) return;
    const int now = topIn(p);
    if (now == p.at && !p.pending) return;
    QScrollBar* bar = p.area->verticalScrollBar();
    // A page at its top stays there: what appears above (a form's message, a notice) is the page's
    // news, seen where it came.
    if (!p.shown || p.value == bar->minimum()) {
      rebase(p);
      return;
    }
    const int want = p.value + now - p.at;
    m_scrolling = true;
    bar->setValue(want);
    m_scrolling = false;
    if (bar->value() == want)
      rebase(p);
    else
      holdAWhile(p);
  }
  // The range grows later in this pass (the area sizes its content after the content's layout has
  // placed its rows, or the other way round): what is still short of the place then is left as it is.
  void holdAWhile(KeptPlace& p) {
    if (p.pending) return;
    p.pending = true;
    QTimer::singleShot(0, this, [this] {
      for (KeptPlace& q : m_places)
        if (q.pending && q.area && q.item) rebase(q);
    });
  }
  // The view moved: by the user (the wheel, the bar, the keys) or a control brought into view; what
  // it shows now is the place to keep.
  void scrolled(QScrollBar* bar) {
    if (m_scrolling) return;
    for (KeptPlace& p : m_places) {
      if (!p.area || !p.item || p.area->verticalScrollBar() != bar) continue;
      if (!p.pending && topIn(p) == p.at) rebase(p, true);
    }
  }

  QWidget* m_host;
  QPointer<QWidget> m_target;
  std::vector<KeptPlace> m_places;
  std::vector<QPointer<QWidget>> m_watched;
  QList<QMetaObject::Connection> m_connections;
  bool m_scrolling = false;
};

bool PressWatch::eventFilter(QObject* o, QEvent* e) {
  if (e->type() != QEvent::MouseButtonPress || !o->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(o);
  const quint64 at = static_cast<QMouseEvent*>(e)->timestamp();
  // The same press passing on to what holds the widget it landed on.
  if (m_last && at == m_lastAt && w->isAncestorOf(m_last)) return false;
  m_last = w;
  m_lastAt = at;
  const std::vector<PlaceKeeper*> now = keepers;
  for (PlaceKeeper* k : now) k->pressed(w);
  return false;
}
}  // namespace

void keepFocusedPlace(QWidget* host) {
  if (!host || host->property(kPlaceKeeperHost).toBool()) return;
  new PlaceKeeper(host);
}

void keepFocusInView(QWidget* host, std::function<std::pair<int, int>()> band) {
  keepFocusedPlace(host);
  // A part that moves inside the focused widget (a grid's current cell) is brought in at once.
  liveFocusKeepers().push_back({host, [host, band](QWidget* w) {
                              const auto [top, bottom] = band();
                              scrollIntoView(w, host, top, bottom, true, focusPartOf(w));
                            }});
  // Brings target into view while it still has the focus: its part, a list's current item, or itself.
  // Pressed, what shows in part is where the pointer is and stays there.
  const auto show = [host, band](QWidget* target, bool upward, bool pressed = false) {
    if (!target || !target->hasFocus()) return;
    const auto [top, bottom] = band();
    if (const QRect part = focusPartOf(target); !part.isEmpty())
      bringIntoView(
          target, [part] { return part; }, host, top, bottom, upward, pressed);
    else if (auto* view = qobject_cast<QAbstractItemView*>(target))
      showCurrentItem(view, host, top, bottom, upward, pressed);
    else
      bringIntoView(
          target, [target] { return target->rect(); }, host, top, bottom, upward, pressed);
  };
  new FocusKeptThroughResize(host, show);
  // Guarded: the focus moves while host's children go, and this one may have gone before it.
  const QPointer<KeptWholeWhileGrowing> growing =
      new KeptWholeWhileGrowing(host, [show](QWidget* target) { show(target, false); });
  QObject::connect(qApp, &QApplication::focusChanged, host, [host, band, show, growing](QWidget*, QWidget* now) {
    if (growing) growing->stop();
    if (!now || !host->isAncestorOf(now)) return;
    // The focus parked on what holds a control (busy, or gone for a moment) shows nowhere: brought
    // into view, the page would move from under the user for nothing they can see.
    if (now->focusPolicy() == Qt::NoFocus) return;
    if (auto* view = qobject_cast<QAbstractItemView*>(now)) followCurrentItem(view, host, band);
    const QPointer<QWidget> target(now);
    // Focused by a press, it waits for the release: scrolled in between, the control would move
    // from under the pointer, the release would miss it and the click would do nothing. Nor does
    // what acts on a click move after it while it shows; a field the user types in comes clear of
    // the dock, so what is typed is seen.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
      const bool typedIn = now->testAttribute(Qt::WA_InputMethodEnabled);
      new AfterRelease(host, [show, target, typedIn] { show(target, true, !typedIn); });
      return;
    }
    show(target, true);
    if (growing) growing->follow(target);
    // Once more after the scroll area's own scroll to it (Tab), which knows nothing of what floats
    // over the page's bottom; only ever down, so a page scrolled meanwhile is not pulled back up.
    QTimer::singleShot(0, host, [show, target] { show(target, false); });
  });
}

