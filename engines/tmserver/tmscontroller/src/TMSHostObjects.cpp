#include "TMSHostObjects.h"

#include <utility>

#include "LibraryScope.h"

bool TMSHostObjects::handIn(IJQelDeviceMngr* deviceMngr) {
  ScopedLock lock(mMutex);
  return handIn(mDeviceMngr, deviceMngr);
}

bool TMSHostObjects::handIn(IJQelSingleTimer* timer) {
  ScopedLock lock(mMutex);
  return handIn(mTimer, timer);
}

template <class T>
bool TMSHostObjects::handIn(Kind<T>& kind, T* object) {
  // Stored again, the library's object would be taken by a later init after its deinit has
  // deleted it.
  if (object && object == kind.held) return false;
  kind.handedIn = object;
  return true;
}

void TMSHostObjects::take() {
  ScopedLock lock(mMutex);
  take(mDeviceMngr);
  take(mTimer);
}

// An init that repeats one that has not completed finds the earlier one's object held, and leaves
// the host's for the next init.
template <class T>
void TMSHostObjects::take(Kind<T>& kind) {
  if (kind.held) return;
  kind.held = std::exchange(kind.handedIn, nullptr);
  kind.unclaimed.reset(kind.held);
}

std::unique_ptr<IJQelDeviceMngr> TMSHostObjects::claimDeviceMngr() {
  ScopedLock lock(mMutex);
  return std::move(mDeviceMngr.unclaimed);
}

std::unique_ptr<IJQelSingleTimer> TMSHostObjects::claimTimer() {
  ScopedLock lock(mMutex);
  return std::move(mTimer.unclaimed);
}

void TMSHostObjects::release() {
  std::unique_ptr<IJQelDeviceMngr> deviceMngr;
  std::unique_ptr<IJQelSingleTimer> timer;
  {
    ScopedLock lock(mMutex);
    deviceMngr = std::move(mDeviceMngr.unclaimed);
    timer = std::move(mTimer.unclaimed);
  }
  {
    // Their destructors are the host's code, inside which no release may run.
    const LibraryScope inHost;
    deviceMngr.reset();
    timer.reset();
  }
  // Only now, so that an object is refused until it is gone.
  ScopedLock lock(mMutex);
  mDeviceMngr.held = nullptr;
  mTimer.held = nullptr;
}
