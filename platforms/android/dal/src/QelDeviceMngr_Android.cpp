#include "QelDeviceMngr_Android.h"

#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_DAL);

QelDeviceMngr_Android::~QelDeviceMngr_Android() {
  if (mpJObj) QEL_ERROR("~QelDeviceMngr_Android ::mpJObj != NULL");
  // First, because the host may call onEvent() until its object is gone.
  mpJObj.reset();
}

void QelDeviceMngr_Android::setJDevMngrObj(IJQelDeviceMngr* host) {
  // An object that is replaced is not destroyed: an input interface may still be using it.
  if (mpJObj.release()) QEL_ERROR("setJDevMngrObj :: test mpJObj !=NULL");
  mpJObj.reset(host);
}

bool QelDeviceMngr_Android::registerDeviceEvt(QelDeviceEvtListener* listener, int mask) {
  {
    ScopedLock lock(mMutex);
    if (!mListener) mListener = listener;
    const bool accepted = listener && listener == mListener;
    if (accepted) mEvts |= mask;
    QEL_INFO("registerDeviceEvt:: mEvts is %d ", mEvts);
    if (!accepted) return false;
  }
  if (!mpJObj || mpJObj->registerEvent(this, mask) == QEL_FAILURE) {
    QEL_ERROR("registerDeviceEvt:: FAILED registerEvent");
    return false;
  }
  return true;
}

bool QelDeviceMngr_Android::unregisterDeviceEvt(QelDeviceEvtListener* listener, int mask) {
  QelDeviceEvtListener* stillListening = this;
  {
    ScopedLock lock(mMutex);
    if (!listener || listener != mListener) return false;
    mEvts &= ~mask;
    QEL_INFO("unregisterDeviceEvt:: mEvts is %d ", mEvts);
    if (mEvts == 0) {
      QEL_INFO("QelDeviceMngr::unregisterDeviceEvt mEvts == 0");
      mListener = stillListening = nullptr;
    }
  }
  if (!mpJObj || mpJObj->unregisterEvent(stillListening, mask) == QEL_FAILURE) {
    QEL_ERROR("unregisterDeviceEvt:: FAILED unregisterEvent");
    return false;
  }
  return true;
}

void QelDeviceMngr_Android::onEvent(int evt, int param1, int param2, void* data) {
  ScopedLock lock(mMutex);
  if (mListener && (evt & mEvts) != 0) mListener->onEvent(evt, param1, param2, data);
}

void QelDeviceMngr_Android::onCallEvent(int /*evt*/, int /*param1*/, int /*param2*/,
                                        void* /*data*/) {
  QEL_ERROR("QelDeviceMngr::onCallEvent()");
}
