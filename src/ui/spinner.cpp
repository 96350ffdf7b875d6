#include "ui/spinner.h"

#include <QPainter>
#include <QtMath>

#include "ui/theme.h"
#include "ui/anim.h"
#include "ui/overlay_host.h"

namespace {
// A quarter turn into the loop: the arc at 150 degrees.
constexpr double kRestPose = 0.25;
}  // namespace

Spinner::Spinner(QWidget* parent, int diameter, double stroke)
    : QWidget(parent), m_diameter(diameter), m_stroke(stroke) {
  setFixedSize(diameter, diameter);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  m_spin = new Anim(this, 0.0);
  m_spin->onTick = [this] { update(); };
}

void Spinner::setColor(QColor c) {
  m_color = c;
  update();
}

void Spinner::showEvent(QShowEvent*) {
  m_shown = true;
  followOverlays();
  turnWhileSeen(true);
}

void Spinner::hideEvent(QHideEvent*) {
  m_shown = false;
  m_spin->stop();
}

void Spinner::followOverlays() {
  OverlayHost* host = OverlayHost::inWindowOf(this);
  if (host == m_overlays) return;
  if (m_overlays) disconnect(m_overlays, nullptr, this, nullptr);
  m_overlays = host;
  if (host) connect(host, &OverlayHost::stackChanged, this, [this] { turnWhileSeen(false); });
}

void Spinner::turnWhileSeen(bool restart) {
  if (!m_shown) {
    m_spin->stop();
    return;
  }
  if (m_overlays && m_overlays->covers(this)) {
    // Still, it rests with its arc well open, so it still reads as a spinner under the barrier.
    if (m_spin->running() || m_spin->value() != kRestPose) m_spin->setValue(kRestPose);
    return;
  }
  if (restart || !m_spin->running()) m_spin->loop(0.0, 1.0, 1333);
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double t = m_spin->value();
  // The arc grows and shrinks while the whole turns, like the platform's indeterminate indicator.
  const double sweep = 30.0 + 240.0 * (0.5 - 0.5 * qCos(t * 2.0 * M_PI));
  const double start = 90.0 - t * 720.0;
  QPen pen(m_color.value_or(AppColors::accent()), m_stroke, Qt::SolidLine, Qt::SquareCap);
  p.setPen(pen);
  const double inset = m_stroke / 2.0;
  p.drawArc(QRectF(inset, inset, width() - 2 * inset, height() - 2 * inset), int(start * 16), int(-sweep * 16));
}
