#include "ui/focus/after_rebuild.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace {
QList<QWidget*> shownChildWidgets(const QWidget* w) {
  QList<QWidget*> out;
  for (QObject* o : w->children())
    // Hidden ones do not count: a rebuild hides what it replaces before it is deleted.
    if (o->isWidgetType() && !static_cast<QWidget*>(o)->isWindow() && !static_cast<QWidget*>(o)->isHidden())
      out << static_cast<QWidget*>(o);
  return out;
}
}  // namespace

FocusThroughRebuild::FocusThroughRebuild(QWidget* within) : m_within(within) {
  QWidget* focus = QApplication::focusWidget();
  if (!within || !focus || !within->isAncestorOf(focus)) {
    m_within = nullptr;
    return;
  }
  m_focus = focus;
  for (QWidget* w = focus; w != within; w = w->parentWidget())
    m_path.prepend(int(shownChildWidgets(w->parentWidget()).indexOf(w)));
}

void FocusThroughRebuild::restore() const {
  if (!m_within) return;
  // The widget that had the focus still has it: the rebuild left it alone.
  if (m_focus && m_focus->hasFocus() && m_within->isAncestorOf(m_focus)) return;
  QWidget* w = m_within;
  for (int index : m_path) {
    const QList<QWidget*> children = shownChildWidgets(w);
    if (index < 0 || index >= children.size()) return;
    w = children[index];
  }
  if (!w->isVisibleTo(m_within) || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus) return;
  if (w->isVisible()) {
    w->setFocus(Qt::OtherFocusReason);
    return;
  }
  // Just put in a layout: Qt shows it from the event loop, and only a shown widget takes focus.
  QTimer::singleShot(0, w, [w = QPointer<QWidget>(w)] {
    if (w && w->isVisible()) w->setFocus(Qt::OtherFocusReason);
  });
}
