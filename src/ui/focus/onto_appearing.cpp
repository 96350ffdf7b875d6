#include "ui/focus/onto_appearing.h"

#include <QChildEvent>
#include <QEvent>
#include <QWidget>

#include "ui/focus/reading_order.h"
#include "ui/focus/ring.h"

namespace FocusOnto {

bool firstIn(QWidget* within) {
  if (!within || !within->isVisible()) return false;
  // The first as the step reads, not the first built.
  const QList<QWidget*> order = FocusOrder::reading(within);
  if (order.isEmpty()) return false;
  QWidget* w = order.first();
  // A stack that turned to the step has already put the focus there, without its ring; set again
  // on the control that holds it, the focus would change nothing.
  if (w->hasFocus()) within->setFocus(Qt::OtherFocusReason);
  w->setFocus(FocusRing::reasonFor(w, FocusRing::byKeyboard()));
  return w->hasFocus();
}

}  // namespace FocusOnto

FieldWatch::FieldWatch(QWidget* content, std::function<void()> changed, QObject* parent)
    : QObject(parent), m_changed(std::move(changed)) {
  watch(content);
}

bool FieldWatch::eventFilter(QObject* o, QEvent* e) {
  switch (e->type()) {
    case QEvent::ChildAdded:
      if (QObject* child = static_cast<QChildEvent*>(e)->child(); child && child->isWidgetType())
        watch(static_cast<QWidget*>(child));
      break;
    case QEvent::Show:
    case QEvent::ShowToParent:
    case QEvent::EnabledChange:
    case QEvent::LayoutRequest:
      m_changed();
      break;
    default:
      break;
  }
  return QObject::eventFilter(o, e);
}

void FieldWatch::watch(QWidget* w) {
  w->installEventFilter(this);
  for (QWidget* c : w->findChildren<QWidget*>()) c->installEventFilter(this);
}
