#include "test_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include "services/http.h"

void TestWait::pump(int maxMs) {
  // The timer bounds the wait; any event that comes first ends it.
  QTimer bound;
  bound.setSingleShot(true);
  bound.start(std::max(0, maxMs));
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool TestWait::until(const std::function<bool()>& predicate, int timeoutMs) {
  if (predicate()) return true;
  // The same room as the QTRY waits: under the sanitizers every step runs several times slower.
  const QDeadlineTimer deadline(qint64(timeoutMs) * TestTiming::kSlowdown, Qt::PreciseTimer);
  while (!deadline.hasExpired()) {
    pump(int(std::min<qint64>(10, deadline.remainingTime())));
    if (predicate()) return true;
  }
  return predicate();
}

QElapsedTimer TestWait::started() {
  QElapsedTimer clock;
  clock.start();
  return clock;
}

bool TestWait::noRequestOut(int timeoutMs) {
  return until([] { return Http::inFlightForTests() == 0; }, timeoutMs);
}

bool TestWait::rowWorkEnded(int timeoutMs) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return noRequestOut(timeoutMs);
}
