#include "ui/pressable.h"

#include <QFocusEvent>
#include <QPainter>

#include "ui/theme.h"

Pressable::Pressable(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

void Pressable::paintHighlight(QPainter& p, const AppColors& c, double radius) const {
  if (!highlighted()) return;
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(c.text(isDown() ? 0.1 : 0.06));
  const QRectF r = rect();
  if (radius < 0)
    p.drawEllipse(r.center(), r.width() / 2.0, r.height() / 2.0);
  else
    p.drawRoundedRect(r, radius, radius);
  p.restore();
}

void Pressable::focusInEvent(QFocusEvent* e) {
  m_keyboardFocus = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
  QAbstractButton::focusInEvent(e);
  update();
}

void Pressable::focusOutEvent(QFocusEvent* e) {
  m_keyboardFocus = false;
  QAbstractButton::focusOutEvent(e);
  update();
}
