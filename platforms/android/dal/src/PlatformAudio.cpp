#include "PlatformAudio.h"

#include <memory>
#include <mutex>
#include <utility>

#include "Logging.h"
#include "PlatformAudioClient.h"
#include "PlatformAudioServer.h"
#include "StaticMutex.h"

QEL_LOG_MODULE(QEL_MOD_DAL);

// For the device manager's call events. Nothing registers it, and it ignores them: the host reports
// a call with setCallActive().
class PlatformAudio::CallEventCallback final : public Callback {
 public:
  void setOwner(PlatformAudio* owner) { m_pOwner = owner; }
  int cb(int /*evt*/, void* /*data*/) override { return QEL_SUCCESS; }

 private:
  std::atomic<PlatformAudio*> m_pOwner = nullptr;
};

namespace {

// What stands behind the handle between its creation and its release.
struct Bridge {
  std::atomic<bool> mIsCallActive = false;
  PlatformAudio::Server mServer{mIsCallActive};
  PlatformAudio::Client mClient{mIsCallActive};
  PlatformAudio::CallEventCallback mCallEventCb;
};

using SharedBridge = std::shared_ptr<Bridge>;

StaticMutex gBridgeMutex;
SharedBridge* gBridge = nullptr;

// Each call holds a share, so that a release on another thread cannot pull the bridge from under
// it.
SharedBridge currentBridge() {
  const std::lock_guard lock(gBridgeMutex);
  return gBridge ? *gBridge : nullptr;
}

}  // namespace

std::atomic<PlatformAudio*> PlatformAudio::mSelf = nullptr;

PlatformAudio* PlatformAudio::createInstance() {
  QEL_INFO("createInstance()");
  static PlatformAudio handle;
  const std::lock_guard lock(gBridgeMutex);
  if (!gBridge) gBridge = new SharedBridge(new Bridge);
  mSelf = &handle;
  return &handle;
}

PlatformAudio* PlatformAudio::getInstance() {
  QEL_INFO("getInstance()");
  return mSelf;
}

void PlatformAudio::releaseInstance() {
  QEL_INFO("releaseInstance()");
  std::unique_ptr<SharedBridge> bridge;
  {
    const std::lock_guard lock(gBridgeMutex);
    bridge.reset(std::exchange(gBridge, nullptr));
    mSelf = nullptr;
  }
  if (!bridge) return;
  (*bridge)->mServer.release();
  (*bridge)->mClient.release();
}

int PlatformAudio::startServer(Callback* cb, int payloadType) {
  const SharedBridge bridge = currentBridge();
  if (!bridge) return QEL_FAILURE;
  bridge->mCallEventCb.setOwner(this);
  return bridge->mServer.start(cb, payloadType);
}

void PlatformAudio::stopServer() {
  if (const SharedBridge bridge = currentBridge()) bridge->mServer.stop();
}

int PlatformAudio::startClient(Callback* cb, int payloadType) {
  const SharedBridge bridge = currentBridge();
  return bridge ? bridge->mClient.start(cb, payloadType) : QEL_FAILURE;
}

void PlatformAudio::stopClient() {
  if (const SharedBridge bridge = currentBridge()) bridge->mClient.stop();
}

void PlatformAudio::setCallActive(QEL_FLAG active) {
  QEL_INFO(" setCallActive =%d", active);
  if (const SharedBridge bridge = currentBridge()) bridge->mIsCallActive = active == QEL_TRUE;
}

void PlatformAudio::pauseClient() {
  if (const SharedBridge bridge = currentBridge()) bridge->mClient.pause();
}

void PlatformAudio::resumeClient() {
  if (const SharedBridge bridge = currentBridge()) bridge->mClient.resume();
}

void PlatformAudio::clientSendData(void* buf, int len, const QelAudioStreamConfig* phoneFormat) {
  if (const SharedBridge bridge = currentBridge()) {
    bridge->mClient.sendData(static_cast<char*>(buf), len, *phoneFormat);
  }
}

void PlatformAudio::clientSendData(void* buf, int len, int payloadType,
                                   const QelAudioStreamConfig* phoneFormat) {
  if (const SharedBridge bridge = currentBridge()) {
    bridge->mClient.sendData(static_cast<char*>(buf), len, payloadType, *phoneFormat);
  }
}

void PlatformAudio::clientSendSilence(int len) {
  if (const SharedBridge bridge = currentBridge()) bridge->mClient.sendSilence(len);
}
