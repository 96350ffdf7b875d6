#include "ui/focus/ring.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPointer>
#include <QWidget>

#include "ui/focus/after_disabled.h"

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
    FocusWhileDisabled::holdFor(w, FocusRing::reasonFor(w, keyboard) == Qt::TabFocusReason);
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
}  // namespace

namespace FocusRing {

void watchInput() { inputWatch(); }

bool byKeyboard() {
  const InputWatch* watch = inputWatch();
  return watch && watch->keyboard;
}

Qt::FocusReason reasonFor(const QWidget* w, bool keyboard) {
  if (!keyboard || (w && w->testAttribute(Qt::WA_InputMethodEnabled))) return Qt::OtherFocusReason;
  return Qt::TabFocusReason;
}

}  // namespace FocusRing
