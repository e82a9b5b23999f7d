#pragma once

#include <atomic>
#include <optional>

#include "CallbackProxy.h"
#include "Notifier.h"
#include "PlatformThread.h"
#include "QelDisplayInterface.h"
#include "QeldisplayUpdate.h"
#include "RfbMessages.h"
#include "TMEncoding.h"
#include "TMFbRotation.h"
#include "TMFbSender.h"
#include "TMPixelConversion.h"
#include "Task.h"

// Chooses the source of frames. The data is an eFbScreen itself.
inline constexpr int FB_SCREEN_CHANGED = 11;

enum eFbScreen : int {
  FB_SCREEN_INSTALLING_OFF = QEL_INSTALLING_NONE,
  FB_SCREEN_INSTALLING = QEL_INSTALLING_ACTIVE,
  FB_SCREEN_SETUP_WIZARD = QEL_INSTALLING_SETUP_WIZARD,
  FB_SCREEN_LOCKED = 3,
  FB_SCREEN_UNLOCKED = 4,
};

// Why no update goes out for a while. Requests meanwhile stay outstanding, and are answered once
// nothing holds them; the head unit keeps the last picture that it was sent.
enum class FbHold : uint8_t {
  kUnconfigured = 1 << 0,    // the head unit has not yet said what its display is
  kOtherShape = 1 << 1,      // the phone's frame has not the shape that the head unit was given
  kTurnUnreported = 1 << 2,  // the phone is turning, and the new shape is not known yet
};

class TMFbUpdateHandler;

// Carries requests to the "VNCFBTask" task.
class TMFbUpdateCallback final
    : public CallbackProxy<TMFbUpdateHandler, Carries<RFB_FRMBUFF_UPDATE_REQUEST, RfbFbUpdateReq>> {
 public:
  void setFbUpdateHandler(TMFbUpdateHandler* handler) { attach(handler); }
  void resetFbUpdateHandler() { detach(); }

 private:
  void deliver(TMFbUpdateHandler& handler, int evt, void* data) override;
};

// Answers one head unit's update requests, with the event RFB_FRAME_BUFFER_UPDATE.
//
// A full request is served on the thread that delivers it. An incremental one stays outstanding,
// and the thread "DISPLAY_REFRESH" polls the display until it has something to send; so does a full
// one that could not be served at once. With nothing outstanding that thread sleeps.
//
// Thread-safe, except that the listener is added before the first request and removed after
// stop(), and that start() comes before stop() on one thread. Only a request given to
// handleEvents(), stop() and resetDisplayInterface() wait for an update in progress.
class TMFbUpdateHandler final : public Notifier, public PlatformThread, public PlatformRunnable {
 public:
  // Requests beyond this many in the task's queue are merged into one.
  static constexpr int kMaxPostedRequests = 64;

  // The arguments outlive the handler; the display only until resetDisplayInterface(). Frames are
  // never rotated, since TMFbRotation is always disabled.
  TMFbUpdateHandler(TMEncoding& encoding, TMFbRotation& rotation, TMPixelConversion& conversion,
                    QelDisplayInterface& display);
  ~TMFbUpdateHandler() override;

  // Starts "DISPLAY_REFRESH", without which no incremental update is served: false when it did not
  // start. Requests and display changes before it wait for it.
  [[nodiscard]] bool start();

  // Once this returns the listener is not called again, and no thread of the handler's uses the
  // display or the service. Not with the service's mutex, or a lock that the listener takes, held.
  void stop() REQUIRES(!mBufferMutex) REQUIRES(!mWakeMutex);
  void resetDisplayInterface() REQUIRES(!mBufferMutex);

  // Has `task`, the same for every call, serve a copy of the request. QEL_FAILURE when it refuses.
  int postRequest(Task& task, const RfbFbUpdateReq& request) REQUIRES(!mQueueMutex);

  // RFB_FRMBUFF_UPDATE_REQUEST with a const RfbFbUpdateReq*, or FB_SCREEN_CHANGED.
  void handleEvents(int evt, void* data) REQUIRES(!mBufferMutex) REQUIRES(!mWakeMutex);

  // Updates are held until this has been given a size with an area. The next update sizes the
  // buffers, for the display rectangle.
  void setNewFbResoultion(uint16_t width, uint16_t height) REQUIRES(!mBufferMutex, !mWakeMutex);
  // To be called after the display has been rescaled: no pixels are sent in between.
  void setDispRect();

  // Once hold() returns no update is under way, and none starts until every reason has been
  // released. Both may be called on any thread; release() takes only a leaf lock.
  void hold(FbHold reason) REQUIRES(!mBufferMutex);
  void release(FbHold reason) REQUIRES(!mWakeMutex);

  // False withdraws the outstanding incremental request.
  void setPendingUpdateSend(bool pending) { mIsSeningFB = pending; }
  bool isPendingUpdateSend() const REQUIRES(!mQueueMutex);

  // Neither takes a lock. Null and 0 after resetDisplayInterface().
  void* getDisplayBufferQueue();
  int setDisplaySurface(void* surface);

  // Makes an incremental request for `rect` outstanding.
  void signalIncrUpdate(const RectInfo& rect) REQUIRES(!mBufferMutex) REQUIRES(!mWakeMutex);

  void run() REQUIRES(!mBufferMutex, !mWakeMutex) override;

 private:
  friend class TMFbUpdateCallback;

  using Outcome = TMFbSender::Outcome;
  using Request = TMFbSender::Request;

  int post(const RfbFbUpdateReq& request) REQUIRES(mQueueMutex);
  void onPostedRequestServed() REQUIRES(!mQueueMutex);
  void showScreen(intptr_t screen);
  void handleRequest(const RfbFbUpdateReq& record) REQUIRES(!mBufferMutex) REQUIRES(!mWakeMutex);
  // False when the request lies outside the display.
  bool fitToDisplay(Request& request) REQUIRES(mBufferMutex);
  void handOff(const RectInfo& rect) REQUIRES(mBufferMutex) REQUIRES(!mWakeMutex);
  bool canUpdate() const;
  Outcome serveOutstanding() REQUIRES(mBufferMutex);
  Outcome poll() REQUIRES(!mBufferMutex);
  void wakeRefreshThread() REQUIRES(!mWakeMutex);
  bool waitForRequest() REQUIRES(!mWakeMutex);

  TMEncoding& mEncoding;
  const ProxyPtr<TMFbUpdateCallback> mFbUpdateCb;
  std::atomic<QelDisplayInterface*> m_pDisplay;  // cleared under mBufferMutex
  std::atomic<bool> f_stopThread = false;
  std::atomic<bool> mIsSeningFB = false;       // an incremental update is awaited
  std::atomic<bool> mDispRectIsStale = false;  // and the head unit cannot be told
  // FbHold bits; set under mBufferMutex.
  std::atomic<uint8_t> mHolds = static_cast<uint8_t>(FbHold::kUnconfigured);
  std::atomic<uint16_t> mFbWidth = 0;
  std::atomic<uint16_t> mFbHeight = 0;

  mutable PlatformMutex mQueueMutex{lock_order::kUpdateQueue};
  Task* m_pTask GUARDED_BY(mQueueMutex) = nullptr;
  int mPostedRequests GUARDED_BY(mQueueMutex) = 0;
  std::optional<RfbFbUpdateReq> mPendingReq GUARDED_BY(mQueueMutex);  // all that found no room

  PlatformMutex mWakeMutex{lock_order::kUpdateWake};
  bool f_condSignalled GUARDED_BY(mWakeMutex) = false;

  // mBufferMutex is held for one request or one poll. mRequestMutex is its turnstile, so that a
  // request gets in between two polls.
  PlatformMutex mRequestMutex{lock_order::kUpdateRequest};
  PlatformMutex mBufferMutex ACQUIRED_AFTER(mRequestMutex){lock_order::kUpdateBuffer};
  std::optional<Request> mOutstanding GUARDED_BY(mBufferMutex);
  TMFbSender mSender GUARDED_BY(mBufferMutex);
};
