#include "ui/quiet_refresh.h"

#include <QPointer>
#include <QWidget>

void refreshShownAgain(QWidget* view) {
  if (!view) return;
  // Collected first: a refresh may add or remove children while the walk runs.
  QList<QPointer<QWidget>> views{view};
  for (QWidget* w : view->findChildren<QWidget*>())
    if (w->isVisibleTo(view) && dynamic_cast<QuietRefresh*>(w)) views << w;
  for (const QPointer<QWidget>& w : views)
    if (w)
      if (auto* r = dynamic_cast<QuietRefresh*>(w.data())) r->refreshQuietly();
}
