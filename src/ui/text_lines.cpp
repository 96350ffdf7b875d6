/*
 * Splits a server text into paragraphs at every kind of line break and lays each one out with a
 * text layout at a pixel width. A sign before a currency sign gets a word joiner for the layout
 * only, and the joiner is stripped from every line returned. Once the line limit is reached, the
 * last kept line takes the rest of the text, joined with spaces and elided.
 */
#include "ui/text_lines.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

QStringList TextLines::paragraphs(const QString& text) {
  QStringList out;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (!TextLines::isBreak(text[i])) continue;
    out << text.mid(start, i - start);
    // A CR LF pair is one break: "a\r\nb" gives "a" and "b" with no empty paragraph between them,
    // while a trailing "\n" gives a final empty paragraph.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  out << text.mid(start);
  return out;
}

bool TextLines::isBreak(QChar c) {
  return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

QString TextLines::oneLine(const QString& text) {
  bool any = false;
  for (const QChar c : text) any = any || isBreak(c);
  // A text with no break is returned as it is, without being split and joined.
  return any ? paragraphs(text).join(u' ') : text;
}

namespace {
constexpr char16_t kWordJoiner = 0x2060;
bool isSign(QChar c) { return c == u'+' || c == u'-' || c == QChar(0x2212) || c == QChar(0x00B1); }
}  // namespace

QString TextLines::figuresJoined(const QString& text) {
  QString out;
  out.reserve(text.size() + 4);
  for (qsizetype i = 0; i < text.size(); ++i) {
    out += text[i];
    // "+$3" becomes "+", joiner, "$3", so the line breaker cannot end a line after the "+".
    if (i + 1 < text.size() && isSign(text[i]) && text[i + 1].category() == QChar::Symbol_Currency)
      out += QChar(kWordJoiner);
  }
  return out;
}

Qt::LayoutDirection TextLines::direction(const QString& text) {
  // The first letter that has a direction decides, as a reader would: figures and signs have none.
  return text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

int TextLines::directionFlags(const QString& text) {
  // AlignAbsolute keeps a left or right alignment from being mirrored by the forced right-to-left
  // direction.
  return direction(text) == Qt::RightToLeft ? int(Qt::TextForceRightToLeft | Qt::AlignAbsolute) : 0;
}

QString TextLines::withoutJoiners(QString line) {
  line.remove(QChar(kWordJoiner));
  return line;
}

QStringList TextLines::wrap(const QString& text, const QFont& font, int width, int maxLines) {
  QStringList out;
  // An empty text, a width of zero or less or a limit below one gives no lines at all.
  if (text.isEmpty() || width <= 0 || maxLines <= 0) return out;
  QStringList parts = paragraphs(text);
  for (QString& part : parts) part = figuresJoined(part);
  // The last line kept holds the rest from `from` in paragraph p on, elided.
  const auto lastLine = [&](qsizetype p, qsizetype from) {
    QString rest = parts[p].mid(from);
    for (qsizetype q = p + 1; q < parts.size(); ++q) rest += u' ' + parts[q];
    // simplified() folds runs of spaces into one, and the joiners come out only after eliding, so
    // they never reach the drawn line.
    return withoutJoiners(QFontMetrics(font).elidedText(rest.simplified(), Qt::ElideRight, width));
  };
  QTextOption option;
  // A word wider than the width breaks where it meets the edge instead of spilling past it.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  for (qsizetype p = 0; p < parts.size() && out.size() < maxLines; ++p) {
    const QString& part = parts[p];
    const bool laterParts = p + 1 < parts.size();
    if (part.isEmpty()) {
      // Two breaks in a row: an empty line.
      out << (out.size() == maxLines - 1 && laterParts ? lastLine(p, 0) : QString());
      continue;
    }
    QTextLayout layout(part, font);
    layout.setTextOption(option);
    layout.beginLayout();
    // Lines are laid out only as far as they are kept: a long text costs what is shown.
    while (out.size() < maxLines) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      const qsizetype end = line.textStart() + line.textLength();
      // With maxLines 2 and "a\nb\nc", "a" fills the first line; on "b" the last slot is reached
      // with a paragraph still after it, so the second line is "b c", elided.
      if (out.size() == maxLines - 1 && (end < part.size() || laterParts)) {
        out << lastLine(p, line.textStart());
        break;
      }
      // trimmed() drops the spaces left at a line break.
      out << withoutJoiners(part.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
  }
  return out;
}
