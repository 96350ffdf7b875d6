#pragma once
#include <Qt>

class QWidget;

// Whether the user works by keyboard, and so whether a control given the focus shows its ring:
// after a key it does (the next key's place shows), after a pointer press it does not.
namespace FocusRing {

// Starts watching which the user presses (once for the application; the window's layers call it).
// The same watch holds the focus of a control turned off while focused (FocusWhileDisabled).
void watchInput();
// Whether the last key or button the user pressed was on the keyboard (a key, not the pointer).
bool byKeyboard();
// The focus reason that shows a control's ring when the keyboard was used, and none otherwise. A
// text field takes neither: a ring reason would select its text.
Qt::FocusReason reasonFor(const QWidget* w, bool keyboard);

}  // namespace FocusRing
