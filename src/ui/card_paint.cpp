/*
 * Two painting helpers: paintCard draws a bordered rounded box and restores the painter
 * afterwards, while beginPlaceholderShapes leaves the painter set for the faint shapes drawn after
 * it.
 */
#include "ui/card_paint.h"

#include <QPainter>

void paintCard(QPainter& p, const QRectF& box, double radius, const QColor& fill, const QColor& border) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(border, 1.0));
  p.setBrush(fill);
  // The half-pixel inset keeps the 1-pixel pen, which is centred on the outline, wholly inside
  // box.
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  p.restore();
}

void beginPlaceholderShapes(QPainter& p, const QColor& ink) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  QColor faint = ink;
  faint.setAlphaF(ink.alphaF() * 0.06);
  p.setBrush(faint);
}
