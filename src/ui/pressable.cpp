#include "ui/pressable.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

#include "ui/theme.h"
#include "ui/focus/after_disabled.h"

Pressable::Pressable(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  // A button's own policy takes its size hint as its least width. A card laid out over its texts
  // would then be as wide as its longest text, elided or not, and push its list past the window;
  // its layout's minimum bounds it instead (minimumSizeHint).
  QSizePolicy sp = sizePolicy();
  sp.setHorizontalPolicy(QSizePolicy::Preferred);
  setSizePolicy(sp);
}

QSize Pressable::minimumSizeHint() const {
  // Drawn by hand, with no layout: as narrow as its size hint, as a button always was.
  return layout() ? QAbstractButton::minimumSizeHint() : sizeHint();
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

void Pressable::setFocusRing(bool on, double radius) {
  m_ring = on;
  m_ringRadius = radius;
  update();
}

bool Pressable::event(QEvent* e) {
  const bool handled = QAbstractButton::event(e);
  // After the control's own paint, still inside the same paint event.
  if (e->type() == QEvent::Paint && showsFocusRing()) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintFocusRing(p, AppColors::of(this), rect(), m_ringRadius);
  }
  return handled;
}

void Pressable::paintFocusRing(QPainter& p, const AppColors& c, const QRectF& edge, double radius) {
  // Two bands: the text colour at the edge, against the page around the control, and the page's
  // ground just inside it. Whatever the control is filled with, one of them stands out on it: a
  // white button in the dark theme shows the dark band, a dark card the light one.
  p.save();
  p.setBrush(Qt::NoBrush);
  const auto band = [&](double inset, double width, const QColor& color) {
    const QRectF r = edge.adjusted(inset, inset, -inset, -inset);
    const double corner = radius < 0 ? r.height() / 2 : std::max(0.0, radius - inset);
    p.setPen(QPen(color, width));
    p.drawRoundedRect(r, corner, corner);
  };
  band(1, 2, c.text());
  band(2.75, 1.5, c.background());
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

bool Pressable::focusNextPrevChild(bool next) {
  // Disabled while focused (busy with what it started), Qt hands the focus on through here: it
  // waits nearby for this control instead of ringing the next one.
  if (!isEnabled() && hasFocus() && isVisible()) {
    FocusWhileDisabled::holdFor(this, m_keyboardFocus);
    if (!hasFocus()) return true;
  }
  return QAbstractButton::focusNextPrevChild(next);
}

bool isPlainEnter(const QKeyEvent* e) {
  return (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
         (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

void Pressable::keyPressEvent(QKeyEvent* e) {
  // Space presses on its release (the button's own); Enter acts at once, auto-repeat aside.
  if (isPlainEnter(e)) {
    if (isEnabled() && !e->isAutoRepeat()) click();
    e->accept();
    return;
  }
  QAbstractButton::keyPressEvent(e);
}
