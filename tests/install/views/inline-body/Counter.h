#pragma once

// An inline function whose body changes with a definition: a host runs its own copy.
#ifdef THE_LIBRARY
#define STEP 2
#else
#define STEP 1
#endif

class Counter {
 public:
  int next() { return mCount += STEP; }
  virtual void reset();

 private:
  int mCount = 0;
};
