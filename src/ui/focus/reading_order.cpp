#include "ui/focus/reading_order.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QLayout>
#include <QList>
#include <QMultiHash>
#include <QPointer>
#include <QVariant>
#include <QSet>
#include <QWidget>
#include <algorithm>

#include "ui/icons.h"

namespace {
// The widgets a layout places, in the order they show: a box's along its direction, a grid's by
// row then column, others (a flow) in their own order.
void placed(QLayout* layout, QList<QWidget*>& out) {
  QList<QLayoutItem*> items;
  for (int i = 0; i < layout->count(); ++i) items << layout->itemAt(i);
  if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
    QList<std::pair<std::pair<int, int>, QLayoutItem*>> at;
    for (int i = 0; i < grid->count(); ++i) {
      int row = 0, col = 0, rs = 0, cs = 0;
      grid->getItemPosition(i, &row, &col, &rs, &cs);
      at.append({{row, col}, grid->itemAt(i)});
    }
    std::stable_sort(at.begin(), at.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    items.clear();
    for (const auto& [pos, item] : at) items << item;
  } else if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
    if (box->direction() == QBoxLayout::RightToLeft || box->direction() == QBoxLayout::BottomToTop)
      std::reverse(items.begin(), items.end());
  }
  for (QLayoutItem* item : items) {
    if (!item) continue;
    if (QWidget* w = item->widget())
      out << w;
    else if (QLayout* inner = item->layout())
      placed(inner, out);
  }
}

const char* const kAfter = "focusOrderAfter";
const char* const kCloseMark = "focusOrderCloseMark";
const char* const kActsAtOnce = "focusOrderActsAtOnce";
const char* const kPicks = "focusOrderPicks";

// Guarded: a panel outlives its opener at times, and reads as a plain child once the opener is gone.
QWidget* anchorOf(const QWidget* w) { return w->property(kAfter).value<QPointer<QWidget>>(); }

using Attached = QMultiHash<const QWidget*, QWidget*>;

void collect(QWidget* w, QList<QWidget*>& out, const Attached& attached) {
  const auto visit = [&](QWidget* c) {
    collect(c, out, attached);
    for (QWidget* after : attached.values(c)) collect(after, out, attached);
  };
  if (FocusOrder::takesTab(w)) out << w;
  QList<QWidget*> children;
  for (QObject* o : w->children())
    if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow() && !c->isHidden()) children << c;
  if (children.isEmpty()) return;
  QList<QWidget*> ordered;
  if (QLayout* layout = w->layout()) {
    QList<QWidget*> inLayout;
    placed(layout, inLayout);
    for (QWidget* c : inLayout)
      if (children.contains(c)) ordered << c;
  }
  // What no layout places (a header's cells, a painted list's row widgets) goes by where it stands.
  QList<QWidget*> loose;
  for (QWidget* c : children)
    if (!ordered.contains(c)) loose << c;
  std::stable_sort(loose.begin(), loose.end(), [](const QWidget* a, const QWidget* b) {
    return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
  });
  ordered << loose;
  for (QWidget* c : ordered)
    if (!anchorOf(c)) visit(c);
}
}  // namespace

namespace FocusOrder {

bool takesTab(const QWidget* w) {
  return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() && !w->isWindow() &&
         w->isEnabled() && w->isVisible();
}

void setCloseMark(QWidget* w) {
  if (w) w->setProperty(kCloseMark, true);
}

bool isCloseMark(const QWidget* w) { return w && w->property(kCloseMark).toBool(); }

void setActsAtOnce(QWidget* w) {
  if (w) w->setProperty(kActsAtOnce, true);
}

bool actsAtOnce(const QWidget* w) { return w && w->property(kActsAtOnce).toBool(); }

void actsAtOnceFor(QWidget* w, char16_t glyph) {
  if (glyph == MI::delete_ || glyph == MI::delete_outline || glyph == MI::delete_forever || glyph == MI::link_off)
    setActsAtOnce(w);
}

void setPicks(QWidget* w) {
  if (w) w->setProperty(kPicks, true);
}

bool isField(const QWidget* w) {
  if (!w || actsAtOnce(w)) return false;
  // Typed in: a line, a text box, a number box (each takes text input); or a list picked in.
  return w->testAttribute(Qt::WA_InputMethodEnabled) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w) || w->property(kPicks).toBool();
}

void setAfter(QWidget* panel, QWidget* opener) {
  panel->setProperty(kAfter, QVariant::fromValue(QPointer<QWidget>(opener)));
}

QList<QWidget*> reading(QWidget* root) {
  Attached attached;
  for (QWidget* w : root->findChildren<QWidget*>())
    if (QWidget* anchor = anchorOf(w); anchor && root->isAncestorOf(anchor) && !w->isHidden()) attached.insert(anchor, w);
  QList<QWidget*> out;
  collect(root, out, attached);
  return out;
}

namespace {
// The stop Tab moves to inside root, or nothing when it passes either end of root's order.
QWidget* stepInside(QWidget* root, const QList<QWidget*>& order, QWidget* from, bool next) {
  // The focused control, or the Tab stop that holds it.
  int at = -1;
  for (QWidget* w = from; w && at < 0; w = w == root ? nullptr : w->parentWidget()) at = int(order.indexOf(w));
  if (at >= 0) {
    const int to = at + (next ? 1 : -1);
    if (to >= 0 && to < order.size()) return order[to];
    return nullptr;
  }
  if (from && root->isAncestorOf(from)) {
    // From inside but off every stop (a clicked scroll area, a text): on from where it stands.
    const int y = from->mapTo(root, QPoint(0, 0)).y();
    if (next) {
      for (QWidget* w : order)
        if (w->mapTo(root, QPoint(0, 0)).y() >= y) return w;
    } else {
      for (auto it = order.crbegin(); it != order.crend(); ++it)
        if ((*it)->mapTo(root, QPoint(0, 0)).y() < y) return *it;
    }
  }
  return next ? order.first() : order.last();
}
}  // namespace

QWidget* after(QWidget* root, QWidget* from, bool next) {
  const QList<QWidget*> order = reading(root);
  if (order.isEmpty()) return nullptr;
  if (QWidget* to = stepInside(root, order, from, next)) return to;
  // Past the end: on to what follows the page in the window's order, else round to its other end.
  if (from) {
    for (QWidget* w = next ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain())
      if (w != root && !root->isAncestorOf(w) && w->window() == root->window() && takesTab(w)) return w;
  }
  return next ? order.first() : order.last();
}

QWidget* around(QWidget* root, QWidget* from, bool next) {
  const QList<QWidget*> order = reading(root);
  if (order.isEmpty()) return nullptr;
  if (QWidget* to = stepInside(root, order, from, next)) return to;
  return next ? order.first() : order.last();
}

}  // namespace FocusOrder
