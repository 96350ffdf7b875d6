/*
 * A checkable Pressable sized to its track, painted as a rounded track filled with the accent when
 * checked, with a white knob at the right end when checked and at the left end otherwise.
 */
#include "widgets/kit/switch.h"

#include <QPainter>

#include "ui/focus/reading_order.h"
#include "ui/theme.h"

Switch::Switch(QWidget* parent, QSize track) : Pressable(parent), m_track(track) {
  setCheckable(true);
  setFixedSize(track);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setFocusRing(true, -1);
  // A switch is flipped by one key, and its owner mostly sends the change at once.
  FocusOrder::setActsAtOnce(this);
}

void Switch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  if (!isEnabled()) p.setOpacity(0.4);
  p.setPen(Qt::NoPen);
  p.setBrush(isChecked() ? AppColors::accent() : c.text(0.18));
  p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  p.setBrush(Qt::white);
  // The knob keeps a 3 px margin all round. On the default 40 × 24 track, its diameter is 18 and,
  // when checked, it starts at x = 40 - 3 - 18 = 19.
  const double d = height() - 6;
  p.drawEllipse(QRectF(isChecked() ? width() - 3 - d : 3, 3, d, d));
}
