/*
 * Records a card's drawing as lists of boxes, glyphs and texts, then paints them with a palette
 * resolved at paint time. With measureOnly set, texts are only sized, not shaped. That lets a card
 * be measured cheaply and laid out again to draw. Paragraph breaking is shared across calls
 * through a bounded cache keyed by font, width and text. Painting draws every box first, then
 * every glyph, then every text, so text always lands on top.
 */
#include "widgets/signals/painted_layout.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "ui/card_paint.h"
#include "ui/icons.h"
#include "ui/text_lines.h"

// Text takes its alpha through the palette's own text colour; every other role applies the alpha
// to a fixed or palette hue.
QColor Ink::resolve(const AppColors& c) const {
  switch (role) {
    case Text: return c.text(alpha);
    case Up: return AppColors::withAlpha(AppColors::up(), alpha);
    case Down: return AppColors::withAlpha(AppColors::down(), alpha);
    case Accent: return AppColors::withAlpha(AppColors::accent(), alpha);
    case Surface: return AppColors::withAlpha(c.surface(), alpha);
    case Background: return AppColors::withAlpha(c.background(), alpha);
  }
  // Reached only for a role value outside the enumerators.
  return c.text(alpha);
}

QFont signalFont(double px, int weight, double letterSpacing) {
  QFont f = Fonts::ui(px, weight);
  // A spacing of zero keeps the font's default spacing untouched.
  if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return f;
}

double PaintedLayout::width(const QString& s, const QFont& font) { return QFontMetricsF(font).horizontalAdvance(s); }
// Rounded up to a whole pixel, so lines stacked at this pitch never overlap.
double PaintedLayout::lineHeight(const QFont& font) { return std::ceil(QFontMetricsF(font).height()); }

namespace {
// Where a paragraph's lines break, by text, font and width. Cards of one feed share many texts
// (a strategy's reasons repeat), and a card is laid out twice (measured, then drawn): the
// breaking, which shapes the whole text, is done once for all of them.
using LineSpans = QList<QPair<int, int>>;

LineSpans lineSpans(const QString& s, const QFont& font, double width) {
  static QHash<QString, LineSpans> cache;
  constexpr qsizetype kKept = 4096;
  // The 0x1F separators keep the parts from running together, and 17 digits keep distinct widths
  // from sharing a key.
  const QString key = font.key() + QChar(0x1F) + QString::number(width, 'g', 17) + QChar(0x1F) + s;
  if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  // Laid out with a figure's sign held to it; the spans are told in s, without the joiners.
  const QString joined = TextLines::figuresJoined(s);
  QTextLayout layout(joined, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  LineSpans spans;
  // Maps a position in joined back to s by counting what remains once joiners are removed: one
  // joiner before position 5 maps it to 4.
  const auto inText = [&joined](int at) { return int(TextLines::withoutJoiners(joined.left(at)).size()); };
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    const int start = inText(line.textStart());
    spans.append({start, inText(line.textStart() + line.textLength()) - start});
  }
  layout.endLayout();
  // Once 4096 entries are held, the whole cache is dropped rather than evicted entry by entry.
  if (cache.size() >= kKept) cache.clear();
  cache.insert(key, spans);
  return spans;
}
}  // namespace

const PaintedText& PaintedLayout::text(const QString& s, const QFont& font, Ink ink, QPointF topLeft, double maxWidth) {
  // Keeps the raw string with zero width and one line's height, skipping elision and shaping.
  if (measureOnly) {
    texts.append(PaintedText{s, {}, font, QRectF(topLeft, QSizeF(0, lineHeight(font))), ink});
    return texts.last();
  }
  const QFontMetricsF fm(font);
  // A negative maxWidth means no elision, only folding the text onto one line.
  const QString shown = maxWidth >= 0 ? TextLines::elided(s, fm, maxWidth) : TextLines::oneLine(s);
  PaintedText t;
  t.text = shown;
  t.shaped = QStaticText(shown);
  t.shaped.setTextFormat(Qt::PlainText);
  t.shaped.prepare(QTransform(), font);
  t.font = font;
  t.rect = QRectF(topLeft, QSizeF(fm.horizontalAdvance(shown), std::ceil(fm.height())));
  t.ink = ink;
  texts.append(t);
  return texts.last();
}

double PaintedLayout::paragraph(const QString& s, const QFont& font, Ink ink, QPointF topLeft, double width,
                                int maxLines) {
  // Empty text or no width adds nothing and measures 0.
  if (s.isEmpty() || width <= 0) return 0;
  const LineSpans spans = lineSpans(s, font, width);
  const double h = lineHeight(font);
  double y = topLeft.y();
  // Same height the drawing pass returns: 5 lines, maxLines 3, line height 20 gives 60.
  if (measureOnly) return h * std::min<qsizetype>(spans.size(), maxLines);
  for (int i = 0; i < spans.size() && i < maxLines; ++i) {
    // The final allowed line, when lines remain after it, takes all the rest of the text and
    // elides it, so the ellipsis marks what was cut.
    const bool last = i == maxLines - 1 && spans.size() > maxLines;
    const QString piece = last ? s.mid(spans[i].first) : s.mid(spans[i].first, spans[i].second).trimmed();
    QString oneLine = piece;
    oneLine.replace('\n', ' ');
    if (last) oneLine = TextLines::elided(oneLine.simplified(), QFontMetricsF(font), width);
    text(oneLine, font, ink, QPointF(topLeft.x(), y), width);
    y += h;
  }
  return y - topLeft.y();
}

void PaintedLayout::box(QRectF rect, double radius, Ink fill, std::optional<Ink> border) {
  boxes.append({rect, radius, fill, border});
}

void PaintedLayout::glyph(QRectF rect, char16_t g, double px, Ink ink) { glyphs.append({rect, g, px, ink}); }

void PaintedLayout::paint(QPainter& p, const AppColors& c) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  for (const PaintedBox& b : boxes) {
    // Bordered boxes go through paintCard; plain ones are filled without a pen.
    if (b.border) {
      paintCard(p, b.rect, b.radius, b.fill.resolve(c), b.border->resolve(c));
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(b.fill.resolve(c));
      p.drawRoundedRect(b.rect, b.radius, b.radius);
    }
  }
  for (const PaintedGlyph& g : glyphs) Icons::paint(p, g.rect, g.glyph, c.ink(g.ink.resolve(c)), g.px);
  for (const PaintedText& t : texts) {
    p.setFont(t.font);
    // A hue faded to say a figure is from before fades only as far as it still reads.
    const bool fadedHue = t.ink.role != Ink::Text && t.ink.alpha < 1;
    // Other texts get their resolved colour passed through readable.
    p.setPen(fadedHue ? c.faintInk(Ink{t.ink.role, 1}.resolve(c), t.ink.alpha) : c.readable(c.ink(t.ink.resolve(c))));
    p.drawStaticText(t.rect.topLeft(), t.shaped);
  }
  p.restore();
}

// Matches the shown string, so an elided text is found only by its elided form; the pointer stays
// valid only until texts changes.
const PaintedText* PaintedLayout::find(const QString& s) const {
  for (const PaintedText& t : texts)
    if (t.text == s) return &t;
  return nullptr;
}

PaintedView::PaintedView(int hintWidth, QWidget* parent) : QWidget(parent), m_hintWidth(hintWidth) {
  // Not Fixed: that would cap the height at the hint of another width.
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Lets a layout ask this view for its height at each width.
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}
