#include "ui/focus/after_close.h"

#include <QApplication>
#include <QTimer>

#include "ui/focus/back_when_shown.h"
#include "ui/focus/ring.h"

FocusReturn FocusReturn::here() {
  FocusReturn r;
  r.m_keyboard = FocusRing::byKeyboard();
  QWidget* w = QApplication::focusWidget();
  if (!w) return r;
  // Waiting on an ancestor for a control that is disabled a while: that control is where it stands.
  Qt::FocusReason reason = Qt::OtherFocusReason;
  if (QWidget* awaited = FocusBackWhenShown::awaitedOn(w, &reason)) {
    r.m_keyboard = reason == Qt::TabFocusReason;
    w = awaited;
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
  const auto same = [this, target](QWidget* w) {
    return w != target && w->metaObject() == m_kind && FocusBackWhenShown::takesFocusNow(w);
  };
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
  if (target && inside(target) && FocusBackWhenShown::takesFocusNow(target)) {
    target->setFocus(FocusRing::reasonFor(target, m_keyboard));
    return true;
  }
  QWidget* scope = shownAncestor(within);
  if (!scope) return false;
  if (QWidget* w = replacement(scope)) {
    w->setFocus(FocusRing::reasonFor(w, m_keyboard));
    return true;
  }
  scope->setFocus(Qt::OtherFocusReason);
  m_parkedOn = scope;
  if (target && inside(target)) FocusBackWhenShown::wait(target, scope, FocusRing::reasonFor(target, m_keyboard));
  // A control built in its place shows only once the event loop has run: look again then.
  QTimer::singleShot(0, scope, [back = *this, scope = QPointer<QWidget>(scope)] {
    if (!back.parked() || !scope) return;
    if (QWidget* w = back.replacement(scope)) w->setFocus(FocusRing::reasonFor(w, back.m_keyboard));
  });
  return true;
}
