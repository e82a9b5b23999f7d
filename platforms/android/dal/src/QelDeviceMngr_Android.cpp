#include "QelDeviceMngr_Android.h"

#include "LibraryScope.h"
#include "Logging.h"
#include "PlatformMutex.h"

QEL_LOG_MODULE(QEL_MOD_DAL);

struct QelDeviceMngr_Android::State {
  // Written by the controller's task alone, while no other thread uses the device manager.
  std::unique_ptr<IJQelDeviceMngr> mpJObj;

  // Held while an event is forwarded, so that unregistering waits for it. Never held while calling
  // the host, which may raise events under a lock of its own.
  PlatformMutex mMutex{lock_order::kDeviceEvents};
  QelDeviceEvtListener* mListener GUARDED_BY(mMutex) = nullptr;
  int mEvts GUARDED_BY(mMutex) = 0;
};

QelDeviceMngr_Android::QelDeviceMngr_Android() : mState(std::make_unique<State>()) {}

QelDeviceMngr_Android::~QelDeviceMngr_Android() {
  if (mState->mpJObj) QEL_ERROR("~QelDeviceMngr_Android ::mpJObj != NULL");
  // First, because the host may call onEvent() until its object is gone.
  const LibraryScope inHost;
  mState->mpJObj.reset();
}

void QelDeviceMngr_Android::setJDevMngrObj(IJQelDeviceMngr* host) {
  // An object that is replaced is not destroyed: an input interface may still be using it.
  if (mState->mpJObj.release()) QEL_ERROR("setJDevMngrObj :: test mpJObj !=NULL");
  mState->mpJObj.reset(host);
}

IJQelDeviceMngr* QelDeviceMngr_Android::host() const { return mState->mpJObj.get(); }

bool QelDeviceMngr_Android::registerDeviceEvt(QelDeviceEvtListener* listener, int mask) {
  State& state = *mState;
  {
    ScopedLock lock(state.mMutex);
    if (!state.mListener) state.mListener = listener;
    const bool accepted = listener && listener == state.mListener;
    if (accepted) state.mEvts |= mask;
    QEL_INFO("registerDeviceEvt:: mEvts is %d ", state.mEvts);
    if (!accepted) return false;
  }
  const LibraryScope inHost;
  if (!state.mpJObj || state.mpJObj->registerEvent(this, mask) == QEL_FAILURE) {
    QEL_ERROR("registerDeviceEvt:: FAILED registerEvent");
    return false;
  }
  return true;
}

bool QelDeviceMngr_Android::unregisterDeviceEvt(QelDeviceEvtListener* listener, int mask) {
  State& state = *mState;
  QelDeviceEvtListener* stillListening = this;
  {
    ScopedLock lock(state.mMutex);
    if (!listener || listener != state.mListener) return false;
    state.mEvts &= ~mask;
    QEL_INFO("unregisterDeviceEvt:: mEvts is %d ", state.mEvts);
    if (state.mEvts == 0) {
      QEL_INFO("QelDeviceMngr::unregisterDeviceEvt mEvts == 0");
      state.mListener = stillListening = nullptr;
    }
  }
  const LibraryScope inHost;
  if (!state.mpJObj || state.mpJObj->unregisterEvent(stillListening, mask) == QEL_FAILURE) {
    QEL_ERROR("unregisterDeviceEvt:: FAILED unregisterEvent");
    return false;
  }
  return true;
}

void QelDeviceMngr_Android::onEvent(int evt, int param1, int param2, void* data) {
  State& state = *mState;
  ScopedLock lock(state.mMutex);
  if (state.mListener && (evt & state.mEvts) != 0) {
    state.mListener->onEvent(evt, param1, param2, data);
  }
}

void QelDeviceMngr_Android::onCallEvent(int /*evt*/, int /*param1*/, int /*param2*/,
                                        void* /*data*/) {
  QEL_ERROR("QelDeviceMngr::onCallEvent()");
}
