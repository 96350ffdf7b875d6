#pragma once
#include <optional>
#include <utility>

#include <QCoro/QCoroTask>

// A task awaited to its end whatever it does: its value, or nothing when it threw. Reads made side
// by side await each other's end this way, so that one that throws costs only its own answer and
// none is left running unowned.
template <class T>
QCoro::Task<std::optional<T>> valueOrNothing(QCoro::Task<T> task) {
  try {
    co_return co_await std::move(task);
  } catch (...) {
  }
  co_return std::nullopt;
}
