// The head unit's messages: where each is parsed to, and what it does.

#include <utility>

#include "CommonAPIService.h"
#include "Logging.h"
#include "TMClientInputHandler.h"
#include "TMDeviceStatus.h"
#include "TMFbUpdateHandler.h"
#include "TMVNCManager.h"
#include "TmServerDesktop.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

namespace {

// Bits of a head unit's framebuffer configuration.
constexpr uint16_t kOrientationSwitch = 1 << 0;
constexpr uint16_t kEmptyFramebuffer = 1 << 4;

// Pixels of whole bytes, from one to four, which Raw writes whatever else the format says.
constexpr bool isWritable(uint8_t bitsPerPixel) {
  return bitsPerPixel == 8 || bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32;
}

}  // namespace

void* TmServerDesktop::getRfbClientParserInfo(eRfbClientMsgs type) {
  switch (type) {
    case RFB_SET_PIXEL_FORMAT:
      return &mParsed.pixelFormat;
    case RFB_SET_ENCODINGS:
      return &mParsed.encodings;
    case RFB_FRMBUFF_UPDATE_REQUEST:
      return &mParsed.fbUpdateReq;
    case RFB_KEY_EVENT:
      return &mParsed.key;
    case RFB_POINTER_EVENT:
      return &mParsed.pointer;
    case RFB_CLIENT_CUT_TEXT:
      return &mParsed.cutText;
    default:
      QEL_ERROR("TmServerDesktop::getRfbClientParserInfo: Invalid Client msg");
      return nullptr;
  }
}

void* TmServerDesktop::getTMClientParserInfo(eTmExtensionMsg type) {
  switch (type) {
    case TM_BYE_BYE_MSG:
      QEL_INFO("TmServerDesktop::getTMClientParserInfo: bye bye msg no body");
      return nullptr;
    case TM_CLIENT_DISPLAY_CONFIG:
      return &mParsed.st_clientDispInfo;
    case TM_CLIENT_EVENT_CONFIG:
      return &mParsed.eventConfig;
    case TM_EVENT_MAPPING_RQST:
      return &mParsed.eventMapping;
    case TM_VIRTUAL_KEYBOARD_RQST:
      return &mParsed.vkbRequest;
    case TM_DEVICE_STATUS_RQST:
      return &mParsed.deviceStatus;
    case TM_CONTENT_ATTESTATION_RQST:
      return &mParsed.contentAttReq;
    case TM_FB_BLOCKING_NOTIFICATION:
      return &mParsed.fbBlocking;
    case TM_AUDIO_BLOCKING_NOTIFICATION:
      return &mParsed.audioBlocking;
    case TM_TOUCH_EVENT:
      return &mParsed.touch;
    default:
      QEL_ERROR("TmServerDesktop::getTMClientParserInfo: Invalid msg");
      return nullptr;
  }
}

void* TmServerDesktop::getTMServerInfo(eTmExtensionMsg type) {
  switch (type) {
    case TM_SERVER_DISPLAY_CONFIG:
      return &mServerDisplayConfig;
    case TM_SERVER_EVENT_CONFIG:
      return &mServerEventConfig;
    case TM_EVENT_MAPPING_MSG:
      return &mEventMappingReply;
    case TM_VIRTUAL_KEYBOARD_TRIGGER_MSG:
      return &mVkbTrigger;
    case TM_DEVICE_STATUS_MSG:
      return &mDeviceStatusMsg;
    case TM_CONTENT_ATTESTATION_RESP:
      return &mContentAttResp;
    case TM_AUDIO_BLOCKING_NOTIFICATION:
      return &mParsed.audioBlocking;
    default:
      QEL_ERROR("TmServerDesktop::getTMServerInfo: Invalid Srv msg");
      return nullptr;
  }
}

int TmServerDesktop::setRfbClientParserInfo(eRfbClientMsgs type) {
  QEL_TRACE();
  QEL_ASSERT_THREAD(TMVNCManager::isForCoreTask(), "a desktop runs on the core task");
  switch (type) {
    case RFB_SET_PIXEL_FORMAT:
      return applyPixelFormat();
    case RFB_SET_ENCODINGS:
      applyEncodings();
      break;
    case RFB_FRMBUFF_UPDATE_REQUEST:
      handleFbUpdateRequest();
      break;
    case RFB_KEY_EVENT:
      m_pInputHandler->handleEvents(type, &mParsed.key);
      break;
    case RFB_POINTER_EVENT:
      m_pInputHandler->handleEvents(type, &mParsed.pointer);
      break;
    case RFB_CLIENT_CUT_TEXT:
      QEL_INFO("RFB_CLIENT_CUT_TEXT");
      mParsed.cutText = {};
      break;
    default:
      QEL_ERROR("setRfbClientParserInfo::Invalid Client msg");
      return QEL_FAILURE;
  }
  return QEL_SUCCESS;
}

int TmServerDesktop::setTMClientParserInfo(eTmExtensionMsg type) {
  QEL_TRACE();
  QEL_ASSERT_THREAD(TMVNCManager::isForCoreTask(), "a desktop runs on the core task");
  switch (type) {
    case TM_BYE_BYE_MSG:
      QEL_INFO("TM_BYE_BYE_MSG");
      break;
    case TM_CLIENT_DISPLAY_CONFIG:
      return applyDisplayConfig();
    case TM_CLIENT_EVENT_CONFIG:
      applyEventConfig();
      break;
    case TM_EVENT_MAPPING_RQST:
      answerEventMapping();
      break;
    case TM_VIRTUAL_KEYBOARD_RQST:
      QEL_INFO("TM_VIRTUAL_KEYBOARD_RQST 0x%x", mParsed.vkbRequest);
      break;
    case TM_DEVICE_STATUS_RQST:
      return answerDeviceStatus();
    case TM_CONTENT_ATTESTATION_RQST:
      // The attestation covers the context information, so the next update must carry it.
      m_pEncoding->setContextFlag();
      break;
    case TM_FB_BLOCKING_NOTIFICATION:
      applyFbBlocking();
      break;
    case TM_AUDIO_BLOCKING_NOTIFICATION:
      applyAudioBlocking();
      break;
    case TM_TOUCH_EVENT:
      m_pInputHandler->handleEvents(type, &mParsed.touch);
      break;
    default:
      QEL_ERROR("setTMClientParserInfo: Unknown Message");
      return QEL_FAILURE;
  }
  return QEL_SUCCESS;
}

// A head unit that asks for pixels that cannot be written would read every update out of step.
int TmServerDesktop::applyPixelFormat() {
  QEL_INFO("RFB_SET_PIXEL_FORMAT");
  const uint8_t bitsPerPixel = mParsed.pixelFormat.ui8_bitsPerPixel;
  if (!isWritable(bitsPerPixel)) {
    QEL_ERROR("RFB_SET_PIXEL_FORMAT: no encoder writes %d bits per pixel", bitsPerPixel);
    return QEL_FAILURE;
  }
  // The update handler passes it on to the pixel conversion, between two updates.
  m_pEncoding->setClientPixelFormat(mParsed.pixelFormat);
  CommonAPIService::getInstance()->setPixelFormat(mParsed.pixelFormat);
  return QEL_SUCCESS;
}

void TmServerDesktop::applyEncodings() {
  QEL_INFO("RFB_SET_ENCODINGS");
  m_pEncoding->resetEncoding();
  for (const int32_t encoding : std::exchange(mParsed.encodings, {})) {
    m_pEncoding->setEncoding(encoding);
    if (encoding == PSEUDO_ENC_TYPE_TM) m_pDeviceStatus->setTerminalModeSupported();
    if (encoding == PSEUDO_ENC_TYPE_DESKTOPSIZE) m_pDeviceStatus->setPseudoDesktopSupported();
  }
  const int32_t selected = m_pEncoding->finalizeEncoding();
  QEL_INFO("RFB_SET_ENCODINGS1: 0x%08X", selected);
  m_pDisplay->setEncoding(selected == ENC_TYPE_H264);
}

int TmServerDesktop::applyDisplayConfig() {
  const uint16_t fbConfig = mParsed.st_clientDispInfo.ui16_fbConfig;
  if (fbConfig & kEmptyFramebuffer) QEL_INFO(" Empty frame buffer is set");
  mClientOrientationSwitch = fbConfig & kOrientationSwitch;
  m_pDeviceStatus->setClientFBOrientationSwitch(mClientOrientationSwitch);

  // A head unit that cannot be told of another size keeps the one of ServerInit.
  const int result = canBeResized() ? scaleToClient() : QEL_SUCCESS;
  publishDisplayConfig();
  return result;
}

int TmServerDesktop::scaleToClient() {
  QelDisplayConfig before{};
  if (m_pDisplay->getDisplayConfig(before) != QEL_SUCCESS) {
    QEL_ERROR("setTMClientParserInfo::TM_CLIENT_DISPLAY_CONFIG  failure");
    return QEL_FAILURE;
  }
  TmClientDisplayConfig& client = mParsed.st_clientDispInfo;
  m_pInputHandler->handleEvents(TM_CLIENT_DISPLAY_CONFIG, &client);
  QelDisplayConfig after{};
  m_pDisplay->getDisplayConfig(after);

  const auto differs = [&before](uint16_t width, uint16_t height) {
    return width != before.ui16_width || height != before.ui16_height;
  };
  // A head unit that names another size is told the outcome, even if the frame stays as it was.
  const bool sizeNamed = client.ui16_dispWidth != 0 && client.ui16_dispHeight != 0;
  if (differs(after.ui16_width, after.ui16_height) ||
      (sizeNamed && differs(client.ui16_dispWidth, client.ui16_dispHeight))) {
    QEL_INFO(" set pesudo encoding needs to be done");
    m_pFbUpdateHandler->setDispRect();
  }
  return QEL_SUCCESS;
}

void TmServerDesktop::publishDisplayConfig() {
  uint16_t width = 0;
  uint16_t height = 0;
  m_pInputHandler->getDisplayDimension(width, height);
  const TmClientDisplayConfig& client = mParsed.st_clientDispInfo;
  CommonAPIService& service = *CommonAPIService::getInstance();
  service.setDisplayBufferQueue(m_pFbUpdateHandler->getDisplayBufferQueue());
  service.setDisplayConfig({height, width, client.ui16_dispWidth, client.ui16_dispHeight,
                            client.ui16_dispWidth_mm, client.ui16_dispHeight_mm,
                            client.ui16_dispDist_mm, 0});
  m_pFbUpdateHandler->setNewFbResoultion(width, height);
}

void TmServerDesktop::applyEventConfig() {
  const TmEventConfig& client = mParsed.eventConfig;
  if (client.ui32_keyConfig & TM_KEY_CONFIG_EVENT_MAPPING) {
    m_pInputHandler->mapClientEvents(client.ui32_deviceKeys);
  } else {
    QEL_ERROR("TM_CLIENT_EVENT_CONFIG ::event mapping not supported by Client");
  }
  CommonAPIService& service = *CommonAPIService::getInstance();
  service.setClientEventConfig(client);
  service.setEventConfig();
}

// A request without a server key only asks.
void TmServerDesktop::answerEventMapping() {
  const auto [clientKey, serverKey] = mParsed.eventMapping;
  mEventMappingReply = {clientKey, serverKey != 0
                                       ? m_pInputHandler->updateKeyMap(clientKey, serverKey)
                                       : m_pInputHandler->getMappedKey(clientKey)};
}

int TmServerDesktop::answerDeviceStatus() {
  const int result = m_pDeviceStatus->handleDeviceStatusRqst(mParsed.deviceStatus);
  if (result != QEL_SUCCESS) QEL_ERROR("setTMClientParserInfo::handleDeviceStatusRqst failure");
  return result;
}

void TmServerDesktop::applyAudioBlocking() {
  const auto appId = static_cast<int>(mParsed.audioBlocking.ui32_appId);
  const int reason = mParsed.audioBlocking.ui16_reason;
  if (reason == 0) return CommonAPIService::getInstance()->setAudioUnblocked(appId);
  QEL_INFO("setTMClientParserInfo: TM_AUDIO_BLOCKING_NOTIFICATION - Blocking audio");
  CommonAPIService::getInstance()->setAudioBlocked(appId, reason);
}
