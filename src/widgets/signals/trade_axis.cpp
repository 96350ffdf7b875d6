/*
 * Lays out and paints one trade on a horizontal axis: each price becomes a fraction of the way
 * from the stop to the last target, measured in the trade's direction, so long and short both run
 * stop-left to target-right. The constructor does all the measuring once: the optional NOW row
 * with the unrealised R, the tick and marker positions, and the stop, entry and target labels kept
 * in m_texts. paint then only draws from those numbers. TradeAxis keeps the trade's inputs and
 * asks m_layouts for the layout of a width, which serves both heightForWidth and paintEvent.
 */
#include "widgets/signals/trade_axis.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include "widgets/signals/signal_card.h"

namespace {
constexpr double kAxisStretchHeight = 6;
constexpr double kAxisMarker = 10;
constexpr double kAxisNowGap = 6;
constexpr double kAxisLabelGap = 7;
constexpr double kAxisEndLabelRoom = 46;   // the entry label never starts closer to the left
constexpr double kAxisRightLabelRoom = 126;  // nor ends closer than 58 to the right
constexpr int kAxisHintWidth = 400;

// A clamp that stays defined when the range is empty: the low bound wins.
double axisClamp(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }
}  // namespace

TradeAxisLayout::TradeAxisLayout(double entry, double stop, QList<double> targets, bool isLong,
                                 std::optional<double> livePrice, std::optional<QDateTime> livePriceAt, double width,
                                 QDateTime now, bool measureOnly)
    : m_entry(entry),
      m_stop(stop),
      m_targets(std::move(targets)),
      m_long(isLong),
      m_live(livePrice),
      m_liveAt(std::move(livePriceAt)),
      m_now(std::move(now)),
      m_width(std::max(0.0, width)) {
  m_texts.measureOnly = measureOnly;
  m_entryFraction = _fraction(m_entry);
  // With no target, zero risk or the stop on the last target, _fraction gives nothing; the entry
  // fraction is left empty so isEmpty holds and height and paint take no space.
  if (!m_entryFraction || m_targets.isEmpty()) {
    m_entryFraction.reset();
    return;
  }
  const double W = m_width;
  const auto r = _unrealisedR();
  const bool stale = _stale();
  double y = 0;
  // The NOW row exists only with a live price and nonzero risk; without it the band starts at y 0.
  if (r) {
    const QFont small = signalFont(9.5, QFont::DemiBold, 0.8);
    const QFont bold = signalFont(12, QFont::Bold);
    const double rowH = std::max(PaintedLayout::lineHeight(small), PaintedLayout::lineHeight(bold));
    m_texts.text("NOW", small, {Ink::Text, 0.30}, QPointF(0, (rowH - PaintedLayout::lineHeight(small)) / 2));
    const QString rText = SignalCard::_r(*r);
    const double rW = m_texts.advance(rText, bold);
    // The R figure is green at 0 or above and red below, at half strength when the price is stale.
    const Ink rInk{*r >= 0 ? Ink::Up : Ink::Down, stale ? 0.5 : 1.0};
    m_texts.text(rText, bold, rInk, QPointF(W - rW, (rowH - PaintedLayout::lineHeight(bold)) / 2));
    if (stale) {
      const QFont delayed = signalFont(9.5);
      const double dW = m_texts.advance("delayed", delayed);
      // The word delayed sits 6 to the left of the R figure, both right-aligned to the axis end.
      m_texts.text("delayed", delayed, {Ink::Text, 0.30},
                   QPointF(W - rW - 6 - dW, (rowH - PaintedLayout::lineHeight(delayed)) / 2));
    }
    y = rowH + kAxisNowGap;
  }
  m_bandTop = y;
  // Ticks are 1 wide and centred on their fraction, kept within 0 to W - 1: at W 400 a target at
  // fraction 0.5 gets a left of 199.5.
  for (double t : m_targets)
    if (const auto f = _fraction(t)) m_tickLefts.append(axisClamp(*f * W - 0.5, 0, W - 1));
  m_entryTick = axisClamp(*m_entryFraction * W - 0.5, 0, W - 1);
  // The marker box is 10 wide and kept inside the axis; a live price past the last target is
  // already clamped to fraction 1, so its box rests at W - 10.
  if (m_live)
    if (const auto f = _fraction(*m_live)) m_markerLeft = axisClamp(*f * W - kAxisMarker / 2, 0, W - kAxisMarker);

  // Labels
  const double labelsTop = m_bandTop + kBandHeight + kAxisLabelGap;
  const QFont caption = signalFont(9, QFont::DemiBold, 0.8);
  const QFont price = signalFont(12, QFont::DemiBold);
  const double priceTop = labelsTop + PaintedLayout::lineHeight(caption) + 2;
  const QString stopPrice = SignalCardPrice::format(m_stop);
  m_texts.text("STOP", caption, {Ink::Text, 0.35}, QPointF(0, labelsTop));
  m_texts.text(stopPrice, price, {Ink::Down, 1}, QPointF(0, priceTop));
  // With room, W at least 172, the 68-wide entry label stays at least 46 from the left and its
  // left at most W - 126: at W 400 and entry fraction 0.1, 40 - 34 = 6 is raised to 46.
  if (W >= kAxisEndLabelRoom + kAxisRightLabelRoom)
    m_entryLabelLeft = axisClamp(*m_entryFraction * W - kEntryBox / 2, kAxisEndLabelRoom, W - kAxisRightLabelRoom);
  else  // too narrow for the rule above: centred on its tick, kept inside the axis
    m_entryLabelLeft = axisClamp(*m_entryFraction * W - kEntryBox / 2, 0, std::max(0.0, W - kEntryBox));
  const QString entryPrice = SignalCardPrice::format(m_entry);
  auto centred = [&](const QString& s, const QFont& f) {
    return m_entryLabelLeft + (kEntryBox - m_texts.advance(s, f)) / 2;
  };
  m_texts.text("ENTRY", caption, {Ink::Text, 0.35}, QPointF(centred("ENTRY", caption), labelsTop));
  m_texts.text(entryPrice, price, {Ink::Text, 1}, QPointF(centred(entryPrice, price), priceTop));
  // Only the last target's price is shown; with several targets the caption carries their count,
  // such as TARGET 3.
  const QString targetCaption = m_targets.size() == 1 ? QStringLiteral("TARGET") : "TARGET " + QString::number(m_targets.size());
  const QString targetPrice = SignalCardPrice::format(m_targets.last());
  m_texts.text(targetCaption, caption, {Ink::Text, 0.35}, QPointF(W - m_texts.advance(targetCaption, caption), labelsTop));
  m_texts.text(targetPrice, price, {Ink::Up, 1}, QPointF(W - m_texts.advance(targetPrice, price), priceTop));
}

double TradeAxisLayout::height() const {
  if (isEmpty()) return 0;
  // The band's 14, the 7 gap and the 30 label row add 51 below the band top, which is 0 or the NOW
  // row plus 6.
  return m_bandTop + kBandHeight + kAxisLabelGap + kLabelRowHeight;
}

double TradeAxisLayout::_risk() const { return std::fabs(m_entry - m_stop); }

std::optional<double> TradeAxisLayout::_fraction(double price) const {
  // The negated test also turns a NaN risk away. Long with stop 90 and last target 120 gives span
  // 30, so entry 100 sits at 10/30, about 0.33; short with stop 110, entry 100 and last target 80
  // gives the same. Prices beyond either end clamp to 0 or 1.
  if (!(_risk() > 0) || m_targets.isEmpty()) return std::nullopt;
  const double span = std::fabs(m_targets.last() - m_stop);
  if (span == 0) return std::nullopt;
  const double f = m_long ? (price - m_stop) / span : (m_stop - price) / span;
  return std::clamp(f, 0.0, 1.0);
}

std::optional<double> TradeAxisLayout::_unrealisedR() const {
  // R is the move in units of the stop distance: long entry 100, stop 90, live 115 gives 1.5; a
  // price that moved against the trade gives a negative R.
  if (!m_live || _risk() == 0) return std::nullopt;
  return m_long ? (*m_live - m_entry) / _risk() : (m_entry - *m_live) / _risk();
}

bool TradeAxisLayout::_stale() const {
  // Stale when the price time is more than 90 seconds before now; a live price without a time
  // counts as stale, and no live price at all as not stale.
  if (m_liveAt) return m_liveAt->msecsTo(m_now) > kStaleAfterMs;
  return m_live.has_value();
}

void TradeAxisLayout::paint(QPainter& p, const AppColors& c, QPointF origin) const {
  if (isEmpty()) return;
  p.save();
  p.translate(origin);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const double W = m_width;
  const double mid = m_bandTop + kBandHeight / 2;
  const double split = *m_entryFraction * W;
  // Stop to entry: left corners rounded.
  if (split > 0) {
    QLinearGradient g(0, 0, split, 0);
    g.setColorAt(0, AppColors::withAlpha(AppColors::down(), 0.22));
    g.setColorAt(1, AppColors::withAlpha(AppColors::down(), 0.10));
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const QRectF r(0, mid - kAxisStretchHeight / 2, split, kAxisStretchHeight);
    path.addRoundedRect(r, 3, 3);
    path.addRect(r.adjusted(std::min(3.0, split / 2), 0, 0, 0));
    p.fillPath(path.simplified(), g);
  }
  // The target side mirrors it: green growing from 0.10 to 0.24, only its right corners round.
  if (W - split > 0) {
    QLinearGradient g(split, 0, W, 0);
    g.setColorAt(0, AppColors::withAlpha(AppColors::up(), 0.10));
    g.setColorAt(1, AppColors::withAlpha(AppColors::up(), 0.24));
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const QRectF r(split, mid - kAxisStretchHeight / 2, W - split, kAxisStretchHeight);
    path.addRoundedRect(r, 3, 3);
    path.addRect(r.adjusted(0, 0, -std::min(3.0, (W - split) / 2), 0));
    p.fillPath(path.simplified(), g);
  }
  for (double x : m_tickLefts) p.fillRect(QRectF(x, mid - 4, 1, 8), c.text(0.18));
  p.fillRect(QRectF(m_entryTick, mid - 6, 1, 12), c.text(0.35));
  if (m_markerLeft) {
    const auto r = _unrealisedR();
    const QColor rc = r && *r < 0 ? AppColors::down() : AppColors::up();
    const bool stale = _stale();
    const QPointF centre(*m_markerLeft + kAxisMarker / 2, mid);
    // A fresh price gets a glow whose gradient holds 0.35 out to radius 6, one past the marker's
    // 5, and fades to nothing at 12.
    if (!stale) {  // glow: blur 6, spread 1
      QRadialGradient glow(centre, kAxisMarker / 2 + 1 + 6);
      glow.setColorAt(0, AppColors::withAlpha(rc, 0.35));
      glow.setColorAt((kAxisMarker / 2 + 1) / (kAxisMarker / 2 + 7), AppColors::withAlpha(rc, 0.35));
      glow.setColorAt(1, AppColors::withAlpha(rc, 0));
      p.setBrush(glow);
      p.drawEllipse(centre, kAxisMarker / 2 + 7, kAxisMarker / 2 + 7);
    }
    // A surface-coloured disc of radius 5 under a radius 3 dot leaves a 2-wide ring between the
    // marker and the band.
    p.setBrush(c.surface());
    p.drawEllipse(centre, kAxisMarker / 2, kAxisMarker / 2);
    p.setBrush(AppColors::withAlpha(rc, stale ? 0.55 : 1.0));
    p.drawEllipse(centre, kAxisMarker / 2 - 2, kAxisMarker / 2 - 2);
  }
  m_texts.paint(p, c);
  p.restore();
}

TradeAxis::TradeAxis(double entry, double stop, QList<double> targets, bool isLong, std::optional<double> livePrice,
                     std::optional<QDateTime> livePriceAt, QWidget* parent)
    : PaintedView(kAxisHintWidth, parent),
      m_entry(entry),
      m_stop(stop),
      m_targets(std::move(targets)),
      m_long(isLong),
      m_live(livePrice),
      m_liveAt(std::move(livePriceAt)) {}

const TradeAxisLayout& TradeAxis::layoutFor(int w) const {
  // The layout for a width comes from m_layouts, which builds it with this lambda when it needs
  // one; now defaults to the time of that build, so staleness is judged then.
  return m_layouts.at(w, [this](int width) {
    return TradeAxisLayout(m_entry, m_stop, m_targets, m_long, m_live, m_liveAt, width);
  });
}

int TradeAxis::heightForWidth(int w) const { return int(std::ceil(layoutFor(w).height())); }

void TradeAxis::paintEvent(QPaintEvent*) {
  QPainter p(this);
  layoutFor(width()).paint(p, AppColors::of(this), QPointF(0, 0));
}
