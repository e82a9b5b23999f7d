#pragma once

#include <deque>
#include <list>
#include <memory>
#include <utility>

#include "Callback.h"
#include "CountedInstance.h"
#include "Listener.h"
#include "PlatformMutex.h"
#include "TMVNCManager.h"

enum eVncConfigParams : int { VNC_PARAM_FB_ORIENTATION = 0, VNC_PARAM_ENCODING_MODE = 1 };

// The controller's adapter towards the VNC server. Outcomes are posted to the controller.
class TMSVnc final : public Callback {
 public:
  TMSVnc();
  ~TMSVnc() override;

  // Takes the manager, and so starts the VNC tasks, where none is held yet: false when they do not
  // both start, and the next call, init()'s or start()'s, tries again. Not alongside those.
  [[nodiscard]] bool startTasks() REQUIRES(!mMutex);

  // For the controller's task. A start replaces the server of an earlier one, and so ends the
  // connection that a stop had left open. It fails where the VNC tasks do not start.
  void init() REQUIRES(!mMutex);
  void start(const char* ip, unsigned short port) REQUIRES(!mMutex);
  void stop() REQUIRES(!mMutex);
  void deinit() REQUIRES(!mMutex);
  // The host has been told that a desktop is gone, and will not call its Listener again.
  void forgetWithdrawnListener() REQUIRES(!mMutex);
  // The controller has taken `evt` from its queue, which may make room for a notification.
  void onEventTaken(int evt) REQUIRES(!mMutex);

  // For any thread. The port is 0 while no socket is listening. Parameters hold from the next
  // start.
  unsigned short getServerPort() const REQUIRES(!mMutex);
  void setVncEnable(QEL_FLAG enable) REQUIRES(!mMutex);
  int setParam(eVncConfigParams param, const char* value) REQUIRES(!mMutex);

  // The server's eVncSrvEvents.
  int cb(int evt, void* data) REQUIRES(!mMutex) override;

 private:
  class HostListener;
  using Notification = std::pair<int, void*>;  // a controller event and its data

  VNCServerHandle createVNCServer() REQUIRES(!mMutex);
  bool initVNCServer(VNCServerHandle handle) REQUIRES(!mMutex);
  void deinitAndDestroyVNCServer() REQUIRES(!mMutex);
  void destroy() REQUIRES(!mMutex);
  TMVNCManager* manager() const REQUIRES(!mMutex);
  QelVncSrvConfig config() const REQUIRES(!mMutex);

  void notifyController(const Notification& notification) REQUIRES(!mMutex);
  void postHeldBack(bool all) REQUIRES(mMutex);
  void* controllerDataFor(int evt, void* data) REQUIRES(!mMutex);
  Listener* offerListener(Listener* desktop) REQUIRES(!mMutex);
  void withdrawListener() REQUIRES(!mMutex);

  // Keeps the manager and the server alive under a host's call. The server's tasks take it, so it
  // is never held while a server is built, started or destroyed.
  mutable PlatformMutex mMutex{lock_order::kControllerVnc};
  VNCServerHandle mHandle GUARDED_BY(mMutex) = nullptr;
  CountedRef<TMVNCManager> mVNCMngr GUARDED_BY(mMutex);
  QelVncSrvConfig mConfig GUARDED_BY(mMutex);
  bool mListening GUARDED_BY(mMutex) = false;

  // What the host holds in place of the live desktop, and those that it may still believe live,
  // oldest first.
  std::unique_ptr<HostListener> mOfferedListener GUARDED_BY(mMutex);
  std::deque<std::unique_ptr<HostListener>> mWithdrawnListeners GUARDED_BY(mMutex);

  // A connection's notifications in the controller's queue, and those that found no room there:
  // the latest of each kind, oldest first.
  int mQueuedNotifications GUARDED_BY(mMutex) = 0;
  std::list<Notification> mHeldBack GUARDED_BY(mMutex);
};
