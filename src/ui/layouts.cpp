/*
 * Helpers for rebuilding and reordering layouts in place, and for scrolling a page by key.
 * clearLayout recurses through nested layouts; moveTo, placeAt and dropLater each handle one
 * widget; scrollByKey picks an area through scrollHostFor and drives its vertical bar with slider
 * actions.
 */
#include "ui/layouts.h"

#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QScrollBar>
#include <QWidget>

void clearLayout(QLayout* layout) {
  // takeAt(0) returns null once the layout is empty, which ends the loop.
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

namespace {
// The area that Page Up, Page Down, Home, End and the arrows scroll: the one around from that can
// scroll, else the largest in page that can.
QAbstractScrollArea* scrollHostFor(QWidget* page, QWidget* from) {
  const auto canScroll = [](const QAbstractScrollArea* a) {
    return a->isVisible() && a->verticalScrollBar()->maximum() > a->verticalScrollBar()->minimum();
  };
  // The walk stops before page, and findChildren below excludes page too, so page itself is never
  // chosen.
  for (QWidget* p = from; p && p != page; p = p->parentWidget())
    if (auto* area = qobject_cast<QAbstractScrollArea*>(p); area && canScroll(area)) return area;
  QAbstractScrollArea* best = nullptr;
  // An area whose viewport has zero size never beats the starting zero, so best stays null when no
  // other area can scroll.
  qint64 bestArea = 0;
  for (auto* a : page->findChildren<QAbstractScrollArea*>()) {
    if (!canScroll(a)) continue;
    // Example: a 400x300 viewport (120000) wins over an 800x100 one (80000).
    const qint64 size = qint64(a->viewport()->width()) * a->viewport()->height();
    if (size > bestArea) {
      best = a;
      bestArea = size;
    }
  }
  return best;
}
}  // namespace

bool scrollByKey(QWidget* page, QWidget* from, const QKeyEvent* e) {
  // Any modifier other than keypad, such as Shift with Page Down, leaves the key unhandled.
  if (!page || (e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  const int key = e->key();
  if (key != Qt::Key_PageUp && key != Qt::Key_PageDown && key != Qt::Key_Home && key != Qt::Key_End &&
      key != Qt::Key_Up && key != Qt::Key_Down)
    return false;
  // A from that is null or outside page starts at page, where the upward walk is empty and only
  // the largest area counts.
  QAbstractScrollArea* area = scrollHostFor(page, from && page->isAncestorOf(from) ? from : page);
  if (!area) return false;
  QScrollBar* bar = area->verticalScrollBar();
  switch (key) {
    case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_Home: bar->triggerAction(QAbstractSlider::SliderToMinimum); break;
    case Qt::Key_End: bar->triggerAction(QAbstractSlider::SliderToMaximum); break;
    case Qt::Key_Up: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    // Only Down reaches the default case, since the check above admits just six keys.
    default: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
  }
  return true;
}

void followViewWidth(QWidget* body) {
  // The Ignored horizontal policy lets the view's width win over the body's size hint; the
  // vertical policy is kept.
  body->setSizePolicy(QSizePolicy::Ignored, body->sizePolicy().verticalPolicy());
}
