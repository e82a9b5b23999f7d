#pragma once

#include <memory>

#include "IJQelDeviceMngr.h"
#include "IJQelSingleTimer.h"
#include "PlatformMutex.h"

// The device manager and the timer that the host hands in, and whose each one is.
//
// One that is handed in stays the host's until an init takes it. From that init on it is the
// library's, until the platform's deinit or the failure of that init deletes it. Thread-safe: the
// host's threads hand in and init, and the controller's task claims and releases.
class TMSHostObjects {
 public:
  // False, with nothing changed, for an object that the library holds. Null withdraws the one
  // handed in before, which stays the host's like one that is replaced.
  [[nodiscard]] bool handIn(IJQelDeviceMngr* deviceMngr) REQUIRES(!mMutex);
  [[nodiscard]] bool handIn(IJQelSingleTimer* timer) REQUIRES(!mMutex);

  // For an init: takes what is handed in, of each kind of which the library holds none.
  void take() REQUIRES(!mMutex);

  // For the platform service that uses it, and deletes it. Null where none was taken, or where a
  // service has it already.
  std::unique_ptr<IJQelDeviceMngr> claimDeviceMngr() REQUIRES(!mMutex);
  std::unique_ptr<IJQelSingleTimer> claimTimer() REQUIRES(!mMutex);

  // Once the services have deleted what they claimed, or never came: deletes the rest of what was
  // taken, and the library holds nothing any more.
  void release() REQUIRES(!mMutex);

 private:
  template <class T>
  struct Kind {
    T* handedIn = nullptr;
    T* held = nullptr;
    std::unique_ptr<T> unclaimed;
  };

  template <class T>
  bool handIn(Kind<T>& kind, T* object) REQUIRES(mMutex);
  template <class T>
  static void take(Kind<T>& kind);

  // Nothing is called under it: what is deleted is deleted after it is let go.
  PlatformMutex mMutex{lock_order::kHostObjects};
  Kind<IJQelDeviceMngr> mDeviceMngr GUARDED_BY(mMutex);
  Kind<IJQelSingleTimer> mTimer GUARDED_BY(mMutex);
};
