#pragma once

#include <atomic>
#include <cstdint>

#include "Callback.h"
#include "PlatformMutex.h"
#include "TMMediaMngr.h"
#include "TMSHostEvents.h"

// The controller's adapter towards the audio sessions, of which it keeps one for each direction.
// Outcomes are posted to the controller.
class TMSMedia final : public Callback {
 public:
  struct TmsMediaParams {
    const char* selfIp;
    uint16_t selfPort;
    const char* remoteIp;
    uint16_t remotePort;
    uint32_t payloadType;
    uint32_t mpl;
    uint32_t ipl;
  };

  ~TMSMedia() override;

  // Takes the manager, and so starts its task, where none is held yet: false when the task does
  // not start, and the next call, init()'s at the latest, tries again. Not alongside init().
  [[nodiscard]] bool startTasks();

  // For the controller's task, which alone destroys sessions. A stop is done once the host has
  // stopped every session; a deinit ends them itself. An init fails, and posts nothing, when the
  // manager's task does not start.
  [[nodiscard]] bool init() REQUIRES(!mSlotMutex);
  void start();
  void stop() REQUIRES(!mSlotMutex);
  void deinit() REQUIRES(!mSlotMutex);
  void setBlockAudio(QEL_FLAG block) REQUIRES(!mSlotMutex);
  void deinitAndDestroyMediaSession(MediaSessionHandle handle) REQUIRES(!mSlotMutex);

  // For any thread; neither waits. A session can start only between init() and deinit(), and keeps
  // its slot, even when it fails, until its stop has been reported.
  void startApp(const TmsMediaParams& params, eRTPApptype app) REQUIRES(!mSlotMutex);
  void stopApp(eRTPApptype app) REQUIRES(!mSlotMutex);

  // A session's eMediaSessionEvents.
  int cb(int evt, void* data) override;

 private:
  struct Slot {
    MediaSessionHandle handle = nullptr;
    // Its stop has been asked for, so the host's threads leave the session alone. Asking once also
    // keeps a second report from being taken for that of a later session at the same address.
    bool stopping = false;
  };

  void startMediaSession(const TmsMediaParams& params, MediaDirectionE dir) REQUIRES(mSlotMutex);
  bool enableSession(MediaSessionHandle handle, const TmsMediaParams& params, MediaDirectionE dir);
  void stopSlot(Slot& slot, const char* emptyText, const char* failureText) REQUIRES(mSlotMutex);
  void clearSlot(MediaDirectionE dir) REQUIRES(!mSlotMutex);
  void completeStopIfIdle() REQUIRES(!mSlotMutex);
  Slot& slotOf(MediaDirectionE dir) REQUIRES(mSlotMutex);

  // Where sessions exist, so from a successful init on.
  TMMediaMngr& manager() const { return *mTMMediaMngr; }

  // Set once, by startTasks() before its owner shares this or before an init lets sessions start.
  std::atomic<TMMediaMngr*> mTMMediaMngr = nullptr;

  // A host may call from its service callback, so this is never held while waiting for a session,
  // whose threads use the service.
  PlatformMutex mSlotMutex{lock_order::kControllerMedia};
  bool mInitialised GUARDED_BY(mSlotMutex) = false;
  bool mStopTrigger GUARDED_BY(mSlotMutex) = false;
  Slot mServerSessionId GUARDED_BY(mSlotMutex);
  Slot mClientSessionId GUARDED_BY(mSlotMutex);
};
