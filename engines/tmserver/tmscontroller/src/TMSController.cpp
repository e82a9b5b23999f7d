// The controller's task and state machine.

#include "TMSController.h"

#include <algorithm>
#include <mutex>

#include "BuildSettings.h"
#include "Logging.h"
#include "StaticMutex.h"

QEL_LOG_MODULE(QEL_MOD_ENGINE);

namespace {

constexpr unsigned kUpnp = 1;
constexpr unsigned kVnc = 2;
constexpr unsigned kMedia = 4;
constexpr unsigned kAllAdapters = kUpnp | kVnc | kMedia;

constexpr int kStateEventBase = 59;

StaticMutex gTaskPointerMutex;

bool matches(int evt, eTmscEvents event, const char* logText) {
  if (evt == event) QEL_INFO("%s", logText);
  return evt == event;
}

}  // namespace

Task* TMSController::mTMSControllerTask = nullptr;
const SmartPtr<Callback>* TMSController::pTMSControllerObj = nullptr;

void TMSControllerCallback::deliver(TMSController& controller, int evt, void* data) {
  controller.handleEvents(evt, data);
}

TMSController::TMSController() {
  QEL_TRACE();
  static_assert(sizeof settings::kDefaultAddress <= sizeof(Text));
  for (Text* address : {&mVncIpAddr, &mRtpRemoteIpAddr, &mRtpSelfIpAddr}) {
    std::copy_n(settings::kDefaultAddress, sizeof settings::kDefaultAddress, address->begin());
  }
  setState(TMS_STATE_OFF);
  createSubSystems();
  initTask();
}

TMSController::~TMSController() {
  QEL_TRACE();
  deInitTask();
  // A host that leaves without a finished deinit must not be left with threads that use what is
  // destroyed here.
  if (mPoller) {
    QEL_ERROR("~TMSController : released in state %d", mState.load());
    deInitSubSystems();
    deInitPlatform();
  }
  destroySubSystems();
}

bool TMSController::isOnTask() const { return mTask.isCurrent(); }

void TMSController::initTask() {
  mProxy->attach(this);
  mTask.start();
  const std::lock_guard lock(gTaskPointerMutex);
  mTMSControllerTask = &mTask;
  pTMSControllerObj = &mProxy;
}

void TMSController::deInitTask() {
  mTask.stop();
  const std::lock_guard lock(gTaskPointerMutex);
  if (mTMSControllerTask != &mTask) return;
  mTMSControllerTask = nullptr;
  pTMSControllerObj = nullptr;
}

void TMSController::postMsg(int evt, void* data) {
  QEL_INFO(" Enter evt=%d", evt);
  const std::lock_guard lock(gTaskPointerMutex);
  if (!mTMSControllerTask) {
    QEL_ERROR(" (mTMSControllerTask == NULL)=%d", evt);
  } else if (mTMSControllerTask->postMsg(*pTMSControllerObj, evt, data) != QEL_SUCCESS) {
    QEL_ERROR("postMsg=%d FAILED", evt);
  }
}

int TMSController::getState() const {
  const int state = mState;
  QEL_INFO(" curState = %d", state);
  return state;
}

bool TMSController::isInState(eTmsState state) const {
  const int current = getState();
  if (current != state) QEL_ERROR("WRONG STATE %d ", current);
  return current == state;
}

void TMSController::init(Callback* hostCb) {
  QEL_TRACE();
  if (!isInState(TMS_STATE_OFF)) return;
  mHostCb = hostCb;
  postMsg(TMSC_EVT_USER_CMD_INIT);
}

void TMSController::start(unsigned mode) {
  QEL_TRACE();
  if (!isInState(TMS_STATE_ON)) return;
  if (mode == TMS_START_NORMAL) postMsg(TMSC_EVT_USER_CMD_START);
  if (mode == TMS_START_WITHOUT_VNC) postMsg(TMSC_EVT_USER_CMD_START_WFD);
}

void TMSController::stop() {
  QEL_TRACE();
  if (isInState(TMS_STATE_RUN)) postMsg(TMSC_EVT_USER_CMD_STOP);
}

void TMSController::deinit() {
  QEL_TRACE();
  if (const int state = getState(); state == TMS_STATE_OFF) {
    QEL_ERROR("  WRONG STATE %d ", state);
  } else {
    postMsg(TMSC_EVT_USER_CMD_DEINIT);
  }
}

void TMSController::changeState(int state) {
  if (state < TMS_STATE_OFF || state > TMS_STATE_RUN) {
    QEL_ERROR(" Wrong State ");
  } else {
    postMsg(kStateEventBase + state);
  }
}

void TMSController::handleEvents(int evt, void* data) {
  QEL_ASSERT_THREAD(isOnTask(), "the controller's events are for its task");
  QEL_INFO(" handleEvents::Enter i32_evt = %d ", evt);
  mTMSVnc->onEventTaken(evt);
  switch (mState) {
    case TMS_STATE_OFF:
      return handleEventStateOff(evt, data);
    case TMS_STATE_ON:
      return handleEventStateOn(evt, data);
    case TMS_STATE_RUN:
      return handleEventStateRun(evt, data);
  }
}

// Whether `evt` is the named event; logs the name when it is.
#define HANDLES(event) matches(evt, event, " " #event " handle ")

void TMSController::handleEventStateOff(int evt, void* data) {
  if (!data) QEL_INFO("pData is null");
  if (HANDLES(TMSC_EVT_USER_CMD_INIT)) return initSubSystems();
  if (HANDLES(TMSC_EVT_SELF_VNC_INIT_DONE)) return report(mProgress.init, kVnc);
  if (HANDLES(TMSC_EVT_SELF_UPNP_INIT_DONE)) return report(mProgress.init, kUpnp);
  if (HANDLES(TMSC_EVT_SELF_MEDIA_INIT_DONE)) return report(mProgress.init, kMedia);
  QEL_INFO(" UNHANDLED ");
}

void TMSController::handleEventStateOn(int evt, void* data) {
  if (HANDLES(TMSC_EVT_USER_CMD_START)) return startSubSystems(/*withoutVnc=*/false);
  if (HANDLES(TMSC_EVT_USER_CMD_START_WFD)) return startSubSystems(/*withoutVnc=*/true);
  if (HANDLES(TMSC_EVT_SELF_VNC_START_DONE)) {
    startMedia();
    return report(mProgress.start, kVnc);
  }
  if (HANDLES(TMSC_EVT_SELF_UPNP_START_DONE)) return report(mProgress.start, kUpnp);
  if (HANDLES(TMSC_EVT_SELF_MEDIA_START_DONE)) return report(mProgress.start, kMedia);
  if (HANDLES(TMSC_EVT_SELF_VNC_START_FAILED)) return notifyHost(HOST_EVT_START_FAILED);
  if (HANDLES(TMSC_EVT_SELF_MEDIA_SESSION_START_FAILED)) return notifyHost(HOST_EVT_START_FAILED);
  if (HANDLES(TMSC_EVT_SELF_VNC_DEINIT_DONE)) return report(mProgress.deinit, kVnc);
  if (HANDLES(TMSC_EVT_SELF_UPNP_DEINIT_DONE)) return report(mProgress.deinit, kUpnp);
  if (HANDLES(TMSC_EVT_SELF_MEDIA_DEINIT_DONE)) return report(mProgress.deinit, kMedia);
  handleEventStateOnOrRun(evt, data);
}

void TMSController::handleEventStateRun(int evt, void* data) {
  if (HANDLES(TMSC_EVT_USER_CMD_STOP)) return stopSubSystems();
  if (HANDLES(TMSC_EVT_SELF_VNC_STOP_DONE)) return report(mProgress.stop, kVnc);
  if (HANDLES(TMSC_EVT_SELF_UPNP_STOP_DONE)) return report(mProgress.stop, kUpnp);
  if (HANDLES(TMSC_EVT_SELF_MEDIA_STOP_DONE)) return report(mProgress.stop, kMedia);
  if (HANDLES(TMSC_EVT_SELF_VNC_STOP_FAILED)) return notifyHost(HOST_EVT_STOP_FAILED);
  if (HANDLES(TMSC_EVT_SELF_VNC_AUDIO_BLOCKING_NOTIFICATION)) {
    return mTMSMedia->setBlockAudio(QEL_TRUE);
  }
  if (HANDLES(TMSC_EVT_SELF_VNC_AUDIO_UNBLOCKING_NOTIFICATION)) {
    return mTMSMedia->setBlockAudio(QEL_FALSE);
  }
  if (HANDLES(TMSC_EVT_SELF_VNC_FRAMEBUFFER_BLOCK_NOTIFICATION)) {
    return notifyHost(HOST_EVT_FRAMEBUFFER_BLOCK, data);
  }
  if (HANDLES(TMSC_EVT_SELF_VNC_TERMINATE_TOP_APP_NOTIFICATION)) {
    return notifyHost(HOST_EVT_TERMINATE_TOP_APP);
  }
  if (HANDLES(TMSC_EVT_SELF_MEDIA_SESSION_START)) return;
  if (HANDLES(TMSC_EVT_SELF_MEDIA_SESSION_START_FAILED)) return;
  handleEventStateOnOrRun(evt, data);
}

void TMSController::handleEventStateOnOrRun(int evt, void* data) {
  if (HANDLES(TMSC_EVT_USER_CMD_DEINIT)) {
    if (mState == TMS_STATE_RUN) setState(TMS_STATE_ON);
    return deInitSubSystems();
  }
  if (HANDLES(TMSC_EVT_SELF_VNC_REGISTER_APPCNTXT_INFO)) {
    notifyHost(HOST_EVT_REGISTER_APPCNTXT_INFO, data);
    if (!data) mTMSVnc->forgetWithdrawnListener();
    return;
  }
  if (HANDLES(TMSC_EVT_SELF_MEDIA_SESSION_STOP) ||
      HANDLES(TMSC_EVT_SELF_MEDIA_SESSION_STOP_FAILED)) {
    return mTMSMedia->deinitAndDestroyMediaSession(data);
  }
  QEL_ERROR(" UNHANDLED ");
}

#undef HANDLES

void TMSController::report(unsigned& status, unsigned adapter) {
  status |= adapter;
  checkSubSystemStatus();
}

void TMSController::checkSubSystemStatus() {
  QEL_INFO(" Enter curState = %d -Init[%d]Start[%d]Stop[%d]Deinit[%d]", mState.load(),
           mProgress.init, mProgress.start, mProgress.stop, mProgress.deinit);
  const unsigned notAwaited = mWithoutVnc ? kVnc : 0;
  if (mState == TMS_STATE_OFF && mProgress.init == kAllAdapters) {
    complete(mProgress.init, TMS_STATE_ON, HOST_EVT_INIT_DONE);
  } else if (mState == TMS_STATE_ON && (mProgress.start | notAwaited) == kAllAdapters) {
    complete(mProgress.start, TMS_STATE_RUN, HOST_EVT_START_DONE);
  } else if (mState == TMS_STATE_RUN && (mProgress.stop | notAwaited) == kAllAdapters) {
    complete(mProgress.stop, TMS_STATE_ON, HOST_EVT_STOP_DONE);
  } else if (mState == TMS_STATE_ON && mProgress.deinit == kAllAdapters) {
    deInitPlatform();
    complete(mProgress.deinit, TMS_STATE_OFF, HOST_EVT_DEINIT_DONE);
  }
}

void TMSController::complete(unsigned& status, eTmsState state, eTmsHostEvents event) {
  status = 0;
  setState(state);
  notifyHost(event);
}

void TMSController::setState(eTmsState state) {
  const int previous = mState.exchange(state);
  QEL_INFO(" Enter curState = %d -> New State = %d", previous, state);
}

void TMSController::notifyHost(eTmsHostEvents event, void* data) {
  if (Callback* host = mHostCb) host->cb(event, data);
}
