#pragma once

#include <cstdint>

#include "CallbackProxy.h"
#include "Listener.h"
#include "PlatformMutex.h"
#include "PlatformSocket.h"

class VNCConnCallback;

// What became of a socket. EVT_READ, which is 1, is the only one that the poller reports.
enum eVncSocketEvents : int { VNC_SOCKET_WRITE = 2, VNC_SOCKET_EXCEPTION = 4 };

// A chunk of a head unit's byte stream on its way to the core task, owned by its message.
struct VNCClientInfo {
  static constexpr int kMaxChunkBytes = 2048;

  int evt = 0;
  int len = 0;  // 0 when the peer has closed, negative when the read failed
  uint8_t pui8Msg[kMaxChunkBytes];
};

// Reads a connection's socket on the poller's thread and posts each chunk to the core task.
//
// It leaves the poller while the core task is behind, so that TCP holds a flooding peer back, and
// for good at the end of the stream, which is therefore reported once. Thread-safe.
class VNCSocketReader final : public Listener {
 public:
  static constexpr int kMaxQueuedChunks = 64;

  // `target` gets each event with its VNCClientInfo, and answers each EVT_READ with chunkDone().
  VNCSocketReader(PlatformSocket& socket, const ProxyPtr<VNCConnCallback>& target);

  // False when the poller refuses the socket.
  bool start() REQUIRES(!mMutex);
  // False when the poller refuses to take the socket back.
  bool chunkDone() REQUIRES(!mMutex);
  // Waits for a read in progress; there will be no other.
  void stop() REQUIRES(!mMutex);

  void handleEvents(int descriptor, void* data) REQUIRES(!mMutex) override;

 private:
  enum class Reading { kPaused, kOn, kEnded };

  bool resume() REQUIRES(mMutex);
  bool read(VNCClientInfo& chunk) REQUIRES(mMutex);

  PlatformSocket& mSocket;
  const ProxyPtr<VNCConnCallback> mTarget;

  PlatformMutex mMutex{lock_order::kSocketReader};
  // The socket is registered with the poller exactly while this is kOn.
  Reading mReading GUARDED_BY(mMutex) = Reading::kPaused;
  int mQueuedChunks GUARDED_BY(mMutex) = 0;
};
