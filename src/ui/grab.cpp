/*
 * Renders a widget and its children into a pixmap sized for the screen's pixel ratio.
 */
#include "ui/grab.h"

#include <QLayout>
#include <QWidget>

QPixmap grabPicture(QWidget* w) {
  if (!w) return {};
  w->ensurePolished();
  if (QLayout* l = w->layout()) l->activate();
  const qreal dpr = w->devicePixelRatioF();
  QPixmap pm(w->size() * dpr);
  pm.setDevicePixelRatio(dpr);
  // Pixels the widget never paints stay transparent.
  pm.fill(Qt::transparent);
  w->render(&pm, QPoint(), QRegion(), QWidget::DrawChildren);
  return pm;
}
