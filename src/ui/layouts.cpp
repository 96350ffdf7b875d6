#include "ui/layouts.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QBoxLayout>
#include <QLayout>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // deleteLater alone would leave it painted where it was until the event loop runs.
      w->hide();
      w->deleteLater();
    }
    if (QLayout* inner = item->layout()) clearLayout(inner);  // the item is the layout itself
    delete item;
  }
}

void moveTo(QBoxLayout* layout, QWidget* w, int at) {
  if (layout->indexOf(w) != at) {
    layout->removeWidget(w);
    layout->insertWidget(at, w);
  }
}

void placeAt(QBoxLayout* layout, QWidget* w, int at) {
  moveTo(layout, w, at);
  w->show();
}

void dropLater(QLayout* layout, QWidget* w) {
  layout->removeWidget(w);
  w->hide();
  w->deleteLater();
}

void scrollIntoView(QWidget* w, const std::function<QRect()>& box, const QWidget* ref, int top, int bottom,
                    bool upward) {
  if (!w || !ref || !ref->isAncestorOf(w)) return;
  for (QWidget* p = w->parentWidget(); p && p != ref; p = p->parentWidget()) {
    auto* area = qobject_cast<QAbstractScrollArea*>(p);
    if (!area || !(area->viewport() == w || area->viewport()->isAncestorOf(w))) continue;
    QScrollBar* bar = area->verticalScrollBar();
    const QRect r = box();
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

void scrollIntoView(QWidget* w, const QWidget* ref, int top, int bottom, bool upward) {
  scrollIntoView(w, [w] { return w->rect(); }, ref, top, bottom, upward);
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
}  // namespace

namespace {
// A list, table or grid shows its focus on its current item: that item is what must be in view.
void showCurrentItem(QAbstractItemView* view, const QWidget* host, int top, int bottom, bool upward) {
  const QPersistentModelIndex current = view->currentIndex();
  if (!current.isValid()) {
    scrollIntoView(view, host, top, bottom, upward);
    return;
  }
  scrollIntoView(view->viewport(), [view, current] { return view->visualRect(current); }, host, top, bottom, upward);
}

// Follows the current item of a focused list as the arrows move it (after the list's own scroll
// to it, which knows nothing of what floats over the page).
void followCurrentItem(QAbstractItemView* view, QWidget* host, const std::function<std::pair<int, int>()>& band) {
  QItemSelectionModel* model = view->selectionModel();
  if (!model || model->property("tavlenKeptInView").toBool()) return;
  model->setProperty("tavlenKeptInView", true);
  QObject::connect(model, &QItemSelectionModel::currentChanged, host, [view = QPointer<QAbstractItemView>(view), host, band] {
    QTimer::singleShot(0, host, [view, host, band] {
      if (!view || !view->hasFocus() || QGuiApplication::mouseButtons() != Qt::NoButton) return;
      const auto [top, bottom] = band();
      showCurrentItem(view, host, top, bottom, true);
    });
  });
}
}  // namespace

void keepFocusInView(QWidget* host, std::function<std::pair<int, int>()> band) {
  QObject::connect(qApp, &QApplication::focusChanged, host, [host, band](QWidget*, QWidget* now) {
    if (!now || !host->isAncestorOf(now)) return;
    auto* view = qobject_cast<QAbstractItemView*>(now);
    if (view) followCurrentItem(view, host, band);
    const auto show = [host, band, target = QPointer<QWidget>(now), view = QPointer<QAbstractItemView>(view)](bool upward) {
      if (!target || !target->hasFocus()) return;
      const auto [top, bottom] = band();
      if (view)
        showCurrentItem(view, host, top, bottom, upward);
      else
        scrollIntoView(target, host, top, bottom, upward);
    };
    // Focused by a press, it waits for the release: scrolled in between, the control would move
    // from under the pointer, the release would miss it and the click would do nothing.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
      new AfterRelease(host, [show] { show(true); });
      return;
    }
    show(true);
    // Once more after the scroll area's own scroll to it (Tab), which knows nothing of what floats
    // over the page's bottom; only ever down, so a page scrolled meanwhile is not pulled back up.
    QTimer::singleShot(0, host, [show] { show(false); });
  });
}
