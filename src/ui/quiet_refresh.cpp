#include "ui/quiet_refresh.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

void refreshShownAgain(QWidget* view) {
  if (!view) return;
  // Collected first: a refresh may add or remove children while the walk runs.
  QList<QPointer<QWidget>> views{view};
  for (QWidget* w : view->findChildren<QWidget*>())
    if (w->isVisibleTo(view) && dynamic_cast<QuietRefresh*>(w)) views << w;
  for (const QPointer<QWidget>& w : views)
    if (w)
      if (auto* r = dynamic_cast<QuietRefresh*>(w.data())) r->refreshQuietly();
}

namespace {
QList<QWidget*> childWidgets(const QWidget* w) {
  QList<QWidget*> out;
  for (QObject* o : w->children())
    // Hidden ones do not count: a rebuild hides what it replaces before it is deleted.
    if (o->isWidgetType() && !static_cast<QWidget*>(o)->isWindow() && !static_cast<QWidget*>(o)->isHidden())
      out << static_cast<QWidget*>(o);
  return out;
}
}  // namespace

FocusPlace::FocusPlace(QWidget* within) : m_within(within) {
  QWidget* focus = QApplication::focusWidget();
  if (!within || !focus || !within->isAncestorOf(focus)) {
    m_within = nullptr;
    return;
  }
  m_focus = focus;
  for (QWidget* w = focus; w != within; w = w->parentWidget()) m_path.prepend(int(childWidgets(w->parentWidget()).indexOf(w)));
}

void FocusPlace::restore() const {
  if (!m_within) return;
  // The widget that had the focus still has it: the rebuild left it alone.
  if (m_focus && m_focus->hasFocus() && m_within->isAncestorOf(m_focus)) return;
  QWidget* w = m_within;
  for (int index : m_path) {
    const QList<QWidget*> children = childWidgets(w);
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
