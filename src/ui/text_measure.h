#pragma once
#include <QFont>
#include <QString>
#include <functional>

// How many lines a paragraph wraps to at a width, found from the widths of its words rather than
// by laying it out: long lists size every row this way and lay out in full only the rows in view.
// Each word is measured once per font and kept. Where a break falls too close to call, a word is
// wider than the line or the text is not plain left-to-right, `exact` lays the paragraph out and its
// count is taken. Breaks fall at spaces, as a text layout's word wrap puts them; at most maxLines
// are counted. A list that then lays a row out in full and finds another count sizes that row again
// (`remeasureLater`).
int measuredLineCount(const QString& paragraph, const QFont& font, int width, int maxLines,
                      const std::function<int()>& exact);

class QAbstractItemDelegate;
class QModelIndex;
// Asks the view to size the row again, after the current paint: its full layout found another
// line count than the measure did.
void remeasureLater(const QAbstractItemDelegate* delegate, const QModelIndex& index);

// One row's text as a list model keeps it for its delegate: laid out into lines at one width, and
// its line count at one width measured without laying it out (row heights need the count of every
// row; only the rows in view are laid out). Each is kept until its width changes. Laid holds the
// laid-out `lines`.
template <class Laid>
class LaidRowText {
 public:
  // The text laid out at width; layOut() makes it when the width changed.
  template <class LayOut>
  const Laid& laid(int width, LayOut layOut) {
    if (m_width != width) {
      m_laid = layOut();
      m_width = width;
    }
    return m_laid;
  }
  // The lines it takes at width: those laid out at that width where there are, else measure().
  template <class Measure>
  int lineCount(int width, Measure measure) {
    if (m_width == width) return int(m_laid.lines.size());
    if (m_countWidth != width) {
      m_count = measure();
      m_countWidth = width;
    }
    return m_count;
  }

 private:
  Laid m_laid{};
  int m_width = -1;
  int m_countWidth = -1;
  int m_count = 0;
};
