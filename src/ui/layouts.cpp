#include "ui/layouts.h"

#include <QLayout>
#include <QWidget>

void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // deleteLater alone would leave it painted where it was until the event loop runs.
      w->hide();
      w->deleteLater();
    }
    if (QLayout* inner = item->layout()) clearLayout(inner);  // the item is the layout itself
    delete item;
  }
}
