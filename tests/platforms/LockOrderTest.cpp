#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

#include "PlatformMutex.h"
#include "RaceDetector.h"

namespace {

#ifdef QEL_CHECK_LOCK_ORDER

// Takes `first`, then `second`, and lets both go.
void takeInTurn(const LockRank& first, const LockRank& second) {
  PlatformMutex held(first);
  PlatformMutex taken(second);
  ScopedLock outer(held);
  ScopedLock inner(taken);
}

TEST(LockOrderDeathTest, AbortsOnALockTakenAgainstTheOrderWithBothNames) {
  using namespace lock_order;
  const struct {
    LockRank first, second;
    bool allowed;
  } cases[] = {
      {kCommonApi, kDeviceStatus, true},
      {kDeviceStatus, kCommonApi, false},
      {kVncServer, kConnectionList, true},  // a chain, in its order
      {kConnectionList, kVncServer, false},
      {kDeviceStatus, kTimerService, true},  // independent at one rank, either way
      {kTimerService, kDeviceStatus, true},
      {kAudioServerData, kUpdateRequest, true},  // two chains of one rank
      {kEncodingContext, kUpdateBuffer, false},
      {kConnectionSend, kConnectionSend, true},  // two connections
      {kDesktop, kCallbackProxy, true},          // outside the order
  };
  for (const auto& c : cases) {
    const std::string both = std::string(c.second.name) + ".*while holding " + c.first.name;
    if (c.allowed) {
      takeInTurn(c.first, c.second);
    } else {
      EXPECT_DEATH(takeInTurn(c.first, c.second), both) << c.first.name << ", " << c.second.name;
    }
  }
}

// Takes `outer`, then `inner`, and lets both go.
void nest(PlatformMutex& outer, PlatformMutex& inner) {
  ScopedLock first(outer);
  ScopedLock second(inner);
}

TEST(LockOrderDeathTest, KeepsTwoLocksOfOneRankInTheOrderTheyFirstNested) {
  PlatformMutex a(lock_order::kCallbackProxy);
  PlatformMutex b(lock_order::kCallbackProxy);
  nest(a, b);
  nest(a, b);
  EXPECT_DEATH(nest(b, a),
               "against the way they were nested before, a callback proxy.*while "
               "holding a callback proxy");

  // Also across threads: the reverse need not meet the first nesting to deadlock one day.
  PlatformMutex c(lock_order::kDeviceStatus);
  PlatformMutex d(lock_order::kTimerService);
  std::thread([&] { nest(c, d); }).join();
  EXPECT_DEATH(nest(d, c), "TMDeviceStatus::mMutex.*while holding QelPlatformTimer::mMutex");
  nest(c, d);
}

TEST(LockOrderDeathTest, ForgetsANestingWhenOneOfItsMutexesIsGone) {
  PlatformMutex kept(lock_order::kConnectionSend);
  std::optional<PlatformMutex> gone(std::in_place, lock_order::kConnectionSend);
  nest(kept, *gone);
  // Built again in the same storage, so at the address that the nesting named.
  gone.emplace(lock_order::kConnectionSend);
  EXPECT_EXIT((nest(*gone, kept), std::exit(0)), testing::ExitedWithCode(0), "");
}

TEST(LockOrderDeathTest, LetsOnlyAMutexMarkedReenteredBeTakenAgain) {
  const auto lockAgain = [](PlatformMutex& mutex) { ScopedLock again(mutex); };
  const auto takeAgain = [&](PlatformMutex& mutex) {
    ScopedLock lock(mutex);
    lockAgain(mutex);
  };
  PlatformMutex reentered(lock_order::kCommonApi);
  takeAgain(reentered);
  PlatformMutex list(lock_order::kConnectionList);
  EXPECT_DEATH(takeAgain(list), "entering again TMVNCController::mListMutex");
}

TEST(LockOrderDeathTest, LetsARecursiveMutexBeTakenAgainUnderLaterLocks) {
  // Out of the analysis' sight, which would refuse a lock taken again.
  const auto lockAgain = [](PlatformMutex& mutex) { ScopedLock again(mutex); };
  PlatformMutex proxy(lock_order::kCallbackProxy);
  PlatformMutex leaf(lock_order::kTaskQueue);
  {
    ScopedLock outer(proxy);
    ScopedLock inner(leaf);
    lockAgain(proxy);
  }
  const auto takeAfterAWait = [&] {
    ScopedLock lock(leaf);
    const timespec past{};
    leaf.condTimedWait(&past);
    ScopedLock wrong(proxy);
  };
  EXPECT_DEATH(takeAfterAWait(), "a callback proxy.*while holding PlatformMsgQueue::mMutex")
      << "a wait keeps its mutex counted as held";

  PlatformMutex plain(lock_order::kTaskQueue);
  plain.condInit();
  const auto takeAgain = [&] {
    ScopedLock lock(plain);
    lockAgain(plain);
  };
  EXPECT_DEATH(takeAgain(), "taking again PlatformMsgQueue::mMutex");
  plain.condDestroy();
}

// Under ThreadSanitizer, a race beside the nestings that every post makes must still be seen: the
// record of nestings orders no thread after another.
TEST(LockOrderDeathTest, HidesNoRaceFromTheRaceDetector) {
#if !QEL_UNDER_THREAD_SANITIZER
  GTEST_SKIP() << "only ThreadSanitizer sees races";
#endif
  const auto plantRace = [] {
    // Each in a line of its own: the detector keeps the last few accesses to each eight bytes, and
    // a thread that spins on a flag beside the racy int would push the first write out of them.
    alignas(64) int unguarded = 0;
    // Relaxed, so that the detector sees no order in them: they only make the second nesting come
    // after the first, which is when a shared record of nestings would order the two threads. The
    // first thread also lives until the second has written, since the detector may give a thread
    // that starts the identity of one that has ended, and would take both writes for one thread's.
    alignas(64) std::atomic<bool> firstHasNested = false;
    alignas(64) std::atomic<bool> secondHasWritten = false;
    std::thread first([&] {
      unguarded = 1;
      PlatformMutex post(lock_order::kTaskPost);
      PlatformMutex queue(lock_order::kTaskQueue);
      nest(post, queue);
      firstHasNested.store(true, std::memory_order_relaxed);
      while (!secondHasWritten.load(std::memory_order_relaxed)) std::this_thread::yield();
    });
    std::thread second([&] {
      while (!firstHasNested.load(std::memory_order_relaxed)) std::this_thread::yield();
      PlatformMutex post(lock_order::kTaskPost);
      PlatformMutex queue(lock_order::kTaskQueue);
      nest(post, queue);
      unguarded = 2;
      secondHasWritten.store(true, std::memory_order_relaxed);
    });
    first.join();
    second.join();
  };
  EXPECT_EXIT((plantRace(), std::exit(0)), [](int status) { return WIFEXITED(status); },
              "ThreadSanitizer: data race");
}

#endif

}  // namespace
