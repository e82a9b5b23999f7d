#pragma once

#include <sys/select.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "CountedInstance.h"
#include "Listener.h"
#include "Notifier.h"
#include "PlatformSocket.h"
#include "PlatformThread.h"

// The data of a poller notification, whose event id is the socket's descriptor.
inline constexpr intptr_t EVT_READ = 1;

// The one thread, "NWKPOLLER", that waits for sockets to become readable.
//
// Listeners are called on that thread, one at a time and with no lock held, as
// handleEvents(descriptor, EVT_READ), again and again until they read or remove the socket. They
// should read without blocking and post the work to a task. Any thread may add and remove sockets;
// the rest is for the controller's task.
class PlatformNwkPoller : public PlatformThread,
                          public Notifier,
                          public Listener,
                          public PlatformRunnable {
 public:
  // Reference counted; getInstance() does not count, and is null without an instance.
  static PlatformNwkPoller* createInstance();
  static PlatformNwkPoller* getInstance();
  static void releaseInstance();

  // Opens the wake socket, without which no socket is taken, and then starts "NWKPOLLER". stop()
  // undoes either, also where it failed.
  [[nodiscard]] bool openWakeSocket() REQUIRES(!mMutex);
  [[nodiscard]] bool start() REQUIRES(!mMutex);
  void stop() REQUIRES(!mMutex);
  // Whether start() has succeeded and stop() has not begun.
  bool isRunning() const REQUIRES(!mMutex);
  // Whether the caller runs on the poller's thread, as a listener's notification does.
  static bool isPollerThread();

  // Fails for a socket that is closed or registered already, or whose descriptor is too high for
  // select(), and between a stop() and the next start(). Neither argument is owned.
  int addEvtHandler(PlatformSocket* socket, Listener* listener) REQUIRES(!mMutex);

  // Call before closing the socket. Once this returns the listener is not being called for it and
  // will not be again, so the caller must hold no lock that the listener takes. A listener may
  // remove its own socket.
  void removeEvtHandler(PlatformSocket* socket, Listener* listener) REQUIRES(!mMutex);

  // Drains the wake socket.
  void handleEvents(int eventId, void* data) REQUIRES(!mMutex) override;
  void run() REQUIRES(!mMutex) override;

 private:
  // Descriptor numbers are reused. The serial keeps a new socket from being told of the readiness
  // of a closed one, after which its owner might block in a read.
  struct Registration {
    int descriptor;
    uint64_t serial;
  };

  PlatformNwkPoller();

  bool bindWakeSocket();
  // Under the lock, which stop() holds as it closes the wake socket.
  bool breakSelect() REQUIRES(mMutex);
  bool waitForReadable(std::vector<Registration>& readable) REQUIRES(!mMutex);
  void deliver(const Registration& registration) REQUIRES(!mMutex);
  Listener* beginDelivery(const Registration& registration) REQUIRES(!mMutex);
  void waitUntilUnused(int descriptor, bool wakeSent) REQUIRES(mMutex);

  struct Counting : PlainCounting<PlatformNwkPoller> {
    static PlatformNwkPoller* create() { return new PlatformNwkPoller; }
  };
  using Instance = CountedInstance<PlatformNwkPoller, Counting>;

  PlatformSocket mWakeSocket;
  PlatformSocketAddr mWakeAddress;

  // Also guards the Notifier's map. Its condition announces the end of a select() or a delivery.
  mutable PlatformMutex mMutex{lock_order::kPoller};
  bool mStop GUARDED_BY(mMutex) = true;
  int m_i32MaxFds GUARDED_BY(mMutex) = 0;
  fd_set mReadSet GUARDED_BY(mMutex){};
  std::vector<Registration> mRegistrations GUARDED_BY(mMutex);
  uint64_t mNextSerial GUARDED_BY(mMutex) = 0;
  std::optional<pthread_t> mPollerThread GUARDED_BY(mMutex);
  // What the thread is using without the lock: the sockets in its select(), or the one that it is
  // notifying.
  fd_set mSelecting GUARDED_BY(mMutex){};
  int mDelivering GUARDED_BY(mMutex) = PlatformSocket::kNoDescriptor;
};
