#pragma once

// A default argument that changes with a definition: the caller's compiler supplies it.
#ifdef THE_LIBRARY
#define DEFAULT_FLAGS 1
#else
#define DEFAULT_FLAGS 0
#endif

class Stream {
 public:
  virtual void send(int bytes, int flags = DEFAULT_FLAGS);
};
