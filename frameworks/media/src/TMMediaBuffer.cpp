#include "TMMediaBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Logging.h"
#include "TMMediaMngr.h"

QEL_LOG_MODULE(QEL_MOD_MEDIA);

TMMediaBuffer::Buffer::Buffer() { QEL_INFO("Buffer::Buffer"); }

TMMediaBuffer::Buffer::~Buffer() { QEL_INFO("Buffer::~Buffer"); }

void TMMediaBuffer::Buffer::makePacketWriteable() {
  length = 0;
  offset = 0;
  free = true;
}

TMMediaBuffer::TMMediaBuffer() { QEL_DEBUG("TMMediaBuffer::TMMediaBuffer << %08x", logId(this)); }

TMMediaBuffer::~TMMediaBuffer() {
  QEL_DEBUG("TMMediaBuffer::~TMMediaBuffer << %08x", logId(this));
  deInit();
}

bool TMMediaBuffer::init(int sizeInBytes, int noBuffs, int iplInBytes, int payloadType) {
  ScopedLock lock(mMutex);
  QEL_DEBUG("TMMediaBuffer::init sizeInBytes=%d noBuffs=%d iplInbytes=%d", sizeInBytes, noBuffs,
            iplInBytes);
  if (mNodes) deInitLocked();
  if (sizeInBytes < 1) {
    sizeInBytes = kDefaultNodeBytes;
    QEL_DEBUG(" Make default sizeInBytes=%d ", sizeInBytes);
  }
  if (noBuffs < 1) {
    noBuffs = kDefaultNodes;
    QEL_DEBUG(" Make default noBuffs=%d ", noBuffs);
  }
  if (!allocBuffer(noBuffs, sizeInBytes)) {
    QEL_ERROR("TMMediaBuffer::init cannot allocate %d nodes of %d bytes", noBuffs, sizeInBytes);
    return false;
  }
  if (const int capacity = noBuffs * sizeInBytes; iplInBytes < 1 || iplInBytes > capacity) {
    iplInBytes = kDefaultIplBytes;
    QEL_DEBUG(" Make default iplInbytes=%d tot %d", iplInBytes, capacity);
  }
  mNbuffs = noBuffs;
  mNodeBytes = sizeInBytes;
  mIplSizeInBytes = iplInBytes;
  mPayloadType = payloadType;
  mReadPosition = mWritePosition = mNodes.get();
  mQuit = false;
  return true;
}

bool TMMediaBuffer::allocBuffer(int count, int len) {
  QEL_INFO("TMMediaBuffer::allocBuffer Enter len=%d", len);
  if (count * (len + int64_t{sizeof(Buffer)}) > kMaxRingBytes) return false;
  std::unique_ptr<Buffer[]> nodes(new (std::nothrow) Buffer[count]);
  const auto nodeBytes = static_cast<size_t>(len);
  std::unique_ptr<char[]> storage(new (std::nothrow) char[count * nodeBytes]);
  if (!nodes || !storage) return false;
  for (int i = 0; i < count; ++i) {
    nodes[i].data = &storage[i * nodeBytes];
    nodes[i].next = &nodes[(i + 1) % count];
  }
  mNodes = std::move(nodes);
  mStorage = std::move(storage);
  return true;
}

void TMMediaBuffer::deInit() {
  ScopedLock lock(mMutex);
  deInitLocked();
}

void TMMediaBuffer::deInitLocked() {
  QEL_DEBUG("TMMediaBuffer::deInit << %08x -> mNbuffs:%d", logId(this), mNbuffs);
  if (!mNodes) {
    QEL_WARN("Both are already NULL W:%08x R:%08x", logId(mWritePosition), logId(mReadPosition));
    return;
  }
  mNodes.reset();
  mStorage.reset();
  QEL_DEBUG("All Nodes Deleted");
  mReadPosition = mWritePosition = nullptr;
  ++mEmptyings;
  mNbuffs = mNodeBytes = mIplSizeInBytes = mTotalBytesToRead = 0;
  mPayloadType = kNoPayloadType;
  mIplReached = false;
  mQuit = true;
  wakeReaderLocked();
}

int TMMediaBuffer::write(int sizeInBytes, const void* data, int payloadType, int seq, int ts) {
  QEL_ASSERT_THREAD(TMMediaMngr::isForPollerThread(),
                    "a jitter buffer is written on the poller's thread");
  ScopedLock lock(mMutex);
  if (sizeInBytes < 1 || !data || sizeInBytes > mNbuffs * mNodeBytes) {
    QEL_WARN("sizeInBytes[%d], seq[%d]", sizeInBytes, seq);
    return 0;
  }
  if (payloadType != mPayloadType) {
    QEL_INFO("The ring holds payload type %d, not %d", mPayloadType, payloadType);
    return kOtherPayloadType;
  }
  int stored = 0;
  while (stored < sizeInBytes) {
    Buffer* node = getCurrentWriteBuffer();
    if (!node) break;
    node->length = std::min(sizeInBytes - stored, mNodeBytes);
    std::memcpy(node->data, static_cast<const char*>(data) + stored, node->length);
    node->payloadType = payloadType;
    node->sequence = seq;
    node->timestamp = ts;
    node->free = false;
    stored += node->length;
    updateTotalBytesInQueue(node->length, Change::kWritten);
  }
  wakeReaderLocked();
  return stored;
}

int TMMediaBuffer::read(int sizeInBytes, char* out, int payloadType,
                        const std::atomic<bool>* cancelled) {
  ScopedLock lock(mMutex);
  if (!mNodes) {
    QEL_WARN("Read :Some Index is already NULL W:%08x R:%08x", logId(mWritePosition),
             logId(mReadPosition));
    return 0;
  }
  if (payloadType != mPayloadType) {
    QEL_INFO("The ring holds payload type %d, not %d", mPayloadType, payloadType);
    return 0;
  }
  if (!mIplReached) {
    // Small packets fill the nodes without ever passing the level.
    mIplReached = mTotalBytesToRead > mIplSizeInBytes || isFull();
    QEL_INFO(
        " read::NoIPL Bytes Bytes Read sizeInBytes[%d], mIplSizeInBytes[%d] mTotalBytesToRead[%d]",
        sizeInBytes, mIplSizeInBytes, mTotalBytesToRead);
    // Playing starts with this read: silence now would leave a full ring to drop the next packet.
    if (!mIplReached) return 0;
  }
  // A full ring would have to drop the packet that the reader waited for.
  if (mTotalBytesToRead < sizeInBytes && !isFull() && !waitForMore(sizeInBytes, cancelled)) {
    return 0;
  }

  const Buffer* node = getCurrentReadBuffer();
  if (!node || sizeInBytes < 1 || !out) return 0;
  const bool nodeSuffices = node->length - node->offset >= sizeInBytes;
  return nodeSuffices ? readFromNode(sizeInBytes, out) : gather(sizeInBytes, out);
}

// Returns whether the read is to go on.
bool TMMediaBuffer::waitForMore(int sizeInBytes, const std::atomic<bool>* cancelled) {
  QEL_INFO(" read::Not   Enough Bytes sizeInBytes[%d],mTotalBytesToRead[%d]", sizeInBytes,
           mTotalBytesToRead);
  const auto isCancelled = [&] { return cancelled && *cancelled; };
  const uint64_t wakeUps = mWakeUps;
  const uint64_t emptyings = mEmptyings;
  while (mWakeUps == wakeUps && !isCancelled()) mMutex.condWait();

  if (mQuit) {
    QEL_INFO(" read::Not   Enough Bytes need to Quit");
    return false;
  }
  // What came after an emptying waits for the playout level, like the start of a stream.
  if (isCancelled() || mEmptyings != emptyings) {
    QEL_INFO(" read::No Bytes Read sizeInBytes[%d], Buff[%x]", sizeInBytes, logId(mReadPosition));
    return false;
  }
  return true;
}

void TMMediaBuffer::wakeReader() {
  ScopedLock lock(mMutex);
  wakeReaderLocked();
}

void TMMediaBuffer::wakeReaderLocked() {
  ++mWakeUps;
  mMutex.condBroadcast();
}

int TMMediaBuffer::readFromNode(int sizeInBytes, char* out) {
  const Buffer& node = *mReadPosition;
  const bool partial = node.length > sizeInBytes;
  consume(sizeInBytes, out);
  if (partial) {
    QEL_INFO(" read::Partial Read :sizeInBytes[%d],seq[%d],Buff[%x]", sizeInBytes, node.sequence,
             logId(&node));
  }
  if (partial && node.free) {
    QEL_INFO(" read::Partial Read : Full Buffer is Read sizeInBytes[%d], seq[%d], Buff[%x]",
             sizeInBytes, node.sequence, logId(&node));
  }
  return sizeInBytes;
}

int TMMediaBuffer::gather(int sizeInBytes, char* out) {
  int gathered = 0;
  for (int visited = 0; gathered < sizeInBytes; ++visited) {
    const Buffer& node = *mReadPosition;
    if (visited == mNbuffs) {
      QEL_INFO(" read::The size needed is not found in the entire Media Que");
      break;
    }
    if (node.free) {
      QEL_INFO(" read::Buffer is free, Wait for Next Packet seq %d", node.sequence);
      break;
    }
    gathered += consume(sizeInBytes - gathered, out + gathered);
    if (node.free) {
      QEL_INFO(
          " read::MultiPacket read :Full seq[%d] ts[%d] bytesInBufStilltoRead= %d "
          "bytesAlreadyRead = %d",
          node.sequence, node.timestamp, sizeInBytes - gathered, gathered);
    } else {
      QEL_INFO(
          " read::MultiPacket read : Patially seq[%d] ts[%d] totalBytesStilltoRead= %d "
          "bytesAlreadyRead = %d",
          node.sequence, node.timestamp, sizeInBytes - gathered, gathered);
    }
  }
  return gathered;
}

// Takes up to `wanted` bytes from the node at the read position, and frees it when it is used up.
int TMMediaBuffer::consume(int wanted, char* out) {
  Buffer& node = *mReadPosition;
  const int count = std::min(wanted, node.length - node.offset);
  std::memcpy(out, node.data + node.offset, count);
  node.offset += count;
  updateTotalBytesInQueue(count, Change::kRead);
  if (node.offset == node.length) {
    node.makePacketWriteable();
    mReadPosition = node.next;
  }
  return count;
}

TMMediaBuffer::Buffer* TMMediaBuffer::getCurrentWriteBuffer() {
  if (isFull()) return nullptr;
  Buffer* node = mWritePosition;
  mWritePosition = node->next;
  return node;
}

TMMediaBuffer::Buffer* TMMediaBuffer::getCurrentReadBuffer() {
  if (mReadPosition->free) {
    QEL_INFO(" The size needed is not found in the entire Media Que");
    return nullptr;
  }
  QEL_INFO(" getCurrentReadBuffer No Loop buf [0x%x],seqNum [%d],ts[%d]", logId(mReadPosition),
           mReadPosition->sequence, mReadPosition->timestamp);
  return mReadPosition;
}

void TMMediaBuffer::updateTotalBytesInQueue(int len, Change change) {
  if (change == Change::kWritten) {
    mTotalBytesToRead += len;
    QEL_INFO("updateTotalBytesInQueue :: WRITE len %d tot %d", len, mTotalBytesToRead);
  } else {
    mTotalBytesToRead -= len;
    QEL_INFO("updateTotalBytesInQueue :: READ len %d tot %d", len, mTotalBytesToRead);
  }
}

void TMMediaBuffer::clearAllBuffs() {
  ScopedLock lock(mMutex);
  clearAllBuffsLocked();
}

void TMMediaBuffer::clearAllBuffsLocked() {
  QEL_DEBUG("TMMediaBuffer::clearAllBuffs << %08x", logId(this));
  if (!mNodes) {
    QEL_WARN("Some Index is already NULL W:%08x R:%08x", logId(mWritePosition),
             logId(mReadPosition));
    return;
  }
  for (Buffer* node = mReadPosition; !node->free; node = node->next) node->makePacketWriteable();
  mWritePosition = mReadPosition;
  ++mEmptyings;
  mIplReached = false;
  mTotalBytesToRead = 0;
  wakeReaderLocked();
}

void TMMediaBuffer::checkIplArrivedAndClear() {
  ScopedLock lock(mMutex);
  QEL_DEBUG("TMMediaBuffer::checkIplArrivedAndClear : Enter tot %d ipl %d", mTotalBytesToRead,
            mIplSizeInBytes);
  if (!mIplReached && mTotalBytesToRead < mIplSizeInBytes && !isFull()) clearAllBuffsLocked();
}
