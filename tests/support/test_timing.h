#pragma once

// How much longer the waits that tests measure against the clock (an answer the back end holds
// back, a gap that must outlast a step) must be in this build: the sanitizers slow every step
// several times, and an answer held 300 ms could otherwise arrive before the test looks.
namespace TestTiming {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVLEN_TESTS_SLOWED 1
#endif
#endif
#ifdef TAVLEN_TESTS_SLOWED
constexpr int kSlowdown = 5;
#else
constexpr int kSlowdown = 1;
#endif

constexpr int held(int ms) { return ms * kSlowdown; }
}  // namespace TestTiming
