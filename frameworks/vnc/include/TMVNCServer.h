#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "CallbackProxy.h"
#include "CountedInstance.h"
#include "Listener.h"
#include "PlatformNwkPoller.h"
#include "PlatformSocket.h"
#include "QelTimer.h"
#include "TMVNCController.h"
#include "TMVNCManager.h"

class TMVNCServer;

enum eTmVncSrvTaskEvents : int {
  TMVNC_SRV_START_EVT = 0,
  TMVNC_SRV_STOP_EVT = 1,
  TMVNC_SRV_SOCK_READ_EVT = 2,  // an accepted socket, which the message owns
  TMVNC_SRV_ACCEPT_PAUSED_EVT = 3,
  TMVNC_SRV_ACCEPT_RETRY_EVT = 4,
};

template <class... Declarations>
class VNCServerProxy : public CallbackProxy<TMVNCServer, Declarations...> {
 public:
  void setVNCServer(TMVNCServer* server) { this->attach(server); }
  void resetVNCServer() { this->detach(); }
};

class VNCSrvCallback;

// Turns eVncControllerEvents into the engine's codes, on the thread that raised them.
class VNCControllerCallback : public VNCServerProxy<> {
  void deliver(TMVNCServer& server, int evt, void* data) override;
};

// Listens for head units and admits one at a time, while it is enabled.
//
// The controller's task drives its life; getServerPort() and setVncEnable() are for any thread.
// From init() to its destruction it holds the poller, which the controller's task alone counts.
class TMVNCServer final : public Listener {
 public:
  TMVNCServer();
  ~TMVNCServer() override;

  int init(Callback& engineCb, void* userData) REQUIRES(!mMutex);
  // Closes the listening socket, destroys every connection and resets the phone's orientation.
  void deinit() REQUIRES(!mMutex);

  // Both only post; the engine hears the outcome. An open connection outlasts a stop.
  void start(const PlatformSocketAddr& addr, const QelVncSrvConfig& cfg) REQUIRES(!mMutex);
  void stop();

  unsigned short getServerPort() const;
  void setVncEnable(QEL_FLAG enable) REQUIRES(!mMutex);

  // On the poller's thread: a head unit is waiting at the listening socket.
  void handleEvents(int fd, void* data) REQUIRES(!mMutex) override;

 private:
  friend class VNCSrvCallback;
  friend class VNCControllerCallback;

  struct AcceptedSocket {
    OwnedSocket socket;
    PlatformSocketAddr peer;
  };

  template <eTmVncSrvTaskEvents Event>
  void post(const char* failureText);
  // On the timer service's task.
  void retryAccept();
  void report(eVncSrvEvents code, void* data);
  QelVncSrvConfig config() const REQUIRES(!mMutex);
  bool admitsConnection() const REQUIRES(!mMutex);
  static void refuse(AcceptedSocket& accepted);
  void pauseAccepting();

  // With mSrvCb's deliveries held.
  void onTaskEvent(int evt, void* data) REQUIRES(!mMutex);
  bool startListening() REQUIRES(!mMutex);
  void configureSocket();
  bool watchSocket();
  bool closeSocket();
  void onAccepted(AcceptedSocket& accepted) REQUIRES(!mMutex);
  void scheduleAcceptRetry();
  void retryAccepting();
  TMVNCController* controller() const REQUIRES(!mMutex);

  // Set by init(), before there is anything to report.
  Callback* mEngineCb = nullptr;
  void* mUserData = nullptr;

  VNCControllerCallback mControllerCb;
  // Its deliveries guard the listening socket and mListening, and keep mController from going away.
  const ProxyPtr<VNCSrvCallback> mSrvCb;
  // The core task registers the listening socket until this is destroyed, which may come after
  // the controller has stopped and released the poller.
  CountedRef<PlatformNwkPoller> mPoller;
  PlatformSocket mListenSocket;
  bool mListening = false;

  std::atomic<uint16_t> mPort = 0;
  PlatformSocketAddr mAddress;

  // Held only briefly, because the host's and the poller's threads take it.
  mutable PlatformMutex mMutex{lock_order::kVncServer};
  std::unique_ptr<TMVNCController> mController GUARDED_BY(mMutex);
  QEL_FLAG mVncEnable GUARDED_BY(mMutex) = QEL_FALSE;
  QelVncSrvConfig mConfig GUARDED_BY(mMutex){};

  QelTimerExpiry<TMVNCServer, &TMVNCServer::retryAccept> mRetryTimerCb{*this};
  QelTimer mRetryTimer;
};

// Runs eTmVncSrvTaskEvents on the core task.
class VNCSrvCallback
    : public VNCServerProxy<Carries<TMVNC_SRV_SOCK_READ_EVT, TMVNCServer::AcceptedSocket>> {
  void deliver(TMVNCServer& server, int evt, void* data) override;
};
