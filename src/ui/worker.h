#pragma once
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <functional>
#include <memory>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

// Runs work on a worker thread of the global pool and resumes the caller on its own thread with
// the result, so slow file reads and decodes never hold the interface. An exception the work
// throws reaches the caller. The work must touch no widget and nothing the caller may delete.
template <class T>
QCoro::Task<T> onWorker(std::function<T()> work) {
  auto promise = std::make_shared<QPromise<T>>();
  QFuture<T> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
    try {
      promise->addResult(work());
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  co_return co_await future;
}
