/*
 * Paints the take-profit/stop-loss gauge: end captions and prices on top, then a loss-to-gain
 * gradient bar with an entry tick and a glowing live-price marker, the live price under the
 * marker, and a distance chip at each end below. The static helpers _frac, _markerX, _labelLeft,
 * _pct and _price compute every position and text. paintEvent only combines them, and the header's
 * text accessors return the same strings. The vertical layout is a fixed stack (labels row, gap,
 * bar area, gap, chips) whose heights sizeHint adds up.
 */
#include "widgets/charts/tp_sl_gauge.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>

#include "services/number_text.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {
constexpr double kGaugeCaptionPx = 9.5;
constexpr double kGaugePricePx = 13;
// Holds a 13 px caption band and an 18 px price band that starts 14 px down.
constexpr double kGaugeLabelsHeight = 32;
constexpr double kGaugeBarGap = 6;
constexpr double kGaugeChipGap = 4;
constexpr double kGaugeChipHeight = 22;
constexpr double kGaugeChipPx = 11;
constexpr double kGaugeChipIconPx = 13;
constexpr double kGaugeChipPad = 8;
constexpr double kGaugeLivePx = 11;

QFont gaugeCaptionFont() {
  QFont f = Fonts::ui(kGaugeCaptionPx, QFont::Bold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
  return f;
}

// One end's caption over its price, aligned to its end of the row.
void gaugeEndLabel(QPainter& p, const AppColors& c, const QRectF& row, const QString& caption, const QString& price,
                   const QColor& hue, Qt::Alignment align) {
  // Both labels get the whole row; only the alignment decides which end each one lands on.
  p.setFont(gaugeCaptionFont());
  p.setPen(c.ink(hue));
  p.drawText(QRectF(row.left(), row.top(), row.width(), 13), align | Qt::AlignVCenter, caption);
  p.setFont(Fonts::ui(kGaugePricePx, QFont::DemiBold));
  p.setPen(c.ink(hue));
  p.drawText(QRectF(row.left(), row.top() + 14, row.width(), 18), align | Qt::AlignVCenter, price);
}

// A distance chip: an arrow and the text on a light tint of the colour; anchored at its end. The text
// and arrow take the colour's readable shade (`ink`), the tint the colour itself.
void gaugeDistanceChip(QPainter& p, const AppColors& c, double x, double top, bool atRight, char16_t arrow,
                       const QString& text, const QColor& color) {
  p.setFont(Fonts::ui(kGaugeChipPx, QFont::DemiBold));
  const double textW = QFontMetricsF(p.font()).horizontalAdvance(text);
  // Width is the padding on both sides, the icon, a 3 px gap and the text. For example, a 40 px
  // text gives 8*2+13+3+40 = 72.
  const double w = kGaugeChipPad * 2 + kGaugeChipIconPx + 3 + textW;
  // atRight anchors the chip's right edge at x, so the take-profit chip can end exactly at the
  // widget's width.
  const QRectF box(atRight ? x - w : x, top, w, kGaugeChipHeight);
  p.setPen(Qt::NoPen);
  p.setBrush(AppColors::withAlpha(color, 0.12));
  p.drawRoundedRect(box, 6, 6);
  Icons::paint(p, QRectF(box.left() + kGaugeChipPad, top + (kGaugeChipHeight - kGaugeChipIconPx) / 2, kGaugeChipIconPx,
                         kGaugeChipIconPx),
               arrow, c.ink(color), kGaugeChipIconPx);
  p.setPen(c.ink(color));
  // One extra pixel keeps a fractional text width from being clipped.
  p.drawText(QRectF(box.left() + kGaugeChipPad + kGaugeChipIconPx + 3, top, textW + 1, kGaugeChipHeight),
             Qt::AlignLeft | Qt::AlignVCenter, text);
}
}  // namespace

QString tpSlPriceDigits(double price) {
  // Thresholds run from the top: 1500 gives 2 decimals, 5 gives 4, and 0.5 gives 6.
  const int decimals = price >= 1000 ? 2 : price >= 1 ? 4 : 6;
  return NumberText::fixed(price, decimals);
}

TpSlGauge::TpSlGauge(double entry, double current, double tp, double sl, bool isLong, QWidget* parent)
    : QWidget(parent), m_entry(entry), m_current(current), m_tp(tp), m_sl(sl), m_long(isLong) {
  setObjectName("tpSlGauge");
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

double TpSlGauge::_frac(double entry, double current, double tp, double sl, bool isLong) {
  // Spans and progress are flipped for a short position, so positive always means toward
  // take-profit.
  const double tpSpan = isLong ? tp - entry : entry - tp;
  const double slSpan = isLong ? entry - sl : sl - entry;
  const double progress = isLong ? current - entry : entry - current;
  // Example (long): entry 100, tp 120, sl 90, current 110 gives progress 10 over tpSpan 20, so f =
  // 0.75. Current 95 gives 0.5 - 0.5*5/10 = 0.25. A target on the wrong side of entry (span ≤ 0)
  // leaves f at 0.5.
  double f = 0.5;
  if (progress >= 0) {
    if (tpSpan > 0) f = 0.5 + 0.5 * progress / tpSpan;
  } else if (slSpan > 0) {
    f = 0.5 - 0.5 * (-progress) / slSpan;
  }
  // A price past a target pins the marker at that end.
  return std::clamp(f, 0.0, 1.0);
}

QString TpSlGauge::_pct(double current, double target) {
  // Without a positive live price the percentage is empty, so a chip then reads only its " to SL"
  // / " to TP" suffix.
  if (!(current > 0)) return {};
  // Example: current 110 and target 120 give 10/110*100 = 9.09, which prints as "9.1%".
  return NumberText::fixed(std::abs(target - current) / current * 100, 1) + "%";
}

QString TpSlGauge::_price(double price) { return "$" + tpSlPriceDigits(price); }

double TpSlGauge::_labelLeft(double markerX, double width) {
  // Example on a 320 px gauge: a marker at 20 gives -16, kept at 0; a marker at 310 gives 274,
  // kept at 248 so the 72 px box ends at the edge.
  return std::max(0.0, std::min(markerX - kLabelBox / 2, width - kLabelBox));
}

double TpSlGauge::_markerX(double fraction, double width) {
  // kGlowReach is 18. On a 320 px gauge the span is 284, so fraction 0.5 lands at 160; below 36 px
  // every fraction lands at 18.
  const double span = std::max(0.0, width - 2 * kGlowReach);
  return kGlowReach + std::clamp(fraction, 0.0, 1.0) * span;
}

QSize TpSlGauge::sizeHint() const {
  // Height is 32+6+46+4+22 = 110. The fixed vertical size policy keeps it there; only the width is
  // free.
  return {320, int(kGaugeLabelsHeight + kGaugeBarGap + kBarArea + kGaugeChipGap + kGaugeChipHeight)};
}

QSize TpSlGauge::minimumSizeHint() const { return {160, sizeHint().height()}; }

void TpSlGauge::paintEvent(QPaintEvent*) {
  const AppColors c = AppColors::of(this);
  const QColor loss = AppColors::down(), gain = AppColors::up(), marker(kMarkerRgb);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double W = width();

  const QRectF labels(0, 0, W, kGaugeLabelsHeight);
  gaugeEndLabel(p, c, labels, "STOP LOSS", _price(m_sl), loss, Qt::AlignLeft);
  gaugeEndLabel(p, c, labels, "TAKE PROFIT", _price(m_tp), gain, Qt::AlignRight);

  const double top = kGaugeLabelsHeight + kGaugeBarGap;
  const double markerX = _markerX(fraction(), W);
  const double entryX = _markerX(0.5, W);
  // The track spans exactly the marker's range, so fractions 0 and 1 sit on its rounded ends.
  const double trackLeft = _markerX(0, W), trackWidth = _markerX(1, W) - trackLeft;
  QLinearGradient track(trackLeft, 0, trackLeft + trackWidth, 0);
  track.setColorAt(0, loss);
  track.setColorAt(0.5, AppColors::amber());
  track.setColorAt(1, gain);
  p.setPen(Qt::NoPen);
  p.setBrush(track);
  // The bar is 10 px tall at top+8. The entry tick (top+5, 16 tall) overhangs it by 3 px on each
  // side, and the marker stem runs the full 26 px.
  p.drawRoundedRect(QRectF(trackLeft, top + 8, trackWidth, 10), 5, 5);
  p.fillRect(QRectF(entryX - 1, top + 5, 2, 16), c.text(0.5));
  p.fillRect(QRectF(markerX - 2, top, 4, 26), marker);

  // top+13 is the bar's vertical centre, so the dot sits on the track.
  const QPointF dot(markerX, top + 4 + 9);
  const double glowFrom = kDotRadius + 1, glowTo = kGlowReach;
  QRadialGradient glow(dot, glowTo);
  glow.setColorAt(0, AppColors::withAlpha(marker, 0.55));
  // The glow stays solid out to just past the dot's edge and then fades to nothing at kGlowReach,
  // the same inset _markerX uses.
  glow.setColorAt(glowFrom / glowTo, AppColors::withAlpha(marker, 0.55));
  glow.setColorAt(1, AppColors::withAlpha(marker, 0));
  p.setBrush(glow);
  p.drawEllipse(dot, glowTo, glowTo);
  // A surface-coloured disc of radius 9 under the 6 px marker dot leaves a ring that separates the
  // dot from the gradient.
  p.setBrush(c.surface());
  p.drawEllipse(dot, kDotRadius, kDotRadius);
  p.setBrush(marker);
  p.drawEllipse(dot, 6, 6);

  p.setFont(Fonts::ui(kGaugeLivePx, QFont::Bold));
  p.setPen(c.ink(marker));
  // The live price sits right under the 26 px stem, in a 72 px box that _labelLeft keeps inside
  // the widget.
  p.drawText(QRectF(_labelLeft(markerX, W), top + 26, kLabelBox, 16), Qt::AlignCenter, _price(m_current));

  const double chipTop = top + kBarArea + kGaugeChipGap;
  // Stop-loss chip anchored at the left edge, take-profit chip right-anchored at W, matching the
  // ends of the bar.
  gaugeDistanceChip(p, c, 0, chipTop, false, MI::arrow_downward, slChipText(), loss);
  gaugeDistanceChip(p, c, W, chipTop, true, MI::arrow_upward, tpChipText(), gain);
}
