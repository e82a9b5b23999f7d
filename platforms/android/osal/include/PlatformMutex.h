#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <ctime>

#include "LockOrder.h"
#include "ThreadAnnotations.h"

// The library's lock: a recursive mutex with one condition. Failures are logged, not returned.
//
// Each is built with its place in the lock order. A debug build keeps, for each thread, the ranked
// locks that it holds, and aborts with both names when one is taken against the order: ranked
// above a held one, nested the other way round from an earlier nesting of two of one rank, or taken
// again without being marked as re-entered by design. A try is not checked, since it cannot wait,
// but what it takes counts as held; so does a mutex during a wait.
class CAPABILITY("mutex") PlatformMutex {
 public:
  explicit PlatformMutex(LockRank rank);
  ~PlatformMutex();
  PlatformMutex(const PlatformMutex&) = delete;
  PlatformMutex& operator=(const PlatformMutex&) = delete;

  // Names the mutex as not held, as in REQUIRES(!mutex).
  const PlatformMutex& operator!() const { return *this; }

  void lockMutex() ACQUIRE();
  void unlockMutex() RELEASE();
  // QEL_SUCCESS when locked.
  int tryLockMutex() TRY_ACQUIRE(0);

  // Has condInit() use the attributes in the caller's storage, which this initialises.
  void condAttrInit(pthread_condattr_t* attributes);
  // Makes the mutex non-recursive. Only right after construction, before it is shared.
  void condInit();
  void condDestroy();

  // The condition also works without condInit(), for a waiter that holds the mutex exactly once.
  // A wait may end for no reason, so callers loop on their predicate.
  void condSignal();
  void condBroadcast();
  void condWait() REQUIRES(this);
  // Returns false once the deadline, on the condition's clock, has passed; that is logged as an
  // error.
  bool condTimedWait(const timespec* deadline) REQUIRES(this);

  // A deadline for a condition on the default clock.
  static timespec deadlineAfter(std::chrono::nanoseconds delay);

 private:
  void create(bool recursive);
  void destroy();

#ifdef QEL_CHECK_LOCK_ORDER
  bool heldByThisThread() const;
  // Before a wait for the mutex.
  void checkOrder() const;
  // Once the mutex is taken, remembers how it nests in the locks of its rank that the thread holds.
  void recordNesting();
  void countHeld();
  void countReleased();

  const LockRank mRank;
  bool mRecursive = true;
  // Whether the nesting of locks of one rank remembers this mutex.
  std::atomic<bool> mNested{false};
#endif

  pthread_mutex_t mMutex;
  pthread_condattr_t* mCondAttributes = nullptr;
  pthread_cond_t mCondition = PTHREAD_COND_INITIALIZER;
};

class SCOPED_CAPABILITY ScopedLock {
 public:
  explicit ScopedLock(PlatformMutex& mutex) ACQUIRE(mutex) : mMutex(mutex) { mMutex.lockMutex(); }

  // Queues at `turnstile` for the mutex. Where every locker does so, a thread that unlocks and
  // locks again in a loop cannot overtake one that waits. Such a lock must not be nested.
  ScopedLock(PlatformMutex& mutex, PlatformMutex& turnstile) ACQUIRE(mutex) : mMutex(mutex) {
    turnstile.lockMutex();
    mMutex.lockMutex();
    turnstile.unlockMutex();
  }

  ~ScopedLock() RELEASE() { mMutex.unlockMutex(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  PlatformMutex& mMutex;
};
