#pragma once
#include <QFont>
#include <QList>
#include <QStringView>
#include <limits>

// How many lines a paragraph wraps to at a width, found from the widths of its pieces rather than
// by laying it out: long lists size every row this way and lay out in full only the rows in view.
// A paragraph is measured once (its break opportunities, the advance of each piece between them,
// the spaces after it and the overhang of its last glyph) and then counted at any width by
// arithmetic, breaking where a text layout breaks and by the same sums, so the count is exact, not
// a guess near the edge. A paragraph this cannot follow (right-to-left, tabs, scripts whose spacing
// is not checked here), a piece wider than the line, or a line that would spill by its last
// glyph's overhang gives -1: the caller lays that one out.
class MeasuredParagraph {
 public:
  MeasuredParagraph() = default;
  MeasuredParagraph(QStringView paragraph, const QFont& font);

  // False when only a full layout can count this paragraph.
  bool countable() const { return m_countable; }
  // Lines at width (at most maxLines), or -1 when only the full layout can tell.
  int lineCount(int width, int maxLines = std::numeric_limits<int>::max()) const;
  // The advance of the whole paragraph, spaces included, as the font's metrics give it.
  double natural() const { return m_natural; }

 private:
  struct Piece {
    double width = 0;       // its advance, as laid out beside what follows it
    double spacesAfter = 0;  // the breakable spaces after it
    double overhang = 0;    // how far its last glyph reaches past its advance
  };
  QList<Piece> m_pieces;
  double m_leading = 0;  // spaces before the first piece
  double m_minOverhang = 0;
  double m_spaceOverhang = 0;
  double m_natural = 0;
  bool m_countable = false;
};

class QAbstractItemDelegate;
class QModelIndex;
// Asks the view to size the row again, after the current paint: its full layout found another
// line count than the measure did.
void remeasureLater(const QAbstractItemDelegate* delegate, const QModelIndex& index);
