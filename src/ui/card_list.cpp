#include "ui/card_list.h"

#include <QScrollBar>

void setUpCardList(QListView* list, QAbstractItemModel* model, QAbstractItemDelegate* delegate) {
  list->setModel(model);
  list->setItemDelegate(delegate);
  list->setFrameShape(QFrame::NoFrame);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list->setResizeMode(QListView::Adjust);
  list->setUniformItemSizes(false);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setAutoFillBackground(false);
  list->viewport()->setAutoFillBackground(false);
  list->setStyleSheet("QListView { background: transparent; }");
}

int firstRowFrom(const QAbstractItemView* view, int y) {
  const QAbstractItemModel* model = view->model();
  if (!model) return 0;
  const QModelIndex root = view->rootIndex();
  int low = 0, high = model->rowCount(root);
  while (low < high) {
    const int mid = (low + high) / 2;
    if (view->visualRect(model->index(mid, 0, root)).bottom() < y) low = mid + 1;
    else high = mid;
  }
  return low;
}

ReaderPlace ReaderPlace::of(const QAbstractItemView* view) {
  ReaderPlace place;
  const QScrollBar* bar = view->verticalScrollBar();
  const auto* list = dynamic_cast<const CardList*>(view);
  const bool endWhenAllShown = list && list->endKept();
  place.atEnd = (bar->maximum() > 0 || endWhenAllShown) && bar->value() >= bar->maximum();
  const QAbstractItemModel* model = view->model();
  if (!model) return place;
  const int top = firstRowFrom(view, 0);
  if (top < model->rowCount(view->rootIndex())) {
    place.row = model->index(top, 0, view->rootIndex());
    place.top = view->visualRect(place.row).top();
  }
  return place;
}

void ReaderPlace::restore(QAbstractItemView* view) const {
  if (atEnd) {
    view->scrollToBottom();
  } else if (row.isValid()) {
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(bar->value() + view->visualRect(row).top() - top);
  }
}

CardList::CardList(QWidget* parent) : QListView(parent) {
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { notePlace(); });
}

// Noted whenever the reader scrolls and after every layout, so that it is the place from before a
// resize when the layout at the new size comes: the list's own comes up to a tenth of a second
// after the resize, and the offset may be clamped to the old rows' range meanwhile.
void CardList::notePlace() {
  if (m_holding || !model()) return;
  m_holding = true;  // reading rows may run a pending layout
  m_place = ReaderPlace::of(this);
  m_holding = false;
}

void CardList::resizeEvent(QResizeEvent* e) {
  m_holding = true;
  QListView::resizeEvent(e);
  m_holding = false;
}

void CardList::doItemsLayout() {
  const bool resized = m_laidSize.isValid() && viewport()->size() != m_laidSize;
  const ReaderPlace before = m_place;
  const bool holding = m_holding;
  m_holding = true;
  QListView::doItemsLayout();
  m_laidSize = viewport()->size();
  if (resized) before.restore(this);
  m_holding = holding;
  notePlace();
}
