/*
 * Paints the plain card background and lets other widgets reuse it. An instance keeps a radius and
 * a border alpha, and each setter repaints. paintEvent passes both to the static paintCard, which
 * other self-drawing widgets, such as StatCard, call on their own painter.
 */
#include "widgets/common/surface_card.h"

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
  paintCard(p, this, m_radius, m_borderAlpha);
}

void SurfaceCard::paintCard(QPainter& p, const QWidget* widget, double radius, double borderAlpha) {
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(widget);
  p.setPen(QPen(c.text(borderAlpha), 1.0));
  p.setBrush(c.surface());
  // The half-pixel inset puts a 1 px pen on pixel centres, so the border stays sharp and inside
  // the widget.
  p.drawRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}
