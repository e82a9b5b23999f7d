// The MirrorLink extension messages that the server sends.

#include "ByteWriter.h"
#include "Logging.h"
#include "RfbProtocol.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

namespace {

constexpr TmVersion kServerVersion = {1, 1};

void write(const TmServerDisplayConfig& config, ByteWriter& out) {
  out.u8(kServerVersion.major);
  out.u8(kServerVersion.minor);
  out.u16(config.ui16_fbConfig);
  out.u16(config.ui16_relPixelWidth);
  out.u16(config.ui16_relPixelHeight);
  out.u32(config.ui32_pixelFormats);
}

void write(const TmEventConfig& config, ByteWriter& out) {
  out.bytes(config.i8_kbLangCode, kTmCodeLetters);
  out.bytes(config.i8_kbCountryCode, kTmCodeLetters);
  out.bytes(config.i8_UILangCode, kTmCodeLetters);
  out.bytes(config.i8_UICountryCode, kTmCodeLetters);
  out.u32(config.ui32_knobKeys);
  out.u32(config.ui32_deviceKeys);
  out.u32(config.ui32_multimediaKeys);
  out.u32(config.ui32_keyConfig);
  out.u32(config.ui32_pointerTouch);
}

void write(const TmEventMapping& mapping, ByteWriter& out) {
  out.u32(mapping.ui32_clientKey);
  out.u32(mapping.ui32_serverKey);
}

void write(const TmVkbTrigger& trigger, ByteWriter& out) {
  out.u32(trigger.ui32_config);
  for (const uint16_t word : trigger.ui16_words) out.u16(word);
}

void write(const TMContentAttResp& response, ByteWriter& out) {
  out.u16(response.ui16_attestedFlags);
  out.u16(response.ui16_errorCode);
  out.bytes(response.ui8_signedInfo, response.ui32_signedInfoLength);
  if (response.ui8_hmacPresent) out.bytes(response.ui8_hmac, sizeof response.ui8_hmac);
}

template <class Record>
const Record& as(const void* info) {
  return *static_cast<const Record*>(info);
}

bool isValidRecord(eTmExtensionMsg type, const void* info) {
  if (!info) return type == TM_BYE_BYE_MSG;
  return type != TM_CONTENT_ATTESTATION_RESP ||
         as<TMContentAttResp>(info).ui32_signedInfoLength <= TMContentAttResp::kMaxSignedInfoBytes;
}

// Returns the payload length for the header; none for a message that the server does not send.
std::optional<uint16_t> writePayload(eTmExtensionMsg type, const void* info, ByteWriter& out) {
  switch (type) {
    case TM_BYE_BYE_MSG:
      break;
    case TM_SERVER_DISPLAY_CONFIG:
      write(as<TmServerDisplayConfig>(info), out);
      break;
    case TM_SERVER_EVENT_CONFIG:
      write(as<TmEventConfig>(info), out);
      break;
    case TM_EVENT_MAPPING_MSG:
      write(as<TmEventMapping>(info), out);
      break;
    case TM_VIRTUAL_KEYBOARD_TRIGGER_MSG:
      write(as<TmVkbTrigger>(info), out);
      break;
    case TM_DEVICE_STATUS_MSG:
      out.u32(as<uint32_t>(info));
      break;
    case TM_CONTENT_ATTESTATION_RESP:
      write(as<TMContentAttResp>(info), out);
      return as<TMContentAttResp>(info).ui16_payloadLength;
    default:
      return std::nullopt;
  }
  return static_cast<uint16_t>(out.size());
}

}  // namespace

int RfbProtocol::TMExtMsgBuilder(eTmExtensionMsg type, const void* info, uint8_t* out,
                                 uint32_t* outLen) {
  QEL_TRACE();
  if (!out || !outLen || !isValidRecord(type, info)) {
    QEL_ERROR("TMExtMsgBuilder: Invalid Input Argument");
    return RFB_INVALID;
  }
  ByteWriter payload(out + kTmExtensionHeaderBytes, kSendBufferBytes - kTmExtensionHeaderBytes);
  const std::optional<uint16_t> payloadLength = writePayload(type, info, payload);
  if (!payloadLength) {
    QEL_ERROR("TMExtMsgBuilder: Unknown TM Ext Message Build Evt: %d", type);
    return RFB_OK;
  }
  ByteWriter header(out, kTmExtensionHeaderBytes);
  header.u8(kTmExtensionMsgType);
  header.u8(static_cast<uint8_t>(type));
  header.u16(*payloadLength);
  *outLen = static_cast<uint32_t>(header.size() + payload.size());
  return RFB_OK;
}
