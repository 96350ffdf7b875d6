#pragma once

class QWidget;

// A stand-in that holds the keyboard (a failure's Retry, a stale line's Retry, a spinner) goes when
// a read answers, and Qt would hand its focus to whatever follows in the window (a dialog's close
// mark, a control out of view). A view that swaps its stand-ins hands the focus on itself, inside
// the view: ringed when the user works by keyboard (Retry pressed by a key), so the next key's place
// shows.
namespace FocusHandOn {

// Asked before the swap: whether the leaving page (or the view itself) holds the keyboard.
bool holds(QWidget* leaving, QWidget* view);
// After the swap: to the first control of the page now shown that does not act at once
// (FocusOrder::actsAtOnce), else to the view itself.
void to(QWidget* shown, QWidget* view);
// After a line over the view's figures went (a stale line whose read answered): to the first control
// that reads after where it stood inside the view and does not act at once (FocusOrder::actsAtOnce),
// else to the view itself.
void past(const QWidget* gone, QWidget* view);

}  // namespace FocusHandOn
