/*
 * Lays out and paints two statistics cards from one StrategyStatsPage. The first is a signal
 * record with three headline figures, an outcome bar with a wrapping legend, and a footnote. The
 * second is a strategy table sorted by total R. Each card's static layout function fills a
 * PaintedLayout with text, glyphs and boxes, and records the rectangles that paintEvent and event
 * reuse; StatsPageCard caches that result per width through layoutFor. boardTitle adds the frame
 * box before anything else, and boardEnd later sets that first box's height once the content's
 * bottom is known, so the two calls must bracket all other content.
 */
#include "widgets/signals/signal_scoreboard.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "services/number_text.h"
#include "ui/icons.h"
#include "ui/server_text.h"
#include "ui/tool_tip.h"

namespace {

// Inset on every side of a card; it also sets the minimum layout width of 2 * 18 + 40 = 76 used by
// both layout functions.
constexpr double kBoardPadding = 18;
constexpr double kBoardRadius = 16;
constexpr double kBoardGap = 14;
// Half of this height is also the corner radius of the rounded track that paintEvent clips the bar
// to.
constexpr double kBoardBarHeight = 6;

// "+" from 0 up, one decimal, "R": -0.04 reads "-0.0R".
QString boardR(double r) { return (r >= 0 ? "+" : "") + NumberText::fixed(r, 1) + "R"; }

// The frame and the title row shared by both cards; gives the y under the title.
double boardTitle(PaintedLayout& L, double W, char16_t icon, const QString& title, const QString& aside) {
  // The frame is added with zero height and must be the first box, because boardEnd finds it as
  // boxes.first() and gives it its real height at the end.
  L.box(QRectF(0, 0, W, 0), kBoardRadius, {Ink::Surface, 1}, Ink{Ink::Text, 0.06});
  const double P = kBoardPadding;
  const QFont titleFont = signalFont(15, QFont::Bold);
  const double h = PaintedLayout::lineHeight(titleFont);
  L.glyph(QRectF(P, P, 18, h), icon, 17, {Ink::Text, 0.7});
  const QFont asideFont = signalFont(12);
  const double asideW = aside.isEmpty() ? 0 : PaintedLayout::width(aside, asideFont);
  // The aside is right-aligned and centred vertically on the title's line, since its font is
  // smaller than the title's.
  if (!aside.isEmpty())
    L.text(aside, asideFont, {Ink::Text, 0.5}, QPointF(W - P - asideW, P + (h - PaintedLayout::lineHeight(asideFont)) / 2));
  // The title starts 24 past the padding to clear the icon, and its width leaves room for the
  // aside plus an 8 gap; it is clamped at zero so a very narrow card never gets a negative width.
  L.text(title, titleFont, {Ink::Text, 1}, QPointF(P + 24, P), std::max(0.0, W - 2 * P - 24 - asideW - 8));
  return P + h + kBoardGap;
}

// The note under both cards (none when empty), gap below what stands above it, and the frame's
// bottom edge; gives the card's height.
double boardEnd(PaintedLayout& L, double y, double W, const QString& note, double gap) {
  const double P = kBoardPadding;
  // An empty note adds neither the gap nor a paragraph, so the card ends one padding below its
  // last content.
  if (!note.isEmpty()) {
    y += gap;
    y += L.paragraph(note, signalFont(11), {Ink::Text, 0.4}, QPointF(P, y), W - 2 * P, 3);
  }
  // Rounded up because heightForWidth truncates to int: content ending at y = 203.4 gives 221.4
  // and becomes 222, so the bottom padding is never cut.
  const double height = std::ceil(y + P);
  L.boxes.first().rect.setHeight(height);
  return height;
}

}  // namespace

// Under 60 minutes it rounds to whole minutes, so 59.6 gives 60 and reads "60m". From 60 minutes
// up it shows hours with one decimal, and from 48 hours up it shows days: 3000 minutes is 50
// hours, so 50 / 24 is shown with "d".
QString SignalScoreboardCard::_duration(double minutes) {
  if (minutes < 1) return QStringLiteral("under a minute");
  if (minutes < 60) return QString::number(qint64(std::floor(minutes + 0.5))) + "m";
  const double hours = minutes / 60;
  if (hours >= 48) return NumberText::fixed(hours / 24, 1) + "d";
  return NumberText::fixed(hours, 1) + "h";
}

QList<SignalScoreboardCard::Cell> SignalScoreboardCard::_headline(const StrategyStatsPage& page) {
  // A page without an overall record still yields three cells, drawn from a default SignalOverall.
  const SignalOverall o = page.overall.value_or(SignalOverall());
  // Only target and stop hits count as decided; expired signals are left out of the hit rate's
  // base.
  const int decided = o.targetHit + o.stopHit;
  const auto hit = o.hitRate();
  const double net = page.netR();
  // The net figure is drawn grey while nothing is decided, even if netR() is non-zero.
  const Ink netInk = decided > 0 ? Ink{net >= 0 ? Ink::Up : Ink::Down, 1} : Ink{Ink::Text, 0.35};
  return {
      {hit ? NumberText::fixed(*hit, 0) + "%" : QStringLiteral("—"), "hit rate",
       decided > 0 ? "of " + QString::number(decided) + " decided" : QStringLiteral("nothing resolved yet"),
       {Ink::Text, 1}},
      {boardR(net), "net result", "across all strategies", netInk},
      {QString::number(o.open), "open now",
       o.avgOpenAgeMinutes ? "avg age " + _duration(*o.avgOpenAgeMinutes) : QStringLiteral("none running"),
       o.open > 0 ? Ink{Ink::Accent, 1} : Ink{Ink::Text, 0.35}},
  };
}

// Either or both parts may appear, joined by " · " with a final full stop. With no signals and no
// average hold time there is no footnote, and boardEnd then draws nothing below the legend.
std::optional<QString> SignalScoreboardCard::_footnote(const SignalOverall& o) {
  QStringList parts;
  if (o.totalSignals > 0)
    parts << QString::number(o.paperOpened) + " of " + QString::number(o.totalSignals) + " opened a paper position";
  if (o.avgHoldMinutes) parts << "target and stop resolved in " + _duration(*o.avgHoldMinutes) + " on average";
  if (parts.isEmpty()) return std::nullopt;
  return parts.join(" · ") + ".";
}

SignalScoreboardCard::Layout SignalScoreboardCard::_card(const StrategyStatsPage& page, double width) {
  Layout out;
  // Without an overall record the layout keeps height 0, so heightForWidth gives 0 and paintEvent
  // returns before drawing.
  if (!page.overall) return out;
  const SignalOverall& o = *page.overall;
  const double P = kBoardPadding;
  const double W = std::max(width, 2 * P + 40);
  const double CW = W - 2 * P;
  PaintedLayout& L = out.texts;
  double y = boardTitle(L, W, MI::flag, "Signal record", QString::number(o.totalSignals) + " raised");

  // Headline cells.
  out.narrow = width < kNarrowBelow;
  const QFont valueFont = signalFont(22, QFont::Bold);
  const QFont labelFont = signalFont(12, QFont::DemiBold);
  const QFont subFont = signalFont(11);
  // Each cell stacks value, label and sub line with gaps of 2 and 1, and every cell has this same
  // height.
  const double cellH = PaintedLayout::lineHeight(valueFont) + 2 + PaintedLayout::lineHeight(labelFont) + 1 +
                       PaintedLayout::lineHeight(subFont);
  const double gap = 12;
  const QList<Cell> cells = _headline(page);
  const int perRow = out.narrow ? 2 : 3;
  // At width 560, CW is 524 and three cells per row gives (524 - 24) / 3 ≈ 166.7 each. When
  // narrow, two cells fit per row and the third wraps to a second row.
  const double cellW = (CW - gap * (perRow - 1)) / perRow;
  for (int i = 0; i < cells.size(); ++i) {
    const QRectF r(P + (i % perRow) * (cellW + gap), y + (i / perRow) * (cellH + gap), cellW, cellH);
    out.cellRects.append(r);
    double cy = r.top();
    L.text(cells[i].value, valueFont, cells[i].ink, QPointF(r.left(), cy), cellW);
    cy += PaintedLayout::lineHeight(valueFont) + 2;
    L.text(cells[i].label, labelFont, {Ink::Text, 0.6}, QPointF(r.left(), cy), cellW);
    cy += PaintedLayout::lineHeight(labelFont) + 1;
    L.text(cells[i].sub, subFont, {Ink::Text, 0.4}, QPointF(r.left(), cy), cellW);
  }
  // _headline always returns three cells, so cellRects is never empty here; when narrow, the last
  // cell sits on the second row, so the bar goes below both rows.
  y = out.cellRects.last().bottom() + kBoardGap + 2;

  // Outcome bar.
  out.barRect = QRectF(P, y, CW, kBoardBarHeight);
  // Non-positive counts are dropped so that no zero-width block is made. If all three are zero the
  // list is empty, the loop below never divides by the zero sum, and the bar stays empty.
  const QList<QPair<int, Ink>> kept = [&] {
    QList<QPair<int, Ink>> all{{o.targetHit, {Ink::Up, 1}}, {o.stopHit, {Ink::Down, 1}}, {o.expired, {Ink::Text, 0.18}}};
    all.removeIf([](const auto& p) { return p.first <= 0; });
    return all;
  }();
  double sum = 0;
  for (const auto& k : kept) sum += k.first;
  double x = P;
  for (const auto& k : kept) {
    // Blocks share the full width in proportion to their counts: 6 hit, 3 stopped and 1 expired
    // over 524 give 314.4, 157.2 and 52.4.
    const double w = CW * k.first / sum;
    out.bar.append({QRectF(x, y, w, kBoardBarHeight), k.second});
    x += w;
  }
  y += kBoardBarHeight + 12;

  // Legend, wrapping.
  const QFont countFont = signalFont(12, QFont::Bold);
  const QFont legendFont = signalFont(12);
  const double lineH = PaintedLayout::lineHeight(countFont);
  const QList<std::tuple<int, QString, Ink>> items{
      {o.targetHit, "target hit", {Ink::Up, 1}}, {o.stopHit, "stop hit", {Ink::Down, 1}}, {o.expired, "expired", {Ink::Text, 0.30}}};
  double lx = P;
  for (const auto& [count, label, ink] : items) {
    const QString n = QString::number(count);
    // The width adds up the pieces placed below: an 8 swatch, a 6 gap, the count, a 4 gap and the
    // label.
    const double itemW = 8 + 6 + PaintedLayout::width(n, countFont) + 4 + PaintedLayout::width(label, legendFont);
    // A line breaks only when something already stands on it, so an item wider than the card
    // starts its own line instead of wrapping forever.
    if (lx > P && lx + itemW > P + CW) {
      lx = P;
      y += lineH + 6;
    }
    L.box(QRectF(lx, y + (lineH - 8) / 2, 8, 8), 4, ink);
    const PaintedText& c = L.text(n, countFont, {Ink::Text, 1}, QPointF(lx + 14, y));
    const PaintedText& t = L.text(label, legendFont, {Ink::Text, 0.55}, QPointF(c.rect.right() + 4, y));
    // The next legend item starts 16 past this label's right edge.
    lx = t.rect.right() + 16;
  }
  y += lineH;

  out.height = boardEnd(L, y, W, _footnote(o).value_or(QString()), 12);
  return out;
}

SignalScoreboardCard::SignalScoreboardCard(StrategyStatsPage page, QWidget* parent)
    : StatsPageCard(&SignalScoreboardCard::_card, std::move(page), parent) {
  setObjectName("signalScoreboard");
}

void SignalScoreboardCard::paintEvent(QPaintEvent*) {
  const Layout& l = layoutFor(width());
  if (l.height <= 0) return;
  QPainter p(this);
  const AppColors c = AppColors::of(this);
  // Texts and boxes are painted first, and the bar is drawn over them.
  l.texts.paint(p, c);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath track;
  track.addRoundedRect(l.barRect, kBoardBarHeight / 2, kBoardBarHeight / 2);
  // With no outcomes yet, only a faint empty track is drawn.
  if (l.bar.isEmpty()) {
    p.fillPath(track, c.text(0.06));
    return;
  }
  p.save();
  // Clipping to the rounded track rounds only the bar's outer ends, while the square blocks meet
  // flush inside it.
  p.setClipPath(track);
  for (const Block& b : l.bar) p.fillRect(b.rect, b.ink.resolve(c));
  p.restore();
}

// ---- strategy performance

StrategyStatsCard::Layout StrategyStatsCard::_layout(const StrategyStatsPage& page, double width) {
  // Builds one 32-pixel row per strategy, with the name, the win rate and the total R in columns
  // of 3 : 2 : 2 of the content width, and ends with the page's note.
  Layout out;
  const double P = kBoardPadding;
  const double W = std::max(width, 2 * P + 40);
  const double CW = W - 2 * P;
  PaintedLayout& L = out.texts;
  // The title has no aside, so it may take the full width minus the icon.
  double y = boardTitle(L, W, MI::insights, "Strategy performance", {});
  QList<StrategyStats> sorted = page.strategies;
  // The sort is stable, so strategies with equal totals keep the page's order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const StrategyStats& a, const StrategyStats& b) { return a.totalR > b.totalR; });
  const QFont nameFont = signalFont(13, QFont::DemiBold);
  const QFont rateFont = signalFont(12.5);
  const QFont rFont = signalFont(13, QFont::Bold);
  const double rowH = 32;
  const double nameW = CW * 3 / 7, midW = CW * 2 / 7, rightW = CW * 2 / 7;
  for (const StrategyStats& s : sorted) {
    // Names are recorded in drawn order, matching the rows top to bottom.
    out.order << s.name;
    const double ty = y + (rowH - PaintedLayout::lineHeight(nameFont)) / 2;
    const PaintedText& name = L.text(isolatedRun(s.name), nameFont, {Ink::Text, 1}, QPointF(P, ty),
                                     std::max(0.0, nameW - (s.reliable ? 0 : 22)));
    if (!s.reliable) {
      // The help glyph is 16 square and centred vertically in the row; its rectangle is kept for
      // the tooltip check in event.
      const QRectF help(name.rect.right() + 4, y + (rowH - 16) / 2, 16, 16);
      L.glyph(help, MI::help_outline, 14, {Ink::Text, 0.35});
      out.helpRects.append(help);
    }
    const int decided = s.wins + s.losses;
    // Without any wins or losses the rate shows "—" instead of a percentage.
    const QString rate = decided > 0 ? NumberText::fixed(s.winRate(), 0) + "% of " + QString::number(decided)
                                     : QStringLiteral("—");
    // The rate is centred in the middle column and never wider than that column.
    const double rateW = std::min(PaintedLayout::width(rate, rateFont), midW);
    L.text(rate, rateFont, {Ink::Text, 0.55}, QPointF(P + nameW + (midW - rateW) / 2, y + (rowH - PaintedLayout::lineHeight(rateFont)) / 2), midW);
    const QString r = boardR(s.totalR);
    const double rW = std::min(PaintedLayout::width(r, rFont), rightW);
    // As on the scoreboard, the total is grey while no signal of this strategy is decided.
    const Ink rInk = decided > 0 ? Ink{s.totalR >= 0 ? Ink::Up : Ink::Down, 1} : Ink{Ink::Text, 0.35};
    L.text(r, rFont, rInk, QPointF(W - P - rW, y + (rowH - PaintedLayout::lineHeight(rFont)) / 2), rightW);
    y += rowH;
  }
  // The note follows the rows with a gap of 8, smaller than the scoreboard's 12.
  out.height = boardEnd(L, y, W, isolatedRun(page.note), 8);
  return out;
}

StrategyStatsCard::StrategyStatsCard(StrategyStatsPage page, QWidget* parent)
    : StatsPageCard(&StrategyStatsCard::_layout, std::move(page), parent) {
  setObjectName("strategyStatsCard");
}

void StrategyStatsCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  layoutFor(width()).texts.paint(p, AppColors::of(this));
}

bool StrategyStatsCard::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    for (const QRectF& r : layoutFor(width()).helpRects)
      if (r.adjusted(-4, -4, 4, 4).contains(help->pos())) {
        showPlainToolTip(help->globalPos(), kUnreliableTip, this, r.toAlignedRect());
        return true;
      }
    // Away from any glyph, an open tooltip is hidden; returning true keeps the base class from
    // handling this tooltip event.
    QToolTip::hideText();
    e->ignore();
    return true;
  }
  return PaintedView::event(e);
}
