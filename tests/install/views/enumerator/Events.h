#pragma once

// An enumerator whose value changes with a definition.
#ifdef THE_LIBRARY
#define FIRST_EVENT 1
#else
#define FIRST_EVENT 0
#endif

enum Event { kStarted = FIRST_EVENT, kStopped };

class Reporter {
 public:
  virtual void report(Event event);
};
