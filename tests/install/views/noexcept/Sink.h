#pragma once

// A class whose destructor may throw in a build without NDEBUG only. A host built with it takes
// the destructor for one that cannot throw, and leaves an exception from the library's nowhere to
// go. The destructor's type says nothing of it either way.
class Sink {
 public:
  void flush();
#ifdef NDEBUG
  ~Sink();
#else
  ~Sink() noexcept(false);
#endif
};
