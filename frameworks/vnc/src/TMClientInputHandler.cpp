#include "TMClientInputHandler.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "EventData.h"
#include "Logging.h"
#include "TMFbRotation.h"
#include "TMVNCManager.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

namespace {

float scaleFactor(uint16_t nativeSide, uint16_t displaySide) {
  return displaySide == 0 ? 1 : static_cast<float>(nativeSide) / static_cast<float>(displaySide);
}

void logOutcome(int result, const char* success, const char* failure) {
  if (result == QEL_SUCCESS) {
    QEL_INFO("%s", success);
  } else {
    QEL_ERROR("%s", failure);
  }
}

// The length of a key line's text in front of the symbol.
constexpr int textBeforeSymbol(std::string_view format) {
  return static_cast<int>(format.substr(0, format.find('%')).size());
}

}  // namespace

// A character key's symbol is what the driver types, a password as well, and the log is read by
// others; only the device and multimedia keys, which type no text, are written with their symbol.
#define LOG_KEY(format, key)                              \
  do {                                                    \
    if (TMEventMap::isMirrorLinkKey(key)) {               \
      QEL_INFO(format, key);                              \
    } else {                                              \
      QEL_INFO("%.*s", textBeforeSymbol(format), format); \
    }                                                     \
  } while (false)

TMClientInputHandler::TMClientInputHandler(const TMFbRotation& rotation,
                                           QelDisplayInterface& display)
    : mRotation(rotation), mDisplay(display) {
  QEL_TRACE();
  setScaleFactor();
  mKeyTimeTimeCb.setTMClientInputHandler(this);
}

TMClientInputHandler::~TMClientInputHandler() {
  QEL_TRACE();
  // Also waits for an automatic release that is under way.
  stopKeyTimer();
  // No one is left to release these, and the phone would repeat them for ever.
  for (const PressedKey& pressed : pressedKeys()) releaseKey(pressed.key);
}

void TMClientInputHandler::handleEvents(int evt, void* data) {
  // The key timer's release comes on the timer service's task.
  QEL_ASSERT_THREAD(evt == RFB_KEY_EVENT || TMVNCManager::isForCoreTask(),
                    "input is handled on the core task");
  switch (evt) {
    case TM_CLIENT_DISPLAY_CONFIG:
      QEL_INFO("TMClientInputHandler: TM_CLIENT_DISPLAY_CONFIG");
      if (data) handleDisplayConfig(*static_cast<const TmClientDisplayConfig*>(data));
      break;
    case DEVICE_ORIENTATION_CHANGED:
      m_pInput->handleEvents(evt, data);
      break;
    case RFB_KEY_EVENT:
      QEL_INFO("RFB_KEY_EVENT");
      if (data) handleKey(*static_cast<const RfbKeyEventInfo*>(data));
      break;
    case RFB_POINTER_EVENT:
      QEL_INFO("RFB_POINTER_EVENT");
      if (data) handlePointer(*static_cast<const RfbPointerEventInfo*>(data));
      break;
    case TM_TOUCH_EVENT:
      QEL_INFO("TMClientInputHandler:TM_TOUCH_EVENT");
      if (data) return handleTouch(*static_cast<const TmTouchEventInfo*>(data));
      QEL_ERROR("TMClientInputHandler: TM_TOUCH_EVENT pTouchEvent is NULL");
      break;
    default:
      break;
  }
}

void TMClientInputHandler::getKeyMap(TMEventMap::KeyMap& out) const {
  QEL_INFO("TMClientInputHandler getting map for commonAPI service");
  m_pEventMap->getMap(out);
}

void TMClientInputHandler::handleDisplayConfig(const TmClientDisplayConfig& config) {
  QEL_DEBUG("TM_CLIENT_DISPLAY_CONFIG << w:%d h:%d", config.ui16_dispWidth, config.ui16_dispHeight);
  mDisplay.setScaledDimension(config.ui16_dispWidth, config.ui16_dispHeight);
  setScaleFactor();
}

void TMClientInputHandler::setPresentationValue(void* value) {
  mIsPresentation = fromEventData(value) != 0;
  QEL_DEBUG("setPresentationValue mIsPresentation : %d", mIsPresentation);
}

void TMClientInputHandler::setScaleFactor() {
  Point native{};
  Point frame{};
  mDisplay.getNativeDimension(native.x, native.y);
  mDisplay.getDisplayDimension(frame.x, frame.y);
  QEL_DEBUG("nativeX = %d", native.x);
  QEL_DEBUG("nativeY = %d", native.y);
  QEL_DEBUG("displayX = %d", frame.x);
  QEL_DEBUG("displayY = %d", frame.y);
  mXScaleFactor = scaleFactor(native.x, frame.x);
  mYScaleFactor = scaleFactor(native.y, frame.y);
  QEL_DEBUG("mXScaleFactor = %f", static_cast<double>(mXScaleFactor));
  QEL_DEBUG("mYScaleFactor = %f", static_cast<double>(mYScaleFactor));
}

unsigned TMClientInputHandler::doScalingTransform(unsigned coordinate, float factor) const {
  if (mIsPresentation) {
    QEL_INFO("mIsPresentation is true so don't transform coordinate");
    return coordinate;
  }
  const float scaled = factor * static_cast<float>(coordinate);
  // By way of 64 bits, which hold any such product.
  return static_cast<unsigned>(std::llround(scaled));
}

unsigned TMClientInputHandler::transformXCoordinate(unsigned x) const {
  return doScalingTransform(x, isLandscape() ? mYScaleFactor : mXScaleFactor);
}

unsigned TMClientInputHandler::transformYCoordinate(unsigned y) const {
  return doScalingTransform(y, isLandscape() ? mXScaleFactor : mYScaleFactor);
}

bool TMClientInputHandler::isLandscape() const {
  return mDisplay.getDisplayOrientation() == QEL_FB_ORIENTATION_LANDSCAPE;
}

TMClientInputHandler::Point TMClientInputHandler::toPanel(uint16_t x, uint16_t y) const {
  Point point{x, y};
  if (mRotation.isRotationEnabled()) {
    mRotation.translateRfbCoOrdinatesToDevice(x, y, point.x, point.y);
  }
  return {static_cast<uint16_t>(transformXCoordinate(point.x)),
          static_cast<uint16_t>(transformYCoordinate(point.y))};
}

void TMClientInputHandler::handlePointer(const RfbPointerEventInfo& event) {
  const Point point = toPanel(event.ui16_xPos, event.ui16_yPos);
  QEL_INFO("TMClientInputHandler: etScaleFactor::st_dstRect.ui16_xPos = %d", point.x);
  QEL_INFO("TMClientInputHandler: etScaleFactor::st_dstRect.ui16_yPos = %d", point.y);
  m_pInput->sendPointerEvent(event.ui8_buttonMask, point.x, point.y);
}

void TMClientInputHandler::handleTouch(const TmTouchEventInfo& event) {
  QelInputInterface::TouchPointerParams touches[TmTouchEventInfo::kMaxPoints] = {};
  const int count = std::min(event.ui8_count, TmTouchEventInfo::kMaxPoints);
  for (int i = 0; i < count; ++i) {
    const TmTouchPoint& touch = event.points[i];
    const Point point = toPanel(touch.ui16_xPos, touch.ui16_yPos);
    touches[i] = {point.x, point.y, touch.ui8_pressure, touch.ui8_eventIdentifier};
  }
  m_pInput->sendTouchEvent(count, touches);
}

void TMClientInputHandler::handleKey(const RfbKeyEventInfo& event) {
  const unsigned key = event.ui32_key;
  LOG_KEY(" TM key symbol %d", key);
  unsigned mapped = key;
  if (TMEventMap::isMirrorLinkKey(key)) {
    LOG_KEY(" TM key symbol is device or MM key %d", key);
    mapped = m_pEventMap->getMappedKey(key);
    if (mapped == 0) {
      QEL_ERROR("This device/mulitmedia key is not mapped/handled");
      return;
    }
  }
  if (event.ui8_downFlag) {
    pressKey(key, mapped);
  } else {
    releaseKey(key);
  }
}

void TMClientInputHandler::pressKey(unsigned key, unsigned mapped) {
  LOG_KEY(" key pressed event with %d", key);
  const std::optional<unsigned> repeated = pressedAs(key);
  const PressedKey pressed{key, repeated.value_or(mapped)};
  if (repeated) {
    LOG_KEY(" android key symbol already present LONG PRESS TIME%d", key);
  } else if (addPressedKey(pressed)) {
    armKeyTimer(key);
  } else {
    QEL_ERROR("TMClientInputHandler: too many keys are down");
    return;
  }
  m_pInput->sendKeyEvent(QEL_INPUT_PRESS, static_cast<int>(pressed.mapped));
  // The timer may have released the key just before this repeat, which has pressed it anew.
  if (repeated && !isKeyPressed(key) && addPressedKey(pressed)) armKeyTimer(key);
}

void TMClientInputHandler::releaseKey(unsigned key) {
  LOG_KEY("normal key release event enter with %d", key);
  if (const std::optional<unsigned> mapped = removePressedKey(key)) {
    LOG_KEY("simulate normal key release for %d", key);
    m_pInput->sendKeyEvent(QEL_INPUT_RELEASE, static_cast<int>(*mapped));
  } else {
    QEL_DEBUG("NO  key press event for this normal key");
  }
  stopKeyTimer();
}

bool TMClientInputHandler::addPressedKey(PressedKey pressed) {
  ScopedLock lock(mKeyMutex);
  if (mPressedKeys.size() == kMaxPressedKeys) return false;
  LOG_KEY("android key symbol pressed push in list as %d", pressed.key);
  mPressedKeys.push_back(pressed);
  return true;
}

std::optional<unsigned> TMClientInputHandler::pressedAs(unsigned key) const {
  ScopedLock lock(mKeyMutex);
  const auto entry = findPressedKey(key);
  if (entry == mPressedKeys.end()) return std::nullopt;
  return entry->mapped;
}

std::optional<unsigned> TMClientInputHandler::removePressedKey(unsigned key) {
  ScopedLock lock(mKeyMutex);
  const auto entry = findPressedKey(key);
  if (entry == mPressedKeys.end()) return std::nullopt;
  const unsigned mapped = entry->mapped;
  mPressedKeys.erase(entry);
  return mapped;
}

std::vector<TMClientInputHandler::PressedKey>::const_iterator TMClientInputHandler::findPressedKey(
    unsigned key) const {
  return std::find_if(mPressedKeys.begin(), mPressedKeys.end(),
                      [key](const PressedKey& pressed) { return pressed.key == key; });
}

std::vector<TMClientInputHandler::PressedKey> TMClientInputHandler::pressedKeys() const {
  ScopedLock lock(mKeyMutex);
  return mPressedKeys;
}

void TMClientInputHandler::armKeyTimer(unsigned key) {
  if (mKeyTimer.isTimerRunning()) {
    // A further key buys time for the one that started the timer; it does not take its place.
    logOutcome(mKeyTimer.stopTimer(), "stopTimer Done", "stopTimer Failed");
    logOutcome(mKeyTimer.startTimer(), "startTimer Success", "StartTimer Failed");
    return;
  }
  mKeyTimeTimeCb.setKeyonTimerStarted(key);
  QEL_INFO("TMClientInputHandler::Keyevent  mKeyTimeTimeCb %d", logId(&mKeyTimeTimeCb));
  if (mKeyTimer.setExpiryValueMs(kKeyReleaseMs) == QEL_SUCCESS &&
      mKeyTimer.setExpiryCb(&mKeyTimeTimeCb) == QEL_SUCCESS &&
      mKeyTimer.startTimer() == QEL_SUCCESS) {
    QEL_INFO("TMClientInputHandler::Keyevent  timer is  strated  successfully");
  }
}

void TMClientInputHandler::stopKeyTimer() {
  if (!mKeyTimer.isTimerRunning()) return;
  logOutcome(mKeyTimer.stopTimer(), "stopTimer Succeeded", "stopTimer Failed");
}

int TMClientInputHandler::KeyTimerCallback::cb(int /*evt*/, void* /*data*/) {
  RfbKeyEventInfo release{0, mKey};
  if (m_pHandler) m_pHandler->handleEvents(RFB_KEY_EVENT, &release);
  return QEL_SUCCESS;
}
