#pragma once

class QWidget;

// A control turned off while it has the focus (busy while what it started runs, a form's fields
// while it writes) keeps the focus waiting on its nearest ancestor that can hold it, and has it back
// when it is turned on again, unless the user moved it meanwhile. Qt would hand it on, ringed, to
// the next control, one the user never moved to.
namespace FocusWhileDisabled {

// Holds the focus for `control`, just turned off (or about to hide under a spinner while what it
// started runs), on its nearest enabled ancestor: it comes back to the control, with its ring when
// `ring`, once the control shows and is enabled again. A dialog or sheet
// opened in between remembers the control, not the ancestor, as what opened it. The input watch
// (FocusRing::watchInput) does this by itself where Qt drops the focus (a form turned off around
// its control), so a form needs no line of its own.
void holdFor(QWidget* control, bool ring);
// For the Tab handling of what holds controls (a dialog, a page, a control of the kit): Qt hands
// the focus of a control it disables on through there, and asks this first. When the focused
// control is turned off, the focus is held for it instead of moving on; whether it is.
bool holdInsteadOfTab();

}  // namespace FocusWhileDisabled
