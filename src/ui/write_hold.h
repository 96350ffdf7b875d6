#pragma once
#include <functional>
#include <QPointer>
#include <QWidget>

// The hold on a write: what keeps a dialog, a sheet, a page or a view from going while a write the
// user started in it runs, so its outcome reaches the screen that waits for it. A dialog or sheet
// that holds one cannot be dismissed (Esc, the barrier, its close mark, a drag-away), a pushed page
// cannot be left by Esc or its back arrow, and a host waits before it replaces a view that holds one.
// A write holds its host through WriteFlow or a WritingScope; a busy look holds nothing, so a read
// never holds what shows it.

// Marks w as writing for as long as it lives, for a write that runs in a coroutine: every way out
// of it (an answer, a failure, a throw) clears the mark. Writes of one widget that overlap (several
// rows removed at once) keep it marked until the last one ends.
class WritingScope {
 public:
  explicit WritingScope(QWidget* w);
  ~WritingScope();
  WritingScope(const WritingScope&) = delete;
  WritingScope& operator=(const WritingScope&) = delete;

 private:
  QPointer<QWidget> m_widget;
};

// Whether w itself holds a write (a WritingScope on it).
bool isWriting(const QWidget* w);
// Whether anything inside content (itself included) holds a write.
bool holdsWrite(const QWidget* content);
// Nothing that holds a write is deleted under it: a host about to delete or replace a view that
// may be writing (a section, a tab, an account's view) does it through here. then runs at once
// when nothing in view holds a write (or view is gone), else once the last write in it has ended,
// so its outcome is told where it was started. The wait belongs to context (gone, nothing runs);
// a newer wait of the same context replaces the one before it, so only the last choice is made.
void afterWrites(QWidget* view, QObject* context, std::function<void()> then);
// Whether context has such a wait pending.
bool waitsForWrites(const QObject* context);
// Whether w lies in a view that such a wait replaces once its writes have ended: an outcome told
// inside it would go with it unseen, so it is told where it stays (WriteFlow does).
bool replacedAfterWrites(const QWidget* w);
