#include "ui/write_hold.h"

#include <QTimer>
#include <algorithm>

namespace {
// How many writes hold the widget: the mark is on while any runs.
constexpr const char* kWritingCountProperty = "tavlenWritingCount";
// How many waits (afterWrites) will replace the widget once its writes have ended.
constexpr const char* kReplacedAfterWritesProperty = "tavlenReplacedAfterWrites";
constexpr const char* kWritesWaitName = "tavlenAfterWrites";
// How often a pending wait looks again: a write's end sets a property only, which signals nothing.
constexpr int kWritesWaitPollMs = 50;
}  // namespace

WritingScope::WritingScope(QWidget* w) : m_widget(w) {
  if (w) w->setProperty(kWritingCountProperty, w->property(kWritingCountProperty).toInt() + 1);
}

WritingScope::~WritingScope() {
  if (!m_widget) return;
  m_widget->setProperty(kWritingCountProperty, std::max(0, m_widget->property(kWritingCountProperty).toInt() - 1));
}

bool isWriting(const QWidget* w) { return w && w->property(kWritingCountProperty).toInt() > 0; }

bool holdsWrite(const QWidget* content) {
  if (!content) return false;
  if (isWriting(content)) return true;
  const auto children = content->findChildren<QWidget*>();
  return std::any_of(children.begin(), children.end(), [](const QWidget* w) { return isWriting(w); });
}

void afterWrites(QWidget* view, QObject* context, std::function<void()> then) {
  if (!context) return;
  if (auto* old = context->findChild<QTimer*>(kWritesWaitName, Qt::FindDirectChildrenOnly)) delete old;
  if (!view || !holdsWrite(view)) {
    if (then) then();
    return;
  }
  auto* poll = new QTimer(context);
  poll->setObjectName(kWritesWaitName);
  poll->setInterval(kWritesWaitPollMs);
  // Marked for as long as the wait lasts, so a write ending in it knows that what it tells inline
  // is about to go (replacedAfterWrites).
  view->setProperty(kReplacedAfterWritesProperty, view->property(kReplacedAfterWritesProperty).toInt() + 1);
  QObject::connect(poll, &QObject::destroyed, view, [view] {
    view->setProperty(kReplacedAfterWritesProperty, view->property(kReplacedAfterWritesProperty).toInt() - 1);
  });
  QObject::connect(poll, &QTimer::timeout, context, [poll, watched = QPointer<QWidget>(view), then = std::move(then)] {
    if (watched && holdsWrite(watched)) return;
    poll->stop();
    poll->deleteLater();
    if (then) then();
  });
  poll->start();
}

bool replacedAfterWrites(const QWidget* w) {
  for (; w; w = w->parentWidget())
    if (w->property(kReplacedAfterWritesProperty).toInt() > 0) return true;
  return false;
}

bool waitsForWrites(const QObject* context) {
  auto* poll = context ? context->findChild<QTimer*>(kWritesWaitName, Qt::FindDirectChildrenOnly) : nullptr;
  return poll && poll->isActive();
}
