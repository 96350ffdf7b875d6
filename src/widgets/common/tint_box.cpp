#include "widgets/common/tint_box.h"

#include <QPainter>

#include "ui/card_paint.h"
#include "ui/theme.h"

TintBox::TintBox(QColor color, double radius, double fillAlpha, double borderAlpha, QWidget* parent)
    : QWidget(parent), m_color(color), m_radius(radius), m_fillAlpha(fillAlpha), m_borderAlpha(borderAlpha) {}

void TintBox::setColor(QColor color) {
  m_color = color;
  update();
}

void TintBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintCard(p, rect(), m_radius, AppColors::withAlpha(m_color, m_fillAlpha), AppColors::withAlpha(m_color, m_borderAlpha));
}
