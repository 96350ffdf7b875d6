/*
 * Drives each Anim's number through a QVariantAnimation created on first use, storing every tick
 * in m_value and calling onTick, then onFinished when a one-shot run ends. File-wide state holds
 * the on/off switch, the picture-ahead time and the set of live Anims that finishAll and
 * anyEndingRunning walk. With animations off, start jumps straight to its end and loop holds its
 * start value. stop blocks signals so that a stopped run reports neither tick nor finish.
 */
#include "ui/anim.h"

#include <QSet>
#include <algorithm>
#include <QVariantAnimation>

namespace {
bool g_enabled = true;
int g_pictureAheadMs = 0;
QSet<Anim*>& live() {
  static QSet<Anim*> s;
  return s;
}
}  // namespace

Anim::Anim(QObject* parent, double initial) : QObject(parent), m_value(initial), m_target(initial) {
  live().insert(this);
}

Anim::~Anim() { live().remove(this); }

void Anim::setEnabled(bool on) { g_enabled = on; }

// Scopes nest: each restores the value it found, and a negative time is stored as 0.
Anim::PictureAhead::PictureAhead(int ms) : m_previous(g_pictureAheadMs) { g_pictureAheadMs = std::max(0, ms); }
Anim::PictureAhead::~PictureAhead() { g_pictureAheadMs = m_previous; }
int Anim::pictureAheadMs() { return g_pictureAheadMs; }
bool Anim::enabled() { return g_enabled; }

void Anim::finishAll() {
  // Walks a copy, since a finish callback may delete Anims; the contains check skips any removed
  // meanwhile.
  const auto all = live();
  for (Anim* a : all)
    if (live().contains(a) && a->running()) a->finish();
}

bool Anim::anyEndingRunning() {
  for (const Anim* a : live())
    if (a->running() && a->m_anim->loopCount() == 1) return true;
  return false;
}

bool Anim::running() const { return m_anim && m_anim->state() == QAbstractAnimation::Running; }

void Anim::apply(double v) {
  m_value = v;
  if (onTick) onTick();
}

void Anim::ensureAnim() {
  if (m_anim) return;
  m_anim = new QVariantAnimation(this);
  connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    if (m_anim->state() == QAbstractAnimation::Running) apply(v.toDouble());
  });
  connect(m_anim, &QVariantAnimation::finished, this, [this] {
    // Loops report no finish here; they end only through stop() or finish().
    if (m_anim->loopCount() != 1) return;
    apply(m_target);
    if (onFinished) onFinished();
  });
}

void Anim::start(double from, double to, int ms, QEasingCurve curve) {
  stop();
  m_target = to;
  // For example, start(0, 1, 0) sets the value to 1 and calls onFinished at once, creating no
  // animation.
  if (!g_enabled || ms <= 0) {
    apply(to);
    if (onFinished) onFinished();
    return;
  }
  ensureAnim();
  m_anim->setLoopCount(1);
  m_anim->setStartValue(from);
  m_anim->setEndValue(to);
  m_anim->setDuration(ms);
  m_anim->setEasingCurve(curve);
  m_value = from;
  m_anim->start();
  apply(from);
}

void Anim::animateTo(double to, int ms, QEasingCurve curve) { start(m_value, to, ms, curve); }

void Anim::loop(double from, double to, int ms) {
  stop();
  // A loop's target is its start, so finish() leaves a spinner at `from`.
  m_target = from;
  if (!g_enabled) {
    apply(from);
    return;
  }
  ensureAnim();
  m_anim->setStartValue(from);
  m_anim->setEndValue(to);
  m_anim->setDuration(ms);
  m_anim->setEasingCurve(QEasingCurve::Linear);
  m_anim->setLoopCount(-1);
  m_anim->start();
}

void Anim::stop() {
  if (m_anim && m_anim->state() != QAbstractAnimation::Stopped) {
    m_anim->blockSignals(true);
    m_anim->stop();
    m_anim->blockSignals(false);
  }
}

void Anim::setValue(double v) {
  stop();
  m_target = v;
  apply(v);
}

void Anim::finish() {
  if (!running()) return;
  const bool looping = m_anim->loopCount() != 1;
  stop();
  apply(m_target);
  if (!looping && onFinished) onFinished();
}
