#pragma once

// A class that has one more field under C++20. The library is built as C++17; a host built as
// C++20 sees the class otherwise.
class Clock {
 public:
  virtual void tick();
#if __cplusplus > 201703L
  int mTicks = 0;
#endif
};
