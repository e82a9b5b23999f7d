#pragma once

#include <set>

// Stands in for pthread_create in the test's process, to fail chosen thread starts of the library's
// shared object as a process that is out of threads would, with EAGAIN. Every other thread, the
// test's and the simulator's included, starts as usual. One exists at a time.
class FailedThreadStarts {
 public:
  // Counts the library's thread starts from now on, from 1, and fails those in `failing`.
  explicit FailedThreadStarts(std::set<int> failing);
  ~FailedThreadStarts();
  FailedThreadStarts(const FailedThreadStarts&) = delete;
  FailedThreadStarts& operator=(const FailedThreadStarts&) = delete;

  // Whether every start in `failing` has come, and failed.
  bool allFailed() const;
};
