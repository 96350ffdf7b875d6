#pragma once
// The keyboard walk of a page: every stop Tab makes from its start, every control a click acts on
// that no stop reaches, and every step of Tab back up the page against its reading order.
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QImage>
#include <QWidget>

#include "test_wait.h"
#include "ui/grid_keys.h"
#include "ui/spinner.h"

namespace KeyWalk {

inline QString nameOf(const QWidget* w) {
  QString name = QString("%1 \"%2\"").arg(w->metaObject()->className(), w->objectName());
  // One without a name is told by the nearest named widget around it.
  if (w->objectName().isEmpty())
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
      if (!p->objectName().isEmpty()) return name + QString(" in \"%1\"").arg(p->objectName());
  return name;
}

// The page has read what it shows: no spinner turns in it (a page that keeps one waits out the limit).
inline void settle(QWidget* page) {
  TestWait::until(
      [page] {
        for (const Spinner* s : page->findChildren<Spinner*>())
          if (s->isVisible()) return false;
        return true;
      },
      8000);
  QTest::qWait(0);
}

// Every stop Tab makes from the page's start until it comes round again.
inline QList<QWidget*> tabWalk(QWidget* page) {
  page->setFocus(Qt::OtherFocusReason);
  QList<QWidget*> seen;
  for (int steps = 0; steps < 600; ++steps) {
    QWidget* from = QApplication::focusWidget();
    if (!from) break;
    QTest::keyClick(from, Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    if (!now || seen.contains(now)) break;
    seen << now;
  }
  return seen;
}

// Where a pointer over w turns into a hand, as over everything a click acts on: w's own cursor, or
// one it sets as the pointer moves over it.
inline bool pointerActs(QWidget* w) {
  if (!w->isVisible() || w->size().isEmpty() || !w->isEnabled()) return false;
  if (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor) return true;
  if (!w->hasMouseTracking()) return false;
  const Qt::CursorShape before = w->cursor().shape();
  bool hand = false;
  for (int y = 2; y < w->height() && !hand; y += 6)
    for (int x = 2; x < w->width() && !hand; x += 6) {
      QMouseEvent move(QEvent::MouseMove, QPointF(x, y), w->mapToGlobal(QPointF(x, y)), Qt::NoButton, Qt::NoButton,
                       Qt::NoModifier);
      QApplication::sendEvent(w, &move);
      hand = w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
    }
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(w, &leave);
  if (!hand) w->setCursor(before);
  return hand;
}

// A stop speaks for w: w itself, a control inside it (a field's box), or the grid or view it is
// a cell of.
inline bool reached(QWidget* w, const QList<QWidget*>& stops) {
  for (QWidget* s : stops)
    if (s == w || w->isAncestorOf(s)) return true;
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    if (!stops.contains(p)) continue;
    if (p->findChild<GridKeys*>(QString(), Qt::FindDirectChildrenOnly)) return true;
    if (auto* view = qobject_cast<QAbstractItemView*>(p); view && view->viewport()->isAncestorOf(w)) return true;
  }
  return false;
}

// What the page shows that a click acts on and no key reaches.
inline QStringList unreachable(QWidget* page, const QList<QWidget*>& stops) {
  QStringList out;
  for (QWidget* w : page->findChildren<QWidget*>())
    if (pointerActs(w) && !reached(w, stops)) out << nameOf(w);
  return out;
}

// Where w stands in page as laid out, its scroll areas at their starts.
inline QRect laidOut(const QWidget* w, const QWidget* page) {
  QPoint at = w->mapTo(page, QPoint(0, 0));
  for (const QWidget* p = w->parentWidget(); p && p != page; p = p->parentWidget())
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(p); area && area->viewport()->isAncestorOf(w))
      at += QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
  return QRect(at, w->size());
}

// Tab goes down the page as it reads: a stop that stands wholly above the one before it starts a
// column to its right (or Tab came round to the page's start).
inline QStringList againstReading(QWidget* page, const QList<QWidget*>& stops) {
  QStringList out;
  for (int i = 1; i < stops.size(); ++i) {
    if (!page->isAncestorOf(stops[i - 1]) || !page->isAncestorOf(stops[i])) continue;
    const QRect a = laidOut(stops[i - 1], page);
    const QRect b = laidOut(stops[i], page);
    if (b.bottom() < a.top() && b.left() < a.right())
      out << QString("%1 at %2,%3 -> %4 at %5,%6")
                 .arg(nameOf(stops[i - 1]))
                 .arg(a.x())
                 .arg(a.y())
                 .arg(nameOf(stops[i]))
                 .arg(b.x())
                 .arg(b.y());
  }
  return out;
}
// What a stop looks like, drawn by what holds it (a field's box draws its focus around it), at the
// size its content asks for: rows that came in late are laid out before the picture.
inline QImage look(QWidget* w) {
  TestWait::laidOut();
  // A text field's edit sits inside the box that draws its ring, several pixels in from it: the
  // box is looked at whole, so the ring counts, not only the edit's blinking cursor.
  for (QWidget* p = w->parentWidget(); p && p != w->window(); p = p->parentWidget())
    if (p->inherits("TextField")) return p->grab().toImage();
  QWidget* holder = w->parentWidget() ? w->parentWidget() : w;
  return holder->grab(QRect(w->mapTo(holder, QPoint(0, 0)), w->size()).adjusted(-3, -3, 3, 3)).toImage();
}

// Whether w, holding the focus as it does now, looks other than with the focus on away (a widget
// that shows nothing for it). The focus is left on away.
inline bool showsFocus(QWidget* w, QWidget* away) {
  const QImage focused = look(w);
  away->setFocus(Qt::OtherFocusReason);
  return look(w) != focused;
}

// The stops of a dialog or sheet's walk that draw nothing for the focus: each is looked at with
// the focus and with the focus on the content itself, then the walk goes on from it.
inline QStringList unseenStops(QWidget* content, const QList<QWidget*>& stops) {
  QStringList out;
  for (QWidget* stop : stops) {
    if (!stop->isVisible()) continue;
    stop->setFocus(Qt::TabFocusReason);
    if (!stop->hasFocus()) continue;
    if (!showsFocus(stop, content)) out << nameOf(stop);
  }
  return out;
}

// What the walk of the page finds wrong, each as a line of text; empty when nothing.
inline QStringList faults(QWidget* page) {
  const QList<QWidget*> stops = tabWalk(page);
  if (stops.isEmpty()) return {"Tab reaches nothing"};
  QStringList out;
  const QStringList missed = unreachable(page, stops);
  if (!missed.isEmpty()) out << "a click reaches, a key does not: " + missed.join(", ");
  const QStringList jumps = againstReading(page, stops);
  if (!jumps.isEmpty()) out << "Tab goes back up the page: " + jumps.join(", ");
  return out;
}

// The first keys on the control a card or page opened on, pressed as a user would: Enter, then Space
// while the control still holds the focus (Enter on a Cancel, a close mark or a back arrow has
// already left). Waits for what they sent to end. False when a request would not come to rest.
inline bool pressFirstKeys(QWidget* on) {
  if (!TestWait::noRequestOut()) return false;
  const QPointer<QWidget> pressed(on);
  QTest::keyClick(on, Qt::Key_Return);
  if (!TestWait::noRequestOut()) return false;
  if (pressed && pressed->hasFocus()) {
    QTest::keyClick(pressed, Qt::Key_Space);
    if (!TestWait::noRequestOut()) return false;
  }
  return true;
}

}  // namespace KeyWalk
