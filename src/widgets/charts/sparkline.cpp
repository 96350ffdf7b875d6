/*
 * Draws a number series as a line scaled into a box through SparklinePainter. Sparkline wraps that
 * painter in a widget that hides itself with fewer than two values and repaints only when
 * shouldRepaint reports a visible change. The widget is transparent to mouse events, so clicks
 * reach whatever lies under it.
 */
#include "widgets/charts/sparkline.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/theme.h"

void SparklinePainter::paint(QPainter& p, const QRectF& box) const {
  const qsizetype n = values.size();
  const double W = box.width(), H = box.height();
  // Nothing is drawn with a single point or an empty box; the negated comparisons also reject NaN
  // sizes.
  if (n < 2 || !(W > 0) || !(H > 0)) return;
  const auto [lo, hi] = std::minmax_element(values.cbegin(), values.cend());
  // Example: values 10..12 with minRange 10 give span 10 and bottom 6, so the line sits mid-height
  // instead of filling the box.
  double span = std::max(*hi - *lo, minRange);
  // A flat series with minRange 0 has span 0 (or NaN), which would divide by zero below.
  if (!(span > 0)) span = 1;
  const double bottom = (*lo + *hi) / 2 - span / 2;
  const double s = strokeWidth;
  // Half the stroke is kept clear at the top and bottom, so t=1 and t=0 keep the line's edge
  // inside the box.
  const double h = std::max(H - s, 0.0);
  const double step = W / double(n - 1);

  QPainterPath line;
  for (qsizetype i = 0; i < n; ++i) {
    const double t = std::clamp((values[i] - bottom) / span, 0.0, 1.0);
    const QPointF pt(box.left() + double(i) * step, box.top() + s / 2 + h - t * h);
    if (i == 0) line.moveTo(pt);
    else line.lineTo(pt);
  }
  // The path's current position is the last point, which is used for the fill's right edge and the
  // end dot.
  const QPointF last = line.currentPosition();

  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (fill) {
    // The fill reuses the line and closes down to the box's bottom, fading from 22% alpha at the
    // top to none.
    QPainterPath area = line;
    area.lineTo(last.x(), box.bottom());
    area.lineTo(box.left(), box.bottom());
    area.closeSubpath();
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, AppColors::withAlpha(color, 0.22));
    g.setColorAt(1, AppColors::withAlpha(color, 0));
    p.fillPath(area, g);
  }
  QPen pen(color, s);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(line);
  if (showDot) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(last, s + 1, s + 1);
  }
  p.restore();
}

bool SparklinePainter::shouldRepaint(const SparklinePainter& previous) const {
  // Values are compared by shared storage, not content: an equal list built separately counts as
  // changed and costs one extra repaint.
  return color != previous.color || fill != previous.fill || showDot != previous.showDot ||
         strokeWidth != previous.strokeWidth || minRange != previous.minRange ||
         !values.isSharedWith(previous.values);
}

Sparkline::Sparkline(SparklinePainter painter, QWidget* parent) : QWidget(parent), m_painter(std::move(painter)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // A widget with fewer than two values takes no layout space from the start.
  if (m_painter.values.size() < 2) hide();
}

QColor Sparkline::trendColor(const QList<double>& values, const QColor& fallback) {
  if (values.size() < 2) return fallback;
  const double d = values.last() - values.first();
  if (d > 0) return AppColors::up();
  if (d < 0) return AppColors::down();
  return fallback;
}

void Sparkline::setPainter(SparklinePainter painter) {
  // Compared before the move, since m_painter is replaced on the next line.
  const bool changed = painter.shouldRepaint(m_painter);
  m_painter = std::move(painter);
  if (m_painter.values.size() < 2) hide();
  else if (parentWidget()) show();
  if (changed) update();
}

void Sparkline::paintEvent(QPaintEvent*) {
  QPainter p(this);
  m_painter.paint(p, rect());
}
