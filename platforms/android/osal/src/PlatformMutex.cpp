#include "PlatformMutex.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <set>
#include <utility>

#include "Logging.h"
#include "RaceDetector.h"
#include "StaticMutex.h"

QEL_LOG_MODULE(QEL_MOD_PLATFORM);

#ifdef QEL_CHECK_LOCK_ORDER
namespace {

// Deeper than any path of the library, recursion included.
constexpr int kMaxHeld = 64;

// The ranked locks that this thread holds, in the order taken. Plain storage, so that it outlives
// every destructor that runs at the thread's or the process's end.
thread_local const PlatformMutex* tHeld[kMaxHeld];
thread_local int tHeldCount = 0;

// Whether `later` may be taken while `earlier` is held.
bool mayFollow(const LockRank& earlier, const LockRank& later) {
  if (earlier.rank != later.rank) return earlier.rank < later.rank;
  return later.chain == LockChain::kNone || later.chain != earlier.chain ||
         earlier.step <= later.step;
}

[[noreturn]] void abortOnOrder(const char* what, const LockRank& taken, const LockRank& held) {
  std::fprintf(stderr, "Lock order: %s %s (rank %d) while holding %s (rank %d)\n", what, taken.name,
               taken.rank, held.name, held.rank);
  std::abort();
}

// The pairs of mutexes of one rank that some thread has nested, outer first. The rank lets such a
// pair nest either way, but not both ways at once: a thread nesting it the other way round could
// deadlock against the first. A pair is forgotten when either of its mutexes is destroyed, so that
// a new mutex at the same address starts with none. The race detector sees none of this: its lock
// would order every nesting after every other, and so every post after every other.
class NestedPairs {
 public:
  // Never destroyed: mutexes of static objects are still destroyed after it would be.
  static NestedPairs& instance() {
    // Its first use, too, would order the threads that come later after the one that came first.
    const UnseenByRaceDetector unseen;
    static NestedPairs* const pairs = new NestedPairs;
    return *pairs;
  }

  bool nestedTheOtherWay(const PlatformMutex* outer, const PlatformMutex* inner) {
    const UnseenByRaceDetector unseen;
    const std::lock_guard<StaticMutex> lock(mMutex);
    return mPairs.count({inner, outer}) != 0;
  }

  void record(const PlatformMutex* outer, const PlatformMutex* inner) {
    const UnseenByRaceDetector unseen;
    const std::lock_guard<StaticMutex> lock(mMutex);
    mPairs.insert({outer, inner});  // allocates only for a pair not yet seen
  }

  void forget(const PlatformMutex* mutex) {
    const UnseenByRaceDetector unseen;
    const std::lock_guard<StaticMutex> lock(mMutex);
    for (auto pair = mPairs.begin(); pair != mPairs.end();) {
      pair = pair->first == mutex || pair->second == mutex ? mPairs.erase(pair) : std::next(pair);
    }
  }

 private:
  StaticMutex mMutex;
  std::set<std::pair<const PlatformMutex*, const PlatformMutex*>> mPairs;
};

}  // namespace

PlatformMutex::PlatformMutex(LockRank rank) : mRank(rank) { create(/*recursive=*/true); }

PlatformMutex::~PlatformMutex() {
  if (mNested.load(std::memory_order_relaxed)) NestedPairs::instance().forget(this);
  destroy();
}

bool PlatformMutex::heldByThisThread() const {
  return std::find(tHeld, tHeld + tHeldCount, this) != tHeld + tHeldCount;
}

void PlatformMutex::checkOrder() const {
  if (mRank.rank == kLockOutsideTheOrder) return;
  if (heldByThisThread()) {
    // Taken again: a recursive mutex does not wait for itself, and any other would never return.
    if (!mRecursive) abortOnOrder("taking again", mRank, mRank);
    if (mRank.reentry != LockReentry::kReentered) abortOnOrder("entering again", mRank, mRank);
    return;
  }
  for (int i = 0; i < tHeldCount; ++i) {
    const PlatformMutex& held = *tHeld[i];
    if (!mayFollow(held.mRank, mRank)) abortOnOrder("taking", mRank, held.mRank);
    if (held.mRank.rank == mRank.rank && NestedPairs::instance().nestedTheOtherWay(&held, this)) {
      abortOnOrder("taking, against the way they were nested before,", mRank, held.mRank);
    }
  }
}

void PlatformMutex::recordNesting() {
  if (mRank.rank == kLockOutsideTheOrder) return;
  for (int i = 0; i < tHeldCount; ++i) {
    PlatformMutex& held = const_cast<PlatformMutex&>(*tHeld[i]);
    if (&held == this || held.mRank.rank != mRank.rank) continue;
    NestedPairs::instance().record(&held, this);
    held.mNested.store(true, std::memory_order_relaxed);
    mNested.store(true, std::memory_order_relaxed);
  }
}

void PlatformMutex::countHeld() {
  if (mRank.rank == kLockOutsideTheOrder) return;
  if (tHeldCount == kMaxHeld) abortOnOrder("too many locks held at", mRank, mRank);
  tHeld[tHeldCount++] = this;
}

void PlatformMutex::countReleased() {
  for (int i = tHeldCount - 1; i >= 0; --i) {
    if (tHeld[i] != this) continue;
    for (int j = i + 1; j < tHeldCount; ++j) tHeld[j - 1] = tHeld[j];
    --tHeldCount;
    return;
  }
}
#else
PlatformMutex::PlatformMutex(LockRank /*rank*/) { create(/*recursive=*/true); }

PlatformMutex::~PlatformMutex() { destroy(); }
#endif

void PlatformMutex::create(bool recursive) {
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0) {
    QEL_ERROR("PlatformMutex pthread_mutexattr_init failure");
  }
  if (recursive && pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) != 0) {
    QEL_ERROR("PlatformMutex pthread_mutexattr_settype failure");
  }
  if (pthread_mutex_init(&mMutex, &attributes) != 0) QEL_ERROR("PlatformMutex init failure");
  if (pthread_mutexattr_destroy(&attributes) != 0) {
    QEL_ERROR("PlatformMutex pthread_mutexattr_destroy failure");
  }
}

void PlatformMutex::destroy() {
  if (pthread_mutex_destroy(&mMutex) != 0) QEL_ERROR("PlatformMutex destroyMutex failed");
}

void PlatformMutex::lockMutex() NO_THREAD_SAFETY_ANALYSIS {
#ifdef QEL_CHECK_LOCK_ORDER
  checkOrder();
#endif
  if (pthread_mutex_lock(&mMutex) != 0) {
    QEL_ERROR("PlatformMutex lockMutex failed");
    return;
  }
#ifdef QEL_CHECK_LOCK_ORDER
  recordNesting();
  countHeld();
#endif
}

void PlatformMutex::unlockMutex() NO_THREAD_SAFETY_ANALYSIS {
#ifdef QEL_CHECK_LOCK_ORDER
  countReleased();
#endif
  if (pthread_mutex_unlock(&mMutex) != 0) QEL_ERROR("PlatformMutex unlockMutex failed");
}

int PlatformMutex::tryLockMutex() {
  QEL_INFO("PlatformMutex tryLockMutex enter");
  const int status = pthread_mutex_trylock(&mMutex);
  // A mutex held elsewhere is what a try is for; only another cause is an error.
  if (status == EBUSY) {
    QEL_INFO("PlatformMutex tryLockMutex failed - eStatus: %d", status);
  } else if (status != 0) {
    QEL_ERROR("PlatformMutex tryLockMutex failed - eStatus: %d", status);
  }
#ifdef QEL_CHECK_LOCK_ORDER
  if (status == 0) countHeld();
#endif
  QEL_INFO("PlatformMutex tryLockMutex exit");
  return status == 0 ? QEL_SUCCESS : QEL_FAILURE;
}

void PlatformMutex::condAttrInit(pthread_condattr_t* attributes) {
  if (!attributes) {
    QEL_ERROR("PlatformMutex::condAttrInit invalid input");
    return;
  }
  mCondAttributes = attributes;
  if (pthread_condattr_init(attributes) != 0) {
    QEL_ERROR("PlatformMutex::condAttrInit pthread_condattr_init failed");
  }
}

void PlatformMutex::condInit() {
  destroy();
  create(/*recursive=*/false);
#ifdef QEL_CHECK_LOCK_ORDER
  mRecursive = false;
#endif
  if (pthread_cond_init(&mCondition, mCondAttributes) != 0) {
    QEL_ERROR("PlatformMutex::condInit pthread_cond_init failed");
  }
}

void PlatformMutex::condDestroy() {
  if (pthread_cond_destroy(&mCondition) != 0) QEL_ERROR("pthread_cond_destroy: failed");
}

void PlatformMutex::condSignal() {
  if (pthread_cond_signal(&mCondition) != 0) {
    QEL_ERROR("PlatformMutex::condSignal pthread_cond_signal failed");
  }
}

void PlatformMutex::condBroadcast() {
  if (pthread_cond_broadcast(&mCondition) != 0) {
    QEL_ERROR("PlatformMutex::condBroadcast pthread_cond_broadcast failed");
  }
}

void PlatformMutex::condWait() {
  if (pthread_cond_wait(&mCondition, &mMutex) != 0) QEL_ERROR("condWait: failed");
}

bool PlatformMutex::condTimedWait(const timespec* deadline) {
  if (!deadline) {
    QEL_ERROR("PlatformMutex condTimedWait error invalid inputs ");
    return false;
  }
  if (pthread_cond_timedwait(&mCondition, &mMutex, deadline) != 0) {
    QEL_ERROR("pthread_cond_timedwait: failed");
    return false;
  }
  return true;
}

timespec PlatformMutex::deadlineAfter(std::chrono::nanoseconds delay) {
  const std::chrono::nanoseconds due = std::chrono::system_clock::now().time_since_epoch() + delay;
  const auto seconds = std::chrono::floor<std::chrono::seconds>(due);
  return {seconds.count(), (due - seconds).count()};
}
