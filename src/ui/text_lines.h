#pragma once
#include <QFont>
#include <QString>
#include <QStringList>
#include <limits>

// How a text from a server is broken into the lines a painted row or a label draws. A text may
// hold line breaks and words of any length; drawn as it is, a line break inside a one-line slot
// stacks its lines over each other and a long word runs past its column. Here a line break starts
// a new line (or, on one line, reads as a space) and a word too long for the line breaks where it
// reaches the edge, so the lines a row counts are the lines it draws, each within its width.
namespace TextLines {
// Whether c ends a line as written (a line feed, a carriage return, a line or paragraph separator).
bool isBreak(QChar c);
// The paragraphs between the text's line breaks, of every kind (a CR LF pair is one break).
QStringList paragraphs(const QString& text);
// The text on one line: each line break (a CR LF pair counts once) reads as a space.
QString oneLine(const QString& text);
// The text on one line, cut with an ellipsis at width (fm: a QFontMetrics or a QFontMetricsF).
template <class Metrics, class Width>
QString elided(const QString& text, const Metrics& fm, Width width) {
  return fm.elidedText(oneLine(text), Qt::ElideRight, width);
}
// The drawing flags that lay a text out in the direction it reads (none for a text that reads left
// to right): a Persian line reads from the right, so its closing "." goes at its left end, though
// the window reads from the left. The line stays where its label aligns it.
int directionFlags(const QString& text);
// The same as a painter's direction, for text drawn from a point.
Qt::LayoutDirection direction(const QString& text);
// The text as a line breaker is to take it: a sign stays with the currency sign after it ("+$322.40",
// "-€12.50", "−£3"), where the line breaking rules would let a line end after the "+". A word
// joiner (U+2060, drawn as nothing) goes between them; it belongs to the layout only, never to a
// label's text, which is read, copied and compared as written. Every wrapping label and painted
// row lays its lines out through here (wrap, ElidedLabel, TextLabel, the form's notes).
QString figuresJoined(const QString& text);
// The line as drawn and read back: without the joiners figuresJoined put in.
QString withoutJoiners(QString line);
// The lines the text wraps to at width, at most maxLines: each line break starts a new line, a
// word wider than the line breaks inside; when more would follow the last line, the rest goes on
// it as one line, elided.
QStringList wrap(const QString& text, const QFont& font, int width, int maxLines = std::numeric_limits<int>::max());
}  // namespace TextLines
