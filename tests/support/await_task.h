#pragma once
#include "test_wait.h"
#include <QDeadlineTimer>
#include <QTest>
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <source_location>
#include <type_traits>

#include "test_main.h"
#include "test_timing.h"

#include <QCoro/QCoroTask>

// Running a coroutine to its end from a test, on the test's event loop. Unlike QCoro::waitFor,
// an exception thrown by the task comes back to the test instead of hanging it.
namespace TestAwait {

template <class T>
struct Outcome {
  using Value = T;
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

template <class X>
struct IsOutcome : std::false_type {};
template <class T>
struct IsOutcome<std::shared_ptr<Outcome<T>>> : std::true_type {};

// Reads until a read answers what the row waits for (a value stored, a token replaced): each try
// starts one read (read answers a task, or an Outcome it fills in itself, as a callback does) and
// waits for that read alone to end, the wait only looking at what the read filled in; between two
// tries the event loop runs once, so what the row waits for goes on. No look runs the loop or
// sends. Answers the last read's value (nothing when no read ended, or the last one failed) for the
// row to compare: a read that never comes fails the row's comparison, never throws out of it.
template <class Read, class Holds>
auto readUntil(Read read, Holds holds, int timeoutMs = 5000) {
  const auto begin = [&] {
    if constexpr (IsOutcome<decltype(read())>::value)
      return read();
    else
      return start(read());
  };
  using Value = typename std::decay_t<decltype(*begin())>::Value;
  const QDeadlineTimer deadline(qint64(timeoutMs) * TestTiming::kSlowdown, Qt::PreciseTimer);
  std::optional<Value> last;
  for (;;) {
    const auto out = begin();
    const auto left = int(std::max<qint64>(1, deadline.remainingTime() / TestTiming::kSlowdown));
    if (!TestWait::until([&] { return out->done; }, left)) return last;
    last = out->error ? std::nullopt : out->value;
    if ((last && holds(*last)) || deadline.hasExpired()) return last;
    TestWait::pump(10);
  }
}

}  // namespace TestAwait
