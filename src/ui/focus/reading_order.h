#pragma once

class QWidget;

// Tab in a page follows the page as it reads: top to bottom, and left to right along a row, by how
// its layouts place the controls (a card's controls stay together), not by the order in which the
// code happened to create them.
namespace FocusOrder {

// A floating panel reads right after the control that opened it (wherever it stands), until it
// closes.
void setAfter(QWidget* panel, QWidget* opener);

// A dialog's close mark (its ×): Tab stops on it where it reads, but the dialog opens on the first
// control past it, so a first Enter does what the dialog is for instead of closing it.
void setCloseMark(QWidget* w);
bool isCloseMark(const QWidget* w);

// A control that acts at once, with no question after it (sends, deletes, links or unlinks, rates,
// subscribes, switches, starts a run): Tab stops on it, but a dialog never opens on it, so a first
// Enter or Space after opening cannot send it. The kit marks its own by kind (a switch, a button by
// its role, a chip that runs, the rating stars).
void setActsAtOnce(QWidget* w);
bool actsAtOnce(const QWidget* w);
// Marks w as acting at once when its glyph deletes or unlinks (a bin, a broken link): the icon
// buttons of the kit mark themselves so.
void actsAtOnceFor(QWidget* w, char16_t glyph);

// A control the user only picks a value in (a chip that selects, a drop-down, a slider): like a
// text field, a first key there sends nothing, so a dialog may open on it. The kit marks its own.
void setPicks(QWidget* w);
// Whether w is a field the user types or picks in, and does not act at once.
bool isField(const QWidget* w);

// Whether Tab may stop on w: it takes the focus from Tab, shows and is enabled.
bool takesTab(const QWidget* w);

// The controls inside root that Tab stops on, in reading order.
QList<QWidget*> reading(QWidget* root);

// The control Tab (next) or Shift+Tab moves to from `from` inside root: the next in reading order,
// or past either end the first control outside root in the window's own order; nothing when root
// holds no Tab stop.
QWidget* after(QWidget* root, QWidget* from, bool next);

// The same inside a dialog or sheet, which holds the focus: past either end Tab comes round to
// root's other end.
QWidget* around(QWidget* root, QWidget* from, bool next);

}  // namespace FocusOrder
