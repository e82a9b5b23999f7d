#include "QelDeviceMngr.h"

#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_DAL);

namespace {

constexpr char kNoHost[] = "mpJObj is NULL ";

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
  IJQelDeviceMngr* host = hostOr("QelDeviceMngr::init  exit.return false");
  return host && host->init() == QEL_SUCCESS;
}

bool QelDeviceMngr::deinit() {
  QEL_TRACE();
  IJQelDeviceMngr* host = hostOr(kNoHost);
  return host && host->deinit() == QEL_SUCCESS;
}

const QelDisplayInfo* QelDeviceMngr::getDisplayInfo() const {
  ScopedLock lock(mInfoMutex);
  if (!mDisplayInfo) {
    IJQelDeviceMngr* host = hostOr(kNoHost);
    QelDisplayInfo info{};
    if (!host || host->getDisplayInfo(&info) != QEL_SUCCESS) return nullptr;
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
  IJQelDeviceMngr* host = hostOr(kNoHost);
  return host ? host->getDeviceStatus(feature) : QEL_FAILURE;
}

int QelDeviceMngr::setDeviceStatus(unsigned feature, unsigned value) {
  IJQelDeviceMngr* host = hostOr(kNoHost);
  return host ? host->setDeviceStatus(feature, value) : QEL_FAILURE;
}

int QelDeviceMngr::resetOrientation() {
  IJQelDeviceMngr* host = hostOr(kNoHost);
  return host ? host->resetOrientation() : QEL_FAILURE;
}

int QelDeviceMngr::notifyContentRules(unsigned rules) {
  IJQelDeviceMngr* host = hostOr(kNoHost);
  return host ? host->notifyContentRules(rules) : QEL_FAILURE;
}

int QelDeviceMngr::getNativeDimension(uint16_t& width, uint16_t& height) {
  IJQelDeviceMngr* host = hostOr("QelDeviceMngr::getNativeDimension() ERROR");
  return host ? host->getNativeDimension(width, height) : QEL_FAILURE;
}

int QelDeviceMngr::getFramebufferOf(int screen, int height, int width, uint8_t* buffer) {
  IJQelDeviceMngr* host = hostOr("QelDeviceMngr::getFramebufferOf() ERROR");
  return host ? host->getFramebufferOf(screen, height, width, buffer) : QEL_FAILURE;
}

int QelDeviceMngr::setLockedDisplay(bool locked) {
  IJQelDeviceMngr* host = hostOr("QelDeviceMngr::setLockedDisplay() ERROR");
  return host ? host->setLockedDisplay(locked) : QEL_FAILURE;
}

bool QelDeviceMngr::initCallAudio(Callback* callEvents) {
  IJQelDeviceMngr* host = hostOr("QelDeviceMngr::initCallAudio()NULL ");
  if (host) host->initCallAudio(callEvents);
  return host != nullptr;
}

bool QelDeviceMngr::deInitCallAudio() {
  IJQelDeviceMngr* host = hostOr("QelDeviceMngr::deInitCallAudio()NULL ");
  if (host) host->deInitCallAudio();
  return host != nullptr;
}

bool QelDeviceMngr::handleRTPServer(unsigned on) {
  IJQelDeviceMngr* host = hostOr(kNoHost);
  if (host) host->handleRTPServer(on);
  return host != nullptr;
}

bool QelDeviceMngr::handleRTPClient(unsigned on) {
  IJQelDeviceMngr* host = hostOr(kNoHost);
  if (host) host->handleRTPClient(on);
  return host != nullptr;
}
