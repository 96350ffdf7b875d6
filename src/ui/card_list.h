#pragma once

class QAbstractItemDelegate;
class QAbstractItemModel;
class QListView;

// A list whose rows its delegate paints as cards or bubbles on the page's own background: no
// frame, no fill, no selection, rows of their own heights scrolled by the pixel, laid out again
// when the width changes. Focus and the keyboard stay the caller's.
void setUpCardList(QListView* list, QAbstractItemModel* model, QAbstractItemDelegate* delegate);
