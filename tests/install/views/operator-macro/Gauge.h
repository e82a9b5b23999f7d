#pragma once

// An inline body whose operator a macro turns round under NDEBUG, and nothing else: the library is
// built with it, and a host built without it runs its own copy, which subtracts.
#ifdef NDEBUG
#define ADJUST +
#else
#define ADJUST -
#endif

class Gauge {
 public:
  int level(int offset) const { return mLevel ADJUST offset; }
  virtual void reset();

 private:
  int mLevel = 0;
};
