// The service's display and event configurations, and their negotiation.

#include <algorithm>

#include "CommonAPIState.h"
#include "Logging.h"
#include "TmExtMessages.h"

QEL_LOG_MODULE(QEL_MOD_PLATFORM);

namespace {

using EventConfig = CommonAPIService::EventConfig_Tag;

// Into a zeroed field, which stays terminated whatever `from` holds.
void copyCode(char (&to)[3], const char (&from)[3]) {
  std::copy(from, std::find(from, from + 2, '\0'), to);
}

// All but the four codes.
EventConfig capabilitiesOf(const TmEventConfig& announced) {
  EventConfig config{};
  config.Knob = announced.ui32_knobKeys;
  config.DeviceKey = announced.ui32_deviceKeys;
  config.MMKey = announced.ui32_multimediaKeys;
  config.FKey = announced.ui32_keyConfig >> 8 & 0xFF;
  config.ITUKey = announced.ui32_keyConfig & TM_KEY_CONFIG_ITU_KEYS;
  if (announced.ui32_pointerTouch & kTmTouchSupported) {
    config.Touch = announced.ui32_pointerTouch >> 16 & 0xFF;
    config.PressureMask = announced.ui32_pointerTouch >> 24;
  }
  return config;
}

EventConfig negotiate(const EventConfig& client, const EventConfig& server) {
  EventConfig common = client;
  common.Knob &= server.Knob;
  common.DeviceKey &= server.DeviceKey;
  common.MMKey &= server.MMKey;
  common.FKey &= server.FKey;
  common.ITUKey &= server.ITUKey;
  common.Touch = std::min(client.Touch, server.Touch) + 1;
  common.PressureMask = std::min(client.PressureMask, server.PressureMask);
  return common;
}

void logEventConfig(const char* name, const EventConfig& config) {
  QEL_INFO(" %s : keyboard %.2s-%.2s UI %.2s-%.2s", name, config.i8_kbLangCode,
           config.i8_kbCountryCode, config.i8_UILangCode, config.i8_UICountryCode);
  QEL_INFO(" %s : Knob 0x%x DeviceKey 0x%x MMKey 0x%x FKey %u ITUKey %u Touch %u PressureMask 0x%x",
           name, config.Knob, config.DeviceKey, config.MMKey, config.FKey, config.ITUKey,
           config.Touch, config.PressureMask);
}

}  // namespace

void CommonAPIService::setDisplayConfig(DisplayConfig_Tag config) {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  if (mState->mDisplay.valid) QEL_ERROR(" setClientDisplayConfig : Getting Reset");
  QEL_INFO(" setDisplayConfig : frame %ux%u client %ux%u, %ux%u mm at %u mm", config.sVertRes,
           config.sHoriRes, config.horiRes, config.vertRes, config.width, config.height,
           config.distance);
  mState->mDisplay.set(config);
  mState->notifyHost(COMMON_API_EVT_DISPLAY_CONFIG, &mState->mDisplay.value);
}

CommonAPIService::DisplayConfig_Tag CommonAPIService::getDisplayConfig() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  if (mState->mDisplay.valid) return mState->mDisplay.value;
  QEL_ERROR(" getDisplayConfig : Not Valid");
  return {};
}

QEL_FLAG CommonAPIService::isSetDisplayConfig() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  return mState->mDisplay.valid;
}

void CommonAPIService::resetDisplayConfig() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  mState->mDisplay.valid = QEL_FALSE;
  mState->notifyHost(COMMON_API_EVT_DISPLAY_CONFIG, nullptr);
}

void CommonAPIService::setDisplayBufferQueue(void* handle) {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  mState->notifyHost(COMMON_API_EVT_DISPLAY_BUFFER_QUEUE, handle);
}

void CommonAPIService::setPixelFormat(const PixelFormat& format) {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  QEL_INFO(" setPixelFormat : bpp %d depth %d max %d/%d/%d", format.ui8_bitsPerPixel,
           format.ui8_depth, format.ui16_redMax, format.ui16_greenMax, format.ui16_blueMax);
  PixelFormat& stored = mState->mClientPixelFormat;
  stored.ui8_bitsPerPixel = format.ui8_bitsPerPixel;
  stored.ui8_depth = format.ui8_depth;
  stored.ui16_redMax = format.ui16_redMax;
  stored.ui16_greenMax = format.ui16_greenMax;
  stored.ui16_blueMax = format.ui16_blueMax;
  mState->notifyHost(COMMON_API_EVT_PIXEL_FORMAT, &stored);
}

PixelFormat CommonAPIService::getClientPixelFormat() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  return mState->mClientPixelFormat;
}

void CommonAPIService::resetPixelFormat() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  mState->notifyHost(COMMON_API_EVT_PIXEL_FORMAT, &mState->mClientPixelFormat);
}

void CommonAPIService::setServerScalingConfig(int horiRes, int algo, int algoParam) {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  QEL_INFO(" setServerScalingConfig : %d %d %d", horiRes, algo, algoParam);
  mState->mScaling.set({horiRes, algo, algoParam});
  mState->notifyHost(COMMON_API_EVT_SCALING_CONFIG, &mState->mScaling.value);
}

CommonAPIService::ScalingConfig_Tag CommonAPIService::getServerScalingConfig() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  if (mState->mScaling.valid) return mState->mScaling.value;
  QEL_ERROR(" getServerScalingConfig : Not Valid");
  return {};
}

QEL_FLAG CommonAPIService::isSetServerScalingConfig() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  return mState->mScaling.valid;
}

void CommonAPIService::resetServerScalingConfig() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  mState->mScaling.valid = QEL_FALSE;
  mState->notifyHost(COMMON_API_EVT_SCALING_CONFIG, nullptr);
}

void CommonAPIService::setClientEventConfig(const TmEventConfig& config) {
  QEL_TRACE();
  EventConfig client = capabilitiesOf(config);
  copyCode(client.i8_kbLangCode, config.i8_kbLangCode);
  copyCode(client.i8_kbCountryCode, config.i8_kbCountryCode);
  copyCode(client.i8_UILangCode, config.i8_UILangCode);
  copyCode(client.i8_UICountryCode, config.i8_UICountryCode);
  logEventConfig(__func__, client);

  ScopedLock lock(mState->mMutex);
  mState->mClientKeyConfig = config.ui32_keyConfig;
  mState->mClientEvents.set(client);
  mState->notifyHost(COMMON_API_EVT_CLIENT_EVENT_CONFIG, &mState->mClientEvents.value);
}

EventConfig CommonAPIService::getClientEventConfig() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  return mState->mClientEvents.value;
}

QEL_FLAG CommonAPIService::isSetClientEventConfig() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  return mState->mClientEvents.valid;
}

void CommonAPIService::resetClientEventConfig() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  mState->mClientEvents.valid = QEL_FALSE;
  mState->notifyHost(COMMON_API_EVT_CLIENT_EVENT_CONFIG, nullptr);
}

uint32_t CommonAPIService::getKeyEventListSupport() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  return mState->mClientKeyConfig & TM_KEY_CONFIG_KEY_EVENT_LIST;
}

void CommonAPIService::setServerEventConfig(const TmEventConfig& config) {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  mState->mServerEvents.set(capabilitiesOf(config));
  logEventConfig(__func__, mState->mServerEvents.value);
}

EventConfig CommonAPIService::getServerEventConfig() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  return mState->mServerEvents.value;
}

QEL_FLAG CommonAPIService::isSetServerEventConfig() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  return mState->mServerEvents.valid;
}

void CommonAPIService::resetServerEventConfig() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  mState->mServerEvents.valid = QEL_FALSE;
}

void CommonAPIService::setEventConfig() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  if (!mState->mServerEvents.valid || !mState->mClientEvents.valid) {
    QEL_INFO("server event configuration or clien event configuration was invalid");
    return;
  }
  mState->mNegotiatedEvents.set(
      negotiate(mState->mClientEvents.value, mState->mServerEvents.value));
  logEventConfig(__func__, mState->mNegotiatedEvents.value);
}

EventConfig CommonAPIService::getEventConfig() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  return mState->mNegotiatedEvents.value;
}

QEL_FLAG CommonAPIService::isSetEventConfig() {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  return mState->mNegotiatedEvents.valid;
}

int CommonAPIService::setEventMapping(EventMapping_Tag mapping) {
  QEL_TRACE();
  ScopedLock lock(mState->mMutex);
  QEL_INFO(" setEventMapping : client 0x%x server 0x%x", mapping.clientKey, mapping.serverKey);
  mState->mEventMapping = mapping;
  mState->notifyHost(COMMON_API_EVT_EVENT_MAPPING, &mState->mEventMapping);
  return 0;
}
