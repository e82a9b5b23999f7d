#pragma once

// Names its thread, for as long as it lives, as one that acts for the thread that `Role` stands
// for: that of a test that builds a part alone, or plays a thread's part itself. Each role has
// stand-ins of its own, and a thread's stand-in holds only on that thread.
template <class Role>
class ThreadStandIn {
 public:
  ThreadStandIn() { tNamed = true; }
  ~ThreadStandIn() { tNamed = false; }
  ThreadStandIn(const ThreadStandIn&) = delete;
  ThreadStandIn& operator=(const ThreadStandIn&) = delete;

  static bool namesThisThread() { return tNamed; }

 private:
  static inline thread_local bool tNamed = false;
};
