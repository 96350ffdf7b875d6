#pragma once
#include <QPointer>
#include <utility>

#include <QCoro/QCoroTask>

// Starts a task of a widget without waiting for it: task(widget) runs only while the widget
// still exists, and nothing it throws escapes (an exception out of an unawaited coroutine would
// end the process). task is a callable taking W* and answering a QCoro::Task<>.
template <class W, class F>
void detachTask(W* widget, F task) {
  [](QPointer<W> self, F run) -> QCoro::Task<> {
    try {
      if (self) co_await run(self.data());
    } catch (...) {
    }
  }(widget, std::move(task));
}
