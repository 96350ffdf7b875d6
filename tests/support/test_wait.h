#pragma once
// Waiting in tests without sleeping: Qt Test's own waits sleep 10 ms between passes of the event
// loop and look at a QTRY expression only every 50 ms, so every hop of a request to the
// in-process back end and back cost a sleep. These block in the event loop until something
// happens (or a short bound passes) and look again at once. Every test target includes this
// header first, so the QTRY macros wait this way everywhere.
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <functional>
#include <optional>

#include "test_timing.h"

namespace TestWait {
// One pass of the event loop that waits at most maxMs for something to happen.
void pump(int maxMs);
// Runs the event loop until the predicate holds or timeoutMs has passed; answers the predicate.
bool until(const std::function<bool()>& predicate, int timeoutMs = 5000);
QElapsedTimer started();
// Runs the event loop until no request is out: every answer is back, also one a fault held. What
// a test counts after it has happened, however slowly the machine ran it.
bool noRequestOut(int timeoutMs = 30000);
// The posted work run (a press's queued steps), then the event loop until no request is out: what
// a step set going has run its course, so a request it would have sent has been answered and
// counted. What a test checks before it says nothing was sent, nothing moved.
bool quiet(int timeoutMs = 30000);
// Runs the event loop until every request out is one the back end holds (held answers how many it
// holds now): what a test counts while a held answer is out, every other request having arrived.
bool onlyHeldOut(const std::function<int()>& held, int timeoutMs = 30000);
// Delivers the posted layout requests until none is left. A new size can take a pass for each
// layout it climbs (rows that came into a card deep in a page reach the page's scroll area a dozen
// passes later), and until then a control stands at its old size with its new content cut off.
// Nothing else is delivered meanwhile: no timer, no answer.
void laidOut();
// Passes of the event loop until one delivers no layout request: what the last change set going
// (a focus ring placed, a scroll into view) has run its course, so what follows is the row's own.
void settled();
// Runs the event loop until what look answers has come to rest: two looks with at least stillMs of
// running event loop between them see the same value, and it is a value (a look that answers
// std::nullopt, "not there yet", never rests). The loop runs between the looks, never inside one, and
// nothing runs after the last: what the caller reads next is what that look saw. A look only reads.
// Answers whether it came to rest within timeoutMs (with the sanitizers' room, as until).
template <class Look>
bool atRest(Look look, int stillMs, int timeoutMs = 5000);
// Runs the event loop until the requests have come to rest: none out, and no new one sent (sent
// answers how many the back end has received) for stillMs of running event loop, so that a read an
// answer starts is waited for too, however slowly the machine runs them. What a test counts after.
bool requestsAtRest(const std::function<qsizetype()>& sent, int stillMs, int timeoutMs = 30000);
// Ends what a row left running once its window and its back end are gone: the deletions it queued
// and every request still out, including the next read of a load that goes on from a failed one.
// Run before the session is reset, so none of it acts in the next row's fresh session (which has
// not yet read its credential store, and would read it for the dead load). Answers whether all ended.
bool rowWorkEnded(int timeoutMs = 30000);
}  // namespace TestWait

template <class Look>
bool TestWait::atRest(Look look, int stillMs, int timeoutMs) {
  const QDeadlineTimer deadline(qint64(timeoutMs) * TestTiming::kSlowdown, Qt::PreciseTimer);
  auto was = look();
  QElapsedTimer still = started();
  while (!deadline.hasExpired()) {
    pump(int(std::min<qint64>(10, deadline.remainingTime())));
    auto now = look();
    if (!now || now != was) {
      was = std::move(now);
      still.restart();
    } else if (still.elapsed() >= stillMs) {
      return true;
    }
  }
  return false;
}

// The same loop as Qt Test's, pumping instead of sleeping; the step stays the longest wait
// between two looks at the expression. Under the sanitizers every step runs several times slower,
// so every wait gets that much more room (a wait that is met ends as soon as it is met).
#undef QTRY_LOOP_IMPL
#define QTRY_LOOP_IMPL(expr, timeoutValue, step)                                                      \
  if (!(expr)) {                                                                                      \
    QTest::qWait(0);                                                                                  \
  }                                                                                                   \
  int qt_test_i = 0;                                                                                  \
  for (const QElapsedTimer qt_test_clock = TestWait::started();                                       \
       qt_test_i < (timeoutValue) * TestTiming::kSlowdown &&                                         \
       !(QTest::runningTest() && QTest::currentTestFailed()) && !(expr);                              \
       qt_test_i = int(qt_test_clock.elapsed())) {                                                    \
    TestWait::pump(step);                                                                             \
  }
