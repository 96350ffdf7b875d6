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

bool TestWait::quiet(int timeoutMs) {
  settled();
  return noRequestOut(timeoutMs);
}

bool TestWait::onlyHeldOut(const std::function<int()>& held, int timeoutMs) {
  // The posted work first, so that a request a press queued has been sent.
  settled();
  return until([&] { return Http::inFlightForTests() == held(); }, timeoutMs);
}

bool TestWait::requestsAtRest(const std::function<qsizetype()>& sent, int stillMs, int timeoutMs) {
  const auto look = [&]() -> std::optional<qsizetype> {
    if (Http::inFlightForTests() > 0) return std::nullopt;
    return sent();
  };
  return atRest(look, stillMs, timeoutMs);
}

namespace {
// Counts the layout requests delivered anywhere in the program.
class LayoutRequests : public QObject {
 public:
  int seen = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::LayoutRequest) ++seen;
    return false;
  }
};
}  // namespace

void TestWait::laidOut() {
  LayoutRequests requests;
  QCoreApplication::instance()->installEventFilter(&requests);
  // Bounded: a layout that asks again each time it is done would otherwise never let the test go on.
  for (int pass = 0; pass < 200; ++pass) {
    requests.seen = 0;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (requests.seen == 0) break;
  }
}

void TestWait::settled() {
  LayoutRequests requests;
  QCoreApplication::instance()->installEventFilter(&requests);
  for (int pass = 0; pass < 200; ++pass) {
    requests.seen = 0;
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (requests.seen == 0) break;
  }
}

bool TestWait::rowWorkEnded(int timeoutMs) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return noRequestOut(timeoutMs);
}
