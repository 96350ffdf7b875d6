/*
 * Builds and paints the card of one trade signal. SignalCardLayout's constructor walks down the
 * card with a y cursor, placing the frame, the header, the strategy row with its confidence dots,
 * four figures, the trade axis, the reason and the AI note into a PaintedLayout. At the end it
 * sets the frame's height to the total. SignalCard keeps one layout per width in LayoutPerWidth,
 * so heightForWidth and the paintEvent that follows at the same width share it. Painting draws the
 * PaintedLayout, then the dots, then the axis at its own origin.
 */
#include "widgets/signals/signal_card.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "services/number_text.h"
#include "ui/icons.h"
#include "ui/server_text.h"

namespace {

// Each section adds this gap under itself; the last one's gap is traded for the bottom padding
// when the height is set.
constexpr double kCardSectionGap = 12;
// Five dots of 5 px with four 3 px gaps take 37 px, the dotsW of the strategy row.
constexpr double kCardDot = 5;
constexpr double kCardDotGap = 3;
constexpr int kCardHintWidth = 420;

// Up for a long signal, Down for any other.
Ink sideInk(const TradeSignal& s, double alpha) { return {s.isLong() ? Ink::Up : Ink::Down, alpha}; }

struct CardFigure {
  QString label;
  QString value;
  Ink ink;
};

// toTarget is the entry-to-final-target distance as a fraction of the entry: entry 100 and target
// 105 give 0.05, shown as "5.00%". An absent entry fails the `> 0` test, so it stays "—".
QList<CardFigure> openFigures(const TradeSignal& s, const QDateTime& now) {
  QString toTarget = QStringLiteral("—");
  if (const auto t = s.finalTarget(); t && s.entry > 0) toTarget = SignalCard::_pct(std::fabs(*t - *s.entry) / *s.entry);
  QString expires = QStringLiteral("—");
  if (s.expiresAt) {
    // "closing" only once now has reached the expiry. With under a second left, secsTo gives 0
    // while now is still before it, and _remaining(0) reads "in under a minute".
    const qint64 left = now.secsTo(*s.expiresAt);
    expires = left <= 0 && now >= *s.expiresAt ? QStringLiteral("closing") : "in " + SignalCard::_remaining(left);
  }
  return {
      {"RISK", SignalCard::_pct(s.riskPct), {Ink::Down, 1}},
      {"TO TARGET", toTarget, sideInk(s, 1)},
      {"LEVERAGE", s.suggestedLeverage < 1 ? QStringLiteral("—") : "up to " + QString::number(s.suggestedLeverage) + "x",
       {Ink::Text, 0.8}},
      {"EXPIRES", expires, {Ink::Text, 0.8}},
  };
}

// Dereferences realisedR unchecked, so it is only called once the constructor has seen a value
// there. A held count of 1 reads "1 bar", 3 reads "3 bars".
QList<CardFigure> outcomeFigures(const TradeSignal& s) {
  const double r = *s.realisedR;
  // The result is green above 0, red below it, and dimmed at exactly 0.
  const Ink result = r > 0 ? Ink{Ink::Up, 1} : r < 0 ? Ink{Ink::Down, 1} : Ink{Ink::Text, 0.45};
  const bool peakUp = s.maxFavourableR && *s.maxFavourableR > 0;
  const bool worstDown = s.maxAdverseR && *s.maxAdverseR < 0;
  QString held = QStringLiteral("—");
  if (s.barsHeld) held = QString::number(*s.barsHeld) + (*s.barsHeld == 1 ? " bar" : " bars");
  return {
      {"RESULT", SignalCard::_r(s.realisedR), result},
      {"PEAK", SignalCard::_r(s.maxFavourableR), peakUp ? Ink{Ink::Up, 0.8} : Ink{Ink::Text, 0.8}},
      {"WORST", SignalCard::_r(s.maxAdverseR), worstDown ? Ink{Ink::Down, 0.8} : Ink{Ink::Text, 0.8}},
      {"HELD", held, {Ink::Text, 0.8}},
  };
}

struct CardNote {
  QString headline;
  Ink ink;
  // Whether the review's rationale paragraph may follow the headline.
  bool rationale;
};

CardNote aiNote(const SignalReview& r) {
  // A review that saw neither news nor sentiment gets a dim line and no rationale; agreement is
  // checked before disagreement.
  if (!r.aiSawNews && !r.aiSawSentiment) return {"AI · no context to judge by", {Ink::Text, 0.35}, false};
  if (r.agrees()) return {"AI · context supports this", {Ink::Up, 1}, true};
  if (r.disagrees()) return {"AI · context argues against this", {Ink::Down, 1}, true};
  return {"AI · context is neutral", {Ink::Text, 0.40}, true};
}

}  // namespace

// `!(price > 0)` also catches NaN. 1234.5 gives two decimals, 2.5 four, 0.0123 six.
QString SignalCardPrice::format(double price) {
  if (!(price > 0)) return QStringLiteral("—");
  return NumberText::fixed(price, price >= 1000 ? 2 : price >= 1 ? 4 : 6);
}

QString SignalCard::_pct(std::optional<double> f) {
  if (!f) return QStringLiteral("—");
  return NumberText::fixed(*f * 100, 2) + "%";
}

QString SignalCard::_r(std::optional<double> r) {
  if (!r) return QStringLiteral("—");
  return (*r >= 0 ? "+" : "") + NumberText::fixed(*r, 2) + "R";
}

// Integer division truncates: 7199 s gives "1h", 3599 s "59m", and anything under 60, negatives
// included, "under a minute".
QString SignalCard::_remaining(qint64 secondsLeft) {
  const qint64 hours = secondsLeft / 3600;
  if (hours >= 1) return QString::number(hours) + "h";
  const qint64 minutes = secondsLeft / 60;
  if (minutes >= 1) return QString::number(minutes) + "m";
  return QStringLiteral("under a minute");
}

// 0.3 gives 1.5 + 0.5, so 2 dots; 0.29 gives 1.95, so 1.
int SignalCard::_dots(double confidence) {
  // The small margin keeps exact halves like 0.7 × 5 from falling below .5 in binary.
  return int(std::floor(std::clamp(confidence, 0.0, 1.0) * 5 + 0.5 + 1e-9));
}

SignalCardLayout::SignalCardLayout(const TradeSignal& s, std::optional<double> livePrice,
                                   std::optional<QDateTime> livePriceAt, double width, QDateTime now,
                                   bool measureOnly) {
  const double P = kPadding;
  // The width is raised to at least 72, so the content width CW never drops below 40 and no room
  // computed from it goes negative.
  const double W = std::max(width, 2 * P + 40);
  const double CW = W - 2 * P;
  const bool open = s.status == SignalStatus::open;
  PaintedLayout& L = m_layout;
  L.measureOnly = measureOnly;
  // The frame goes in first with height 0; the last line finds it again as boxes.first() to set
  // its height. Open signals get a side-tinted border, settled ones a faint one.
  L.box(QRectF(0, 0, W, 0), kRadius, {Ink::Surface, 1}, open ? sideInk(s, 0.28) : Ink{Ink::Text, 0.06});
  double y = P;

  // Header: side badge, symbol, timeframe, status chip.
  const double rowH = 22;
  const QFont badgeFont = signalFont(10.5, QFont::Black, 0.4);
  const QString side = s.isLong() ? "LONG" : "SHORT";
  // The advance plus 14 leaves 7 px each side of the text drawn at P + 7. While measuring the
  // advance is 0, which moves boxes but no heights.
  const double badgeW = L.advance(side, badgeFont) + 14;
  L.box(QRectF(P, y, badgeW, rowH), 6, sideInk(s, 0.15));
  L.text(side, badgeFont, sideInk(s, 1), QPointF(P + 7, y + (rowH - PaintedLayout::lineHeight(badgeFont)) / 2));
  const QFont chipFont = signalFont(11, QFont::DemiBold);
  const QString status = SignalStatusX::label(s.status);
  const double chipW = L.advance(status, chipFont) + 18;
  Ink chipText{Ink::Accent, 1}, chipFill{Ink::Accent, 0.12};
  // Any status not named here keeps the accent chip.
  if (s.status == SignalStatus::targetHit) chipText = {Ink::Up, 1}, chipFill = {Ink::Up, 0.12};
  if (s.status == SignalStatus::stopHit) chipText = {Ink::Down, 1}, chipFill = {Ink::Down, 0.12};
  if (s.status == SignalStatus::expired) chipText = {Ink::Text, 0.45}, chipFill = {Ink::Text, 0.12};
  L.box(QRectF(W - P - chipW, y, chipW, rowH), rowH / 2, chipFill);
  L.text(status, chipFont, chipText, QPointF(W - P - chipW + 9, y + (rowH - PaintedLayout::lineHeight(chipFont)) / 2));
  const QFont symbolFont = signalFont(15, QFont::Bold);
  const QFont tfFont = signalFont(12);
  const double symbolX = P + badgeW + 8;
  // The symbol may run up to 8 px short of the chip and is elided beyond that.
  const double room = std::max(0.0, W - P - chipW - 8 - symbolX);
  const PaintedText& sym = L.text(isolatedRun(s.symbol), symbolFont, {Ink::Text, 1},
                                  QPointF(symbolX, y + (rowH - PaintedLayout::lineHeight(symbolFont)) / 2), room);
  // The timeframe follows the symbol as actually drawn, so an elided symbol pulls it left. It gets
  // whatever room the symbol left.
  if (!s.timeframe.isEmpty())
    L.text(isolatedRun(s.timeframe), tfFont, {Ink::Text, 0.35},
           QPointF(sym.rect.right() + 6, y + (rowH - PaintedLayout::lineHeight(tfFont)) / 2 + 1),
           std::max(0.0, room - sym.rect.width() - 6));
  y += rowH + kCardSectionGap;

  // Strategy chip, confidence dots, risk-reward.
  const QFont stratFont = signalFont(11.5, QFont::Medium);
  const QFont rrFont = signalFont(12, QFont::Bold);
  // An absent riskReward fails `> 0`, leaving rr empty with no width and no text; 2.5 gives
  // "2.5R".
  const QString rr = s.riskReward > 0 ? NumberText::fixed(*s.riskReward, 1) + "R" : QString();
  const double rrW = rr.isEmpty() ? 0 : L.advance(rr, rrFont);
  const double dotsW = 5 * kCardDot + 4 * kCardDotGap;
  // At width 420, CW is 388. With an rr 30 px wide, the strategy text may take 388 − 37 − 10 − 30
  // − 10 − 16 = 285 px.
  const double stratMax = std::max(0.0, CW - dotsW - 10 - rrW - 10 - 16);
  const QString strategy = isolatedRun(s.strategyLabel());
  const double stratTextW = std::min(L.advance(strategy, stratFont), stratMax);
  L.box(QRectF(P, y, stratTextW + 16, rowH), 7, {Ink::Background, 1}, Ink{Ink::Text, 0.08});
  L.text(strategy, stratFont, {Ink::Text, 0.6}, QPointF(P + 8, y + (rowH - PaintedLayout::lineHeight(stratFont)) / 2),
         stratMax);
  // Without a confidence no dots are drawn: five empty ones would read as none at all.
  m_filledDots = s.confidence ? SignalCard::_dots(*s.confidence) : 0;
  // The dots start 10 px after the chip, which is the text width plus 16.
  double dx = P + stratTextW + 16 + 10;
  for (int i = 0; s.confidence && i < 5; ++i, dx += kCardDot + kCardDotGap)
    m_dots.append({QRectF(dx, y + (rowH - kCardDot) / 2, kCardDot, kCardDot),
                   i < m_filledDots ? Ink{Ink::Accent, 1} : Ink{Ink::Text, 0.15}});
  if (!rr.isEmpty())
    L.text(rr, rrFont, {Ink::Text, 0.75}, QPointF(W - P - rrW, y + (rowH - PaintedLayout::lineHeight(rrFont)) / 2));
  y += rowH + kCardSectionGap + 2;

  // Figures: open or outcome.
  m_outcome = !open && s.realisedR.has_value();
  const QList<CardFigure> figures = m_outcome ? outcomeFigures(s) : openFigures(s, now);
  const QFont labelFont = signalFont(9.5, QFont::DemiBold, 0.8);
  const QFont valueFont = signalFont(13.5, QFont::Bold);
  // Four equal columns; each text is elided 6 px short of the next column.
  const double colW = CW / 4;
  for (int i = 0; i < figures.size(); ++i) {
    const double x = P + i * colW;
    L.text(figures[i].label, labelFont, {Ink::Text, 0.30}, QPointF(x, y), colW - 6);
    L.text(figures[i].value, valueFont, figures[i].ink, QPointF(x, y + PaintedLayout::lineHeight(labelFont) + 3),
           colW - 6);
  }
  y += PaintedLayout::lineHeight(labelFont) + 3 + PaintedLayout::lineHeight(valueFont) + kCardSectionGap + 2;

  // The axis: a settled signal gets no live price.
  // A signal without its entry or its stop has no axis to draw.
  m_axis = s.entry && s.stopLoss ? TradeAxisLayout(*s.entry, *s.stopLoss, s.takeProfits, s.isLong(),
                                                   open ? livePrice : std::nullopt, open ? livePriceAt : std::nullopt,
                                                   CW, now, measureOnly)
                                 : TradeAxisLayout();
  // An empty axis adds no height, and m_axisOrigin keeps its default.
  if (!m_axis.isEmpty()) {
    m_axisOrigin = QPointF(P, y);
    y += m_axis.height() + kCardSectionGap;
  }

  if (!s.reason.isEmpty()) {
    // The reason takes at most two lines; paragraph returns the height it used.
    y += L.paragraph(isolatedRun(s.reason), signalFont(12), {Ink::Text, 0.5}, QPointF(P, y), CW, 2) + kCardSectionGap;
  }

  if (s.review) {
    const CardNote note = aiNote(*s.review);
    const QFont headFont = signalFont(11.5, QFont::DemiBold);
    const double headH = PaintedLayout::lineHeight(headFont);
    L.glyph(QRectF(P, y, 14, headH), MI::auto_awesome, 13, note.ink);
    L.text(note.headline, headFont, note.ink, QPointF(P + 19, y), CW - 19);
    y += headH + 3;
    if (note.rationale && !s.review->aiRationale.isEmpty())
      y += L.paragraph(isolatedRun(s.review->aiRationale), signalFont(11.5), {Ink::Text, 0.45}, QPointF(P + 19, y),
                       CW - 19, 2) +
           3;
    // This closes the section with a full gap after the 3 px already added.
    y += kCardSectionGap - 3;
  }
  // y ends one gap past the last section. That gap is swapped for the bottom padding and rounded
  // up: 300.4 − 12 + 16 = 304.4 gives 305.
  m_height = std::ceil(y - kCardSectionGap + P);
  L.boxes.first().rect.setHeight(m_height);
}

void SignalCardLayout::paint(QPainter& p, const AppColors& c, QPointF origin) const {
  p.save();
  p.translate(origin);
  m_layout.paint(p, c);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // The dots are filled ellipses drawn with antialiasing and no outline.
  for (const auto& [rect, ink] : m_dots) {
    p.setBrush(ink.resolve(c));
    p.drawEllipse(rect);
  }
  p.restore();
  // The axis is painted after restore, so it gets its own offset, origin plus its place in the
  // card, not the translation above.
  m_axis.paint(p, c, origin + m_axisOrigin);
}

SignalCard::SignalCard(TradeSignal signal, std::function<void()> onTap, std::optional<double> livePrice,
                       std::optional<QDateTime> livePriceAt, QWidget* parent)
    : PaintedView(kCardHintWidth, parent),
      m_signal(std::move(signal)),
      m_onTap(std::move(onTap)),
      m_live(livePrice),
      m_liveAt(std::move(livePriceAt)) {
  setObjectName("signalCard");
  setCursor(Qt::PointingHandCursor);
}

const SignalCardLayout& SignalCard::layoutFor(int w) const {
  // The layout is remade only when the width changes, so the time it was made at, and with it the
  // expiry text, holds until then.
  return m_layouts.at(w, [this](int width) { return SignalCardLayout(m_signal, m_live, m_liveAt, width); });
}

int SignalCard::heightForWidth(int w) const { return int(layoutFor(w).height()); }

void SignalCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // At the width heightForWidth was last asked for, this reuses that layout.
  layoutFor(width()).paint(p, AppColors::of(this), QPointF(0, 0));
}

void SignalCard::mouseReleaseEvent(QMouseEvent* e) {
  // Only a left release still inside the card runs the tap, and only when one was given; the base
  // handler runs either way.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap) m_onTap();
  PaintedView::mouseReleaseEvent(e);
}
