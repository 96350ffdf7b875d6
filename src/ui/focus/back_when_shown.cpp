#include "ui/focus/back_when_shown.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {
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
      // The window going to the back is no move of the user's inside it: its focus stays parked.
      if (!now && m_parked && m_parked->window()->focusWidget() == m_parked) return;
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
    if (m_target && m_parked && FocusBackWhenShown::takesFocusNow(m_target) &&
        m_parked->window()->focusWidget() == m_parked) {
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

namespace FocusBackWhenShown {

void wait(QWidget* target, QWidget* parkedOn, Qt::FocusReason reason) { new ReturnWhenShown(target, parkedOn, reason); }

QWidget* awaitedOn(const QWidget* on, Qt::FocusReason* reason) {
  if (!g_waiting || !g_waiting->target() || !on || g_waiting->parkedOn() != on) return nullptr;
  if (reason) *reason = g_waiting->reason();
  return g_waiting->target();
}

bool takesFocusNow(const QWidget* w) { return w && w->isVisible() && w->isEnabled(); }

}  // namespace FocusBackWhenShown
