#include "ui/card_list.h"

#include <QListView>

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
