/*
 * Paints the card as one rounded rectangle, filled with the surface colour and outlined in the
 * text colour at the stored border alpha; each setter stores its value and schedules a repaint.
 */
#include "widgets/surface_card.h"

#include <QPainter>

#include "ui/theme.h"

SurfaceCard::SurfaceCard(QWidget* parent, double radius) : QWidget(parent), m_radius(radius) {}

void SurfaceCard::setRadius(double radius) {
  m_radius = radius;
  update();
}

void SurfaceCard::setBorderAlpha(double alpha) {
  m_borderAlpha = alpha;
  update();
}

void SurfaceCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  p.setPen(QPen(c.text(m_borderAlpha), 1.0));
  p.setBrush(c.surface());
  // The half-pixel inset centres the 1-pixel pen inside the widget, so the border is not clipped
  // at the edges.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}
