// The RFB messages that the server sends.

#include <openssl/rand.h>

#include <cstdio>
#include <string_view>

#include "ByteWriter.h"
#include "Logging.h"
#include "RfbProtocol.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

namespace {

constexpr uint32_t kSecurityResultOk = 0;
constexpr uint32_t kSecurityResultFailed = 1;

int refuse(const char* reason, eRfbResult result = RFB_INVALID) {
  QEL_ERROR("%s", reason);
  return result;
}

// A length and the text, which is cut to fit what is left of the buffer.
void writeText(std::string_view text, ByteWriter& out) {
  text = text.substr(0, out.remaining() - sizeof(uint32_t));
  out.u32(static_cast<uint32_t>(text.size()));
  out.bytes(text.data(), text.size());
}

void writePixelFormat(const PixelFormat& format, ByteWriter& out) {
  out.u8(format.ui8_bitsPerPixel);
  out.u8(format.ui8_depth);
  out.u8(format.ui8_bigEndian);
  out.u8(format.ui8_trueColour);
  out.u16(format.ui16_redMax);
  out.u16(format.ui16_greenMax);
  out.u16(format.ui16_blueMax);
  out.u8(format.ui8_redShift);
  out.u8(format.ui8_greenShift);
  out.u8(format.ui8_blueShift);
  out.zeros(3);
}

int buildFbUpdate(const RfbFbUpdateInfo* update, ByteWriter& out) {
  if (!update) return refuse("RfbMsgBuilder: Invalid Frame Buffer Info");
  if (!update->rectangles) return refuse("RfbMsgBuilder: Invalid Pixel Data", RFB_FORMAT_FAILED);
  out.u8(RFB_FRAME_BUFFER_UPDATE);
  out.zeros(1);
  out.u16(update->ui16_rectangleCount);
  for (size_t i = 0; i < update->ui16_rectangleCount; ++i) {
    const RfbRectangle& rect = update->rectangles[i];
    if (!rect.data && rect.ui32_dataLength > 0) {
      return refuse("RfbMsgBuilder: Invalid Pixel Data", RFB_FORMAT_FAILED);
    }
    out.u16(rect.ui16_xPos);
    out.u16(rect.ui16_yPos);
    out.u16(rect.ui16_width);
    out.u16(rect.ui16_height);
    out.i32(rect.i32_encoding);
    out.bytes(rect.data, rect.ui32_dataLength);
  }
  return out.ok() ? RFB_OK : refuse("RfbMsgBuilder: Frame buffer update does not fit");
}

int buildVersion(const RfbVersionInfo* version, ByteWriter& out) {
  if (!version) return refuse("RfbMsgBuilder: Invalid version Information");
  if (!isSupportedRfbVersion(*version)) return refuse("RfbMsgBuilder: Invalid Server Version Info");
  char text[RfbProtocol::kVersionBytes + 1];
  if (std::snprintf(text, sizeof text, "RFB %03d.%03d\n", version->major, version->minor) !=
      RfbProtocol::kVersionBytes) {
    return refuse("RfbMsgBuilder: Cannot format the version", RFB_FORMAT_FAILED);
  }
  out.bytes(text, RfbProtocol::kVersionBytes);
  return RFB_OK;
}

int buildServerInit(const RfbServerInitInfo* init, ByteWriter& out) {
  if (!init) return refuse("RfbMsgBuilder: Invalid Display Config Information");
  out.u16(init->ui16_width);
  out.u16(init->ui16_height);
  writePixelFormat(init->pixelFormat, out);
  writeText(init->name ? std::string_view(init->name, init->ui32_nameLength) : kDefaultDesktopName,
            out);
  return RFB_OK;
}

int buildFailureReason(const char* reason, ByteWriter& out) {
  if (!reason) return refuse("RfbMsgBuilder: Invalid failure Reason String");
  writeText(reason, out);
  return RFB_OK;
}

}  // namespace

int RfbProtocol::RfbMsgBuilder(eRfbServerMsgs id, const void* info, uint8_t* out,
                               uint32_t* outLen) {
  QEL_TRACE();
  if (!out || !outLen) return refuse("RfbMsgBuilder: Invalid Input Argument");
  ByteWriter writer(out, kSendBufferBytes);
  const int result = buildMessage(id, info, writer);
  if (result == RFB_OK && writer.size() > 0) *outLen = static_cast<uint32_t>(writer.size());
  return result;
}

int RfbProtocol::buildMessage(eRfbServerMsgs id, const void* info, ByteWriter& out) {
  switch (id) {
    case RFB_FRAME_BUFFER_UPDATE:
      return buildFbUpdate(static_cast<const RfbFbUpdateInfo*>(info), out);
    case RFB_RING_BELL:
      out.u8(RFB_RING_BELL);
      return RFB_OK;
    case RFB_SERVER_VERSION:
      return buildVersion(static_cast<const RfbVersionInfo*>(info), out);
    case RFB_SECURITY_LIST:
      return buildSecurityList(static_cast<const uint8_t*>(info), out);
    case RFB_AUTH_CHALLENGE:
      return buildAuthChallenge(out);
    case RFB_AUTH_STATUS_IND:
      out.u32(mAuthStatus == kAuthenticated ? kSecurityResultOk : kSecurityResultFailed);
      return RFB_OK;
    case RFB_SERVER_INIT:
      return buildServerInit(static_cast<const RfbServerInitInfo*>(info), out);
    case RFB_CONN_FAILED:
      return buildFailureReason(static_cast<const char*>(info), out);
    case RFB_SET_COLOR_MAP_ENTRIES:
    case RFB_SERVER_CUT_TEXT:
      return RFB_OK;
  }
  QEL_ERROR("RfbMsgBuilder: Unknown Build Message");
  return RFB_OK;
}

int RfbProtocol::buildSecurityList(const uint8_t* mask, ByteWriter& out) {
  if (!mask) return refuse("RfbMsgBuilder: Invalid security list");
  mSecurityTypes = *mask;
  const bool none = isOffered(RFB_SECURITY_NONE);
  const bool vncAuth = isOffered(RFB_SECURITY_VNC_AUTH);
  out.u8(none + vncAuth);
  if (none) out.u8(RFB_SECURITY_NONE);
  if (vncAuth) out.u8(RFB_SECURITY_VNC_AUTH);
  return RFB_OK;
}

bool RfbProtocol::isOffered(uint8_t securityType) const {
  return (securityType == RFB_SECURITY_NONE && mSecurityTypes & RFB_SECURITY_MASK_NONE) ||
         (securityType == RFB_SECURITY_VNC_AUTH && mSecurityTypes & RFB_SECURITY_MASK_VNC_AUTH);
}

int RfbProtocol::buildAuthChallenge(ByteWriter& out) {
  if (RAND_bytes(mAuthChallenge, sizeof mAuthChallenge) != 1) {
    return refuse("RfbMsgBuilder: No random bytes for the challenge", RFB_FORMAT_FAILED);
  }
  out.bytes(mAuthChallenge, sizeof mAuthChallenge);
  return RFB_OK;
}
