#pragma once
#include <QTest>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QCoro/QCoroTask>

// Runs coroutine calls to their end on the test's event loop (no nested loop in the code under
// test: the test itself spins). A failure thrown by the call comes back as that exception.
namespace AwaitTask {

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

}  // namespace AwaitTask

template <class T>
T finish(QCoro::Task<T> task) {
  auto out = AwaitTask::start(std::move(task));
  if (!QTest::qWaitFor([&] { return out->done; }, 20000)) throw std::runtime_error("call did not finish");
  if (out->error) std::rethrow_exception(out->error);
  return std::move(*out->value);
}
inline void finish(QCoro::Task<> task) { finish(AwaitTask::asInt(std::move(task))); }
