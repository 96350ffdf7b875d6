/*
 * Pointer tracking and crosshair drawing for charts. ChartHoverArea keeps the pointer's x, or
 * none, from mouse and window events, then repaints through its paint function. paintCrosshair
 * measures the tooltip lines and lays out the dashes and box through crosshairLayout, then draws
 * everything in one saved painter state.
 */
#include "widgets/charts/chart_hover.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "ui/icons.h"
#include "ui/theme.h"

namespace {
constexpr double kDashStart = 8;
constexpr double kDashLength = 4;
// A period of 7 with dashes of 4 leaves gaps of 3: 8–12, 15–19, 22–26 and so on.
constexpr double kDashPeriod = 7;
constexpr double kMarkerRadius = 4.5;
constexpr double kHaloRadius = 8;
constexpr double kBoxGap = 12;    // between the crosshair and the box, and the box's top
constexpr double kBoxPadding = 7;
constexpr double kLineGap = 2;
constexpr double kBoxRadius = 7;

QFont captionFont() { return Fonts::ui(10, QFont::Normal); }
QFont valueFont() { return Fonts::ui(11.5, QFont::Bold); }

// Replaces the alpha rather than scaling it, on a copy.
QColor at(QColor c, double alpha) {
  c.setAlphaF(alpha);
  return c;
}
}  // namespace

ChartHoverArea::ChartHoverArea(PaintFn paint, QWidget* parent) : QWidget(parent), m_paint(std::move(paint)) {
  setMouseTracking(true);
  // The paint function need not cover every pixel, so the widget does not claim an opaque paint.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ChartHoverArea::setPaint(PaintFn paint) {
  m_paint = std::move(paint);
  update();
}

void ChartHoverArea::_set(std::optional<double> x) {
  // An unchanged x, or none again, returns early: no repaint, no count and no signal.
  if (x == m_hoverX) return;
  m_hoverX = x;
  ++m_changes;
  update();
  Q_EMIT hoverChanged();
}

void ChartHoverArea::paintEvent(QPaintEvent*) {
  if (!m_paint) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  m_paint(p, QSizeF(size()), m_hoverX);
}

// A move with no button is a hover; with a button held it is a horizontal drag. Both report x.
void ChartHoverArea::mouseMoveEvent(QMouseEvent* e) { _set(e->position().x()); }
void ChartHoverArea::mousePressEvent(QMouseEvent* e) { _set(e->position().x()); }
void ChartHoverArea::mouseReleaseEvent(QMouseEvent*) { _set(std::nullopt); }
void ChartHoverArea::leaveEvent(QEvent*) { _set(std::nullopt); }

bool ChartHoverArea::event(QEvent* e) {
  // A grab taken away mid-press (a pop-up, a window switch) cancels the tap or the drag.
  if (e->type() == QEvent::UngrabMouse || e->type() == QEvent::WindowDeactivate) _set(std::nullopt);
  return QWidget::event(e);
}

CrosshairLayout crosshairLayout(const QList<QSizeF>& lineSizes, double canvasWidth, double plotBottom,
                                double /*pointY*/, double x) {
  CrosshairLayout out;
  // The last dash is cut at plotBottom: with plotBottom 17 the dashes are 8–12 and 15–17.
  for (double s = kDashStart; s < plotBottom; s += kDashPeriod)
    out.dashes.append(QLineF(x, s, x, std::min(s + kDashLength, plotBottom)));
  double widest = 0, heights = 0;
  for (const QSizeF& s : lineSizes) {
    widest = std::max(widest, s.width());
    heights += s.height();
  }
  const double width = widest + 2 * kBoxPadding;
  const double height = 2 * kBoxPadding + heights + kLineGap * std::max<qsizetype>(0, lineSizes.size() - 1);
  double left = x + kBoxGap;
  // The box goes right of the crosshair unless it would overflow. Canvas 300, x 250, width 80: 262
  // + 80 > 300, so left becomes 250 − 12 − 80 = 158. The clamp pins a box wider than the canvas to
  // 0.
  if (left + width > canvasWidth) left = x - kBoxGap - width;
  left = std::clamp(left, 0.0, std::max(0.0, canvasWidth - width));
  // The box's top is fixed at kBoxGap whatever the marker's height.
  out.box = QRectF(left, kBoxGap, width, height);
  double y = kBoxGap + kBoxPadding;
  for (const QSizeF& s : lineSizes) {
    out.lineOrigins.append(QPointF(left + kBoxPadding, y));
    y += s.height() + kLineGap;
  }
  return out;
}

QList<QSizeF> crosshairLineSizes(const QStringList& lines) {
  QList<QSizeF> sizes;
  const QFontMetricsF caption(captionFont());
  const QFontMetricsF value(valueFont());
  for (qsizetype i = 0; i < lines.size(); ++i) {
    // Only the first line is measured as the caption; all later ones use the value font.
    const QFontMetricsF& fm = i == 0 ? caption : value;
    sizes.append(QSizeF(fm.horizontalAdvance(lines[i]), fm.height()));
  }
  return sizes;
}

void paintCrosshair(const QColor& ink, QPainter& p, const QColor& dotColor, const QStringList& lines,
                    const QSizeF& size, const QColor& tooltipColor, double plotBottom, double pointY, double x) {
  if (lines.isEmpty()) return;
  const QList<QSizeF> sizes = crosshairLineSizes(lines);
  const CrosshairLayout layout = crosshairLayout(sizes, size.width(), plotBottom, pointY, x);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(at(ink, 0.28), 1));
  p.drawLines(layout.dashes);

  p.setPen(Qt::NoPen);
  p.setBrush(dotColor);
  p.drawEllipse(QPointF(x, pointY), kMarkerRadius, kMarkerRadius);
  // The larger translucent halo is drawn over the solid marker.
  p.setBrush(at(dotColor, 0.22));
  p.drawEllipse(QPointF(x, pointY), kHaloRadius, kHaloRadius);

  p.setBrush(tooltipColor);
  p.drawRoundedRect(layout.box, kBoxRadius, kBoxRadius);
  p.setBrush(Qt::NoBrush);
  // The fill and the faint border are drawn as two passes of the same rounded box.
  p.setPen(QPen(at(ink, 0.12), 1));
  p.drawRoundedRect(layout.box, kBoxRadius, kBoxRadius);

  for (qsizetype i = 0; i < lines.size(); ++i) {
    p.setFont(i == 0 ? captionFont() : valueFont());
    p.setPen(AppColors::forText(ink).secondaryText(i == 0 ? 0.55 : 0.95));
    // Each rect is exactly the measured size, so TextDontClip keeps rounding from cutting glyphs.
    p.drawText(QRectF(layout.lineOrigins[i], sizes[i]), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, lines[i]);
  }
  // save and restore leave the caller's pen, brush and font as they were.
  p.restore();
}
