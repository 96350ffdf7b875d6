#pragma once
#include <QListView>
#include <QPersistentModelIndex>

class QAbstractItemDelegate;
class QAbstractItemModel;
class QAbstractItemView;

// A list whose rows its delegate paints as cards or bubbles on the page's own background: no
// frame, no fill, no selection, rows of their own heights scrolled by the pixel, laid out again
// when the width changes. Focus and the keyboard stay the caller's.
void setUpCardList(QListView* list, QAbstractItemModel* model, QAbstractItemDelegate* delegate);

// The first row whose bottom is at or below y in the viewport of a list laid out top to bottom.
int firstRowFrom(const QAbstractItemView* view, int y);

// Where the reader of a list laid out top to bottom is: at its end, or at a row whose top stands
// at a height in the viewport. The row is followed through rows added or removed before it.
struct ReaderPlace {
  bool atEnd = false;
  QPersistentModelIndex row;
  int top = 0;

  // A list that fits its view is at its first row, or at its end where it is read from its end
  // (a CardList with its end kept).
  static ReaderPlace of(const QAbstractItemView* view);
  // Scrolls the view, laid out anew, back to this place.
  void restore(QAbstractItemView* view) const;
};

// The list of cards or bubbles. Rows of their own heights change height with the width, and a
// layout keeps the scroll offset, so a new width would show another part of the list: a layout
// at a new size puts the reader back where they were before it (the end stays in view, or the top
// row stays where it was).
class CardList : public QListView {
 public:
  explicit CardList(QWidget* parent = nullptr);

  // A list read from its end (a chat): one that fits its view keeps its end in view when it
  // outgrows it.
  void setEndKept(bool kept) { m_endKept = kept; }
  bool endKept() const { return m_endKept; }
  void doItemsLayout() override;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void notePlace();

  ReaderPlace m_place;
  QSize m_laidSize;
  bool m_endKept = false;
  bool m_holding = false;  // laying out or resizing: the offset moves without the reader
};
