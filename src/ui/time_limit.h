#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "ui/async.h"

// Awaits task for at most ms: its value, or nothing once the time is up (the task then goes on
// alone, since nothing can stop it, and its answer is dropped). What the task throws in time is
// thrown here.
template <class T>
QCoro::Task<std::optional<T>> withinTime(QCoro::Task<T> task, int ms) {
  struct Race {
    Completer<bool> ended;  // true: the task ended (value or throw); false: the time ran out
    std::optional<T> value;
    std::exception_ptr error;
  };
  auto race = std::make_shared<Race>();
  // The task runs on its own, so it can be left behind when the time runs out.
  [](QCoro::Task<T> t, std::shared_ptr<Race> r) -> QCoro::Task<> {
    try {
      r->value = co_await std::move(t);
    } catch (...) {
      r->error = std::current_exception();
    }
    r->ended.complete(true);
  }(std::move(task), race);
  if (!race->ended.isCompleted())
    QTimer::singleShot(ms, qApp, [race] { race->ended.complete(false); });
  const bool ended = co_await race->ended.future();
  if (!ended) co_return std::nullopt;
  if (race->error) std::rethrow_exception(race->error);
  co_return std::move(race->value);
}

// A limit that counts from the caller's first await, across every step before the answer (a token
// refresh, a queue, the request itself): each step gets what is left of it.
class Deadline {
 public:
  explicit Deadline(int ms) : m_ms(ms) { m_clock.start(); }
  int limitMs() const { return m_ms; }
  // What is left, at least 1 ms: a step that starts late still ends at once rather than with no
  // limit (to the network layer 0 means "the default").
  int remainingMs() const { return int(std::max<qint64>(1, m_ms - m_clock.elapsed())); }
  bool passed() const { return m_clock.elapsed() >= m_ms; }

 private:
  int m_ms;
  QElapsedTimer m_clock;
};
