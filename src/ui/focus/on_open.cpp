#include "ui/focus/on_open.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>
#include <functional>

#include "ui/focus/after_close.h"
#include "ui/focus/onto_appearing.h"
#include "ui/focus/reading_order.h"
#include "ui/focus/ring.h"

OpeningFocus::OpeningFocus(QWidget* content, QWidget* holder, Kind kind, QObject* parent)
    : QObject(parent), m_content(content), m_holder(holder), m_kind(kind) {}

bool OpeningFocus::inFirstScreen(const QWidget* w) {
  for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(p);
    if (!area || !area->viewport()->isAncestorOf(w)) continue;
    // Measured in what the area scrolls, so that it counts as scrolled to its top.
    const QWidget* scrolled = area->viewport();
    if (const auto* box = qobject_cast<const QScrollArea*>(area); box && box->widget() && box->widget()->isAncestorOf(w))
      scrolled = box->widget();
    if (w->mapTo(scrolled, QPoint(0, w->height())).y() > area->viewport()->height()) return false;
  }
  return true;
}

QWidget* OpeningFocus::firstControl(bool* fallback) const {
  *fallback = false;
  // Its close mark or back arrow, put there while it read, is no choice of its own.
  if (QWidget* chosen = m_content->focusWidget();
      chosen && chosen != m_content && m_content->isAncestorOf(chosen) && chosen->isVisible() && chosen->isEnabled() &&
      chosen->focusPolicy() != Qt::NoFocus && !FocusOrder::actsAtOnce(chosen) && !FocusOrder::isCloseMark(chosen) &&
      inFirstScreen(chosen))
    return chosen;
  const QList<QWidget*> order = FocusOrder::reading(m_content);
  const auto field = std::find_if(order.begin(), order.end(), [](QWidget* w) {
    return FocusOrder::isField(w) && inFirstScreen(w);
  });
  if (field != order.end()) return *field;
  // No field shows (yet: the content may read before its form shows): the focus waits on the way
  // out, or what stands in for it, and moves on to a field that shows later.
  *fallback = true;
  const auto mark = std::find_if(order.begin(), order.end(), [](QWidget* w) { return FocusOrder::isCloseMark(w); });
  const auto safe = [&order](bool markToo) {
    return std::find_if(order.begin(), order.end(), [markToo](QWidget* w) {
      return !FocusOrder::actsAtOnce(w) && (markToo || !FocusOrder::isCloseMark(w)) && inFirstScreen(w);
    });
  };
  if (m_kind == Kind::Page) {
    // A page is for what it shows: its back arrow is the last resort, not its first stop.
    if (const auto first = safe(false); first != order.end()) return *first;
  }
  if (mark != order.end() && inFirstScreen(*mark)) return *mark;
  if (const auto first = safe(true); first != order.end()) return *first;
  return mark != order.end() ? *mark : nullptr;
}

void OpeningFocus::open() {
  if (!m_content || !m_holder) return;
  bool fallback = false;
  QWidget* to = firstControl(&fallback);
  setOpening(fallback || !to);
  m_openedOn = to ? to : m_holder.data();
  if (!to) {
    m_holder->setFocus(Qt::OtherFocusReason);
    return;
  }
  to->setFocus(FocusRing::reasonFor(to, true));
}

void OpeningFocus::setOpening(bool opening) {
  m_opening = opening && m_content;
  if (!m_opening) {
    delete m_watch;
    qApp->removeEventFilter(this);
    return;
  }
  if (!m_watch) {
    m_watch = new FieldWatch(m_content, [this] { lookAgainSoon(); }, this);
    // Whether the user has pressed anything since: a focus moved then is the user's.
    qApp->installEventFilter(this);
  }
}

void OpeningFocus::lookAgainSoon() {
  if (!m_opening || m_lookPending) return;
  m_lookPending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_lookPending = false;
        focusFirstOnceShown();
      },
      Qt::QueuedConnection);
}

bool OpeningFocus::passedOnInside(const QWidget* now) const {
  // To what no key or click puts it on (a page handing it to the screen it shows once its check
  // answers), and the user has pressed nothing since: it still waits where it was put.
  return m_holder && m_holder->isAncestorOf(now) && !(now->focusPolicy() & Qt::TabFocus) &&
         !(now->focusPolicy() & Qt::ClickFocus);
}

bool OpeningFocus::eventFilter(QObject*, QEvent* e) {
  switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
      m_userActed = true;
      break;
    default:
      break;
  }
  return false;
}

void OpeningFocus::focusFirstOnceShown() {
  // Where the focus stands, or the control it waits for while that is turned off (it waits on what
  // holds the control meanwhile).
  QWidget* now = FocusReturn::here().widget();
  if (!m_opening || !m_content || !now) return setOpening(false);
  if (now != m_openedOn && (m_userActed || !passedOnInside(now))) {
    // Moved: by the user, who has the say from then on, or by the content's own code (a screen
    // that focuses its control once it shows), whose choice stands; ringed, as an opening is,
    // where a first key there sends nothing.
    setOpening(false);
    if (!m_userActed && now->hasFocus() && m_content->isAncestorOf(now) && (now->focusPolicy() & Qt::TabFocus) &&
        !FocusOrder::actsAtOnce(now) && !FocusOrder::isCloseMark(now) && inFirstScreen(now)) {
      m_openedOn = now;
      now->clearFocus();
      now->setFocus(FocusRing::reasonFor(now, true));
    }
    return;
  }
  bool fallback = false;
  QWidget* to = firstControl(&fallback);
  if (!to || to == now) return;
  setOpening(fallback);
  m_openedOn = to;
  to->setFocus(FocusRing::reasonFor(to, true));
}
