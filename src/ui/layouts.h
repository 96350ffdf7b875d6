#pragma once
#include <QRect>
#include <functional>
#include <utility>

class QBoxLayout;
class QKeyEvent;
class QRect;
class QLayout;
class QWidget;

// Empties a layout that is about to be filled afresh: its widgets are hidden at once and deleted
// later (one may be sending the signal that started the rebuild), nested layouts are emptied the
// same way and removed, spacers and stretches dropped.
void clearLayout(QLayout* layout);

// A page's scrolling body (the widget of a scroll area that never scrolls sideways) takes the
// width of its view, whatever its parts asked for at a wider one: a part that lays itself out by
// its width (cards side by side, a header row that stacks) learns that its place narrowed, and then
// asks for less. Held to what its wider layout asked, it would run past the window for good.
void followViewWidth(QWidget* body);

// For lists that change in place: puts w at index `at` of layout, moving it only when it stands
// elsewhere, so focus and hover stay.
void moveTo(QBoxLayout* layout, QWidget* w, int at);
// The same, and shows it.
void placeAt(QBoxLayout* layout, QWidget* w, int at);
// Takes w out of layout, hides it at once and deletes it later (it may hold the control whose
// signal asked for it to go).
void dropLater(QLayout* layout, QWidget* w);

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

// The keys that scroll a page when no control takes them: Page Up and Page Down by a view, Home and
// End to the ends, Up and Down by a step. They scroll the scrolling area around from (the focused
// control), or, from outside any (a header, the page itself), the largest one in page. True when
// the key was one of them and an area could scroll.
bool scrollByKey(QWidget* page, QWidget* from, const QKeyEvent* e);

// Every control inside host that takes the focus is scrolled into view (scrollIntoView) between the
// lines band gives, in host's coordinates: at once from the keyboard or code, after the release when a
// press gave it the focus (so the release still lands on it). In a list, table or grid that holds the
// focus, its current item is what is kept in view, also as the arrows move it. As host shrinks or
// grows, the control that had the focus in view keeps it in view.
void keepFocusInView(QWidget* host, std::function<std::pair<int, int>()> band);
