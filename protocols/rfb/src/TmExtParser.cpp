// The MirrorLink extension messages that a client sends.

#include "ByteReader.h"
#include "Logging.h"
#include "RfbProtocol.h"
#include "SessionKey.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

namespace {

// The readers start at the payload. A braced list is evaluated from left to right.

TmEventConfig readEventConfig(ByteReader& in) {
  TmEventConfig config{};
  in.bytes(config.i8_kbLangCode, kTmCodeLetters);
  in.bytes(config.i8_kbCountryCode, kTmCodeLetters);
  in.bytes(config.i8_UILangCode, kTmCodeLetters);
  in.bytes(config.i8_UICountryCode, kTmCodeLetters);
  config.ui32_knobKeys = in.u32();
  config.ui32_deviceKeys = in.u32();
  config.ui32_multimediaKeys = in.u32();
  config.ui32_keyConfig = in.u32();
  config.ui32_pointerTouch = in.u32();
  return config;
}

TmEventMapping readEventMapping(ByteReader& in) { return {in.u32(), in.u32()}; }

TmFbBlockingInfo readFbBlocking(ByteReader& in) {
  return {in.u16(), in.u16(), in.u16(), in.u16(), in.u32(), in.u16()};
}

TmAudioBlockingInfo readAudioBlocking(ByteReader& in) { return {in.u32(), in.u16()}; }

// Hands over what was read from `in`, unless the payload was too short for it.
template <class Record>
bool storeIfWhole(const Record& record, const ByteReader& in, void* info) {
  if (!in.ok()) {
    QEL_ERROR("TMExtMsgParser: Invalid Input Arguments");
    return false;
  }
  *static_cast<Record*>(info) = record;
  return true;
}

bool parseTouchEvent(ByteReader& in, void* info) {
  TmTouchEventInfo touch{};
  touch.ui8_count = in.u8();
  if (touch.ui8_count > TmTouchEventInfo::kMaxPoints) {
    QEL_ERROR("TMExtMsgParser:TM_TOUCH_EVENT number INVALID %d", touch.ui8_count);
    return false;
  }
  for (size_t i = 0; i < touch.ui8_count; ++i) {
    touch.points[i] = {in.u16(), in.u16(), in.u8(), in.u8()};
  }
  return storeIfWhole(touch, in, info);
}

bool parseAttestationRequest(ByteReader& in, TMContentAttReq& record) {
  TMContentAttReq request{};
  in.bytes(request.ui8_nonce, sizeof request.ui8_nonce);
  request.ui16_attestedInfo = in.u16();
  request.ui8_signatureType = in.u8();
  request.ui8_sessionKeyFlag = in.u8();
  const uint8_t* block = request.ui8_sessionKeyFlag ? in.take(kEncryptedSessionKeyBytes) : nullptr;
  if (!in.ok()) {
    QEL_ERROR("TM_CONTENT_ATTESTATION_RQST Invalid Input Arguments");
    return false;
  }

  record = request;
  if (!block || !decryptSessionKey(block, record.ui8_sessionKey)) {
    record.ui8_sessionKeyFlag = 0;
    QEL_ERROR(
        "TMExtMsgParser:                        TM_CONTENT_ATTESTATION_RQST : No session Key "
        "included");
  }
  return true;
}

}  // namespace

std::optional<uint64_t> RfbProtocol::extMsgLength(const uint8_t* data, size_t len) {
  ByteReader in(data, len);
  in.skip(2);
  const uint16_t payloadLength = in.u16();
  if (!in.ok()) return std::nullopt;
  return kTmExtensionHeaderBytes + payloadLength;
}

int RfbProtocol::TMExtMsgParser(eTmExtensionMsg type, const uint8_t* data, uint32_t len,
                                void* info) {
  QEL_TRACE();
  const std::optional<uint64_t> length = extMsgLength(data, len);
  if (!length) {
    QEL_ERROR("TMExtMsgParser: Invalid Input Argument");
    return RFB_INVALID;
  }
  if (updatePending(*length, len)) {
    QEL_ERROR("TMExtMsgParser: Input buffer too small");
    return RFB_INCOMPLETE;
  }

  ByteReader payload(data + kTmExtensionHeaderBytes, *length - kTmExtensionHeaderBytes);
  if (!info) {
    QEL_DEBUG("TMExtMsgParser: pParsed Info is NULL, maybe bye bye or unknown message %d", type);
  } else if (!parseExtPayload(type, payload, info)) {
    return RFB_INVALID;
  }
  return static_cast<int>(*length);
}

// Bytes behind the fields that we know are passed over: a later version may have added them.
bool RfbProtocol::parseExtPayload(eTmExtensionMsg type, ByteReader& in, void* info) {
  switch (type) {
    case TM_CLIENT_DISPLAY_CONFIG:
      return storeIfWhole(readClientDisplayConfig(in), in, info);
    case TM_CLIENT_EVENT_CONFIG:
      return storeIfWhole(readEventConfig(in), in, info);
    case TM_EVENT_MAPPING_RQST:
      return storeIfWhole(readEventMapping(in), in, info);
    case TM_VIRTUAL_KEYBOARD_RQST:
    case TM_DEVICE_STATUS_RQST:
      return storeIfWhole(in.u32(), in, info);
    case TM_CONTENT_ATTESTATION_RQST:
      return parseAttestationRequest(in, *static_cast<TMContentAttReq*>(info));
    case TM_FB_BLOCKING_NOTIFICATION:
      return storeIfWhole(readFbBlocking(in), in, info);
    case TM_AUDIO_BLOCKING_NOTIFICATION:
      return storeIfWhole(readAudioBlocking(in), in, info);
    case TM_TOUCH_EVENT:
      return parseTouchEvent(in, info);
    default:
      QEL_ERROR("TMExtMsgParser:: Unknow extension message returning value %d",
                static_cast<int>(kTmExtensionHeaderBytes + in.remaining()));
      return true;
  }
}

TmClientDisplayConfig RfbProtocol::readClientDisplayConfig(ByteReader& in) {
  mClientMLMajor = in.u8();
  mClientMLMinor = in.u8();
  TmClientDisplayConfig config{in.u16(), in.u16(), in.u16(), in.u16(), in.u16(), in.u16(), 0, 0};
  if (mClientMLMajor == 1 && mClientMLMinor == 1) {
    config.ui32_clientPfSupport = in.u32();
    config.ui32_clientResizeSupport = in.u32();
  }
  return config;
}
