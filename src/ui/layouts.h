#pragma once

class QBoxLayout;
class QKeyEvent;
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

// The keys that scroll a page when no control takes them: Page Up and Page Down by a view, Home and
// End to the ends, Up and Down by a step. They scroll the scrolling area around from (the focused
// control), or, from outside any (a header, the page itself), the largest one in page. True when
// the key was one of them and an area could scroll.
bool scrollByKey(QWidget* page, QWidget* from, const QKeyEvent* e);
