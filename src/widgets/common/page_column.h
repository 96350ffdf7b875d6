#pragma once

class QScrollArea;
class QVBoxLayout;
class QWidget;

// The parts of a page that lists cards in one column under its header, built again on each render.
namespace PageColumn {

// The page's scroll area: no frame, no sideways scrolling, the page showing through. The body it
// holds ends with the room for what floats over the page (FloatingRoom), whichever body it is.
QScrollArea* scrollArea(QWidget* parent = nullptr);

// A body for the scroll area holding a column at most maxWidth wide, centred between the page's
// gutters, with top and bottom margins and spacing between its rows.
struct Body {
  QWidget* body;
  QWidget* column;
  QVBoxLayout* layout;
};
Body centred(int gutter, int maxWidth, int top, int bottom, int spacing);

// Shows body in scroll in place of the one before, at the same scroll position. The old body is
// deleted later: what asked for the render (a chip in it) may still be on the stack.
void replace(QScrollArea* scroll, QWidget* body);

// A body built once follows the page's gutter as the window's width class changes.
void setGutter(QScrollArea* scroll, int gutter);

}  // namespace PageColumn
