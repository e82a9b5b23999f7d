// When, and from which picture, an update request is served; and the events that decide it.

#include <memory>

#include "CommonAPIService.h"
#include "EventData.h"
#include "Logging.h"
#include "TMClientInputHandler.h"
#include "TMDeviceStatus.h"
#include "TMFbUpdateHandler.h"
#include "TMVNCManager.h"
#include "TmServerDesktop.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

namespace {

// Bits of a framebuffer blocking's reason.
constexpr uint16_t kNotAllowed = 0x001 | 0x002;  // the application or its content
constexpr uint16_t kNotVisible = 0x100 | 0x200;  // or not in focus
constexpr uint16_t kUiLayout = 0x400;

constexpr uint32_t kPortraitOnly = 1;

// A slow phone reports a turn within two seconds.
constexpr int kTurnReportLimitMs = 3000;

// There is one as long as the desktop has its input interface, which holds a reference.
QelDeviceMngr& phone() { return *QelDeviceMngr::getInstance(); }

// Other than these, the phone cannot tell where it stands.
bool isKnownOrientation(int orientation) {
  return orientation == QEL_FB_ORIENTATION_LANDSCAPE || orientation == QEL_FB_ORIENTATION_PORTRAIT;
}

}  // namespace

void TmSrvDesktopCallback::deliver(TmServerDesktop& desktop, int evt, void* data) {
  QEL_INFO("TmServerDesktopCallback::cb: event %d", evt);
  desktop.onEvent(evt, data);
}

void TmServerDesktop::handleEvents(int evt, void* data) {
  QEL_TRACE();
  switch (evt) {
    case DISPLAY_APP_CONTEXT_INFO:
      return postContextInfo(static_cast<const TmCtxInfo*>(data));
    case NATIVE_TERMINATE_VNC:
      return mConn.handleEvents(NATIVE_TERMINATE_VNC, nullptr);
    case DEVICE_ORIENTATION_CHANGED:
      QEL_INFO("handleEvents:DEVICE_ORIENTATION_CHANGED! skip!");
      return;
    case DEVICE_PRESENTATION_CHANGED:
      return onPresentationChanged(data);
    case DEVICE_LOCK_CHANGED:
      if (data) onLockChanged(*static_cast<const int*>(data));
      return;
    case INSTALLING_CHANGED:
      if (data) onInstallingChanged(*static_cast<const int*>(data));
      return;
    case DEVICE_TURN_REPORTED:
      return onTurnReported(static_cast<int>(fromEventData(data)));
    default:
      QEL_WARN("TmServerDesktop::handleEvents: unhandled event %d", evt);
  }
}

void TmServerDesktop::onEvent(int evt, void* data) {
  QEL_TRACE();
  QEL_ASSERT_THREAD(TMVNCManager::isForCoreTask(), "a desktop runs on the core task");
  if (!data) return;
  if (evt == DISPLAY_APP_CONTEXT_INFO) {
    applyContextInfo(*static_cast<const TmCtxInfo*>(data));
  } else {
    QEL_WARN("TmServerDesktop::OnEvent: unhandled event %d", evt);
  }
}

void TmServerDesktop::handleFbUpdateRequest() {
  QEL_INFO("RFB_FRMBUFF_UPDATE_REQUEST");
  const RfbFbUpdateReq& request = mParsed.fbUpdateReq;
  const TmRequestGate::Verdict verdict =
      mGate.request(request, m_pEncoding->isEncodingSupported(PSEUDO_ENC_TYPE_CTX_INFO),
                    [this] { return checkLockAndInstalling(); });
  if (verdict.held) {
    holdFbUpdateRequest();
  } else {
    // Whether or not it waited for context information, the first picture is in the phone's shape.
    if (!mPhoneOrientationRead) followPhoneOrientation(false);
    postFbUpdateRequest(request);
  }
  reportRequestAfterBlock(verdict);
}

// The host answers the offer with the foreground application's context, which lets the request go.
void TmServerDesktop::holdFbUpdateRequest() {
  followPhoneOrientation(true);
  QEL_INFO("NATIVE_EVT_REGISTER_APPCNTXT_INFO_CB:this =  %x", logId(this));
  offerToHost();
}

// A phone that cannot tell its orientation has the application ended only for a head unit that
// waits for its context: one that never asked for context was served without ending it, and hosts
// rely on that.
void TmServerDesktop::followPhoneOrientation(bool awaitingContext) {
  mPhoneOrientationRead = true;
  const int orientation = phone().getDeviceStatus(QEL_FEATURE_FB_ORIENTATION);
  QEL_INFO("currentOreintation is %d", orientation);
  QEL_INFO("mSrvConfigOreintation is %d", mSrvConfigOreintation);
  keepToTheShapeGiven(orientation);
  if (static_cast<uint32_t>(orientation) == mSrvConfigOreintation) return;
  if (!awaitingContext && !isKnownOrientation(orientation)) return;

  QEL_INFO("currentOreintation is not same user set");
  if (!canBeResized()) {
    QEL_INFO("PSEUDO_ENC_TYPE_DESKTOPSIZE not supported kill app");
    mConn.handleEvents(NATIVE_EVT_TERMINATE_TOP_APP, nullptr);
    return;
  }
  // Followed either way, since the frames come in the phone's orientation: the head unit is told of
  // the new size, as the server cannot turn the picture itself.
  if (orientation == QEL_FB_ORIENTATION_PORTRAIT) {
    QEL_INFO(
        "TmServerDesktop:current orientation is Portrait and OrientationSwitch not supported "
        "mtopAPP %d",
        mTopAppId);
  }
  QEL_INFO("PSEUDO_ENC_TYPE_DESKTOPSIZE supported send pseudo encoding 1st app");
  notifyListeners(DEVICE_ORIENTATION_CHANGED, toEventData(orientation));
  if (m_pEncoding->getPseudoDesktopFlag()) return;
  QEL_ERROR("1st app in diff  oreintation  force desktop encoding to be added");
  m_pEncoding->requestDesktopSize();
}

// A head unit that cannot be told of another size gets nothing while the phone's frame has the
// other shape, so that it keeps the last picture, which was right.
void TmServerDesktop::keepToTheShapeGiven(int orientation) {
  if (!isKnownOrientation(orientation)) return;
  if (!canBeResized() &&
      static_cast<uint32_t>(orientation) != m_pDisplay->getDisplayOrientation()) {
    QEL_INFO("TmServerDesktop: no picture while the phone is in orientation %d", orientation);
    m_pFbUpdateHandler->hold(FbHold::kOtherShape);
  } else {
    m_pFbUpdateHandler->release(FbHold::kOtherShape);
  }
}

void TmServerDesktop::onTurnReported(int orientation) {
  stopTurnReportTimer();
  keepToTheShapeGiven(orientation);
  m_pFbUpdateHandler->release(FbHold::kTurnUnreported);
}

bool TmServerDesktop::canBeResized() const {
  return m_pEncoding->isEncodingSupported(PSEUDO_ENC_TYPE_DESKTOPSIZE);
}

// A phone that cannot say whether it is locked counts as locked. True while either decides the
// picture.
bool TmServerDesktop::checkLockAndInstalling() {
  const int lock = phone().getDeviceStatus(QEL_FEATURE_DEVICE_LOCK);
  const int installing = phone().getDeviceStatus(QEL_FEATURE_INSTALLING);
  if (installing == QEL_INSTALLING_SETUP_WIZARD) {
    QEL_INFO("INSTALLING_EVT is : setupwizard");
    showScreen(FB_SCREEN_SETUP_WIZARD);
  } else if (installing == QEL_INSTALLING_ACTIVE) {
    QEL_INFO("INSTALLING_EVT is : installing");
    showScreen(FB_SCREEN_INSTALLING);
  }
  if (lock != QEL_DEVICE_UNLOCKED) {
    QEL_INFO("device lock when frmbuffer udpate request is received : %d", lock);
    showScreen(FB_SCREEN_LOCKED);
    phone().setLockedDisplay(true);
  }
  return lock != QEL_DEVICE_UNLOCKED || installing != QEL_INSTALLING_NONE;
}

void TmServerDesktop::showScreen(eFbScreen screen) {
  m_pFbUpdateHandler->handleEvents(FB_SCREEN_CHANGED, toEventData(screen));
}

void TmServerDesktop::postFbUpdateRequest(const RfbFbUpdateReq& request) {
  Task* task = TMVNCManager::getVNCFBTask();
  if (!task || m_pFbUpdateHandler->postRequest(*task, request) != QEL_SUCCESS) {
    QEL_ERROR("run::failure to postMsg to getVNCFBTask:RFB_FRMBUFF_UPDATE_REQUEST");
  }
}

void TmServerDesktop::reportRequestAfterBlock(const TmRequestGate::Verdict& verdict) {
  if (verdict.requestsSinceBlock == 0) return;
  QEL_INFO("TmServerDesktop::sending FB unblocked callback to commonAPI. mFBRCntAfterBlocked %d",
           verdict.requestsSinceBlock);
  if (verdict.unblocked) CommonAPIService::getInstance()->setFbUnblocked();
}

void TmServerDesktop::applyFbBlocking() {
  const auto [x, y, width, height, appId, reason] = mParsed.fbBlocking;
  QEL_INFO("TM_FB_BLOCKING_NOTIFICATION reason = %d ", reason);
  const int hostAnswer = CommonAPIService::getInstance()->setFbBlocked(
      {y, x, x + width, y + height}, reason, static_cast<int>(appId));
  if (reason & kUiLayout) {
    QEL_INFO("TM_FB_BLOCKING_NOTIFICATION UI lAYOUT");
    if (hostAnswer == 0) turnPhone();
  }
  const bool notAllowed = (reason & kNotAllowed) && mHandleBlock;
  mGate.blocked((reason & kNotVisible) != 0, notAllowed);
  if (reason & kNotVisible) {
    QEL_INFO(
        "TM_FB_BLOCKING_NOTIFICATION  reason is ui_invisible or ui_not_in_focus on remote display");
    m_pFbUpdateHandler->setPendingUpdateSend(false);
  }
  if (notAllowed) {
    QEL_INFO("TM_FB_BLOCKING_NOTIFICATION  reason not_allowed_app  or not_allowed_content");
  }
}

// The picture follows once the phone reports the turn. No other head unit could take its new size.
void TmServerDesktop::turnPhone() {
  if (!canBeResized()) {
    QEL_INFO("TM_FB_BLOCKING_NOTIFICATION: the head unit cannot be told of another size");
    return;
  }
  const int orientation = phone().getDeviceStatus(QEL_FEATURE_FB_ORIENTATION);
  QEL_INFO("TM_FB_BLOCKING_NOTIFICATION: orientation=%d", orientation);
  m_pDeviceStatus->setDeviceOreintation(static_cast<unsigned>(orientation));
  if (orientation == QEL_FB_ORIENTATION_LANDSCAPE) {
    turnPhoneTo(QEL_FB_ORIENTATION_PORTRAIT);
  } else if (orientation == QEL_FB_ORIENTATION_PORTRAIT) {
    turnPhoneTo(QEL_FB_ORIENTATION_LANDSCAPE);
  }
}

void TmServerDesktop::turnPhoneTo(uint32_t orientation) {
  mPhoneTurned = true;
  awaitTurnReport();
  phone().setDeviceStatus(QEL_FEATURE_FB_ORIENTATION, orientation);
}

// The frame takes its new shape as the phone turns, and the library learns of it from the report
// alone: until then no frame can be read right. A phone that says nothing within the limit is
// served in the shape that the library knows.
void TmServerDesktop::awaitTurnReport() {
  stopTurnReportTimer();
  m_pFbUpdateHandler->hold(FbHold::kTurnUnreported);
  mTurnReportTimer.setExpiryValueMs(kTurnReportLimitMs);
  if (mTurnReportTimer.startTimer() != QEL_SUCCESS) {
    QEL_ERROR("TmServerDesktop: cannot wait for the phone to report its turn");
    m_pFbUpdateHandler->release(FbHold::kTurnUnreported);
  }
}

void TmServerDesktop::stopTurnReportTimer() {
  if (mTurnReportTimer.isTimerRunning()) mTurnReportTimer.stopTimer();
}

void TmServerDesktop::onTurnReportOverdue() {
  QEL_WARN("TmServerDesktop: the phone has not reported its turn, served as it was");
  m_pFbUpdateHandler->release(FbHold::kTurnUnreported);
}

// The next head unit is served in the orientation that the host chose.
void TmServerDesktop::turnPhoneBack() {
  const bool configured = mSrvConfigOreintation == QEL_FB_ORIENTATION_LANDSCAPE ||
                          mSrvConfigOreintation == QEL_FB_ORIENTATION_PORTRAIT;
  if (!mPhoneTurned || !configured) return;
  const int orientation = phone().getDeviceStatus(QEL_FEATURE_FB_ORIENTATION);
  if (static_cast<uint32_t>(orientation) == mSrvConfigOreintation) return;
  QEL_INFO("TmServerDesktop: turning the phone back from %d to %u", orientation,
           mSrvConfigOreintation);
  phone().setDeviceStatus(QEL_FEATURE_FB_ORIENTATION, mSrvConfigOreintation);
}

void TmServerDesktop::postContextInfo(const TmCtxInfo* context) {
  QEL_INFO("handleEvents:DISPLAY_APP_CONTEXT_INFO");
  if (!context) return;
  Task* task = TMVNCManager::getVNCCoreTask();
  if (!task || task->postMsg<DISPLAY_APP_CONTEXT_INFO>(
                   mDesktopCb, std::make_unique<TmCtxInfo>(*context)) != QEL_SUCCESS) {
    QEL_ERROR("handleEvents:DISPLAY_APP_CONTEXT_INFO:failure to postMsg toVNCCoreTask");
  }
}

void TmServerDesktop::applyContextInfo(const TmCtxInfo& context) {
  m_pDeviceStatus->setFGAppID(context.appId);
  mTopAppId = context.appId;
  if (!mClientOrientationSwitch) {
    QEL_INFO("TmServerDesktop: client display config fb switch support is zero");
    QEL_INFO("TmServerDesktop: Top app ID %d", mTopAppId);
    if (context.orientation == kPortraitOnly) {
      QEL_INFO("TmServerDesktop: app supports only portrait");
      return mConn.handleEvents(NATIVE_EVT_FRAMEBUFFER_BLOCK, toEventData(context.appId));
    }
  }
  m_pDeviceStatus->setFGAppOrientation(context.orientation);

  if (!m_pEncoding->isEncodingSupported(PSEUDO_ENC_TYPE_CTX_INFO)) {
    QEL_WARN("PSEUDO_ENC_TYPE_CTX_INFO is not yet supported in this time!!");
    return;
  }
  if (!m_pEncoding->setContextInfo(context)) {
    QEL_ERROR("DISPLAY_APP_CONTEXT_INFO >> setContextInfo is failed!");
    return;
  }
  QEL_INFO("DISPLAY_APP_CONTEXT_INFO >> setContextInfo is succeed!");
  if (mGate.contextApplied()) handleFbUpdateRequest();
}

void TmServerDesktop::onPresentationChanged(void* value) {
  ScopedLock lock(mMutex);
  if (mLife == Life::kEnding) return;
  m_pInputHandler->setPresentationValue(value);
}

void TmServerDesktop::onLockChanged(int value) {
  if (value != TM_VNC_DEVICE_STATUS_OFF) {
    QEL_ERROR("status is changed but do nothing on TMSErverDesktop");
    return;
  }
  QEL_INFO("device is unlocked");
  phone().setLockedDisplay(false);
  showScreen(FB_SCREEN_UNLOCKED);
  const auto again = mGate.unlocked([] {
    QEL_INFO("now so send framebuffer update of pending msg");
    return phone().getDeviceStatus(QEL_FEATURE_INSTALLING) != QEL_INSTALLING_NONE;
  });
  if (again) postFbUpdateRequest(*again);
}

void TmServerDesktop::onInstallingChanged(int value) {
  QEL_INFO("installing is changed %d", value);
  if (value != QEL_INSTALLING_SETUP_WIZARD && value != QEL_INSTALLING_NONE) return;
  showScreen(static_cast<eFbScreen>(value));
  if (const auto again = mGate.installingChanged(value == QEL_INSTALLING_NONE)) {
    postFbUpdateRequest(*again);
  }
}
