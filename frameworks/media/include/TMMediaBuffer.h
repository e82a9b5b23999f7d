#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "PlatformMutex.h"

// Holds the head unit's microphone audio until the phone asks for it: a ring of equal nodes, each
// with bytes of one packet, all of one payload type. Nothing comes out until the initial playout
// level (IPL) is reached.
//
// Thread-safe. The poller thread, or one that stands in for it (TMMediaMngr::PollerThreadStandIn),
// writes and the "AudioClient" thread reads; a read may wait for the next write, and deInit() wakes
// it. Only init() allocates.
class TMMediaBuffer {
 public:
  static constexpr int kDefaultNodeBytes = 9600;
  static constexpr int kDefaultNodes = 100;
  static constexpr int kDefaultIplBytes = 4800;
  // The system would grant far more, and kill the host's process when it was used.
  static constexpr int64_t kMaxRingBytes = 256 << 20;
  // What write() returns for a packet of a payload type that the ring was not built for.
  static constexpr int kOtherPayloadType = -1;

  TMMediaBuffer();
  ~TMMediaBuffer();

  // A value below 1, or a level beyond the ring's capacity, stands for its default. The ring takes
  // the packets of `payloadType` only. Fails when the ring is too large to allocate.
  [[nodiscard]] bool init(int sizeInBytes, int noBuffs, int iplInBytes, int payloadType)
      REQUIRES(!mMutex);
  void deInit() REQUIRES(!mMutex);

  // Returns the bytes stored: fewer than given when the ring is full, and kOtherPayloadType when
  // it was built for another type, whose format would garble these bytes.
  int write(int sizeInBytes, const void* data, int payloadType, int seq, int ts) REQUIRES(!mMutex);

  // Returns the bytes delivered, which are none until the read that finds the level passed. With
  // too few queued it waits once, for the next write or emptying, unless `cancelled` is set; after
  // an emptying it delivers none. A reader of another payload type than the ring's gets none.
  int read(int sizeInBytes, char* out, int payloadType,
           const std::atomic<bool>* cancelled = nullptr) REQUIRES(!mMutex);
  // Ends a read's wait. Set its `cancelled` first, in case it has not begun to wait yet.
  void wakeReader() REQUIRES(!mMutex);

  // Empties the ring, which must then reach the playout level again.
  void clearAllBuffs() REQUIRES(!mMutex);
  // Does so when the ring has not reached that level yet. One that plays sinks below it between
  // packets, and keeps what it holds.
  void checkIplArrivedAndClear() REQUIRES(!mMutex);

 private:
  struct Buffer {
    Buffer();
    ~Buffer();
    void makePacketWriteable();

    bool free = true;
    Buffer* next = nullptr;
    char* data = nullptr;  // in mStorage
    int length = 0;
    int offset = 0;  // of the first unread byte
    int payloadType = 0;
    int sequence = 0;
    int timestamp = 0;
  };

  enum class Change { kWritten, kRead };
  static constexpr int kNoPayloadType = -1;

  bool allocBuffer(int count, int len) REQUIRES(mMutex);
  void deInitLocked() REQUIRES(mMutex);
  void wakeReaderLocked() REQUIRES(mMutex);
  void clearAllBuffsLocked() REQUIRES(mMutex);
  // Null when the ring is full.
  Buffer* getCurrentWriteBuffer() REQUIRES(mMutex);
  // Null when it is empty.
  Buffer* getCurrentReadBuffer() REQUIRES(mMutex);
  void updateTotalBytesInQueue(int len, Change change) REQUIRES(mMutex);
  bool isFull() const REQUIRES(mMutex) { return mWritePosition && !mWritePosition->free; }
  bool waitForMore(int sizeInBytes, const std::atomic<bool>* cancelled) REQUIRES(mMutex);
  int readFromNode(int sizeInBytes, char* out) REQUIRES(mMutex);
  int gather(int sizeInBytes, char* out) REQUIRES(mMutex);
  int consume(int wanted, char* out) REQUIRES(mMutex);

  PlatformMutex mMutex{lock_order::kJitterBuffer};
  std::unique_ptr<Buffer[]> mNodes GUARDED_BY(mMutex);
  std::unique_ptr<char[]> mStorage GUARDED_BY(mMutex);
  // The nodes from the read position up to the write position hold data, and the others are free.
  // Both are null without a ring.
  Buffer* mReadPosition GUARDED_BY(mMutex) = nullptr;
  Buffer* mWritePosition GUARDED_BY(mMutex) = nullptr;
  int mNbuffs GUARDED_BY(mMutex) = 0;
  int mNodeBytes GUARDED_BY(mMutex) = 0;
  int mIplSizeInBytes GUARDED_BY(mMutex) = 0;
  int mPayloadType GUARDED_BY(mMutex) = kNoPayloadType;
  bool mIplReached GUARDED_BY(mMutex) = false;
  int mTotalBytesToRead GUARDED_BY(mMutex) = 0;
  bool mQuit GUARDED_BY(mMutex) = false;
  // Tells a wake-up from a spurious return of the wait, and an emptying from a write.
  uint64_t mWakeUps GUARDED_BY(mMutex) = 0;
  uint64_t mEmptyings GUARDED_BY(mMutex) = 0;
};
