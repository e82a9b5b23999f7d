#include "TMSMedia.h"

#include <unistd.h>

#include <utility>

#include "Logging.h"
#include "TMSController.h"

QEL_LOG_MODULE(QEL_MOD_MEDIA);

namespace {

constexpr useconds_t kDestroyPauseUs = 200;

constexpr TMSEventRoute kRoutes[] = {
    {MEDIA_SESSION_START_SUCCESS, ":evt: MEDIA_SESSION_START_SUCCESS",
     TMSC_EVT_SELF_MEDIA_SESSION_START},
    {MEDIA_SESSION_START_FAILED, ":evt: MEDIA_SESSION_START_FAILED",
     TMSC_EVT_SELF_MEDIA_SESSION_START_FAILED},
    {MEDIA_SESSION_STOP_SUCCESS, ":evt: MEDIA_SESSION_STOP_SUCCESS",
     TMSC_EVT_SELF_MEDIA_SESSION_STOP},
    {MEDIA_SESSION_STOP_FAILED, ":evt: MEDIA_SESSION_STOP_FAILED",
     TMSC_EVT_SELF_MEDIA_SESSION_STOP_FAILED},
};

}  // namespace

TMSMedia::~TMSMedia() { TMMediaMngr::releaseInstance(); }

// A manager whose task did not start is not kept.
bool TMSMedia::startTasks() {
  if (!mTMMediaMngr) mTMMediaMngr = TMMediaMngr::createInstance();
  return mTMMediaMngr != nullptr;
}

bool TMSMedia::init() {
  QEL_TRACE();
  if (!startTasks()) return false;
  ScopedLock lock(mSlotMutex);
  mInitialised = true;
  TMSController::postMsg(TMSC_EVT_SELF_MEDIA_INIT_DONE);
  return true;
}

void TMSMedia::start() { TMSController::postMsg(TMSC_EVT_SELF_MEDIA_START_DONE); }

void TMSMedia::stop() {
  QEL_TRACE();
  ScopedLock lock(mSlotMutex);
  mStopTrigger = mServerSessionId.handle || mClientSessionId.handle;
  if (mStopTrigger) {
    QEL_INFO("stop : Wait for Session to close 0x%x ,Server 0x%x", logId(mServerSessionId.handle),
             logId(mClientSessionId.handle));
  } else {
    TMSController::postMsg(TMSC_EVT_SELF_MEDIA_STOP_DONE);
  }
}

void TMSMedia::deinit() {
  QEL_TRACE();
  {
    ScopedLock lock(mSlotMutex);
    mInitialised = false;
    mStopTrigger = false;
  }
  clearSlot(MEDIA_DIRECTION_SERVER);
  clearSlot(MEDIA_DIRECTION_CLIENT);
  TMSController::postMsg(TMSC_EVT_SELF_MEDIA_DEINIT_DONE);
}

TMSMedia::Slot& TMSMedia::slotOf(MediaDirectionE dir) {
  return dir == MEDIA_DIRECTION_SERVER ? mServerSessionId : mClientSessionId;
}

void TMSMedia::startApp(const TmsMediaParams& params, eRTPApptype app) {
  QEL_INFO(" selIp = %s , remoteIp = %s", params.selfIp, params.remoteIp);
  QEL_INFO(" selfPort = %d remotePort = %d,payload = %d", params.selfPort, params.remotePort,
           params.payloadType);
  ScopedLock lock(mSlotMutex);
  startMediaSession(params,
                    app == RTP_APP_SERVER ? MEDIA_DIRECTION_SERVER : MEDIA_DIRECTION_CLIENT);
}

void TMSMedia::startMediaSession(const TmsMediaParams& params, MediaDirectionE dir) {
  if (!mInitialised) {
    // The platform services are missing, or are being built or destroyed on the controller's task.
    QEL_ERROR("startMediaSession :: not initialised");
    return;
  }
  Slot& slot = slotOf(dir);
  if (slot.handle) {
    QEL_ERROR("%s", dir == MEDIA_DIRECTION_SERVER ? "startMediaSession :: Server Already Exsists"
                                                  : "startMediaSession :: Client Already Exsits ");
    return;
  }
  MediaSessionHandle handle = nullptr;
  if (manager().createSession(dir, &handle) != QEL_SUCCESS || !handle) {
    QEL_ERROR("startMediaSession:: createSession Failed ");
    return;
  }
  QEL_INFO("startMediaSession:: createSession Success ");
  slot = {handle, /*stopping=*/!enableSession(handle, params, dir)};
  // The controller's task destroys a session that could not be enabled.
  if (slot.stopping) TMSController::postMsg(TMSC_EVT_SELF_MEDIA_SESSION_STOP_FAILED, handle);
}

bool TMSMedia::enableSession(MediaSessionHandle handle, const TmsMediaParams& params,
                             MediaDirectionE dir) {
  if (manager().initSession(handle) != QEL_SUCCESS) {
    QEL_ERROR("startMediaSession:: initSession Failed ");
    return false;
  }
  QEL_INFO("startMediaSession:: initSession Success ");

  MediaParamsTag session;
  session.mpl = params.mpl;
  session.ipl = params.ipl;
  session.payloadType = static_cast<uint8_t>(params.payloadType);
  session.direction = dir;
  session.hostAddr = PlatformSocketAddr(params.selfIp, params.selfPort);
  session.targetAddr = PlatformSocketAddr(params.remoteIp, params.remotePort);
  if (manager().startSession(handle, *this, session) != QEL_SUCCESS) {
    QEL_ERROR(" startMediaSession::startSession Failed ");
    return false;
  }
  QEL_INFO("startMediaSession::startSession Success ");
  return true;
}

void TMSMedia::stopApp(eRTPApptype app) {
  ScopedLock lock(mSlotMutex);
  switch (app) {
    case RTP_APP_SERVER:
      return stopSlot(mServerSessionId, "stopApp :: (mServerSessionId == NULL) ",
                      "stopApp ::Server (stopSession == QEL_FAILURE)");
    case RTP_APP_CLIENT:
      return stopSlot(mClientSessionId, "stopApp :: (mClientSessionId == NULL) ",
                      "stopApp :: Client (stopSession == QEL_FAILURE)");
  }
  QEL_ERROR("stopApp :: %d unhandled", app);
}

void TMSMedia::stopSlot(Slot& slot, const char* emptyText, const char* failureText) {
  if (!slot.handle) {
    QEL_ERROR("%s", emptyText);
    return;
  }
  if (std::exchange(slot.stopping, true)) return;
  if (manager().stopSession(slot.handle) != QEL_SUCCESS) {
    QEL_ERROR("%s", failureText);
    TMSController::postMsg(TMSC_EVT_SELF_MEDIA_SESSION_STOP_FAILED, slot.handle);
  }
}

void TMSMedia::setBlockAudio(QEL_FLAG block) {
  MediaSessionHandle handle;
  {
    ScopedLock lock(mSlotMutex);
    handle = mServerSessionId.handle;
  }
  if (!handle) {
    QEL_ERROR("setBlockAudio:session_id is NULL");
  } else if (manager().setBlockAudio(handle, block) != QEL_SUCCESS) {
    QEL_ERROR(" setBlockAudio:setBlockAudio Failed ");
  }
}

void TMSMedia::deinitAndDestroyMediaSession(MediaSessionHandle handle) {
  QEL_TRACE();
  if (!handle) {
    QEL_ERROR("deinitAndDestroyMediaSession :: (mTMMediaMngr,session == NULL) ");
    return;
  }
  MediaDirectionE dir = MEDIA_DIRECTION_NONE;
  {
    ScopedLock lock(mSlotMutex);
    if (handle == mServerSessionId.handle) dir = MEDIA_DIRECTION_SERVER;
    if (handle == mClientSessionId.handle) dir = MEDIA_DIRECTION_CLIENT;
  }
  if (dir == MEDIA_DIRECTION_NONE) {
    QEL_ERROR("deinitAndDestroyMediaSession :: Invalid Session Param");
    return;
  }
  // Lets the "MediaManager" task leave the session. Destroying waits for that anyway, so a signal
  // that cuts the pause short is no reason to keep the slot for ever.
  if (usleep(kDestroyPauseUs) != 0) QEL_ERROR("deinitAndDestroyMediaSession :: sleep failed");
  clearSlot(dir);
  completeStopIfIdle();
}

// The slot stays taken until the session is gone, since its successor would share its audio end.
void TMSMedia::clearSlot(MediaDirectionE dir) {
  MediaSessionHandle handle;
  {
    ScopedLock lock(mSlotMutex);
    handle = slotOf(dir).handle;
    if (!handle) return;
    slotOf(dir).stopping = true;
  }
  const bool server = dir == MEDIA_DIRECTION_SERVER;
  QEL_INFO("%s", server ? "deinitAndDestroyMediaSession :: Server Session is Clearing"
                        : "deinitAndDestroyMediaSession :: Client Session is Clearing");
  if (manager().deinitSession(handle) != QEL_SUCCESS) {
    QEL_ERROR("deinitAndDestroyMediaSession :: deinitSession failed");
  }
  if (manager().destroySession(&handle) != QEL_SUCCESS) {
    QEL_ERROR("deinitAndDestroyMediaSession :: destroySession failed");
  }
  ScopedLock lock(mSlotMutex);
  slotOf(dir) = {};
  QEL_INFO("%s", server ? "deinitAndDestroyMediaSession :: Server Session is Cleared"
                        : "deinitAndDestroyMediaSession :: Client Session is Cleared");
}

void TMSMedia::completeStopIfIdle() {
  ScopedLock lock(mSlotMutex);
  const unsigned server = logId(mServerSessionId.handle);
  const unsigned client = logId(mClientSessionId.handle);
  if (!mStopTrigger) {
    QEL_INFO(
        "deinitAndDestroyMediaSession : No Sending Stop Event Stop Trig %d Server 0x%x Client 0x%x",
        mStopTrigger, server, client);
  } else if (mServerSessionId.handle || mClientSessionId.handle) {
    QEL_INFO("deinitAndDestroyMediaSession : Wait as Not NULL Client 0x%x ,Server 0x%x", server,
             client);
  } else {
    QEL_INFO("deinitAndDestroyMediaSession : Both are NULL Client 0x%x ,Server 0x%x", client,
             server);
    mStopTrigger = false;
    TMSController::postMsg(TMSC_EVT_SELF_MEDIA_STOP_DONE);
  }
}

int TMSMedia::cb(int evt, void* data) {
  QEL_INFO("cb , evt %d , pdata %d ", evt, logId(data));
  for (const TMSEventRoute& route : kRoutes) {
    if (route.code != evt) continue;
    QEL_INFO("%s", route.logText);
    TMSController::postMsg(route.event, data);
    return QEL_SUCCESS;
  }
  QEL_ERROR(" Unhandled message received");
  return QEL_FAILURE;
}
