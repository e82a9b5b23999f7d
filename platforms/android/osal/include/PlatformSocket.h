#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>

#include "PlatformMutex.h"
#include "PlatformSocketAddr.h"

class PlatformSocket;

struct SocketCloser {
  void operator()(PlatformSocket* socket) const;
};

// A socket that is closed, if still open, when it is deleted.
using OwnedSocket = std::unique_ptr<PlatformSocket, SocketCloser>;

// One blocking socket descriptor. Failures are logged; without a descriptor every operation fails.
//
// The destructor does not close: an owner takes the socket off the poller, closes it, then deletes
// it. Closing waits for a recvStream() in progress; the owner keeps every other call apart from it.
class PlatformSocket {
 public:
  static constexpr int kNoDescriptor = -1;
  static constexpr size_t kHostNameBytes = 128;

  PlatformSocket() = default;
  explicit PlatformSocket(int descriptor) : mDescriptor(descriptor) {}

  bool openSocket(int domain, int type, int protocol);
  bool closeSocket() REQUIRES(!mMutex);
  bool bind(const PlatformSocketAddr& address);
  bool listen(int backlog);
  bool connect(const PlatformSocketAddr& address);
  // Null on failure, with the reason in errno.
  OwnedSocket accept(PlatformSocketAddr& peer);

  // Sends all of the bytes, giving a stalled peer three more tries. Never raises SIGPIPE. `sent`,
  // if given, receives the count that went out, which matters after a failure.
  bool sendStream(const void* buffer, int length, int flags, int* sent = nullptr)
      REQUIRES(!mQuickReadMutex);
  // One send that waits for no room: the count that went out, 0 when there was no room, or -1.
  int sendWhatFits(const void* buffer, int length, int flags);
  // The count, 0 when the peer has closed, or -1 with the reason in errno.
  int recvStream(void* buffer, int length, int flags) REQUIRES(!mMutex);

  bool sendDgram(const void* buffer, int length, unsigned flags, const PlatformSocketAddr& to);
  // The count or -1. `from` becomes the IPv4 sender, or 0.0.0.0 port 0 when the receive failed.
  int recvDgram(void* buffer, int length, unsigned flags, PlatformSocketAddr& from);

  // Each also ends a call that another thread is blocked in.
  bool shutdownSend();
  bool shutdownRecv();
  bool shutdown();

  bool setOptionReuseAddr(int on);
  // Sets the send buffer's size.
  bool setOptionBufSize(unsigned bytes);
  bool setSockOption(int level, int name, const void* value, unsigned length);
  // `option` is SO_SNDTIMEO or SO_RCVTIMEO.
  bool setSockTimeOut(int option, unsigned milliseconds);

  bool getPeerName(PlatformSocketAddr& peer) const;
  // `name` holds kHostNameBytes.
  bool getHostName(char* name) const;
  std::optional<PlatformSocketAddr> getSockName() const;
  int getSockFd() const { return mDescriptor; }
  bool isOpen() const { return mDescriptor != kNoDescriptor; }

 private:
  void giveWayToQuickRead() REQUIRES(!mQuickReadMutex);
  bool applyOption(int level, int name, const void* value, unsigned length);

  std::atomic<int> mDescriptor = kNoDescriptor;
  PlatformMutex mMutex{lock_order::kSocket};
  // Taken by a read that does not wait for data.
  PlatformMutex mQuickReadMutex ACQUIRED_AFTER(mMutex){lock_order::kSocketQuickRead};
};
