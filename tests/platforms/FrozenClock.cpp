/*
 * Makes wrapped calls of gettimeofday return a chosen time, held in one atomic for the whole
 * process. Since any FrozenClock that ends sets time running again for all, two must not overlap.
 */
#include "FrozenClock.h"

#include <sys/time.h>

#include <atomic>

namespace {

constexpr int64_t kRunning = -1;
std::atomic<int64_t> gFrozenAtMs = kRunning;

}  // namespace

FrozenClock::FrozenClock(int64_t milliseconds) { gFrozenAtMs = milliseconds; }

FrozenClock::~FrozenClock() { gFrozenAtMs = kRunning; }

void FrozenClock::advance(int64_t milliseconds) { gFrozenAtMs += milliseconds; }

// The linker's --wrap sends the library's calls here.
extern "C" int __real_gettimeofday(timeval* time, void* zone);

extern "C" int __wrap_gettimeofday(timeval* time, void* zone) {
  // Read once, so that a clock ending on another thread cannot put the -1 mark into the result.
  // 1250 ms becomes 1 s and 250000 us.
  const int64_t milliseconds = gFrozenAtMs;
  if (milliseconds == kRunning) return __real_gettimeofday(time, zone);
  *time = {milliseconds / 1000, milliseconds % 1000 * 1000};
  return 0;
}
