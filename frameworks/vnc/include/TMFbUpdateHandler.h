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
#include "TMFbHistory.h"
#include "TMFbRotation.h"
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

class TMFbUpdateHandler;

// Carries requests to the "VNCFBTask" task. Each message owns its RfbFbUpdateReq.
class TMFbUpdateCallback final : public CallbackProxy<TMFbUpdateHandler> {
 private:
  void deliver(TMFbUpdateHandler& handler, int evt, void* data) override;
  void dispose(int evt, void* data) override;
};

// Answers one head unit's update requests, with the event RFB_FRAME_BUFFER_UPDATE.
//
// A full request is served on the thread that delivers it. An incremental one stays outstanding,
// and the thread "DISPLAY_REFRESH" polls the display until it has something to send; so does a full
// one that could not be served at once. With nothing outstanding that thread sleeps.
//
// Thread-safe, except that the listener is added before the first request and removed after
// stop(). Only a request given to handleEvents(), stop() and resetDisplayInterface() wait for an
// update in progress.
class TMFbUpdateHandler final : public Notifier, public PlatformThread, public PlatformRunnable {
 public:
  // Requests beyond this many in the task's queue are merged into one.
  static constexpr int kMaxPostedRequests = 64;

  // All four outlive the handler; the display only until resetDisplayInterface().
  TMFbUpdateHandler(TMEncoding& encoding, TMFbRotation& rotation, TMPixelConversion& conversion,
                    QelDisplayInterface& display);
  ~TMFbUpdateHandler() override;

  // Once this returns the listener is not called again, and no thread of the handler's uses the
  // display or the service. Not with the service's mutex, or a lock that the listener takes, held.
  void stop();
  void resetDisplayInterface();

  // Has `task`, the same for every call, serve a copy of the request. QEL_FAILURE when it refuses.
  int postRequest(Task& task, const RfbFbUpdateReq& request);

  // RFB_FRMBUFF_UPDATE_REQUEST with a const RfbFbUpdateReq*, or FB_SCREEN_CHANGED.
  void handleEvents(int evt, void* data);

  // Requests are dropped until this has been given a size with an area. The next update sizes the
  // buffers, for the display rectangle.
  void setNewFbResoultion(uint16_t width, uint16_t height);
  // To be called after the display has been rescaled: no pixels are sent in between.
  void setDispRect();

  // False withdraws the outstanding incremental request.
  void setPendingUpdateSend(bool pending) { mIsSeningFB = pending; }
  bool isPendingUpdateSend() const;

  // Neither takes a lock. Null and 0 after resetDisplayInterface().
  void* getDisplayBufferQueue();
  int setDisplaySurface(void* surface);

  // Makes an incremental request for `rect` outstanding.
  void signalIncrUpdate(const RectInfo& rect);

  void run() override;

 private:
  friend class TMFbUpdateCallback;

  struct Request {
    RectInfo rect;
    bool full;
  };

  enum class Outcome {
    kSent,
    kDropped,    // the request gets no answer
    kPollAgain,  // at once, since the display sets the pace
    kPollLater,  // after a frame's time
  };

  struct Frame;

  // Requests, in TMFbUpdateHandler.cpp.
  int post(Task& task, const RfbFbUpdateReq& request) REQUIRES(mQueueMutex);
  void onRequestServed();
  void handleRequest(const RfbFbUpdateReq& record);
  bool admit(Request& request) REQUIRES(mBufferMutex);
  void handOff(const RectInfo& rect) REQUIRES(mBufferMutex);
  void showScreen(intptr_t screen);
  void wakeRefreshThread();
  bool waitForRequest();
  Outcome poll();
  Outcome serveOutstanding() REQUIRES(mBufferMutex);

  // One update, in TMFbUpdateSending.cpp.
  Outcome update(const Request& request) REQUIRES(mBufferMutex);
  Outcome updateSize(const Request& request) REQUIRES(mBufferMutex);
  Outcome updatePixels(const Request& request) REQUIRES(mBufferMutex);
  Outcome updateH264(const Request& request) REQUIRES(mBufferMutex);
  template <class Send>
  Outcome withUpdate(const Request& request, Send send);
  void renewDispRect() REQUIRES(mBufferMutex);
  bool acceptFrameSize(const RectInfo& size) REQUIRES(mBufferMutex);
  bool preparePixelBuffers() REQUIRES(mBufferMutex);
  bool prepareH264Buffer() REQUIRES(mBufferMutex);
  void releaseBuffers() REQUIRES(mBufferMutex);
  void adoptFormat(const PixelFormat& format) REQUIRES(mBufferMutex);
  Outcome sendRfbFbUpdate(const TMEncoding::Update& settings, const RectInfo& rect)
      REQUIRES(mBufferMutex);
  Outcome sendRfbH264Update(const TMEncoding::Update& settings, const RectInfo& rect, int info,
                            size_t length) REQUIRES(mBufferMutex);
  Outcome send(const TMEncoding::Update& settings, const TMEncoding::Source& source,
               ByteWriter message, const RectInfo& rect) REQUIRES(mBufferMutex);

  TMEncoding& mEncoding;
  TMPixelConversion& mConversion GUARDED_BY(mBufferMutex);
  std::atomic<QelDisplayInterface*> m_pDisplay;  // cleared under mBufferMutex
  const QelDisplayConfig mDispConfig;
  const uint8_t mBitsPerPixel;
  const size_t mPanelPixels;  // the display is never scaled beyond its panel
  const ProxyPtr<TMFbUpdateCallback> mFbUpdateCb;

  std::atomic<bool> f_stopThread = false;
  std::atomic<bool> mIsSeningFB = false;  // an incremental update is awaited
  std::atomic<bool> mHasResolution = false;
  std::atomic<bool> mDispRectIsStale = false;

  // A leaf.
  mutable PlatformMutex mQueueMutex;
  Task* m_pTask GUARDED_BY(mQueueMutex) = nullptr;
  int mPostedRequests GUARDED_BY(mQueueMutex) = 0;
  std::optional<RfbFbUpdateReq> mPendingReq GUARDED_BY(mQueueMutex);  // all that found no room

  // A leaf.
  PlatformMutex mWakeMutex;
  bool f_condSignalled GUARDED_BY(mWakeMutex) = false;
  uint16_t mFbWidth GUARDED_BY(mWakeMutex) = 0;
  uint16_t mFbHeight GUARDED_BY(mWakeMutex) = 0;

  // mBufferMutex is held for one request or one poll. mRequestMutex is its turnstile, so that a
  // request gets in between two polls.
  PlatformMutex mRequestMutex;
  PlatformMutex mBufferMutex;
  std::optional<Request> mOutstanding GUARDED_BY(mBufferMutex);
  RectInfo mDispRect GUARDED_BY(mBufferMutex);  // the size that the head unit knows
  PixelFormat mSentFormat GUARDED_BY(mBufferMutex){};
  bool mH264FrameLost GUARDED_BY(mBufferMutex) = false;  // later frames would refer to it
  TMFbHistory mHistory GUARDED_BY(mBufferMutex);
  // The new frame arrives in the second. Each later step reads one and writes the other.
  TMFbBuffer mSendTempBuf1 GUARDED_BY(mBufferMutex);
  TMFbBuffer mSendTempBuf2 GUARDED_BY(mBufferMutex);
};
