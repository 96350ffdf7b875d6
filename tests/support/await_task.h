#pragma once
#include "test_wait.h"
#include <QTest>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QCoro/QCoroTask>

// Running a coroutine to its end from a test, on the test's event loop. Unlike QCoro::waitFor,
// an exception thrown by the task comes back to the test instead of hanging it.
namespace TestAwait {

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

// Starts the task; the outcome fills in when it ends (for tests that act while it runs).
template <class T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task) {
  auto out = std::make_shared<Outcome<T>>();
  drive(std::move(task), out);
  return out;
}

inline QCoro::Task<int> asInt(QCoro::Task<> task) {
  co_await std::move(task);
  co_return 0;
}

// Runs the task to its end; its failure comes back as the exception.
template <class T>
T finish(QCoro::Task<T> task, int timeoutMs = 20000) {
  auto out = start(std::move(task));
  if (!TestWait::until([&] { return out->done; }, timeoutMs)) throw std::runtime_error("call did not finish");
  if (out->error) std::rethrow_exception(out->error);
  return std::move(*out->value);
}
inline void finish(QCoro::Task<> task, int timeoutMs = 20000) { finish(asInt(std::move(task)), timeoutMs); }

}  // namespace TestAwait
