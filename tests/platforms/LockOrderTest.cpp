#include <gtest/gtest.h>

#include "PlatformMutex.h"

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

#endif

}  // namespace
