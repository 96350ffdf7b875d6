#include "widgets/kit/slider.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/focus/reading_order.h"
#include "ui/theme.h"
#include "ui/focus/after_disabled.h"

namespace {
constexpr int kSliderHeight = 28;
constexpr double kSliderTrack = 4;
constexpr double kSliderThumb = 16;
constexpr double kSliderHalo = 28;
// The track runs between the focus ring's half-widths, so the ring is never cut at an end (the
// halo's rim may be, by a pixel or two) and the track stays close to the captions above it.
constexpr double kSliderInset = kSliderThumb / 2 + 4;
}  // namespace

Slider::Slider(QWidget* parent) : QAbstractSlider(parent) {
  setOrientation(Qt::Horizontal);
  setFocusPolicy(Qt::StrongFocus);
  // A value picked on a track: a dialog may open on it.
  FocusOrder::setPicks(this);
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize Slider::sizeHint() const { return {200, kSliderHeight}; }

QSize Slider::minimumSizeHint() const { return {int(2 * kSliderInset) + 40, kSliderHeight}; }

double Slider::thumbX() const {
  const double span = std::max(1.0, width() - 2 * kSliderInset);
  const int range = maximum() - minimum();
  const double share = range > 0 ? double(value() - minimum()) / range : 0.0;
  return kSliderInset + share * span;
}

void Slider::setColor(const QColor& color) {
  if (m_color == color) return;
  m_color = color;
  update();
}

int Slider::valueAt(double x) const {
  const double span = std::max(1.0, width() - 2 * kSliderInset);
  const double share = std::clamp((x - kSliderInset) / span, 0.0, 1.0);
  return minimum() + int(std::lround(share * (maximum() - minimum())));
}

void Slider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  const QColor fill = m_color.isValid() ? m_color : AppColors::accent();
  if (!isEnabled()) p.setOpacity(0.4);
  const double mid = height() / 2.0;
  const double x = thumbX();
  const QRectF track(kSliderInset, mid - kSliderTrack / 2, width() - 2 * kSliderInset, kSliderTrack);
  p.setPen(Qt::NoPen);
  p.setBrush(c.text(0.12));
  p.drawRoundedRect(track, kSliderTrack / 2, kSliderTrack / 2);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(track.left(), track.top(), x - track.left(), kSliderTrack), kSliderTrack / 2,
                    kSliderTrack / 2);

  const QPointF centre(x, mid);
  if (isEnabled() && (underMouse() || isSliderDown())) {
    QColor halo = fill;
    halo.setAlphaF(isSliderDown() ? 0.22 : 0.14);
    p.setBrush(halo);
    p.drawEllipse(centre, kSliderHalo / 2, kSliderHalo / 2);
  }
  if (m_keyboardFocus) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(fill, 2));
    p.drawEllipse(centre, kSliderThumb / 2 + 4, kSliderThumb / 2 + 4);
    p.setPen(Qt::NoPen);
  }
  // A rim in the surface colour keeps the thumb apart from the filled track in both themes.
  p.setBrush(c.surface());
  p.drawEllipse(centre, kSliderThumb / 2, kSliderThumb / 2);
  p.setBrush(fill);
  p.drawEllipse(centre, kSliderThumb / 2 - 2, kSliderThumb / 2 - 2);
}

void Slider::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    e->ignore();
    return;
  }
  e->accept();
  setSliderDown(true);
  setSliderPosition(valueAt(e->position().x()));
  update();
}

void Slider::mouseMoveEvent(QMouseEvent* e) {
  if (!isSliderDown()) {
    e->ignore();
    return;
  }
  e->accept();
  setSliderPosition(valueAt(e->position().x()));
}

void Slider::mouseReleaseEvent(QMouseEvent* e) {
  if (!isSliderDown() || e->button() != Qt::LeftButton) {
    e->ignore();
    return;
  }
  e->accept();
  setSliderDown(false);
  update();
}

void Slider::focusInEvent(QFocusEvent* e) {
  QAbstractSlider::focusInEvent(e);
  // A click gives the focus too; only the keyboard's focus shows the ring.
  m_keyboardFocus = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason ||
                    e->reason() == Qt::ShortcutFocusReason;
  update();
}

void Slider::focusOutEvent(QFocusEvent* e) {
  QAbstractSlider::focusOutEvent(e);
  m_keyboardFocus = false;
  update();
}

void Slider::wheelEvent(QWheelEvent* e) {
  if (!hasFocus()) {
    e->ignore();  // on to what holds the slider
    return;
  }
  QAbstractSlider::wheelEvent(e);
}

bool Slider::focusNextPrevChild(bool next) {
  if (FocusWhileDisabled::holdInsteadOfTab()) return true;
  return QAbstractSlider::focusNextPrevChild(next);
}
