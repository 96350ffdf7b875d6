/*
 * Turns the net-worth snapshots into open/high/low/close candles and draws them. aggregateCandles
 * sorts the points, picks a bucket length from their time span with _bucketMs, and chains each
 * candle's open to the previous close. PortfolioCandlePainter::layout derives the value range,
 * label widths, plot box, slot width and which candles get time labels from the candles and the
 * size. paintBase draws the grid, axes, candles and last-close line from that Geometry, and
 * paintHover draws the crosshair over the same Geometry.
 */
#include "widgets/dashboard/networth_candle_chart.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "services/currency.h"
#include "ui/date_text.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "widgets/charts/chart_hover.h"

namespace {
// Bucket lengths in milliseconds, in ascending order, so the loop in _bucketMs returns the
// smallest one that is long enough.
const qint64 kCandleBuckets[] = {900000LL,   1800000LL,  3600000LL,  7200000LL,   14400000LL,  21600000LL,
                                 43200000LL, 86400000LL, 259200000LL, 604800000LL, 2592000000LL};

QColor candleAt(QColor c, double alpha) {
  c.setAlphaF(c.alphaF() * alpha);
  return c;
}
QFont candleLabelFont() { return Fonts::ui(10); }
}  // namespace

// Aims for about thirty buckets over the span. For example, a span of 3,000,000 ms gives a target
// of 100,000, and the first entry, 900000, already reaches it. A span under 1 ms takes the first
// entry.
qint64 _bucketMs(qint64 spanMs) {
  if (spanMs < 1) return kCandleBuckets[0];
  const qint64 target = spanMs / 30;
  for (qint64 b : kCandleBuckets)
    if (b >= target) return b;
  // No entry reaches the target on a very long span: the largest length is used, so there may be
  // more than thirty candles.
  return 2592000000LL;
}

QList<NetWorthCandle> aggregateCandles(const QList<WalletChartPoint>& points) {
  if (points.size() < 2) return {};
  QList<WalletChartPoint> sorted = points;
  // The stable sort keeps points with equal times in their given order, so the later one sets the
  // close.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const WalletChartPoint& a, const WalletChartPoint& b) { return a.t < b.t; });
  const qint64 span = sorted.last().t.toMSecsSinceEpoch() - sorted.first().t.toMSecsSinceEpoch();
  const qint64 bucket = _bucketMs(span);
  // Integer division that floors, so times before the epoch still land in their own bucket.
  auto floorDiv = [](qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
  QList<NetWorthCandle> out;
  qsizetype i = 0;
  while (i < sorted.size()) {
    // The bucket's index from the epoch. All points before the next bucket's start (end) join this
    // candle, so empty buckets produce no candle.
    const qint64 key = floorDiv(sorted[i].t.toMSecsSinceEpoch(), bucket);
    const qint64 end = (key + 1) * bucket;
    double hi = sorted[i].usd, lo = sorted[i].usd, close = sorted[i].usd;
    qsizetype j = i;
    while (j < sorted.size() && sorted[j].t.toMSecsSinceEpoch() < end) {
      hi = std::max(hi, sorted[j].usd);
      lo = std::min(lo, sorted[j].usd);
      close = sorted[j].usd;
      ++j;
    }
    // Every candle after the first opens at the previous close, and the first opens at the oldest
    // point. High and low are widened to take in the open, so the wick always spans the body.
    const double open = out.isEmpty() ? sorted.first().usd : out.last().close;
    out.append(NetWorthCandle{QDateTime::fromMSecsSinceEpoch(key * bucket), open, std::max(hi, open),
                              std::min(lo, open), close});
    i = j;
  }
  return out;
}

PortfolioCandlePainter::PortfolioCandlePainter(QColor ink_, std::shared_ptr<const QList<NetWorthCandle>> candles_,
                                               std::optional<double> hoverX_, QColor tooltipBg_)
    : ink(ink_),
      candles(std::move(candles_)),
      hoverX(hoverX_),
      tooltipBg(tooltipBg_),
      currencyRevision(Currency::notifier().value()) {}

// Pads the value range by 12% on each side. A flat series has no range to scale, so it gets 1% of
// its level, at least 1. For example, hi = lo = 50 gives max(0.5, 1) = 1.
double PortfolioCandlePainter::headroom(double lo, double hi) {
  if (hi - lo > 0) return (hi - lo) * 0.12;
  return std::max(std::fabs(hi) * 0.01, 1.0);
}

// The pointer may sit up to 8 px left of the plot and still pick a candle. Past the right edge it
// is clamped to the last candle. For example, left 60, slot 20 and hoverX 95 give floor(35/20) =
// 1.
std::optional<int> PortfolioCandlePainter::hoverIndex(double hoverX, double left, double slot, int count) {
  if (count <= 0 || hoverX < left - 8 || slot <= 0) return std::nullopt;
  return std::clamp(int(std::floor((hoverX - left) / slot)), 0, count - 1);
}

QString PortfolioCandlePainter::_fmtTime(const QDateTime& t, bool daily) {
  if (daily) return DateText::monthDay(t.date());
  return DateText::hourMinute(t.time());
}

QString PortfolioCandlePainter::_fmtStamp(const QDateTime& t, bool daily) {
  const QString day = DateText::monthDay(t.date());
  if (daily) return day;
  return day + ", " + DateText::hourMinute(t.time());
}

QStringList PortfolioCandlePainter::tooltipLines(const NetWorthCandle& c, bool daily) const {
  QStringList lines{_fmtStamp(c.time, daily), Currency::format(c.close, true)};
  // The high/low line is left out when the candle has no range.
  if (c.high > c.low)
    lines << QStringLiteral("H ") + Currency::format(c.high, true) + QStringLiteral("   L ") +
                 Currency::format(c.low, true);
  return lines;
}

PortfolioCandlePainter::Geometry PortfolioCandlePainter::layout(const QSizeF& size) const {
  Geometry g;
  const int n = candles ? int(candles->size()) : 0;
  // Fewer than two candles leave drawable false, so neither paint step draws anything.
  if (n < 2) return g;
  double lo = candles->first().low, hi = candles->first().high;
  for (const NetWorthCandle& c : *candles) {
    lo = std::min(lo, c.low);
    hi = std::max(hi, c.high);
  }
  const double room = headroom(lo, hi);
  g.yMin = lo - room;
  g.yMax = hi + room;
  const QFontMetricsF fm(candleLabelFont());
  // Five value labels, evenly spaced from yMin to yMax. The widest one sets the left margin.
  for (int i = 0; i <= 4; ++i) {
    g.valueLabels << Currency::format(g.yMin + i * (g.yMax - g.yMin) / 4, true);
    g.labelWidth = std::max(g.labelWidth, fm.horizontalAdvance(g.valueLabels.last()));
  }
  g.left = 10 + g.labelWidth + 4;
  g.right = size.width() - 8;
  g.plotWidth = size.width() - g.left - 8;
  // 26 px are kept under the plot for the time labels and 8 px above it, so bottom is the plot's
  // lowest y and yOf maps yMax to 8.
  g.plotHeight = size.height() - 26 - 8;
  g.bottom = g.plotHeight + 8;
  if (g.plotWidth <= 0 || g.plotHeight <= 0) return g;
  g.drawable = true;
  g.slot = g.plotWidth / n;
  g.bodyWidth = std::clamp(0.62 * g.slot, 2.0, 72.0);
  // Only the first two candles' gap decides whether labels show dates or times.
  const qint64 step = (*candles)[1].time.toMSecsSinceEpoch() - (*candles)[0].time.toMSecsSinceEpoch();
  g.daily = step >= 86400000LL;
  const double firstWidth = fm.horizontalAdvance(_fmtTime(candles->first().time, g.daily));
  // Between 2 and 5 time labels, as many as fit at the first label's width plus 18 px. Their
  // indexes are spread from 0 to n-1. For example, n = 10 and count = 4 give 0, 3, 6 and 9.
  const int count = std::clamp(int(std::floor(g.plotWidth / (firstWidth + 18))), 2, 5);
  for (int k = 0; k < count; ++k) g.timeIndexes << int(std::lround(double(k) * (n - 1) / (count - 1)));
  return g;
}

double PortfolioCandlePainter::yOf(double v, const Geometry& g) const {
  return g.bottom - (v - g.yMin) / (g.yMax - g.yMin) * g.plotHeight;
}

void PortfolioCandlePainter::paint(QPainter& p, const QSizeF& size) const {
  const Geometry g = layout(size);
  paintBase(p, size, g);
  paintHover(p, size, g);
}

void PortfolioCandlePainter::paintBase(QPainter& p, const QSizeF& size, const Geometry& g) const {
  if (!g.drawable) return;
  const QList<NetWorthCandle>& cs = *candles;
  const int n = int(cs.size());
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(candleLabelFont());
  const QFontMetricsF fm(candleLabelFont());
  for (int j = 0; j <= 4; ++j) {
    const double y = g.bottom - j / 4.0 * g.plotHeight;
    p.setPen(QPen(candleAt(ink, 0.06), 1));
    p.drawLine(QPointF(g.left, y), QPointF(g.right, y));
    p.setPen(QPen(candleAt(ink, 0.25), 1));
    p.drawLine(QPointF(g.left - 4, y), QPointF(g.left, y));
    p.setPen(AppColors::forText(ink).secondaryText(0.3));
    const double w = fm.horizontalAdvance(g.valueLabels[j]);
    // Labels are right-aligned against labelWidth and centred vertically on their grid line.
    p.drawText(QPointF(g.labelWidth - w, y - fm.height() / 2 + fm.ascent()), g.valueLabels[j]);
  }
  for (int index : g.timeIndexes) {
    const double x = g.left + (index + 0.5) * g.slot;
    p.setPen(QPen(candleAt(ink, 0.25), 1));
    p.drawLine(QPointF(x, g.bottom), QPointF(x, g.bottom + 4));
    const QString text = _fmtTime(cs[index].time, g.daily);
    const double w = fm.horizontalAdvance(text);
    // Each time label is kept inside the widget, even when its candle sits at an edge.
    const double tx = std::clamp(x - w / 2, 0.0, std::max(0.0, size.width() - w));
    p.setPen(AppColors::forText(ink).secondaryText(0.3));
    p.drawText(QPointF(tx, size.height() - 20 + fm.ascent()), text);
  }
  for (int j = 0; j < n; ++j) {
    const NetWorthCandle& c = cs[j];
    // A candle with close equal to open counts as up.
    const QColor color = c.close >= c.open ? AppColors::up() : AppColors::down();
    const double x = g.left + (j + 0.5) * g.slot;
    p.setPen(QPen(candleAt(color, 0.75), 1));
    p.drawLine(QPointF(x, yOf(c.high, g)), QPointF(x, yOf(c.low, g)));
    const double yo = yOf(c.open, g), yc = yOf(c.close, g);
    // The body is at least 1 px tall, so a candle with open equal to close still shows.
    const double h = std::max(1.0, std::fabs(yo - yc));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(x - g.bodyWidth / 2, std::min(yo, yc), g.bodyWidth, h), 1, 1);
  }
  const NetWorthCandle& last = cs.last();
  const QColor lastColor = last.close >= last.open ? AppColors::up() : AppColors::down();
  const double y = yOf(last.close, g);
  p.setPen(QPen(candleAt(lastColor, 0.45), 1));
  // A dashed line of 4 px dashes with 4 px gaps at the last close, across the full plot width.
  for (double x = g.left; x < g.right; x += 8) p.drawLine(QPointF(x, y), QPointF(std::min(x + 4, g.right), y));
  p.restore();
}

void PortfolioCandlePainter::paintHover(QPainter& p, const QSizeF& size, const Geometry& g) const {
  if (!g.drawable || !hoverX) return;
  const auto index = hoverIndex(*hoverX, g.left, g.slot, int(candles->size()));
  if (!index) return;
  const NetWorthCandle& c = (*candles)[*index];
  const QColor color = c.close >= c.open ? AppColors::up() : AppColors::down();
  // The crosshair meets the hovered candle's close at the centre of its slot.
  paintCrosshair(ink, p, color, tooltipLines(c, g.daily), size, tooltipBg, g.bottom, yOf(c.close, g),
                 g.left + (*index + 0.5) * g.slot);
}
