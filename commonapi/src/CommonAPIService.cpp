// The service's life, the connection, the modes and the requests that go on to the desktop.

#include "CommonAPIService.h"

#include <map>
#include <utility>

#include "CommonAPIState.h"
#include "EventData.h"
#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_PLATFORM);

namespace {

// Device-status words.
constexpr int kMicOn = 0xC00;
constexpr int kMicOff = 0x800;
constexpr int kVoiceOn = 0x300;
constexpr int kVoiceOff = 0x200;

// Keys are printed as signed numbers, which is how hosts parse them.
std::string toText(const std::map<unsigned, unsigned>& keyMap) {
  std::string text;
  for (const auto& [clientKey, serverKey] : keyMap) {
    text += std::to_string(static_cast<int>(clientKey)) + '=';
    text += std::to_string(static_cast<int>(serverKey)) + ';';
  }
  return text;
}

int ignoreRequest(PlatformMutex& mutex, const char* name, int argument) {
  ScopedLock lock(mutex);
  QEL_INFO(" %s : %d ", name, argument);
  return 0;
}

}  // namespace

std::atomic<CommonAPIService*> CommonAPIService::mSelf = nullptr;

CommonAPIService::CommonAPIService() : mState(std::make_unique<State>()) {}

CommonAPIService::~CommonAPIService() = default;

CommonAPIService* CommonAPIService::createInstance() {
  if (mSelf) {
    QEL_ERROR(" createInstance: Instance Already Created");
    return mSelf;
  }
  // Where the host has made none, several of the library's threads may get here at once.
  auto* created = new CommonAPIService;
  if (CommonAPIService* none = nullptr; !mSelf.compare_exchange_strong(none, created)) {
    delete created;
  }
  return mSelf;
}

CommonAPIService* CommonAPIService::getInstance() {
  if (mSelf) return mSelf;
  QEL_ERROR(" getInstance : Self is null ");
  return createInstance();
}

void CommonAPIService::releaseInstance() {
  if (!mSelf) QEL_ERROR(" releaseInstance : already null ");
  delete mSelf.exchange(nullptr);
}

void CommonAPIService::registerCb(Callback* cb) {
  QEL_TRACE();
  if (!cb) {
    QEL_ERROR(" registerCb : Input is null ");
    return;
  }
  ScopedLock lock(mState->mMutex);
  mState->mExtCallback = cb;
}

void CommonAPIService::setServerDesktopObj(ServiceDesktop* desktop) {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  mState->m_pServerDesktopObj = desktop;
}

void CommonAPIService::setEstbRemoteDisplayConn(QEL_FLAG established) {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  QEL_INFO(" setEstbRemoteDisplayConn : %d ", established);
  mState->mRemoteDisplay = established;
  mState->notifyHost(COMMON_API_EVT_REMOTE_DISPLAY, toEventData(established));
}

QEL_FLAG CommonAPIService::getEstbRemoteDisplayConn() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  return toFlag(mState->mRemoteDisplay == QEL_TRUE);
}

void CommonAPIService::setMLVersionInfo(const VersionInfo_Tag& version) {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  QEL_INFO(" setMLVersionInfo : %u.%u ", version.major, version.minor);
  mState->mClientVersion = version;
  mState->notifyHost(COMMON_API_EVT_ML_VERSION, &mState->mClientVersion);
}

void CommonAPIService::setNightMode(QEL_FLAG on) {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  if (std::exchange(mState->mNightMode, on) == on) {
    QEL_INFO(" setNightMode : Same as Prev %d ", on);
    return;
  }
  mState->notifyHost(COMMON_API_EVT_NIGHT_MODE, toEventData(on));
}

void CommonAPIService::resetNightMode() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  mState->mNightMode = QEL_FALSE;
  mState->notifyHost(COMMON_API_EVT_NIGHT_MODE, toEventData(QEL_FALSE));
}

QEL_FLAG CommonAPIService::getNightMode() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  return mState->mNightMode;
}

void CommonAPIService::setDriveMode(QEL_FLAG on) {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  if (std::exchange(mState->mDriveMode, on) == on) {
    QEL_INFO(" setDriveMode : Same as Prev  %d ", on);
    return;
  }
  mState->notifyHost(COMMON_API_EVT_DRIVE_MODE, toEventData(on));
}

QEL_FLAG CommonAPIService::getDriveMode() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  return mState->mDriveMode;
}

void CommonAPIService::setMicMode(QEL_FLAG mic, QEL_FLAG voice) {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  if (mState->mMicMode.micEnabled == mic) {
    QEL_INFO(" setMicMode :  Same as Prev %d, %d", mic, voice);
    return;
  }
  mState->mMicMode = {mic, voice};
  MicMode_Tag record = mState->mMicMode;
  mState->notifyHost(COMMON_API_EVT_MIC_MODE, &record);
}

QEL_FLAG CommonAPIService::getMicStatus() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  return mState->mMicMode.micEnabled;
}

int CommonAPIService::prepareVoiceEngine() {
  QEL_TRACE();
  Callback* callback = mState->mExtCallback;
  if (!callback) return 0;
  const LibraryScope inHost;
  return callback->cb(COMMON_API_EVT_PREPARE_VOICE_ENGINE, nullptr);
}

int CommonAPIService::enableMicOnClient(unsigned mic, unsigned voice) {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  QEL_INFO(" CommonAPIService  enableMicOnClient  %d, %d", mic, voice);
  ServiceDesktop* desktop = mState->m_pServerDesktopObj;
  if (!desktop || mState->mRemoteDisplay != QEL_TRUE) {
    QEL_ERROR(" m_pServerDesktopObj  is  NULL or vnc is not connected");
    return 0;
  }
  desktop->handleExtDevStatusRqst(mic == 1 ? kMicOn : kMicOff, voice == 1 ? kVoiceOn : kVoiceOff);
  return 1;
}

int CommonAPIService::setDisplaySurface(void* surface) {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  ServiceDesktop* desktop = mState->m_pServerDesktopObj;
  return desktop ? desktop->setDisplaySurface(surface) : 0;
}

std::string CommonAPIService::getEventMapping() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  if (!mState->m_pServerDesktopObj) {
    QEL_INFO(" m_pServerDesktopObj  is  NULL");
    return {};
  }
  std::map<unsigned, unsigned> keyMap;
  mState->m_pServerDesktopObj->handleExtEventMapRqst(keyMap);
  if (keyMap.empty()) {
    QEL_INFO(" CommonAPIService  eventMap is empty");
    return {};
  }
  std::string text = toText(keyMap);
  QEL_INFO(" CommonAPIService: conevrting eventMap to string %s", text.c_str());
  return text;
}

uint32_t CommonAPIService::getVkbSupport() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  if (!mState->m_pServerDesktopObj) {
    QEL_INFO(" m_pServerDesktopObj  is  NULL");
    return 0;
  }
  QelVncServerVkbConfig vkb{};
  mState->m_pServerDesktopObj->getVkbSupport(vkb);
  return uint32_t{vkb.isVkbAvail} | uint32_t{vkb.isVkbTocuh} << 8 | uint32_t{vkb.isVkbKnob} << 16 |
         uint32_t{vkb.isVkbDrive} << 24;
}

int CommonAPIService::getOrientationSwitchSupport(int orientation) {
  QEL_TRACE();
  return ignoreRequest(mState->mMutex, __func__, orientation);
}

int CommonAPIService::switchFbOrientation(int orientation) {
  QEL_TRACE();
  return ignoreRequest(mState->mMutex, __func__, orientation);
}

int CommonAPIService::setFbOrientationSupported(int orientation) {
  QEL_TRACE();
  return ignoreRequest(mState->mMutex, __func__, orientation);
}

int CommonAPIService::setKeyEventList(int* /*keys*/) {
  QEL_TRACE();
  return ignoreRequest(mState->mMutex, __func__, 0);
}
