#pragma once

class QBoxLayout;
class QLayout;
class QWidget;

// Empties a layout that is about to be filled afresh: its widgets are hidden at once and deleted
// later (one may be sending the signal that started the rebuild), nested layouts are emptied the
// same way and removed, spacers and stretches dropped.
void clearLayout(QLayout* layout);

// For lists that change in place: puts w at index `at` of layout, moving it only when it stands
// elsewhere, so focus and hover stay.
void moveTo(QBoxLayout* layout, QWidget* w, int at);
// The same, and shows it.
void placeAt(QBoxLayout* layout, QWidget* w, int at);
// Takes w out of layout, hides it at once and deletes it later (it may hold the control whose
// signal asked for it to go).
void dropLater(QLayout* layout, QWidget* w);

// Scrolls the vertical scroll areas around w, innermost first, until its bottom edge lies above
// `line` (a y in ref's coordinates), as far as they go without pushing its top out of their view.
// For what floats over the bottom of a page: the focus never hides under it.
void scrollAbove(QWidget* w, const QWidget* ref, int line);
