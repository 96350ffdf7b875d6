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
