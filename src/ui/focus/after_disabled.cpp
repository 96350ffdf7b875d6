/*
 * Moves the focus off a disabled or soon-hidden control onto an ancestor that can hold it. It
 * registers that ancestor with FocusBackWhenShown so the focus returns to the control later.
 */
#include "ui/focus/after_disabled.h"

#include <QApplication>
#include <QWidget>

#include "ui/focus/back_when_shown.h"
#include "ui/focus/ring.h"

namespace FocusWhileDisabled {

void holdFor(QWidget* control, bool ring) {
  if (!control || !control->isVisible()) return;
  QWidget* scope = control->parentWidget();
  while (scope && !scope->isWindow() && !FocusBackWhenShown::takesFocusNow(scope)) scope = scope->parentWidget();
  if (!scope || !FocusBackWhenShown::takesFocusNow(scope)) return;
  scope->setFocus(Qt::OtherFocusReason);
  // Waits only if the ancestor really took the focus.
  if (scope->hasFocus())
    FocusBackWhenShown::wait(control, scope, ring ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

bool holdInsteadOfTab() {
  QWidget* w = QApplication::focusWidget();
  if (!w || w->isEnabled() || !w->isVisible()) return false;
  holdFor(w, FocusRing::reasonFor(w, FocusRing::byKeyboard()) == Qt::TabFocusReason);
  // Answers whether the focus left w, meaning it is being held.
  return !w->hasFocus();
}

}  // namespace FocusWhileDisabled
