/*
 * Turns dollar amounts into text for the display currency and holds two widgets built on that
 * text. With Toman selected and its rate present, prices and compact figures go wholly to
 * `Currency::format`. Otherwise `symbolAndValue` picks the symbol and converted amount, and the
 * thresholds below are applied to the converted value. `CurrencyBuilder` swaps in freshly built
 * content whenever the currency notifier fires. `ChangeText` draws an arrow and an unsigned
 * percentage, and its static `paint` is the same drawing used by delegates.
 */
#include "widgets/markets/market_format.h"

#include <QFontMetricsF>

#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "ui/theme.h"
#include "services/currency.h"
#include "services/number_text.h"
#include "ui/icons.h"

namespace {
using NumberText::fixed;

// Two decimals first, then the grouping separators from `Currency::group`.
QString _thousands(double v) { return Currency::group(fixed(v, 2)); }

// The symbol and the amount in the display currency, or "$" and dollars while its rate is missing.
std::pair<QString, double> symbolAndValue(double usd) {
  // A foreign currency whose rate has not arrived falls back to "$" and the unconverted dollar
  // amount.
  if (Currency::isForeign() && Currency::hasRate()) return {Currency::symbol(), Currency::convert(usd)};
  return {QStringLiteral("$"), usd};
}

// Toman with a rate takes its own formatting path in both `fmtPrice` and `fmtCompact`.
bool tomanWithRate() { return Currency::isToman() && Currency::hasRate(); }

// For a 12-pixel figure the arrow box is 17.5 pixels square.
constexpr double kArrowExtra = 5.5;  // the arrow is this much larger than the figure
constexpr int kFigureWeight = 500;
}  // namespace

QString fmtPrice(double usd) {
  if (tomanWithRate()) return Currency::format(usd);
  const auto [symbol, v] = symbolAndValue(usd);
  QString number;
  // The steps compare the converted value, so the currency decides the decimals: 0.00123 gives
  // "0.001230" and 1234.5 goes through grouping.
  if (v >= 1000)
    number = _thousands(v);
  else if (v >= 1)
    number = fixed(v, 2);
  else if (v >= 0.01)
    number = fixed(v, 4);
  else
    number = fixed(v, 6);
  return symbol + number;
}

QString fmtPrice(std::optional<double> usd) { return usd ? fmtPrice(*usd) : QStringLiteral("\u2014"); }

QString fmtCompact(std::optional<double> usd) { return usd ? fmtCompact(*usd) : QStringLiteral("\u2014"); }

QString fmtCompact(double usd) {
  if (tomanWithRate()) return Currency::format(usd, true);
  const auto [symbol, v] = symbolAndValue(usd);
  QString number;
  // For example, 1.234e12 gives "1.23T", 2,500,000 gives "2.5M" and 999 gives "999".
  if (v >= 1e12)
    number = fixed(v / 1e12, 2) + "T";
  else if (v >= 1e9)
    number = fixed(v / 1e9, 2) + "B";
  else if (v >= 1e6)
    number = fixed(v / 1e6, 1) + "M";
  else if (v >= 1e3)
    number = fixed(v / 1e3, 1) + "K";
  else
    number = fixed(v, 0);
  return symbol + number;
}

QString fitFigure(const QString& text, const QFontMetricsF& fm, double width) {
  // The figure is kept whole when it fits the width.
  if (fm.horizontalAdvance(text) <= width) return text;
  const qsizetype space = text.lastIndexOf(' ');
  // The figure is cut on one line when it has no space (index -1) or its only space is the first
  // character (index 0).
  if (space <= 0) return fm.elidedText(text, Qt::ElideRight, width);
  // Each half is cut separately, so a long number and its unit each keep their own ellipsis.
  return fm.elidedText(text.left(space), Qt::ElideRight, width) + "\n" +
         fm.elidedText(text.mid(space + 1), Qt::ElideRight, width);
}

QString fmtSignedPct(std::optional<double> pct) { return pct ? fmtSignedPct(*pct) : QStringLiteral("\u2014"); }

// The magnitude comes from `abs` and the sign only from the prefix, so -3.456 gives "-3.46%" and
// -0.0 gives "+0.00%".
QString fmtSignedPct(double pct) {
  // Not-a-number fails the comparison and so counts as a fall.
  return (pct >= 0 ? "+" : "-") + fixed(std::abs(pct), 2) + "%";
}

// --- CurrencyBuilder ---

CurrencyBuilder::CurrencyBuilder(Build build, QWidget* parent) : QWidget(parent), m_build(std::move(build)) {
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(0);
  // The first build runs before the listener is attached, so content exists from construction.
  rebuild();
  Currency::notifier().listen(this, [this] { rebuild(); });
}

void CurrencyBuilder::rebuild() {
  // The new content is built before the old is removed. A null `build`, or one that returns null,
  // leaves the holder empty.
  QWidget* next = m_build ? m_build() : nullptr;
  if (m_content) {
    m_layout->removeWidget(m_content);
    // Not deleteLater: the old content must not paint or answer once the new one is in place.
    delete m_content;
  }
  m_content = next;
  if (m_content) m_layout->addWidget(m_content);
}

// --- ChangeText ---

ChangeText::ChangeText(std::optional<double> change, double fontSize, QWidget* parent)
    : QWidget(parent), m_change(change), m_fontSize(fontSize) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ChangeText::setChange(std::optional<double> change) {
  // The size hint depends on the text width, so the layout has to be told that it changed.
  m_change = change;
  updateGeometry();
  update();
}

QString ChangeText::text() const { return m_change ? fixed(std::abs(*m_change), 2) + "%" : QStringLiteral("\u2014"); }

// An empty optional compares less than any value, so having no change counts as not up.
bool ChangeText::isUp() const { return m_change >= 0; }

void ChangeText::paint(QPainter& p, const QRectF& rect, std::optional<double> change, double fontSize) {
  // Same rule: with no value, `up` is false, though the early return below draws no arrow.
  const bool up = change >= 0;
  // Painted on a widget, the text takes the shade of its place in the tree.
  const auto* widget = dynamic_cast<const QWidget*>(p.device());
  // When painting onto something that is not a widget, the colours follow the global theme instead
  // of the widget tree.
  const AppColors c = widget ? AppColors::of(widget) : AppColors{ThemeController::isDark()};
  const QFont font = Fonts::ui(fontSize, kFigureWeight);
  if (!change) {
    p.save();
    p.setFont(font);
    p.setPen(c.secondaryText(0.45));
    p.drawText(rect, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("\u2014"));
    p.restore();
    return;
  }
  const QColor color = up ? c.upText() : c.downText();
  const double arrow = fontSize + kArrowExtra;
  const QFontMetricsF fm(font);
  const QString full = fixed(std::abs(*change), 2) + "%";
  // Room is clamped at zero, so a rect narrower than the arrow cuts the figure to its ellipsis.
  const double room = std::max(0.0, rect.width() - arrow);
  const QString shown = fm.horizontalAdvance(full) <= room ? full : fm.elidedText(full, Qt::ElideRight, room);
  const double textWidth = fm.horizontalAdvance(shown);
  // Right-aligned: with a right edge of 100, a 17.5-pixel arrow and 30 pixels of text, the arrow
  // starts at 52.5.
  const double left = rect.right() - textWidth - arrow;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  Icons::paint(p, QRectF(left, rect.center().y() - arrow / 2, arrow, arrow), up ? MI::arrow_drop_up : MI::arrow_drop_down,
               color, arrow);
  p.setFont(font);
  p.setPen(color);
  // One extra pixel keeps fractional text widths from being clipped.
  p.drawText(QRectF(left + arrow, rect.top(), textWidth + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
  p.restore();
}

QSize ChangeText::sizeHint() const {
  const QFontMetricsF fm(Fonts::ui(m_fontSize, kFigureWeight));
  const double arrow = m_fontSize + kArrowExtra;
  // Height is the larger of the arrow box and the line height.
  return QSize(int(std::ceil(arrow + fm.horizontalAdvance(text()))), int(std::ceil(std::max(arrow, fm.height()))));
}

QSize ChangeText::minimumSizeHint() const {
  const double arrow = m_fontSize + kArrowExtra;
  // The minimum width is the arrow alone, letting a squeezed column cut the figure rather than
  // hide it.
  return QSize(int(std::ceil(arrow)), sizeHint().height());
}

void ChangeText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p, rect(), m_change, m_fontSize);
}
