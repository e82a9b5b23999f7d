#pragma once

#include <cstdint>

// Holds the library's time of day still while it exists.
class FrozenClock {
 public:
  explicit FrozenClock(int64_t milliseconds);
  ~FrozenClock();

  void advance(int64_t milliseconds);
};
