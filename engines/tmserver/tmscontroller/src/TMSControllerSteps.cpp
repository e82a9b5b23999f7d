// What the controller's commands do to the platform services and to the three adapters.

#include "Logging.h"
#include "PlatformAudio.h"
#include "QelDeviceMngr.h"
#include "QelPlatformTimer.h"
#include "TMSController.h"

QEL_LOG_MODULE(QEL_MOD_ENGINE);

void TMSController::createSubSystems() {
  QEL_TRACE();
  mTMSMedia.emplace();
  mTMSUpnp.emplace();
  mTMSVnc.emplace();
}

void TMSController::destroySubSystems() {
  QEL_TRACE();
  mTMSMedia.reset();
  mTMSUpnp.reset();
  mTMSVnc.reset();
}

void TMSController::initSubSystems() {
  // A host that repeats its init before the first has completed gets one set of services.
  if (mPoller) return;
  // What an abandoned command of the last cycle had collected must not complete one of this.
  mProgress = {};
  // Without one of their threads the library cannot serve, so it stays off, and is ready for
  // another init.
  if (!initPlatform() || !initMedia()) {
    deInitPlatform();
    QEL_ERROR("initSubSystems : a thread did not start; the library stays off");
    return;
  }
  initAppMgr();
  initVNC();
  initTMSUpnpDevice();
}

void TMSController::startSubSystems(bool withoutVnc) {
  mWithoutVnc = withoutVnc;
  startPlatform();
  startAppMgr();
  if (withoutVnc) {
    startTMSUpnpDevice();
    startMedia();
  } else {
    // The media part follows once the server is listening.
    startVNC();
    startTMSUpnpDevice();
  }
}

void TMSController::stopSubSystems() {
  stopMedia();
  // A server left from an earlier run has no socket to close, and would report a failure.
  if (!mWithoutVnc) stopVNC();
  stopTMSUpnpDevice();
  stopAppMgr();
  stopPlatform();
}

void TMSController::deInitSubSystems() {
  deInitMedia();
  deInitVNC();
  deInitTMSUpnpDevice();
  deInitAppMgr();
}

bool TMSController::initPlatform() {
  QEL_TRACE();
  mPoller = CountedRef<PlatformNwkPoller>::take();
  // Without its wake socket the library goes on without the platform services, and serves no head
  // unit; without its thread the init fails.
  const bool woken = mPoller->openWakeSocket();
  if (!woken || !mPoller->start()) {
    QEL_ERROR("Nwk Poller didnt start");
    return !woken;
  }
  mPlatformDeviceMngr = CountedRef<QelDeviceMngr>::take();
  mPlatformDeviceMngr->init(mHostObjects.claimDeviceMngr().release());
  if (!PlatformAudio::createInstance()) {
    QEL_ERROR("PlatformAudio Not Done");
    return true;
  }
  std::unique_ptr<IJQelSingleTimer> hostTimer = mHostObjects.claimTimer();
  if (!hostTimer) return true;
  // Without its task, the service leaves the timer to this init, which fails and deletes it.
  if (QelPlatformTimer::createInstance(hostTimer.get()) != QEL_SUCCESS) return false;
  static_cast<void>(hostTimer.release());
  QEL_INFO("createInstance for mSingleTimer is sucess");
  return true;
}

void TMSController::deInitPlatform() {
  QEL_TRACE();
  QelPlatformTimer::destroyInstance();
  if (mPlatformDeviceMngr) {
    mPlatformDeviceMngr->deinit();
    mPlatformDeviceMngr.reset();
  }
  mPoller->stop();
  mPoller.reset();
  PlatformAudio::releaseInstance();
  mHostObjects.release();
}

void TMSController::startVNC() {
  QEL_TRACE();
  if (mPoller->isRunning()) {
    mTMSVnc->start(copyOf(&TMSController::mVncIpAddr).data(), mVncPort);
  } else {
    QEL_ERROR("startVNC : no head unit can be served without the poller");
    postMsg(TMSC_EVT_SELF_VNC_START_FAILED);
  }
}

// The platform services run from init to deinit, and applications are the host's to manage.
void TMSController::startPlatform() { QEL_TRACE(); }
void TMSController::stopPlatform() { QEL_TRACE(); }
void TMSController::initAppMgr() { QEL_TRACE(); }
void TMSController::startAppMgr() { QEL_TRACE(); }
void TMSController::stopAppMgr() { QEL_TRACE(); }
void TMSController::deInitAppMgr() { QEL_TRACE(); }
