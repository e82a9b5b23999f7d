#pragma once

#include <atomic>

#include "Callback.h"
#include "CountedInstance.h"
#include "PlatformSocketAddr.h"
#include "QelTypes.h"
#include "QelVncSrvConfig.h"
#include "Task.h"
#include "ThreadStandIn.h"

// What a server tells its engine, as cb(code, data). The data is the server's user data unless
// noted. The engine callback should only post: codes 0 to 7 arrive on the "VNCManager" task.
enum eVncSrvEvents : int {
  VNC_SRV_START_SUCCESS = 0,
  VNC_SRV_START_FAILED = 1,
  VNC_SRV_STOP_SUCCESS = 2,
  VNC_SRV_STOP_FAILED = 3,
  VNC_SRV_AUDIO_BLOCKING_NOTIFICATION = 4,
  VNC_SRV_AUDIO_UNBLOCKING_NOTIFICATION = 5,
  VNC_SRV_FRAMEBUFFER_BLOCK_NOTIFICATION = 6,  // the application id, in the pointer
  VNC_SRV_TERMINATE_TOP_APP_NOTIFICATION = 7,  // null
  // The desktop's Listener, or null from inside its destructor, which may also run inside
  // deinitVNCServer(). The Listener may be called on any thread until that call has returned.
  VNC_SRV_REGISTER_APPCNTXT_INFO = 8,
};

using VNCServerHandle = void*;

// The way into the VNC server, and the owner of its two tasks.
//
// For the controller's task, except that any thread may use the getters while the instance exists,
// and getServerPort() and setVncEnable() until the server is destroyed.
class TMVNCManager {
 public:
  // Reference counted; getInstance() does not count. The getters are null without an instance, and
  // a release without a reference does nothing. createInstance() is null, and takes no reference,
  // when the two tasks do not both start.
  [[nodiscard]] static TMVNCManager* createInstance();
  static TMVNCManager* getInstance();
  static void releaseInstance();

  // "VNCManager": the listening socket, every connection's messages, input and device status.
  static Task* getVNCCoreTask();
  // Whether the caller may act for the core task: it runs on it or, while there is none, on a
  // thread that a CoreTaskStandIn names.
  static bool isForCoreTask();
  // Acts for the core task where no manager exists: the thread of a test that builds a part of the
  // server alone.
  using CoreTaskStandIn = ThreadStandIn<class CoreTask>;
  // "VNCFBTask": framebuffer update requests and full updates.
  static Task* getVNCFBTask();

  // A server's life, in this order. Each returns QEL_FAILURE for a null handle. The outcome of a
  // start or a stop reaches `engineCb`, which must outlive the server, later.
  int createVNCServer(VNCServerHandle* handle);
  int initVNCServer(VNCServerHandle handle, Callback& engineCb, void* userData);
  int startVNCServer(VNCServerHandle handle, const PlatformSocketAddr& addr,
                     const QelVncSrvConfig& cfg);
  int stopVNCServer(VNCServerHandle handle);
  // Waits for the core task and destroys the connections: the caller holds no lock that the engine
  // callback or the host takes.
  int deinitVNCServer(VNCServerHandle handle);
  int destroyVNCServer(VNCServerHandle handle);

  // 0 until the socket is bound.
  unsigned short getServerPort(VNCServerHandle handle);
  // A new server closes every connection that it accepts until it is enabled.
  void setVncEnable(VNCServerHandle handle, QEL_FLAG enable);

 private:
  TMVNCManager();
  ~TMVNCManager();

  struct Counting : PlainCounting<TMVNCManager> {
    static TMVNCManager* create();
    static void destroy(TMVNCManager* instance) { delete instance; }
    static void acquiring(int count);
    static void releasing(int count);
  };
  using Instance = CountedInstance<TMVNCManager, Counting>;

  static std::atomic<Task*> m_pVNCCoreTask;
  static std::atomic<Task*> m_pVNCFBTask;
};
