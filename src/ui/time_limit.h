#pragma once
#include <QCoreApplication>
#include <QTimer>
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
