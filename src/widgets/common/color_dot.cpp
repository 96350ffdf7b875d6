/*
 * Paints a fixed-size mark whose colour is asked of the theme at each paint; a plain colour
 * becomes a function that ignores the theme.
 */
#include "widgets/common/color_dot.h"

#include <QPainter>

#include "ui/theme.h"

ColorDot::ColorDot(QColor color, int side, QWidget* parent, double radius)
    : ColorDot([color](const AppColors&) { return color; }, side, parent, radius) {}

ColorDot::ColorDot(std::function<QColor(const AppColors&)> color, int side, QWidget* parent, double radius)
    : QWidget(parent), m_color(std::move(color)), m_radius(radius) {
  setFixedSize(side, side);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor ColorDot::color() const { return m_color(AppColors::of(this)); }

void ColorDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color());
  // A negative radius, the default -1, fills the square with a circle; zero or more rounds the
  // square's corners.
  if (m_radius < 0)
    p.drawEllipse(QRectF(rect()));
  else
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}
