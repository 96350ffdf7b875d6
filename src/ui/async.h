#pragma once
#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A result that any number of coroutines can await, completed once by its owner.
// QCoro tasks have a single awaiter; this is what shared loads, route results and overlay
// results are built on. An abandoned Completer never resumes its waiters, so owners complete
// on every path (a dismissed dialog completes with "nothing").
template <class T>
class Future {
 public:
  struct State {
    std::optional<T> value;
    std::vector<std::coroutine_handle<>> waiters;
  };

  Future() : m_state(std::make_shared<State>()) {}
  explicit Future(std::shared_ptr<State> s) : m_state(std::move(s)) {}
  static Future ready(T v) {
    Future f;
    f.m_state->value = std::move(v);
    return f;
  }

  bool isReady() const { return m_state->value.has_value(); }
  const T& result() const { return *m_state->value; }

  bool await_ready() const noexcept { return m_state->value.has_value(); }
  void await_suspend(std::coroutine_handle<> h) { m_state->waiters.push_back(h); }
  T await_resume() const { return *m_state->value; }

 private:
  std::shared_ptr<State> m_state;
};

template <class T>
class Completer {
 public:
  Completer() : m_state(std::make_shared<typename Future<T>::State>()) {}

  Future<T> future() const { return Future<T>(m_state); }
  bool isCompleted() const { return m_state->value.has_value(); }

  // Completing twice keeps the first value. Waiters resume in order, inline; the state is final
  // before the first one runs, so a waiter may start a new round without confusing this one.
  void complete(T v) {
    if (m_state->value) return;
    m_state->value = std::move(v);
    auto waiters = std::move(m_state->waiters);
    m_state->waiters.clear();
    auto keep = m_state;
    for (auto h : waiters) h.resume();
  }

 private:
  std::shared_ptr<typename Future<T>::State> m_state;
};

// Completes from the event loop rather than inline: for an owner that ends in its destructor,
// whose waiters would otherwise resume inside an object half taken apart (where every QPointer
// to it still passes). They resume once the destruction is over.
template <class T>
void completeFromEventLoop(Completer<T> completer, T value) {
  QMetaObject::invokeMethod(
      qApp, [completer = std::move(completer), value = std::move(value)]() mutable { completer.complete(std::move(value)); },
      Qt::QueuedConnection);
}
