#include "TMDeviceStatus.h"

#include "CommonAPIService.h"
#include "EventData.h"
#include "Logging.h"
#include "TMVNCManager.h"
#include "TmDesktopEvents.h"
#include "TmExtMessages.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

namespace {

constexpr uint32_t kFieldMask = 3;
constexpr uint32_t kRotationMask = 7;
constexpr uint32_t kRotationAvailable = 4;
constexpr unsigned kAnyOrientation = 2;

constexpr uint32_t fieldOf(uint32_t word, eTmDeviceStatusField which) {
  return word >> which & kFieldMask;
}

constexpr uint32_t withField(uint32_t word, eTmDeviceStatusField which, uint32_t value) {
  return (word & ~(kFieldMask << which)) | value << which;
}

constexpr bool isOnOrOff(uint32_t value) { return value >= TM_VNC_DEVICE_STATUS_OFF; }

constexpr QEL_FLAG flagOf(uint32_t value) {
  return value == TM_VNC_DEVICE_STATUS_ON ? QEL_TRUE : QEL_FALSE;
}

// The phone says 1 for on and portrait, and 0 for off and landscape.
constexpr uint32_t valueOf(int phoneStatus) {
  if (phoneStatus == 1) return TM_VNC_DEVICE_STATUS_ON;
  return phoneStatus == 0 ? TM_VNC_DEVICE_STATUS_OFF : TM_VNC_DEVICE_STATUS_UNKNOWN;
}

}  // namespace

void TMDeviceCallback::deliver(TMDeviceStatus& status, int evt, void* data) {
  status.handleEvent(evt, data);
}

TMDeviceStatus::TMDeviceStatus(unsigned fbOrientation, Listener& conn)
    : m_pDeviceMngr(QelDeviceMngr::getInstance()),
      mConn(conn),
      mFbOrientation(fbOrientation == QEL_FB_ORIENTATION_PORTRAIT ? QEL_FB_ORIENTATION_PORTRAIT
                                                                  : QEL_FB_ORIENTATION_LANDSCAPE) {
  QEL_TRACE();
  if (fbOrientation == QEL_FB_ORIENTATION_LANDSCAPE) {
    QEL_INFO("TMDeviceStatus:TM_VNC_SET_FB_ORIENTATION :Landscape");
  } else if (fbOrientation == QEL_FB_ORIENTATION_PORTRAIT) {
    QEL_INFO("TMDeviceStatus:TM_VNC_SET_FB_ORIENTATION :Portrait");
  }
  QEL_INFO("current mServerSupport:%08x is set", mServerSupport);
  mDeviceCb->setTMDevice(this);
  if (!m_pDeviceMngr) {
    QEL_ERROR("TMDeviceStatus:QelDeviceMngr::init Failed:");
    return;
  }
  QEL_INFO("TMDeviceStatus:QelDeviceMngr:: init Success");
  registerEvents();
}

TMDeviceStatus::~TMDeviceStatus() {
  QEL_TRACE();
  stopEvents();
  if (!m_pDeviceMngr) return;
  for (const int evt : {QEL_SCREEN_SAVER_EVT, QEL_DEVICE_LOCK_EVT, QEL_INSTALLING_EVT,
                        QEL_NIGHT_MODE_EVT, QEL_FB_ORIENTATION_EVT, QEL_PRESENTATION_MODE_EVT}) {
    m_pDeviceMngr->unregisterDeviceEvents(this, evt);
  }
}

void TMDeviceStatus::registerEvents() {
  m_pDeviceMngr->registerDeviceEvents(this, QEL_FB_ORIENTATION_EVT);
  mDeviceLockState = phoneStatus(QEL_FEATURE_DEVICE_LOCK);
  for (const int evt :
       {QEL_DEVICE_LOCK_EVT, QEL_INSTALLING_EVT, QEL_NIGHT_MODE_EVT, QEL_PRESENTATION_MODE_EVT}) {
    m_pDeviceMngr->registerDeviceEvents(this, evt);
  }
}

int TMDeviceStatus::phoneStatus(QelDeviceFeatureE feature) const {
  return m_pDeviceMngr ? m_pDeviceMngr->getDeviceStatus(feature) : QEL_FAILURE;
}

int TMDeviceStatus::handleDeviceStatusRqst(unsigned request) {
  QEL_TRACE();
  QEL_ASSERT_THREAD(TMVNCManager::isForCoreTask(), "device status is kept on the core task");
  QEL_INFO("TMDeviceStatus: client request 0x%08x", request);
  mStatusRequested = true;
  uint32_t answer = answerNightMode(request);
  answer |= answerVoiceAndMic(request);
  answer |= answerContentRules(request);
  answer |= answerFramebuffer(request);
  QEL_INFO("TMDeviceStatus: handle cleint rqst the response as %d", answer);
  return replaceAndSend(answer);
}

uint32_t TMDeviceStatus::answerNightMode(uint32_t request) {
  uint32_t value = fieldOf(request, TM_VNC_DEVICE_STATUS_NIGHT_MODE);
  if (isOnOrOff(value)) {
    if (m_pDeviceMngr) m_pDeviceMngr->setDeviceStatus(QEL_FEATURE_NIGHT_MODE, flagOf(value));
    CommonAPIService::getInstance()->setNightMode(flagOf(value));
  } else {
    value = valueOf(phoneStatus(QEL_FEATURE_NIGHT_MODE));
  }
  return value << TM_VNC_DEVICE_STATUS_NIGHT_MODE;
}

uint32_t TMDeviceStatus::answerVoiceAndMic(uint32_t request) {
  const uint32_t voice = fieldOf(request, TM_VNC_DEVICE_STATUS_VOICE_INPUT);
  // The end of a voice session closes the microphone too.
  if (voice == TM_VNC_DEVICE_STATUS_OFF) {
    request = withField(request, TM_VNC_DEVICE_STATUS_MIC_INPUT, TM_VNC_DEVICE_STATUS_OFF);
  }
  uint32_t answer = takeMicMode(request & kFieldMask << TM_VNC_DEVICE_STATUS_VOICE_INPUT);
  if (voice == TM_VNC_DEVICE_STATUS_ON) CommonAPIService::getInstance()->prepareVoiceEngine();
  if (isOnOrOff(fieldOf(request, TM_VNC_DEVICE_STATUS_MIC_INPUT))) {
    answer |= takeMicMode(request & kFieldMask << TM_VNC_DEVICE_STATUS_MIC_INPUT);
    publishMicMode();
  }
  return answer;
}

uint32_t TMDeviceStatus::answerContentRules(uint32_t request) {
  const uint32_t rules = fieldOf(request, TM_VNC_DEVICE_STATUS_CONTENT_RULES);
  if (m_pDeviceMngr) m_pDeviceMngr->notifyContentRules(rules);
  if (isOnOrOff(rules)) {
    CommonAPIService::getInstance()->setDriveMode(flagOf(rules));
  } else {
    QEL_INFO("TMDeviceStatus do nothing with setDriveMode");
  }
  return rules << TM_VNC_DEVICE_STATUS_CONTENT_RULES;
}

// The head unit can change neither the rotation nor the orientation.
uint32_t TMDeviceStatus::answerFramebuffer(uint32_t request) const {
  QEL_INFO("TMDeviceStatus: requested rotation %u",
           request >> TM_VNC_DEVICE_STATUS_FB_ROTATION & kRotationMask);
  const uint32_t rotation = phoneStatus(QEL_FEATURE_FB_ROTATION) >= 0 ? kRotationAvailable : 0;
  return withField(rotation << TM_VNC_DEVICE_STATUS_FB_ROTATION,
                   TM_VNC_DEVICE_STATUS_FB_ORIENTATION,
                   valueOf(phoneStatus(QEL_FEATURE_FB_ORIENTATION)));
}

void TMDeviceStatus::handleDeviceStatusRqstForSetMic(int micWord, int voiceWord) {
  QEL_TRACE();
  const uint32_t mic = fieldOf(micWord, TM_VNC_DEVICE_STATUS_MIC_INPUT);
  const uint32_t word = takeMicMode(withField(voiceWord, TM_VNC_DEVICE_STATUS_MIC_INPUT, mic));
  publishMicMode();
  if (replaceAndSend(word) == QEL_SUCCESS) {
    QEL_INFO("notifyListeners success");
  } else {
    QEL_ERROR("notifyListeners Failed");
  }
}

uint32_t TMDeviceStatus::takeMicMode(uint32_t word) {
  uint32_t taken = 0;
  const auto take = [&](eTmDeviceStatusField which, QEL_FLAG& flag) {
    const uint32_t value = fieldOf(word, which);
    if (!isOnOrOff(value)) return;
    flag = flagOf(value);
    taken = withField(taken, which, value);
  };
  ScopedLock lock(mMutex);
  take(TM_VNC_DEVICE_STATUS_VOICE_INPUT, mVoiceFlag);
  take(TM_VNC_DEVICE_STATUS_MIC_INPUT, mMicFlag);
  return taken;
}

TMDeviceStatus::MicMode TMDeviceStatus::micMode() const {
  ScopedLock lock(mMutex);
  return {mMicFlag, mVoiceFlag};
}

// The host's request may overtake this one on its way to the service. The service must end up with
// the newer flags.
void TMDeviceStatus::publishMicMode() {
  MicMode published;
  do {
    published = micMode();
    CommonAPIService::getInstance()->setMicMode(published.first, published.second);
  } while (published != micMode());
}

int TMDeviceStatus::replaceAndSend(uint32_t word) {
  ScopedLock lock(mMutex);
  // Where the host has had its say since the word was made, the head unit must not be told the
  // opposite afterwards.
  for (const auto& [which, flag] : {std::pair(TM_VNC_DEVICE_STATUS_VOICE_INPUT, mVoiceFlag),
                                    std::pair(TM_VNC_DEVICE_STATUS_MIC_INPUT, mMicFlag)}) {
    if (isOnOrOff(fieldOf(word, which))) word = withField(word, which, valueOf(flag));
  }
  mStatus = word;
  return notifyListeners(TM_DEVICE_STATUS_MSG, &word);
}

void TMDeviceStatus::onEvent(int evt, int param1, int /*param2*/, void* /*data*/) {
  Task* task = TMVNCManager::getVNCCoreTask();
  if (!task || task->postMsg(mDeviceCb, evt, toEventData(param1)) != QEL_SUCCESS) {
    QEL_ERROR("TMDeviceStatus: onEvent:failure to postMsg to VNCCoreTask");
  }
}

void TMDeviceStatus::handleEvent(int evt, void* data) {
  QEL_TRACE();
  QEL_ASSERT_THREAD(TMVNCManager::isForCoreTask(), "device status is kept on the core task");
  auto value = static_cast<int>(fromEventData(data));
  switch (evt) {
    case QEL_DEVICE_LOCK_EVT:
      return onDeviceLock(value);
    case QEL_NIGHT_MODE_EVT:
      return onNightMode(value);
    case QEL_FB_ORIENTATION_EVT:
      return onOrientation(value);
    case QEL_PRESENTATION_MODE_EVT:
      if (isOnOrOff(valueOf(value))) notifyListeners(DEVICE_PRESENTATION_CHANGED, data);
      return;
    case QEL_INSTALLING_EVT:
      notifyListeners(INSTALLING_CHANGED, &value);
      return;
    default:
      QEL_INFO("TMDeviceStatus: onEvent:: some other event %d", evt);
  }
}

void TMDeviceStatus::onDeviceLock(int state) {
  auto value = static_cast<int>(valueOf(state != QEL_DEVICE_UNLOCKED));
  if (std::exchange(mDeviceLockState, state) != state) notifyListeners(DEVICE_LOCK_CHANGED, &value);
  if (!isOnOrOff(valueOf(state))) return;
  {
    ScopedLock lock(mMutex);
    mStatus = withField(mStatus, TM_VNC_DEVICE_STATUS_DEVICE_LOCK, valueOf(state));
  }
  if (mStatusRequested) notifyListeners(DEVICE_LOCK_CHANGED, &value);
}

void TMDeviceStatus::onNightMode(int on) {
  const uint32_t value = valueOf(on);
  if (!isOnOrOff(value) || value == field(TM_VNC_DEVICE_STATUS_NIGHT_MODE)) return;
  CommonAPIService::getInstance()->setNightMode(flagOf(value));
  changeAndSend(TM_VNC_DEVICE_STATUS_NIGHT_MODE, value);
}

// A report may come late, after the turn that it tells of has been undone: so the phone is asked
// where it stands now. One that cannot say is taken at its word.
int TMDeviceStatus::phoneOrientation(int reported) const {
  const int orientation = phoneStatus(QEL_FEATURE_FB_ORIENTATION);
  const bool known =
      orientation == QEL_FB_ORIENTATION_LANDSCAPE || orientation == QEL_FB_ORIENTATION_PORTRAIT;
  if (known && orientation != reported) {
    QEL_INFO("TMDeviceStatus: the phone reported %d and is at %d", reported, orientation);
  }
  return known ? orientation : reported;
}

void TMDeviceStatus::onOrientation(int reported) {
  const int orientation = phoneOrientation(reported);
  followOrientation(orientation);
  notifyListeners(DEVICE_TURN_REPORTED, toEventData(orientation));
}

void TMDeviceStatus::followOrientation(int orientation) {
  if (!mPseudoDesktopSupported) {
    // This head unit cannot be told of a new size, so the application that turned has to go.
    if (static_cast<unsigned>(orientation) == mFbOrientation) return;
    QEL_INFO("TMDeviceStatus: NATIVE_EVT_TERMINATE_TOP_APP ");
    mConn.handleEvents(NATIVE_EVT_TERMINATE_TOP_APP, nullptr);
    return;
  }
  // The picture is told of its new size whichever way the phone turned, or it would be read with
  // the row width of the other.
  const bool known =
      orientation == QEL_FB_ORIENTATION_LANDSCAPE || orientation == QEL_FB_ORIENTATION_PORTRAIT;
  if (!known) return;
  if (notifyListeners(DEVICE_ORIENTATION_CHANGED, toEventData(orientation)) != QEL_SUCCESS) {
    QEL_ERROR(
        "TMDeviceStatus:handle event cannot notify to listener of DEVICE_ORIENTATION_CHANGED");
  }
  changeAndSend(TM_VNC_DEVICE_STATUS_FB_ORIENTATION, valueOf(orientation));
}

uint32_t TMDeviceStatus::field(eTmDeviceStatusField which) const {
  ScopedLock lock(mMutex);
  return fieldOf(mStatus, which);
}

void TMDeviceStatus::changeAndSend(eTmDeviceStatusField which, uint32_t value) {
  ScopedLock lock(mMutex);
  uint32_t word = withField(mStatus, which, value);
  if (std::exchange(mStatus, word) == word || !mStatusRequested) return;
  QEL_INFO("TMDeviceStatus: handleEvent::send response as %d", word);
  if (notifyListeners(TM_DEVICE_STATUS_MSG, &word) != QEL_SUCCESS) {
    QEL_ERROR("TMDeviceStatus:handle event cannot notify to listener of TM_DEVICE_STATUS_MSG");
  }
}

void TMDeviceStatus::setClientFBOrientationSwitch(bool on) {
  mClientFbOrientationSwitch = on;
  QEL_INFO("TMDeviceStatus: client orientation switch %d", on);
}

void TMDeviceStatus::setServerFBOrientationSwitch(bool on) {
  mServerFbOrientationSwitch = on;
  QEL_INFO("TMDeviceStatus: server orientation switch %d", on);
}

void TMDeviceStatus::setPseudoDesktopSupported() {
  mPseudoDesktopSupported = true;
  QEL_INFO("TMDeviceStatus: DesktopSize supported %d", mPseudoDesktopSupported);
}

void TMDeviceStatus::setTerminalModeSupported() {
  mTerminalModeSupported = true;
  QEL_INFO("TMDeviceStatus: terminal mode supported %d", mTerminalModeSupported);
}

void TMDeviceStatus::setFGAppID(unsigned appId) {
  mFgAppId = appId;
  QEL_INFO("TMDeviceStatus: foreground application 0x%x", mFgAppId);
}

void TMDeviceStatus::setFGAppOrientation(unsigned orientation) {
  mFgAppOrientation = orientation;
  QEL_INFO("TMDeviceStatus: foreground application's orientation %u", orientation);
}

bool TMDeviceStatus::fgAppOrientationSupported(unsigned orientation) const {
  return mFgAppOrientation == kAnyOrientation || mFgAppOrientation == orientation;
}
