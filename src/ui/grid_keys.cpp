#include "ui/grid_keys.h"

#include <algorithm>
#include <utility>

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include "ui/pressable.h"
#include "ui/theme.h"
#include "ui/focus/into_view.h"

GridKeys::GridKeys(QWidget* owner, Shape shape) : QObject(owner), m_owner(owner), m_shape(std::move(shape)) {
  m_owner->setFocusPolicy(Qt::StrongFocus);
  m_owner->installEventFilter(this);
}

bool GridKeys::isPlainSpace(const QKeyEvent* e) {
  return e->key() == Qt::Key_Space && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

void GridKeys::setCurrent(Cell cell) {
  m_itemLeft = false;
  if (cell == m_current) return;
  m_current = cell;
  changed();
}

void GridKeys::setRowKey(std::function<QString(int row)> key) {
  m_rowKey = std::move(key);
  m_currentKey = keyAt(m_current);
}

QString GridKeys::keyAt(Cell cell) const {
  if (!m_rowKey || !cell.valid() || cell.row >= m_shape.rows()) return {};
  return m_rowKey(cell.row);
}

// The row that holds key now, the one nearest to where it was when two rows share it; -1 if none.
int GridKeys::rowOfKey(const QString& key, int near) const {
  const int rows = m_shape.rows();
  for (int d = 0; d < rows + near + 1; ++d)
    for (const int r : {near - d, near + d}) {
      if (r >= 0 && r < rows && m_rowKey(r) == key) return r;
      if (d == 0) break;
    }
  return -1;
}

// The same column in the nearest row that has it (that row first, then the rows above it), else
// that row's first cell, else the first cell in sight.
GridKeys::Cell GridKeys::nearestTo(Cell cell) const {
  const int rows = m_shape.rows();
  if (rows <= 0) return {};
  if (m_shape.has(cell)) return cell;
  const int row = std::clamp(cell.row, 0, rows - 1);
  for (int r = row; r >= 0; --r) {
    if (m_shape.has({r, cell.col})) return {r, cell.col};
    for (int c = 0; c < m_shape.cols(); ++c)
      if (m_shape.has({r, c})) return {r, c};
  }
  return firstInSight();
}

void GridKeys::revalidate() {
  if (!m_current.valid()) return;
  Cell cell = m_current;
  bool left = false;
  if (m_rowKey && !m_currentKey.isEmpty()) {
    // The rows may have moved under the ring: it goes where its item is now.
    if (const int row = rowOfKey(m_currentKey, m_current.row); row >= 0)
      cell.row = row;
    else
      left = true;
  } else if (!m_shape.has(cell)) {
    left = true;
  }
  cell = nearestTo(cell);
  const bool moved = cell != m_current;
  m_current = cell;
  m_currentKey = keyAt(cell);
  // An item that left from under the keyboard (the ring now on another) holds the next Enter or
  // Space; a grid without keys keeps acting on whatever took the row, as before it had them.
  if (left && m_rowKey && cell.valid() && m_owner->hasFocus()) m_itemLeft = true;
  if (moved || left) changed();
}

bool GridKeys::ringShown() const { return m_keyboard && m_owner->hasFocus(); }

// A grid with no cell yet (an order book before its first levels) is still a Tab stop: the ring
// goes round the whole of it, so the focus is never somewhere unseen.
QRect GridKeys::ringRect() const {
  if (!ringShown()) return {};
  if (m_current.valid() && m_shape.has(m_current)) return m_shape.rect(m_current);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(m_owner)) return area->viewport()->rect();
  return m_owner->rect();
}

void GridKeys::paintRing(QPainter& p, double radius) const {
  const QRect ring = ringRect();
  if (ring.isEmpty()) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  Pressable::paintFocusRing(p, AppColors::of(m_owner), QRectF(ring), radius);
  p.restore();
}

GridKeys::Cell GridKeys::firstInSight() const {
  if (m_shape.start)
    if (const Cell start = m_shape.start(); start.valid() && m_shape.has(start)) return start;
  const QRect seen = m_owner->visibleRegion().boundingRect();
  Cell first;
  for (int r = 0; r < m_shape.rows(); ++r)
    for (int c = 0; c < m_shape.cols(); ++c) {
      if (!m_shape.has({r, c})) continue;
      if (!first.valid()) first = {r, c};
      if (seen.intersects(m_shape.rect({r, c}))) return {r, c};
    }
  return first;
}

void GridKeys::changed() {
  m_currentKey = keyAt(m_current);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(m_owner))
    area->viewport()->update();
  else
    m_owner->update();
  if (m_owner->hasFocus() && m_current.valid() && m_shape.has(m_current))
    setFocusPart(m_owner, m_shape.rect(m_current));
  Q_EMIT currentChanged();
}

bool GridKeys::step(int dRow, int dCol) {
  if (!m_current.valid() || !m_shape.has(m_current)) {
    const Cell first = firstInSight();
    if (!first.valid()) return false;
    setCurrent(first);
    return true;
  }
  const int rows = m_shape.rows(), cols = m_shape.cols();
  if (dCol != 0) {
    for (int c = m_current.col + dCol; c >= 0 && c < cols; c += dCol)
      if (m_shape.has({m_current.row, c})) {
        setCurrent({m_current.row, c});
        return true;
      }
    return false;
  }
  for (int r = m_current.row + dRow; r >= 0 && r < rows; r += dRow) {
    if (m_shape.has({r, m_current.col})) {
      setCurrent({r, m_current.col});
      return true;
    }
    if (!m_shape.nearest) return false;
    for (int d = 1; d < cols; ++d)
      for (const int c : {m_current.col - d, m_current.col + d})
        if (c >= 0 && c < cols && m_shape.has({r, c})) {
          setCurrent({r, c});
          return true;
        }
  }
  return false;
}

bool GridKeys::key(QKeyEvent* e) {
  const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (!plain) return false;
  // The item under the ring left with the last change: the ring now shows another one, which the
  // user has not chosen yet. This key is the one that sees it.
  const bool itemLeft = std::exchange(m_itemLeft, false);
  bool moved = false;
  switch (e->key()) {
    case Qt::Key_Up: moved = step(-1, 0); break;
    case Qt::Key_Down: moved = step(1, 0); break;
    case Qt::Key_Left: moved = step(0, m_owner->layoutDirection() == Qt::RightToLeft ? 1 : -1); break;
    case Qt::Key_Right: moved = step(0, m_owner->layoutDirection() == Qt::RightToLeft ? -1 : 1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
      if (!m_current.valid() || !m_shape.has(m_current)) {
        // The first press shows where the keyboard is; the next one acts.
        const Cell first = firstInSight();
        if (!first.valid()) return false;
        m_keyboard = true;
        setCurrent(first);
        return true;
      }
      if (itemLeft) {
        m_keyboard = true;
        changed();
        return true;
      }
      m_keyboard = true;
      if (!e->isAutoRepeat()) m_shape.act(m_current);
      return true;
    }
    default: return false;
  }
  if (!moved) return false;
  if (!m_keyboard) {
    m_keyboard = true;
    changed();
  }
  return true;
}

GridKeys* GridKeys::card(QWidget* w, std::function<void()> open, double radius) {
  auto* keys = new GridKeys(w, {[] { return 1; }, [] { return 1; }, [](Cell c) { return c.row == 0 && c.col == 0; },
                                [w](Cell) { return w->rect(); }, [open = std::move(open)](Cell) { open(); }});
  keys->m_ownRing = radius;
  return keys;
}

bool GridKeys::eventFilter(QObject* o, QEvent* e) {
  if (o != m_owner) return false;
  switch (e->type()) {
    case QEvent::Paint: {
      if (m_ownRing < -1 || m_painting) break;
      // The owner paints first, then the ring goes over it, in the same paint event.
      m_painting = true;
      QCoreApplication::sendEvent(m_owner, e);
      m_painting = false;
      if (ringShown()) {
        QPainter p(m_owner);
        paintRing(p, m_ownRing);
      }
      return true;
    }
    case QEvent::FocusIn: {
      // Coming in, the user sees where the ring is before any key.
      m_itemLeft = false;
      const auto reason = static_cast<QFocusEvent*>(e)->reason();
      m_keyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
      // Reached from the keyboard, the ring goes on a cell in sight, or stays where it was.
      if (m_keyboard && (!m_current.valid() || !m_shape.has(m_current))) m_current = firstInSight();
      changed();
      break;
    }
    case QEvent::FocusOut:
      m_keyboard = false;
      changed();
      break;
    case QEvent::KeyPress: {
      auto* k = static_cast<QKeyEvent*>(e);
      if (key(k)) {
        e->accept();
        return true;
      }
      // The keys that scroll, when the grid has no use for them, go on to the page (a view would
      // take them to move its own current index).
      switch (k->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End: e->ignore(); return true;
        default: break;
      }
      break;
    }
    case QEvent::KeyRelease: {
      // Space acts on its press here; its release is the grid's too (a view would select on it).
      auto* k = static_cast<QKeyEvent*>(e);
      if (isPlainSpace(k)) return true;
      break;
    }
    default: break;
  }
  return false;
}
