#include "ui/focus/after_swap.h"

#include <QApplication>
#include <QWidget>

#include "ui/focus/reading_order.h"
#include "ui/focus/ring.h"

namespace FocusHandOn {

bool holds(QWidget* leaving, QWidget* view) {
  QWidget* focus = QApplication::focusWidget();
  return focus && (focus == view || (leaving && (focus == leaving || leaving->isAncestorOf(focus))));
}

void to(QWidget* shown, QWidget* view) {
  if (shown)
    // The whole chain: widgets placed in a page after it was built stand later in it.
    for (QWidget* w = shown->nextInFocusChain(); w && w != shown; w = w->nextInFocusChain())
      // Never onto one that acts at once: a second press meant for Retry would send it.
      if (shown->isAncestorOf(w) && w->isVisibleTo(shown) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
          !FocusOrder::actsAtOnce(w)) {
        w->setFocus(FocusRing::reasonFor(w, FocusRing::byKeyboard()));
        return;
      }
  view->setFocus(Qt::OtherFocusReason);
}

void past(const QWidget* gone, QWidget* view) {
  const int top = gone && view->isAncestorOf(gone) ? gone->mapTo(view, QPoint(0, 0)).y() : 0;
  for (QWidget* w : FocusOrder::reading(view)) {
    if (gone && (w == gone || gone->isAncestorOf(w))) continue;
    // Never onto one that acts at once (a row's switch or bin): a second press meant for Retry
    // would send it.
    if (FocusOrder::actsAtOnce(w)) continue;
    if (w->mapTo(view, QPoint(0, 0)).y() >= top) {
      w->setFocus(FocusRing::reasonFor(w, FocusRing::byKeyboard()));
      return;
    }
  }
  view->setFocus(Qt::OtherFocusReason);
}

}  // namespace FocusHandOn
