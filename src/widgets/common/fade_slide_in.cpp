#include "widgets/common/fade_slide_in.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/anim.h"
#include "ui/grab.h"

namespace {
// The animation runs over delay + duration; the visible part is the interval that begins where
// the delay ends (in whole milliseconds) and ends at 1, eased out.
double intervalValue(double linear, int delayMs, int durationMs) {
  const int total = delayMs + durationMs;
  if (total <= 0) return 1.0;
  linear = std::clamp(linear, 0.0, 1.0);
  if (linear == 0.0 || linear == 1.0) return linear;
  const double begin = double(delayMs) / double(total);
  if (linear <= begin) return 0.0;
  const double local = (linear - begin) / (1.0 - begin);
  return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::clamp(local, 0.0, 1.0));
}
}  // namespace

FadeSlideIn::FadeSlideIn(QWidget* child, int delayMs, int durationMs, double distance, QWidget* parent)
    : QWidget(parent), m_child(child), m_delayMs(std::max(0, delayMs)), m_durationMs(std::max(0, durationMs)),
      m_distance(distance) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  if (child) {
    // The child keeps its place in the layout while its picture stands in for it.
    QSizePolicy sp = child->sizePolicy();
    sp.setRetainSizeWhenHidden(true);
    child->setSizePolicy(sp);
    lay->addWidget(child);
  }
  m_anim = new Anim(this, 0.0);
  m_anim->onTick = [this] { update(); };
  m_anim->onFinished = [this] { finishEntrance(); };
}

double FadeSlideIn::valueAt(int elapsedMs, int delayMs, int durationMs) {
  const int total = delayMs + durationMs;
  if (total <= 0) return 1.0;
  return intervalValue(double(elapsedMs) / double(total), delayMs, durationMs);
}

double FadeSlideIn::curve(double linear) const { return intervalValue(linear, m_delayMs, m_durationMs); }

double FadeSlideIn::progress() const { return m_started ? curve(m_anim->value()) : 0.0; }

bool FadeSlideIn::isPlaying() const { return m_anim->running(); }

void FadeSlideIn::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (m_started) return;
  m_started = true;
  if (!Anim::enabled() || m_delayMs + m_durationMs <= 0 || !m_child) {
    m_anim->setValue(1.0);
    return;
  }
  m_child->hide();
  m_anim->start(0.0, 1.0, m_delayMs + m_durationMs, QEasingCurve::Linear);
}

void FadeSlideIn::finishEntrance() {
  m_shot = QPixmap();
  if (m_child) m_child->show();
  update();
}

void FadeSlideIn::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  m_shot = QPixmap();  // the child is laid out anew: take a new picture on the next frame
}

void FadeSlideIn::paintEvent(QPaintEvent*) {
  if (!m_child || !m_anim->running()) return;
  // A picture taken for later shows the entrance as it will stand then.
  const int total = m_delayMs + m_durationMs;
  const double ahead = total > 0 ? double(Anim::pictureAheadMs()) / total : 0.0;
  const double t = curve(std::min(1.0, m_anim->value() + ahead));
  if (t <= 0.0) return;
  if (m_shot.isNull()) {
    if (QLayout* l = layout()) l->activate();
    m_shot = grabPicture(m_child);
  }
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setOpacity(t);
  p.drawPixmap(QPointF(m_child->x(), m_child->y() + (1.0 - t) * m_distance), m_shot);
}
