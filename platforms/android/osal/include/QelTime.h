#pragma once

#include <sys/time.h>

#include <cstdint>

// Ticks are the wall clock cut to 32 bits: they wrap, and setting the system time moves them.
class QelTime {
 public:
  static uint32_t getTicks_ms();
  static uint32_t getTicks_us();

  static uint32_t toTicks_ms(const timeval& time);

  // How far `to` lies after `from`, negative when before it; correct across the wrap.
  static int32_t ticksBetween(uint32_t from, uint32_t to) {
    return static_cast<int32_t>(to - from);
  }
};
