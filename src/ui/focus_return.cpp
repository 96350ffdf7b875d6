#include "ui/focus_return.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QTimer>

#include "ui/focus_order.h"

namespace {
// Which the user pressed last, a key or a pointer button: an application-wide watch, set up with the
// first window's layers.
class InputWatch : public QObject {
 public:
  bool keyboard = false;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    switch (e->type()) {
      case QEvent::FocusOut:
        heldIfDisabled(o, static_cast<QFocusEvent*>(e)->reason());
        break;
      case QEvent::KeyPress:
      case QEvent::ShortcutOverride:
        keyboard = true;
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::TouchBegin:
        keyboard = false;
        break;
      default:
        break;
    }
    return false;
  }

 private:
  // A field or button disabled inside a form that writes (the form turns off its controls while
  // the request runs) loses the focus with nowhere for it to go: it waits on the form and comes
  // back to the control when the form turns it on again, so Enter and Esc work after a refusal.
  void heldIfDisabled(QObject* o, Qt::FocusReason reason) const {
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isEnabled() || !w->isVisible() || QApplication::focusWidget()) return;
    FocusReturn::holdForDisabled(w, FocusReturn::reasonFor(w, keyboard) == Qt::TabFocusReason);
  }
};

InputWatch* inputWatch() {
  static QPointer<InputWatch> watch;
  if (!watch && qApp) {
    watch = new InputWatch;
    watch->setParent(qApp);
    qApp->installEventFilter(watch);
  }
  return watch;
}

bool takesFocusNow(const QWidget* w) { return w && w->isVisible() && w->isEnabled(); }

// Waits on a control hidden or disabled for a while and gives it the focus back once it can take
// it, as long as the focus still waits where it was parked; gone once the user moves on.
class ReturnWhenShown;
// The latest wait, while it lasts: what the focus parked on waits for.
QPointer<ReturnWhenShown> g_waiting;

class ReturnWhenShown : public QObject {
 public:
  ReturnWhenShown(QWidget* target, QWidget* parked, Qt::FocusReason reason)
      : QObject(target), m_target(target), m_parked(parked), m_reason(reason) {
    target->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
      if (now != m_parked) deleteLater();
    });
    g_waiting = this;
  }
  QWidget* target() const { return m_target; }
  QWidget* parkedOn() const { return m_parked; }
  Qt::FocusReason reason() const { return m_reason; }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::Show && e->type() != QEvent::EnabledChange) return false;
    if (m_target && m_parked && takesFocusNow(m_target) && m_parked->window()->focusWidget() == m_parked) {
      m_target->setFocus(m_reason);
      deleteLater();
    }
    return false;
  }

 private:
  QPointer<QWidget> m_target;
  QPointer<QWidget> m_parked;
  Qt::FocusReason m_reason;
};
}  // namespace

void FocusReturn::watchInput() { inputWatch(); }

bool FocusReturn::byKeyboard() {
  const InputWatch* watch = inputWatch();
  return watch && watch->keyboard;
}

Qt::FocusReason FocusReturn::reasonFor(const QWidget* w, bool keyboard) {
  if (!keyboard || (w && w->testAttribute(Qt::WA_InputMethodEnabled))) return Qt::OtherFocusReason;
  return Qt::TabFocusReason;
}

void FocusReturn::holdForDisabled(QWidget* control, bool ring) {
  if (!control || !control->isVisible()) return;
  QWidget* scope = control->parentWidget();
  while (scope && !scope->isWindow() && !takesFocusNow(scope)) scope = scope->parentWidget();
  if (!scope || !takesFocusNow(scope)) return;
  scope->setFocus(Qt::OtherFocusReason);
  if (scope->hasFocus()) new ReturnWhenShown(control, scope, ring ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

bool FocusReturn::holdFromDisabled() {
  QWidget* w = QApplication::focusWidget();
  if (!w || w->isEnabled() || !w->isVisible()) return false;
  holdForDisabled(w, reasonFor(w, byKeyboard()) == Qt::TabFocusReason);
  return !w->hasFocus();
}

bool FocusReturn::focusFirst(QWidget* within) {
  if (!within || !within->isVisible()) return false;
  // The first as the step reads, not the first built.
  const QList<QWidget*> order = FocusOrder::reading(within);
  if (order.isEmpty()) return false;
  QWidget* w = order.first();
  // A stack that turned to the step has already put the focus there, without its ring; set again
  // on the control that holds it, the focus would change nothing.
  if (w->hasFocus()) within->setFocus(Qt::OtherFocusReason);
  w->setFocus(reasonFor(w, byKeyboard()));
  return w->hasFocus();
}

FocusReturn FocusReturn::here() {
  FocusReturn r;
  r.m_keyboard = byKeyboard();
  QWidget* w = QApplication::focusWidget();
  if (!w) return r;
  // Waiting on an ancestor for a control that is disabled a while: that control is where it stands.
  if (g_waiting && g_waiting->target() && g_waiting->parkedOn() == w) {
    r.m_keyboard = g_waiting->reason() == Qt::TabFocusReason;
    w = g_waiting->target();
  }
  r.m_widget = w;
  r.m_name = w->objectName();
  r.m_kind = w->metaObject();
  for (QWidget* p = w; p; p = p->isWindow() ? nullptr : p->parentWidget()) r.m_ancestors << p;
  return r;
}

QWidget* FocusReturn::shownAncestor(const QWidget* within) const {
  const auto inside = [within](const QWidget* w) { return !within || w == within || within->isAncestorOf(w); };
  for (const QPointer<QWidget>& a : m_ancestors)
    if (a && a != m_widget && inside(a) && a->isVisible()) return a;
  return nullptr;
}

void FocusReturn::park() const {
  QWidget* scope = shownAncestor(nullptr);
  if (!scope) return;
  scope->setFocus(Qt::OtherFocusReason);
  m_parkedOn = scope;
}

bool FocusReturn::parked() const {
  QWidget* now = QApplication::focusWidget();
  return !now || (m_parkedOn && now == m_parkedOn);
}

QWidget* FocusReturn::replacement(QWidget* scope) const {
  if (m_name.isEmpty() || !scope) return nullptr;
  QWidget* target = m_widget;
  const auto same = [this, target](QWidget* w) { return w != target && w->metaObject() == m_kind && takesFocusNow(w); };
  // Rebuilt in its place (the old one hidden on its way out): the new one beside it.
  if (target && target->parentWidget())
    for (QWidget* w : target->parentWidget()->findChildren<QWidget*>(m_name, Qt::FindDirectChildrenOnly))
      if (same(w)) return w;
  // Gone: the one of its name and kind nearest to where it was.
  if (!target)
    for (QWidget* w : scope->findChildren<QWidget*>(m_name))
      if (same(w)) return w;
  return nullptr;
}

bool FocusReturn::restore(const QWidget* within) const {
  const auto inside = [within](const QWidget* w) { return !within || w == within || within->isAncestorOf(w); };
  QWidget* target = m_widget;
  if (target && inside(target) && takesFocusNow(target)) {
    target->setFocus(reasonFor(target, m_keyboard));
    return true;
  }
  QWidget* scope = shownAncestor(within);
  if (!scope) return false;
  if (QWidget* w = replacement(scope)) {
    w->setFocus(reasonFor(w, m_keyboard));
    return true;
  }
  scope->setFocus(Qt::OtherFocusReason);
  m_parkedOn = scope;
  if (target && inside(target)) new ReturnWhenShown(target, scope, reasonFor(target, m_keyboard));
  // A control built in its place shows only once the event loop has run: look again then.
  QTimer::singleShot(0, scope, [back = *this, scope = QPointer<QWidget>(scope)] {
    if (!back.parked() || !scope) return;
    if (QWidget* w = back.replacement(scope)) w->setFocus(reasonFor(w, back.m_keyboard));
  });
  return true;
}
