/*
 * Shows a number that animates between values. setValue stores the old and new target, then starts
 * two Anims: a count from whatever number is on screen, and a 0→1 flash. The flash's progress
 * fades the gain or loss colour back to the base colour. Each Anim only calls update on its ticks,
 * and paintEvent reads their current values through displayedText and currentColor. The size hint
 * spans the formatted widths of the latest change's start and end, so surrounding layouts stay
 * still while the count runs.
 */
#include "widgets/common/animated_count.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

#include "ui/text_lines.h"
#include "ui/theme.h"
#include "ui/anim.h"

namespace {
constexpr int kCountMs = 650;
constexpr int kFlashMs = 900;

// Linear mix per channel, alpha included: t 0 gives a, t 1 gives b. For example, red 1.0 to 0.2 at
// t 0.25 gives 0.8.
QColor blend(const QColor& a, const QColor& b, double t) {
  auto mix = [t](double x, double y) { return x + (y - x) * t; };
  return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                          float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}
}  // namespace

AnimatedCount::AnimatedCount(double value, Format format, const QFont& font, std::optional<QColor> color,
                             QWidget* parent)
    : QWidget(parent), m_format(std::move(format)), m_color(color), m_from(value), m_to(value) {
  setFont(font);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Starts at value, so shownValue and displayedText match the value before any change.
  m_count = new Anim(this, value);
  m_count->onTick = [this] { update(); };
  // Finished at start: there is nothing to flash until the first change.
  m_flashCtl = new Anim(this, 1.0);
  m_flashCtl->onTick = [this] { update(); };
}

void AnimatedCount::setValue(double value) {
  const double old = m_to;
  // A NaN on either side always counts as a change, so NaN set again restarts the flash.
  const bool different = value != old || std::isnan(value) || std::isnan(old);
  if (!different) return;
  m_from = old;
  m_to = value;
  const bool numbers = !std::isnan(value) && !std::isnan(old);
  // Only two finite numbers can flash the gain colour, since equal values returned above. Any
  // change involving NaN flashes the loss colour.
  m_flash = numbers && value >= old ? AppColors::up() : AppColors::down();
  m_flashCtl->start(0.0, 1.0, kFlashMs, QEasingCurve::Linear);
  // Counting from or to something that is not a finite number has no path: show it at once.
  const double shown = m_count->value();
  if (std::isfinite(shown) && std::isfinite(value))
    m_count->start(shown, value, kCountMs, QEasingCurve::OutCubic);
  else
    m_count->setValue(value);
  // sizeHint depends on m_from and m_to, so the layout must ask again.
  updateGeometry();
  update();
}

void AnimatedCount::setFormat(Format format) {
  // A format that writes the figures as before (the owner handing the same one again) moves and
  // repaints nothing.
  const QSize hint = sizeHint();
  // Hint and text are captured before the swap so they can be compared after it.
  const QString shown = displayedText();
  m_format = std::move(format);
  if (sizeHint() != hint) updateGeometry();
  if (displayedText() != shown) update();
}

void AnimatedCount::setColor(std::optional<QColor> color) {
  if (color == m_color) return;
  m_color = color;
  update();
}

void AnimatedCount::setAlignment(Qt::Alignment a) {
  m_alignment = a;
  update();
}

double AnimatedCount::shownValue() const { return m_count->value(); }

QString AnimatedCount::displayedText() const {
  const double v = m_count->value();
  return m_format ? m_format(v) : QString::number(v);
}

bool AnimatedCount::isFlashing() const { return m_flashCtl->running(); }
bool AnimatedCount::isCounting() const { return m_count->running(); }

QColor AnimatedCount::baseColor() const {
  const AppColors c = AppColors::of(this);
  return m_color ? c.ink(*m_color) : c.text();
}

QColor AnimatedCount::currentColor() const {
  const QColor base = baseColor();
  if (!m_flash) return base;
  // The flash Anim runs from 0 to 1, so the colour starts as the flash ink and ends as the base.
  // Once finished it stays at the base until the next change.
  return blend(AppColors::of(this).ink(*m_flash), base, std::clamp(m_flashCtl->value(), 0.0, 1.0));
}

QSize AnimatedCount::sizeHint() const {
  // Wide enough for both ends of the count, so the layout does not move while it runs.
  const QFontMetrics fm(font());
  auto widthOf = [&](double v) { return fm.horizontalAdvance(m_format ? m_format(v) : QString::number(v)); };
  // For example, counting from "$9" to "$10" reserves the width of "$10", plus one pixel.
  return QSize(std::max(widthOf(m_from), widthOf(m_to)) + 1, fm.height());
}

// Zero minimum width lets the layout shrink the widget, and paintEvent then elides the text.
QSize AnimatedCount::minimumSizeHint() const { return QSize(0, QFontMetrics(font()).height()); }

void AnimatedCount::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(font());
  p.setPen(currentColor());
  const QString text = TextLines::elided(displayedText(), QFontMetrics(font()), width());
  p.drawText(rect(), int(m_alignment), text);
}

void AnimatedCount::changeEvent(QEvent* e) {
  // A new font changes the measured widths behind sizeHint.
  if (e->type() == QEvent::FontChange) updateGeometry();
  QWidget::changeEvent(e);
}
