#pragma once
#include "test_wait.h"
#include <QTest>
#include <exception>
#include <memory>
#include <optional>
#include <source_location>

#include "test_main.h"
#include "test_timing.h"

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

// How long finish waits unless the row says otherwise: far past any answer of the back end in
// the process, and longer again under the sanitizers.
inline constexpr int kFinishMs = TestTiming::held(20000);

// Runs the task to its end; its failure comes back as the exception. A task that has not ended by
// timeoutMs fails the row where finish was called, and the row ends there (the runner goes on
// with the next row).
template <class T>
T finish(QCoro::Task<T> task, int timeoutMs = kFinishMs, std::source_location where = std::source_location::current()) {
  auto out = start(std::move(task));
  if (!TestWait::until([&] { return out->done; }, timeoutMs)) {
    QTest::qFail(qPrintable(QStringLiteral("the call did not finish within %1 ms").arg(timeoutMs)), where.file_name(),
                 int(where.line()));
    throw TestRegistry::RowFailed{};
  }
  if (out->error) std::rethrow_exception(out->error);
  return std::move(*out->value);
}
inline void finish(QCoro::Task<> task, int timeoutMs = kFinishMs,
                   std::source_location where = std::source_location::current()) {
  finish(asInt(std::move(task)), timeoutMs, where);
}

}  // namespace TestAwait
