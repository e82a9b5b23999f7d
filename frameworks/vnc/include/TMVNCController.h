#pragma once

#include <atomic>
#include <list>
#include <memory>

#include "CallbackProxy.h"
#include "Listener.h"
#include "PlatformSocket.h"
#include "QelVncSrvConfig.h"

class TMVNCConnection;

// What the connection list passes on to its server.
enum eVncControllerEvents : int {
  VNC_CTRL_AUDIO_BLOCKED = 0,
  VNC_CTRL_AUDIO_UNBLOCKED = 1,
  VNC_CTRL_FRAMEBUFFER_BLOCKED = 2,  // the application id, in the pointer
  VNC_CTRL_TERMINATE_TOP_APP = 3,
  VNC_CTRL_REGISTER_APPCNTXT_INFO = 4,  // the desktop's Listener, or null
};

// Owns a server's connections and hears their events.
//
// A connection that ends leaves the list at once, on whichever thread, and is destroyed later on
// the core task: never inside its own calls, and never under the list's lock. Thread-safe, except
// that the owner keeps createClientConnection() apart from releaseAllClients() and destruction.
class TMVNCController final : public Listener {
 public:
  TMVNCController();
  ~TMVNCController() override;

  // On the core task. `controllerCb` gets eVncControllerEvents, and must outlive this object.
  void createClientConnection(OwnedSocket socket, const PlatformSocketAddr& peer,
                              const QelVncSrvConfig& cfg, Callback* controllerCb)
      REQUIRES(!mListMutex);
  // Returns when every connection has been destroyed.
  void releaseAllClients() REQUIRES(!mListMutex);

  int getConnetedClientCount() const REQUIRES(!mListMutex);
  // Reaches every connection listed and every one listed later, so that a switch-off cannot fall
  // between a connection's admission and its listing.
  void setVncEnable(QEL_FLAG enable) REQUIRES(!mListMutex);

  // eVncConnEvents.
  void handleEvents(int evt, void* data) REQUIRES(!mListMutex) override;

 private:
  using Connections = std::list<std::unique_ptr<TMVNCConnection>>;

  class DestroyCallback : public CallbackProxy<TMVNCController> {
    void deliver(TMVNCController& controller, int evt, void* data) override;
  };

  template <class Predicate>
  void releaseIf(Predicate matches, const char* logText) REQUIRES(!mListMutex);
  void destroyReleased() REQUIRES(!mListMutex);
  void forward(eVncControllerEvents evt, void* data);

  std::atomic<Callback*> mControllerCb = nullptr;
  const ProxyPtr<DestroyCallback> mDestroyCb;

  mutable PlatformMutex mListMutex{lock_order::kConnectionList};
  Connections mConnections GUARDED_BY(mListMutex);
  Connections mReleased GUARDED_BY(mListMutex);
  QEL_FLAG mVncEnable GUARDED_BY(mListMutex) = QEL_TRUE;
};
