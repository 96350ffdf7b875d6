#include "ui/focus/into_view.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <vector>

void scrollIntoView(QWidget* w, const std::function<QRect()>& box, const QWidget* ref, int top, int bottom,
                    bool upward) {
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
    if (r.height() > to - from && at < to && at + r.height() > from) continue;
    int step = 0;
    if (at < from)
      step = upward ? at - from : 0;
    else if (at + r.height() > to)
      step = std::min(at + r.height() - to, at - from);  // its top stays in view
    if (step != 0) bar->setValue(bar->value() + step);
  }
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
void showCurrentItem(QAbstractItemView* view, const QWidget* host, int top, int bottom, bool upward) {
  const QPersistentModelIndex current = view->currentIndex();
  if (!current.isValid()) {
    scrollIntoView(view, host, top, bottom, upward);
    return;
  }
  scrollIntoView(view->viewport(), [view, current] { return view->visualRect(current); }, host, top, bottom, upward);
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
  QObject::connect(model, &QItemSelectionModel::currentChanged, host, [view = QPointer<QAbstractItemView>(view), host, band] {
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

void keepFocusInView(QWidget* host, std::function<std::pair<int, int>()> band) {
  // A part that moves inside the focused widget (a grid's current cell) is brought in at once.
  liveFocusKeepers().push_back({host, [host, band](QWidget* w) {
                              const auto [top, bottom] = band();
                              scrollIntoView(w, host, top, bottom, true, focusPartOf(w));
                            }});
  // Brings target into view while it still has the focus: its part, a list's current item, or itself.
  const auto show = [host, band](QWidget* target, bool upward) {
    if (!target || !target->hasFocus()) return;
    const auto [top, bottom] = band();
    if (const QRect part = focusPartOf(target); !part.isEmpty())
      scrollIntoView(target, host, top, bottom, upward, part);
    else if (auto* view = qobject_cast<QAbstractItemView*>(target))
      showCurrentItem(view, host, top, bottom, upward);
    else
      scrollIntoView(target, host, top, bottom, upward);
  };
  new FocusKeptThroughResize(host, show);
  QObject::connect(qApp, &QApplication::focusChanged, host, [host, band, show](QWidget*, QWidget* now) {
    if (!now || !host->isAncestorOf(now)) return;
    // The focus parked on what holds a control (busy, or gone for a moment) shows nowhere: brought
    // into view, the page would move from under the user for nothing they can see.
    if (now->focusPolicy() == Qt::NoFocus) return;
    if (auto* view = qobject_cast<QAbstractItemView*>(now)) followCurrentItem(view, host, band);
    const QPointer<QWidget> target(now);
    // Focused by a press, it waits for the release: scrolled in between, the control would move
    // from under the pointer, the release would miss it and the click would do nothing.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
      new AfterRelease(host, [show, target] { show(target, true); });
      return;
    }
    show(target, true);
    // Once more after the scroll area's own scroll to it (Tab), which knows nothing of what floats
    // over the page's bottom; only ever down, so a page scrolled meanwhile is not pulled back up.
    QTimer::singleShot(0, host, [show, target] { show(target, false); });
  });
}

