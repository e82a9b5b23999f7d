#include "VNCSocketReader.h"

#include <cerrno>
#include <memory>
#include <utility>

#include "EventData.h"
#include "Logging.h"
#include "PlatformNwkPoller.h"
#include "TMVNCConnection.h"
#include "TMVNCManager.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

VNCSocketReader::VNCSocketReader(PlatformSocket& socket, const ProxyPtr<VNCConnCallback>& target)
    : mSocket(socket), mTarget(target) {}

bool VNCSocketReader::start() {
  ScopedLock lock(mMutex);
  return resume();
}

bool VNCSocketReader::chunkDone() {
  ScopedLock lock(mMutex);
  --mQueuedChunks;
  const bool caughtUp = mReading == Reading::kPaused && mQueuedChunks <= kMaxQueuedChunks / 2;
  return !caughtUp || resume();
}

bool VNCSocketReader::resume() {
  PlatformNwkPoller* poller = PlatformNwkPoller::getInstance();
  const bool registered = poller && poller->addEvtHandler(&mSocket, this) == QEL_SUCCESS;
  mReading = registered ? Reading::kOn : Reading::kEnded;
  return registered;
}

void VNCSocketReader::stop() {
  {
    // A notification that took the socket off the poller was over when it let go of this lock.
    ScopedLock lock(mMutex);
    if (std::exchange(mReading, Reading::kEnded) != Reading::kOn) return;
  }
  PlatformNwkPoller::getInstance()->removeEvtHandler(&mSocket, this);
}

void VNCSocketReader::handleEvents(int /*descriptor*/, void* data) {
  ScopedLock lock(mMutex);
  if (mReading != Reading::kOn) return;

  auto chunk = std::make_unique<VNCClientInfo>();
  const int evt = chunk->evt = static_cast<int>(fromEventData(data));
  if (evt == EVT_READ && !read(*chunk)) return;
  if (TMVNCManager::getVNCCoreTask()->postMsg(mTarget, evt, std::move(chunk)) != QEL_SUCCESS) {
    QEL_ERROR("TMVNCConnection::handleEvents postMsg failed ");
  }
}

// Returns whether there is anything to report.
bool VNCSocketReader::read(VNCClientInfo& chunk) {
  chunk.len = mSocket.recvStream(chunk.pui8Msg, sizeof chunk.pui8Msg, MSG_DONTWAIT);
  if (chunk.len < 0 && errno == EAGAIN) return false;

  ++mQueuedChunks;
  if (chunk.len < 1) {
    mReading = Reading::kEnded;
  } else if (mQueuedChunks >= kMaxQueuedChunks) {
    QEL_INFO("VNCSocketReader: %d chunks are queued, reading pauses", mQueuedChunks);
    mReading = Reading::kPaused;
  }
  if (mReading != Reading::kOn) PlatformNwkPoller::getInstance()->removeEvtHandler(&mSocket, this);
  return true;
}
