#include "ui/layouts.h"

#include <QAbstractScrollArea>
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

void scrollAbove(QWidget* w, const QWidget* ref, int line) {
  if (!w || !ref || !ref->isAncestorOf(w)) return;
  for (QWidget* p = w->parentWidget(); p && p != ref; p = p->parentWidget()) {
    auto* area = qobject_cast<QAbstractScrollArea*>(p);
    if (!area || !area->viewport()->isAncestorOf(w)) continue;
    QScrollBar* bar = area->verticalScrollBar();
    const int top = w->mapTo(ref, QPoint(0, 0)).y();
    const int over = top + w->height() - line;
    if (over <= 0) return;
    const int viewTop = area->viewport()->mapTo(ref, QPoint(0, 0)).y();
    const int step = std::min({over, std::max(0, top - viewTop), bar->maximum() - bar->value()});
    if (step > 0) bar->setValue(bar->value() + step);
  }
}
