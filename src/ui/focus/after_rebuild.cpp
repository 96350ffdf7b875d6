#include "ui/focus/after_rebuild.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "ui/focus/ring.h"

namespace {
// The shown child widgets of w of that name and kind. Hidden ones do not count: a rebuild hides
// what it replaces before it is deleted. Name and kind keep the place when a sibling of another
// kind shows or goes (a tag line added above a row's button).
QList<QWidget*> shownLike(const QWidget* w, const QString& name, const QMetaObject* kind) {
  QList<QWidget*> out;
  for (QObject* o : w->children()) {
    if (!o->isWidgetType()) continue;
    auto* c = static_cast<QWidget*>(o);
    if (!c->isWindow() && !c->isHidden() && c->objectName() == name && c->metaObject() == kind) out << c;
  }
  return out;
}

// Whether w, inside within, can take the focus once what is being laid out shows.
bool takes(const QWidget* w, const QWidget* within) {
  return w && within && within->isAncestorOf(w) && w->isVisibleTo(within) && w->isEnabled() &&
         w->focusPolicy() != Qt::NoFocus;
}

void focusOn(QWidget* w, bool keyboard) {
  if (w->isVisible()) {
    w->setFocus(FocusRing::reasonFor(w, keyboard));
    return;
  }
  // Just put in a layout: Qt shows it from the event loop, and only a shown widget takes focus.
  QTimer::singleShot(0, w, [w = QPointer<QWidget>(w), keyboard] {
    if (w && w->isVisible()) w->setFocus(FocusRing::reasonFor(w, keyboard));
  });
}
}  // namespace

FocusThroughRebuild::FocusThroughRebuild(QWidget* within) : m_within(within) {
  QWidget* focus = QApplication::focusWidget();
  if (!within || !focus || !within->isAncestorOf(focus)) {
    m_within = nullptr;
    return;
  }
  m_focus = focus;
  m_keyboard = FocusRing::byKeyboard();
  for (QWidget* w = focus; w != within; w = w->parentWidget())
    m_path.prepend({w->objectName(), w->metaObject(),
                    int(shownLike(w->parentWidget(), w->objectName(), w->metaObject()).indexOf(w))});
}

void FocusThroughRebuild::park(QWidget* on) const {
  if (!on) on = m_within;
  if (m_within && on && on->isVisible()) on->setFocus(Qt::OtherFocusReason);
}

void FocusThroughRebuild::restore(QWidget* otherwise) const {
  if (!m_within) return;
  // The rebuild left the focused widget standing.
  if (m_focus && m_focus->hasFocus()) return;
  QWidget* w = takes(m_focus, m_within) ? m_focus.data() : m_within.data();
  if (w == m_within) {
    for (const Step& step : m_path) {
      const QList<QWidget*> like = shownLike(w, step.name, step.kind);
      if (step.index < 0 || like.isEmpty()) {
        w = nullptr;
        break;
      }
      w = like[std::min(step.index, int(like.size()) - 1)];
    }
  }
  if (!takes(w, m_within))
    w = otherwise && otherwise->isVisibleTo(otherwise->window()) && otherwise->isEnabled() ? otherwise : nullptr;
  if (w) focusOn(w, m_keyboard);
}
