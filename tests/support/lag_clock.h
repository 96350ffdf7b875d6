#pragma once
#include <QtGlobal>
#include <limits>

#include "widgets/common/closes_sent.h"

// The clock a held close's lag is measured on, moved by hand, so "+3 s" costs no time. Make it
// before the row's window: the waits it ends on the way out then find their places gone.
struct LagClock {
  static constexpr qint64 kStart = 1000000;
  qint64 at = kStart;
  LagClock() { ClosesSent::setClockForTests([this] { return at; }); }
  ~LagClock() {
    at = std::numeric_limits<qint64>::max() / 2;
    ClosesSent::clockMovedForTests();
    ClosesSent::setClockForTests({});
  }
  LagClock(const LagClock&) = delete;
  LagClock& operator=(const LagClock&) = delete;
  // ms after the row's start.
  void to(qint64 ms) {
    at = kStart + ms;
    ClosesSent::clockMovedForTests();
  }
};
