#pragma once
#include <QRect>
#include <functional>
#include <utility>

class QWidget;

// A control that takes the focus is scrolled into view, clear of a bar pinned above the list and of
// what floats over the bottom of a page (the dock); in a list, table or grid, the current item or
// cell is what is kept in view.

// Scrolls the vertical scroll areas around w, innermost first, until it lies between `top` and
// `bottom` (ys in ref's coordinates) and kFocusMargin inside their views; one too tall for that
// is left where it is when part of it shows, and brought in top first when none does. For a control that takes the focus: never under a bar pinned above the
// list, nor under what floats over the bottom of a page.
// Without upward it only ever scrolls down (for what lies below the bottom line).
// With part (in w's coordinates), only that part of w is brought into view.
void scrollIntoView(QWidget* w, const QWidget* ref, int top, int bottom, bool upward = true, const QRect& part = {});
// The same for a box inside w (in w's coordinates, asked again after each scroll): the current row
// or card of a list, which is where its focus is seen.
void scrollIntoView(QWidget* w, const std::function<QRect()>& box, const QWidget* ref, int top, int bottom,
                    bool upward = true);
inline constexpr int kFocusMargin = 8;

// The part of a widget that holds the keyboard's place (a grid's current cell), in its own
// coordinates: while it has the focus, that part is kept in view in place of the whole widget
// (keepFocusInView), and again each time the part moves. An empty part stands for the whole widget.
void setFocusPart(QWidget* w, const QRect& part);

// Every control inside host that takes the focus is scrolled into view (scrollIntoView) between the
// lines band gives, in host's coordinates: at once from the keyboard or code, after the release when a
// press gave it the focus (so the release still lands on it). In a list, table or grid that holds the
// focus, its current item is what is kept in view, also as the arrows move it. As host shrinks or
// grows, the control that had the focus in view keeps it in view.
// It also keeps that control's place (keepFocusedPlace).
void keepFocusInView(QWidget* host, std::function<std::pair<int, int>()> band);

// The control the user is on inside host (the focused one, or one just pressed that takes no focus)
// keeps its place on screen while what lies above it in a scroll area's content grows or shrinks (a
// line that appears, a card that arrives or grows, a notice that goes): the area scrolls by as much
// as the control moved in its content, in the same layout pass. A control the user scrolled out of
// sight is left to go where the content takes it; what the user scrolls stays theirs. A page at its
// top stays there: what appeared above the control is seen. host may be a scroll area itself. Once
// per host; a host inside another keeps what lies inside it.
void keepFocusedPlace(QWidget* host);
