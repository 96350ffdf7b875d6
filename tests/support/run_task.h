#pragma once
#include <QTest>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QCoro/QCoroTask>

// Runs a task to its end on the test's event loop (the program itself never waits like this).
// An exception the task throws comes back out of runTask.
namespace TestTask {
template <class T>
struct Outcome {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
};

template <class T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
  try {
    out->value = co_await std::move(task);
  } catch (...) {
    out->error = std::current_exception();
  }
  out->done = true;
}

// Starts the task; the outcome fills in when it ends.
template <class T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task) {
  auto out = std::make_shared<Outcome<T>>();
  drive(std::move(task), out);
  return out;
}

template <class T>
T runTask(QCoro::Task<T> task, int timeoutMs = 10000) {
  auto out = start(std::move(task));
  if (!QTest::qWaitFor([&] { return out->done; }, timeoutMs)) throw std::runtime_error("task did not finish");
  if (out->error) std::rethrow_exception(out->error);
  return std::move(*out->value);
}
}  // namespace TestTask
