#include "widgets/common/elided_label.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

#include "ui/icons.h"
#include "ui/text_lines.h"

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

ElidedLabel* ElidedLabel::styled(const QString& text, double px, int weight, ColorFn color, QWidget* parent) {
  auto* l = new ElidedLabel(text, parent);
  l->setFont(Fonts::ui(px, weight));
  l->setColor(std::move(color));
  return l;
}

void ElidedLabel::setText(const QString& text) {
  if (text == m_text) return;
  // One line is as wide as its text: a new text of the same width (a figure that ticks) repaints
  // the label alone, and the layouts around it are not worked out again.
  const QSize before = m_maxLines > 1 ? QSize() : sizeHint();
  m_text = text;
  if (m_maxLines > 1 || sizeHint() != before) updateGeometry();
  update();
}

void ElidedLabel::setSteadyDigits(bool steady) {
  if (steady == m_steadyDigits) return;
  m_steadyDigits = steady;
  updateGeometry();
}

void ElidedLabel::setColor(ColorFn color) {
  m_color = std::move(color);
  update();
}

void ElidedLabel::setMaxLines(int lines) {
  m_maxLines = std::max(1, lines);
  QSizePolicy sp = sizePolicy();
  sp.setHeightForWidth(m_maxLines > 1);
  // One line has a fixed height; several take the height their width gives them.
  sp.setVerticalPolicy(m_maxLines > 1 ? QSizePolicy::Preferred : QSizePolicy::Fixed);
  setSizePolicy(sp);
  updateGeometry();
  update();
}

void ElidedLabel::setLineHeight(double factor) {
  m_lineHeight = std::max(0.0, factor);
  updateGeometry();
  update();
}

double ElidedLabel::lineStep() const {
  const QFontMetricsF fm(font());
  if (m_lineHeight <= 0) return fm.lineSpacing();
  const QFont f = font();
  const double px = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() / 0.75;
  return px * m_lineHeight;
}

double ElidedLabel::firstBaseline() const {
  const QFontMetricsF fm(font());
  // A set line height spreads its extra space evenly above and below the text.
  return m_lineHeight <= 0 ? fm.ascent() : (lineStep() - fm.height()) / 2.0 + fm.ascent();
}

QStringList ElidedLabel::linesFor(int width) const {
  if (m_text.isEmpty() || width <= 0) return {};
  const QFontMetricsF fm(font());
  QString text = m_text;
  // A line break in a one-line label would hide everything after it: it reads as a space there.
  text.replace(QLatin1Char('\n'), m_maxLines > 1 ? QChar(QChar::LineSeparator) : QChar(' '));
  // A figure's sign stays on its line.
  text = TextLines::figuresJoined(text);
  // A text as wide as sizeHint says fits on one line: the line breaker measures a shade wider
  // than the advance at some sizes and would wrap it in the width it asked for.
  if (!text.contains(QChar(QChar::LineSeparator)) && fm.horizontalAdvance(text) <= width)
    return {TextLines::withoutJoiners(text.trimmed())};

  QStringList lines;
  QTextLayout layout(text, font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int start = 0;
  while (lines.size() < m_maxLines - 1) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    start = line.textStart() + line.textLength();
    lines << TextLines::withoutJoiners(text.mid(line.textStart(), line.textLength()).trimmed());
    if (start >= text.size()) break;
  }
  layout.endLayout();
  if (start < text.size()) {
    QString rest = text.mid(start);
    rest.replace(QChar(QChar::LineSeparator), QLatin1Char(' '));
    lines << TextLines::withoutJoiners(fm.elidedText(rest.trimmed(), Qt::ElideRight, width));
  }
  return lines;
}

QSize ElidedLabel::sizeHint() const {
  const QFontMetricsF fm(font());
  QString oneLine = m_text;
  oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
  if (m_steadyDigits) {
    QChar widest = QLatin1Char('0');
    for (char d = '1'; d <= '9'; ++d)
      if (fm.horizontalAdvance(QLatin1Char(d)) > fm.horizontalAdvance(widest)) widest = QLatin1Char(d);
    for (QChar& ch : oneLine)
      if (ch.isDigit()) ch = widest;
  }
  const double lineBox = m_lineHeight > 0 ? lineStep() : fm.height();
  return QSize(int(std::ceil(fm.horizontalAdvance(oneLine))), int(std::ceil(lineBox)));
}

QSize ElidedLabel::minimumSizeHint() const {
  const QFontMetricsF fm(font());
  return QSize(int(std::ceil(fm.horizontalAdvance(QStringLiteral("…")))), int(std::ceil(fm.height())));
}

int ElidedLabel::heightForWidth(int width) const {
  const QFontMetricsF fm(font());
  const int lines = std::max<int>(1, int(linesFor(width).size()));
  if (m_lineHeight > 0) return int(std::ceil(lines * lineStep()));
  return int(std::ceil(fm.height() + (lines - 1) * fm.lineSpacing()));
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  const QStringList lines = linesFor(width());
  if (lines.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const AppColors colors = AppColors::of(this);
  p.setPen(m_color ? colors.readable(colors.ink(m_color(colors))) : colors.text());
  p.setFont(font());
  p.setLayoutDirection(TextLines::direction(m_text));
  const QFontMetricsF fm(font());
  // One line sits in the middle of the height it is given; several start at the top.
  const double step = lineStep();
  const double block = m_lineHeight > 0 ? step : fm.height();
  double y = lines.size() == 1 ? (height() - block) / 2.0 : 0.0;
  qsizetype from = 0;  // where the line starts in the text
  for (const QString& line : lines) {
    const QString bare = line.endsWith(QChar(0x2026)) ? line.chopped(1) : line;
    const qsizetype start = std::max(from, m_text.indexOf(bare, from));
    if (m_heldFrom < 0 || m_heldFrom >= start + bare.size()) {
      p.drawText(QPointF(0, y + firstBaseline()), line);
    } else {
      const QRectF box(0, y + firstBaseline() - fm.ascent(), width(), fm.height());
      Fonts::drawHeldTail(p, box, Qt::AlignLeft | Qt::AlignTop, line, int(std::max<qsizetype>(0, m_heldFrom - start)));
    }
    from = start + bare.size();
    y += step;
  }
}

void ElidedLabel::setHeldTail(int from) {
  m_heldFrom = from;
  update();
}

void ElidedLabel::changeEvent(QEvent* e) {
  if (e->type() == QEvent::FontChange) updateGeometry();
  QWidget::changeEvent(e);
}
