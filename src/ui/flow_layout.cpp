/*
 * A wrapping layout. Both setGeometry and heightForWidth go through arrange: one pass places the
 * items, the other only measures. sizeHint assumes a single row, and minimumSize the widest item.
 * The layout owns its items and deletes them on destruction.
 */
#include "ui/flow_layout.h"

#include <QWidget>
#include <algorithm>

FlowLayout::FlowLayout(int spacing, QWidget* parent) : QLayout(parent), m_gap(spacing), m_runGap(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

void FlowLayout::setRunSpacing(int gap) {
  m_runGap = gap;
  invalidate();
}

void FlowLayout::setAlignBottom(bool on) {
  m_alignBottom = on;
  invalidate();
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= m_items.size()) return nullptr;
  return m_items.takeAt(index);
}

QSize FlowLayout::minimumSize() const {
  // As narrow as the widest item; the height follows the width through heightForWidth.
  QSize size;
  // Margins are added once, around the widest item.
  for (const QLayoutItem* item : m_items) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
  // Everything on one row.
  int width = 0, height = 0, shown = 0;
  for (const QLayoutItem* item : m_items) {
    if (item->isEmpty()) continue;
    // A gap goes only between shown items, never before the first.
    width += item->sizeHint().width() + (shown++ ? m_gap : 0);
    height = std::max(height, item->sizeHint().height());
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool place) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x(), y = area.y(), rowHeight = 0;
  QList<QPair<QLayoutItem*, QRect>> row;  // the row being filled, placed once its height is known
  // Only a placing pass fills the row: measuring (height for a width, on every resize) needs none.
  const auto finishRow = [&] {
    // With bottom alignment, a 20-pixel item in a 32-pixel row moves down by 12.
    for (const auto& [item, r] : row) item->setGeometry(m_alignBottom ? r.translated(0, rowHeight - r.height()) : r);
    row.clear();
  };
  for (QLayoutItem* item : m_items) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // An item wider than the area is cut to the area's width.
    const int w = std::min(hint.width(), std::max(0, area.width()));
    // Wrapping only happens after the row's first item, so an oversized item still takes a row of
    // its own. For example, with width 100, gap 8 and items 60 and 50: x reaches 68, 68+50 > 100,
    // so the second item starts a new row.
    if (x > area.x() && x + w > area.x() + area.width()) {
      finishRow();
      x = area.x();
      // Empty items are skipped, so they add neither width nor a row.
      y += rowHeight + m_runGap;
      rowHeight = 0;
    }
    if (place) row.append({item, QRect(QPoint(x, y), QSize(w, hint.height()))});
    x += w + m_gap;
    rowHeight = std::max(rowHeight, hint.height());
  }
  finishRow();
  const QMargins m = contentsMargins();
  // The height from the top of the area to the end of the last row, plus vertical margins; with no
  // items this is only the margins.
  return y + rowHeight - area.y() + m.top() + m.bottom();
}
