#include "QelTimer.h"

#include "Logging.h"
#include "QelPlatformTimer.h"

QEL_LOG_MODULE(QEL_MOD_PLATFORM);

QelTimer::~QelTimer() {
  QEL_INFO("~QelTimer() mExpiryTickMs: %d, mExpiryMs: %d", mExpiryTickMs.load(), mExpiryMs.load());
  QelPlatformTimer* service = QelPlatformTimer::getInstance();
  if (service && service->isPresent(this)) service->stopTimer(this);
}

int QelTimer::setExpiryValueMs(int ms) {
  mExpiryMs = ms;
  return QEL_SUCCESS;
}

int QelTimer::setExpiryValue(int ms) {
  QEL_TRACE();
  return setExpiryValueMs(ms);
}

int QelTimer::setExpiryValueNs(int /*ns*/) { return QEL_SUCCESS; }

int QelTimer::getExpiry() const {
  QEL_INFO("getExpiry() %d", mExpiryMs.load());
  return mExpiryMs;
}

void QelTimer::setExpiryTicksMs(uint32_t tick) {
  QEL_INFO("setExpiryTicksMs() %d", tick);
  mExpiryTickMs = tick;
}

uint32_t QelTimer::getExpiryTickMs() const {
  QEL_INFO("getExpiryTickMs() %d", mExpiryTickMs.load());
  return mExpiryTickMs;
}

int QelTimer::setExpiryCb(Callback* callback) {
  if (!callback) {
    QEL_ERROR("Expiry Callback is NULL");
    return QEL_FAILURE;
  }
  mExpiryCb = callback;
  return QEL_SUCCESS;
}

Callback* QelTimer::getExpiryCb() const {
  QEL_INFO("getExpiryCb() %x", logId(mExpiryCb));
  return mExpiryCb;
}

int QelTimer::startTimer() {
  QelPlatformTimer* service = QelPlatformTimer::getInstance();
  return checkConfigured() && service ? service->startTimer(this) : QEL_FAILURE;
}

int QelTimer::stopTimer() {
  QelPlatformTimer* service = QelPlatformTimer::getInstance();
  return checkConfigured() && service ? service->stopTimer(this) : QEL_FAILURE;
}

bool QelTimer::isTimerRunning() const {
  QelPlatformTimer* service = QelPlatformTimer::getInstance();
  const bool running = service && service->isPresent(this);
  QEL_INFO("isTimerRunning() %d", running);
  return running;
}

bool QelTimer::checkConfigured() const {
  if (mExpiryCb && mExpiryMs >= 0) return true;
  QEL_ERROR("Expiry Callback is NULL or expiry is not set %d", mExpiryMs.load());
  return false;
}
