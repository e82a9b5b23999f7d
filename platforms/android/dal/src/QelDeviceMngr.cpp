#include "QelDeviceMngr.h"

#include "LibraryScope.h"
#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_DAL);

namespace {

constexpr char kNoHost[] = "mpJObj is NULL ";

// Returns `without` when there is no host object.
template <class Result, class Call>
Result callHost(IJQelDeviceMngr* host, Result without, Call call) {
  if (!host) return without;
  const LibraryScope inHost;
  return call(*host);
}

}  // namespace

void QelDeviceMngr::Counting::acquiring(int count) {
  QEL_INFO("QelDeviceMngr::createInstance() mSRefCnt = %d ", count);
}

QelDeviceMngr* QelDeviceMngr::createInstance() { return Instance::acquire(); }

QelDeviceMngr* QelDeviceMngr::getInstance() { return Instance::get(); }

void QelDeviceMngr::releaseInstance() { Instance::release(); }

IJQelDeviceMngr* QelDeviceMngr::hostOr(const char* complaint) const {
  if (!mImpl.host()) QEL_ERROR("%s", complaint);
  return mImpl.host();
}

bool QelDeviceMngr::init(void* hostDeviceMngr) {
  mImpl.setJDevMngrObj(static_cast<IJQelDeviceMngr*>(hostDeviceMngr));
  return init();
}

bool QelDeviceMngr::init() {
  QEL_TRACE();
  return callHost(hostOr("QelDeviceMngr::init  exit.return false"), false,
                  [](IJQelDeviceMngr& host) { return host.init() == QEL_SUCCESS; });
}

bool QelDeviceMngr::deinit() {
  QEL_TRACE();
  return callHost(hostOr(kNoHost), false,
                  [](IJQelDeviceMngr& host) { return host.deinit() == QEL_SUCCESS; });
}

const QelDisplayInfo* QelDeviceMngr::getDisplayInfo() const {
  ScopedLock lock(mInfoMutex);
  if (!mDisplayInfo) {
    QelDisplayInfo info{};
    const bool filled = callHost(hostOr(kNoHost), false, [&](IJQelDeviceMngr& host) {
      return host.getDisplayInfo(&info) == QEL_SUCCESS;
    });
    if (!filled) return nullptr;
    mDisplayInfo = info;
  }
  return &*mDisplayInfo;
}

bool QelDeviceMngr::registerDeviceEvents(QelDeviceEvtListener* listener, int mask) {
  return mImpl.registerDeviceEvt(listener, mask);
}

bool QelDeviceMngr::unregisterDeviceEvents(QelDeviceEvtListener* listener, int mask) {
  return mImpl.unregisterDeviceEvt(listener, mask);
}

int QelDeviceMngr::getDeviceStatus(unsigned feature) {
  return callHost(hostOr(kNoHost), int{QEL_FAILURE},
                  [&](IJQelDeviceMngr& host) { return host.getDeviceStatus(feature); });
}

int QelDeviceMngr::setDeviceStatus(unsigned feature, unsigned value) {
  return callHost(hostOr(kNoHost), int{QEL_FAILURE},
                  [&](IJQelDeviceMngr& host) { return host.setDeviceStatus(feature, value); });
}

int QelDeviceMngr::resetOrientation() {
  return callHost(hostOr(kNoHost), int{QEL_FAILURE},
                  [&](IJQelDeviceMngr& host) { return host.resetOrientation(); });
}

int QelDeviceMngr::notifyContentRules(unsigned rules) {
  return callHost(hostOr(kNoHost), int{QEL_FAILURE},
                  [&](IJQelDeviceMngr& host) { return host.notifyContentRules(rules); });
}

int QelDeviceMngr::getNativeDimension(uint16_t& width, uint16_t& height) {
  return callHost(hostOr("QelDeviceMngr::getNativeDimension() ERROR"), int{QEL_FAILURE},
                  [&](IJQelDeviceMngr& host) { return host.getNativeDimension(width, height); });
}

int QelDeviceMngr::getFramebufferOf(int screen, int height, int width, uint8_t* buffer) {
  return callHost(
      hostOr("QelDeviceMngr::getFramebufferOf() ERROR"), int{QEL_FAILURE},
      [&](IJQelDeviceMngr& host) { return host.getFramebufferOf(screen, height, width, buffer); });
}

int QelDeviceMngr::setLockedDisplay(bool locked) {
  return callHost(hostOr("QelDeviceMngr::setLockedDisplay() ERROR"), int{QEL_FAILURE},
                  [&](IJQelDeviceMngr& host) { return host.setLockedDisplay(locked); });
}

bool QelDeviceMngr::initCallAudio(Callback* callEvents) {
  return callHost(hostOr("QelDeviceMngr::initCallAudio()NULL "), false, [&](IJQelDeviceMngr& host) {
    host.initCallAudio(callEvents);
    return true;
  });
}

bool QelDeviceMngr::deInitCallAudio() {
  return callHost(hostOr("QelDeviceMngr::deInitCallAudio()NULL "), false,
                  [&](IJQelDeviceMngr& host) {
                    host.deInitCallAudio();
                    return true;
                  });
}

bool QelDeviceMngr::handleRTPServer(unsigned on) {
  return callHost(hostOr(kNoHost), false, [&](IJQelDeviceMngr& host) {
    host.handleRTPServer(on);
    return true;
  });
}

bool QelDeviceMngr::handleRTPClient(unsigned on) {
  return callHost(hostOr(kNoHost), false, [&](IJQelDeviceMngr& host) {
    host.handleRTPClient(on);
    return true;
  });
}
