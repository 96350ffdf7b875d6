#pragma once
#include <Qt>

class QWidget;

// The focus parked on a control's nearest shown ancestor while the control is hidden or turned off
// for a while (a spinner in its place, a form that writes), and given back to it with the reason it
// had once it shows and is enabled again, as long as the focus still waits where it was parked;
// the wait ends as soon as the user moves the focus. The focus given back after a close
// (FocusReturn) and the focus held for a control turned off (FocusWhileDisabled) wait so.
namespace FocusBackWhenShown {

// Starts a wait: the focus stands on parkedOn and goes to target once target can take it.
void wait(QWidget* target, QWidget* parkedOn, Qt::FocusReason reason);
// The control the latest wait holds the focus parked on `on` for, with the reason it goes back
// with; null when the focus on `on` waits for nothing.
QWidget* awaitedOn(const QWidget* on, Qt::FocusReason* reason);
// Whether w can take the focus now: it shows and is enabled.
bool takesFocusNow(const QWidget* w);

}  // namespace FocusBackWhenShown
