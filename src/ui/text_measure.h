#pragma once
#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringView>
#include <QTimer>
#include <functional>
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

// A guess at the lines a text wraps to at a width, from its length and the font's average advance:
// what a long list sizes its rows out of view with until they are measured. Never less than one
// line per paragraph.
int estimatedLines(QStringView text, const QFont& font, int width);

class QAbstractItemDelegate;
class QAbstractItemView;
class QModelIndex;

// Sizes the rows of a long list in two steps, so that a list of thousands opens and resizes in one
// frame: its delegate gives rows it has not measured at the current width an estimate, and this
// measures them exactly from the event loop, in slices of a few milliseconds (the rows nearest the
// view first), laying the list out again with the new heights every few slices. The rows in view
// and half a view around them are measured before the window paints and after every scroll, so a
// row is never drawn at its estimate. Each new layout keeps the reader's place: the row at the top
// of the view stays where it was, or the end stays in view when the view was at its end (rows
// scrolled by the pixel). Once every row is exact it stops: an idle list does nothing.
class LazyRowSizer : public QObject {
 public:
  struct Rows {
    // Whether a row's height is still an estimate at the width the view lays out at.
    std::function<bool(const QAbstractItemView* view, int row)> estimated;
    // Measures a row exactly at that width (at once where it was measured before); true when its
    // height is not the one the layout used.
    std::function<bool(const QAbstractItemView* view, int row)> measure;
  };
  LazyRowSizer(Rows rows, QObject* parent);

  // Called by the delegate's sizeHint when it gave a row of `view` (the option's widget) an
  // estimate: the view is watched and the rest of its rows are measured from the event loop.
  void estimateGiven(const QWidget* view);
  // Lays the view out again after the current paint, keeping the reader's place: the delegate drew
  // a row whose height was not the one its text needs.
  void layOutLater();
  // Rows are still being measured.
  bool measuring() const { return m_slices.isActive(); }
  // The view is being laid out with the measured heights, its reader's place kept: the delegate
  // gives rows their new heights in this layout only.
  bool settling() const { return m_laying; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchWindow();
  void measureSoon();
  void measureInView();
  void slice();
  void layOutKeepingPlace();

  Rows m_rows;
  QPointer<QAbstractItemView> m_view;
  QPointer<QWidget> m_window;
  QTimer m_slices;
  bool m_laying = false;
  bool m_queued = false;
  bool m_force = false;
  bool m_afterPaint = false;
  bool m_unlaid = false;  // heights measured that the view has not laid out yet
  int m_slicesUnlaid = 0;
};

// Asks the view to size the row again, after the current paint: its full layout found another
// line count than the measure did.
void remeasureLater(const QAbstractItemDelegate* delegate, const QModelIndex& index);
