/*
 * Paints the small history charts: an equity curve drawn by a value-type painter that a view
 * holds, a two-coloured win/loss bar, a bar filled to a fraction, and a seven-day bar chart.
 * EquityCurveView repaints only when a newly set painter's shouldRepaint reports a change against
 * the painter it held, and it counts each paint it does. The setters of the other widgets skip
 * update() when the new values equal the ones they hold. Colours come from AppColors: either the
 * fixed up and down shades, or the text colour of the widget's theme at a given strength.
 */
#include "widgets/history/stats_charts.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/icons.h"
#include "ui/theme.h"

// Point i maps to x = i·w/(n−1), with the smallest value at the bottom and the largest at the top.
// For points {−10, 0, 30} on 200×80, the range is 40, x is 0, 100 and 200, y is 80, 60 and 0, and
// the zero line sits at y 60.
void EquityCurvePainter::paint(QPainter& p, QSizeF size) const {
  const qsizetype n = points.size();
  // A single point makes no segment, so fewer than two points paint nothing.
  if (n < 2) return;
  const auto [lo, hi] = std::minmax_element(points.cbegin(), points.cend());
  const double smallest = *lo;
  const double largest = *hi;
  double range = largest - smallest;
  // A flat series would divide by zero. With a range of 1, every point gets y = h, the bottom
  // edge.
  if (std::abs(range) < 1e-9) range = 1;
  const double w = size.width();
  const double h = size.height();
  const auto at = [&](qsizetype i) {
    return QPointF(double(i) * w / double(n - 1), h - (points[i] - smallest) / range * h);
  };
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The zero line is drawn only when the values reach or cross zero; otherwise it would fall
  // outside the box.
  if (smallest <= 0 && largest >= 0) {
    const double zeroY = h - (0 - smallest) / range * h;
    p.fillRect(QRectF(0, zeroY - 0.5, w, 1), zeroLineColor);
  }
  // The zero line is the theme's text colour: the curve takes its shade that stands out on the theme's card.
  const QColor line = AppColors::forText(zeroLineColor).graphic(positive ? AppColors::up() : AppColors::down());
  QPainterPath curve(at(0));
  for (qsizetype i = 1; i < n; ++i) curve.lineTo(at(i));
  // The area is the curve closed down to both bottom corners. Its fill fades from the line colour
  // at 18% at the top to transparent at the bottom.
  QPainterPath area = curve;
  area.lineTo(w, h);
  area.lineTo(0, h);
  area.closeSubpath();
  QLinearGradient shade(0, 0, 0, h);
  shade.setColorAt(0, AppColors::withAlpha(line, 0.18));
  shade.setColorAt(1, AppColors::withAlpha(line, 0));
  p.fillPath(area, shade);
  QPen pen(line, 2);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(curve);
  p.restore();
}

bool EquityCurvePainter::shouldRepaint(const EquityCurvePainter& old) const {
  // Lists share their data when one is a copy of the other: the same data is the same list.
  return old.points.constData() != points.constData() || old.positive != positive;
}

EquityCurveView::EquityCurveView(QWidget* parent) : QWidget(parent) {
  setObjectName("equityCurve");
  setFixedHeight(90);
}

// The comparison runs before the move, against the painter still held. A new painter that differs
// only in zeroLineColor is stored but triggers no update.
void EquityCurveView::setPainter(EquityCurvePainter painter) {
  const bool repaint = painter.shouldRepaint(m_painter);
  m_painter = std::move(painter);
  if (repaint) update();
}

void EquityCurveView::paintEvent(QPaintEvent*) {
  // Each paint is counted so that repaints() can tell how often the painter actually ran.
  ++m_repaints;
  QPainter p(this);
  m_painter.paint(p, size());
}

WinLossBar::WinLossBar(int wins, int losses, QWidget* parent) : QWidget(parent), m_wins(wins), m_losses(losses) {
  setObjectName("winLossBar");
  setFixedHeight(6);
}

void WinLossBar::set(int wins, int losses) {
  if (wins == m_wins && losses == m_losses) return;
  m_wins = wins;
  m_losses = losses;
  update();
}

void WinLossBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const double h = height();
  const double r = h / 2;
  if (m_wins + m_losses <= 0) {
    p.setBrush(AppColors::of(this).text(0.08));
    p.drawRoundedRect(QRectF(rect()), r, r);
    return;
  }
  // The 2-pixel gap appears only when both colours show. With width 102, 3 wins and 1 loss: usable
  // is 100, the win bar is 75 wide, and the loss bar starts at 77 and is 25 wide.
  const double gap = m_wins > 0 && m_losses > 0 ? 2 : 0;
  const double usable = width() - gap;
  const double winW = usable * m_wins / (m_wins + m_losses);
  if (m_wins > 0) {
    p.setBrush(AppColors::up());
    p.drawRoundedRect(QRectF(0, 0, winW, h), r, r);
  }
  if (m_losses > 0) {
    p.setBrush(AppColors::down());
    p.drawRoundedRect(QRectF(winW + gap, 0, width() - winW - gap, h), r, r);
  }
}

FillBar::FillBar(double fraction, QColor color, int height, QWidget* parent)
    : QWidget(parent), m_fraction(std::clamp(fraction, 0.0, 1.0)), m_color(color) {
  setFixedHeight(height);
}

void FillBar::set(double fraction, QColor color) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  if (fraction == m_fraction && color == m_color) return;
  m_fraction = fraction;
  m_color = color;
  update();
}

void FillBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const double r = height() / 2.0;
  p.setBrush(AppColors::of(this).text(0.06));
  p.drawRoundedRect(QRectF(rect()), r, r);
  if (m_fraction <= 0) return;
  p.setBrush(m_color);
  // The fill is at least as wide as the bar is high, so a tiny fraction still shows as a full
  // round dot. For example, fraction 0.01 of 300 would be 3, but it is drawn 6 wide on a 6-high
  // bar.
  p.drawRoundedRect(QRectF(0, 0, std::max(double(height()), width() * m_fraction), height()), r, r);
}

WeekdayChart::WeekdayChart(std::array<double, 7> sums, QWidget* parent) : QWidget(parent), m_sums(sums) {
  setObjectName("weekdayChart");
  setFixedHeight(76);
}

void WeekdayChart::setSums(std::array<double, 7> sums) {
  if (sums == m_sums) return;
  m_sums = sums;
  update();
}

double WeekdayChart::share(double sum, double scale) {
  // Scale 0 means every sum is zero, and no bar is drawn.
  if (scale <= 0) return 0;
  return std::clamp(std::abs(sum) / scale, 0.0, 1.0);
}

void WeekdayChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColors c = AppColors::of(this);
  double scale = 0;
  // The largest absolute sum fills a whole half, and the other days scale against it.
  for (double s : m_sums) scale = std::max(scale, std::abs(s));
  static const char* const kLetters[] = {"M", "T", "W", "T", "F", "S", "S"};
  const double labelH = 16;
  const double barsH = height() - labelH;
  // The middle line is 1 pixel at y = half, with the bars' halves on either side. At height 76:
  // barsH is 60, half is 29.5, up bars end at 29.5 and down bars start at 30.5.
  const double half = (barsH - 1) / 2;
  const double colW = width() / 7.0;
  const QFont f = Fonts::ui(10.5);
  p.setFont(f);
  for (int i = 0; i < 7; ++i) {
    const double x = i * colW;
    // Bars are at most 18 wide, or half the column when columns are narrower than 36.
    const double barW = std::min(18.0, colW * 0.5);
    const double bx = x + (colW - barW) / 2;
    p.fillRect(QRectF(x + 2, half, colW - 4, 1), c.text(0.12));
    const double filled = share(m_sums[size_t(i)], scale) * half;
    if (filled > 0) {
      const bool up = m_sums[size_t(i)] > 0;
      QPainterPath bar;
      const QRectF box = up ? QRectF(bx, half - filled, barW, filled) : QRectF(bx, half + 1, barW, filled);
      // The corner radius is capped by the filled length, so a bar shorter than 4 pixels still
      // forms a valid rounded rectangle.
      const double r = std::min(4.0, filled);
      bar.addRoundedRect(box, r, r);
      // Square the corners on the middle line.
      bar.addRect(up ? QRectF(bx, half - std::min(r, filled), barW, std::min(r, filled))
                     : QRectF(bx, half + 1, barW, std::min(r, filled)));
      // Winding fill merges the overlapping rectangle and rounded rectangle. QPainterPath's
      // default odd-even rule would leave their overlap unfilled.
      bar.setFillRule(Qt::WindingFill);
      p.fillPath(bar, up ? AppColors::up() : AppColors::down());
    }
    p.setPen(c.secondaryText(0.45));
    p.drawText(QRectF(x, barsH, colW, labelH), Qt::AlignCenter, kLetters[i]);
  }
}
