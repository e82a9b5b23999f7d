// The RFB messages that a client sends.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "ByteReader.h"
#include "Logging.h"
#include "RfbProtocol.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

namespace {

struct Layout {
  eRfbClientMsgs id;
  const char* name;
  uint32_t fixedBytes;  // all of the message, or all in front of its list or text
};

// The version is text, and is parsed apart.
constexpr Layout kLayouts[] = {
    {RFB_SET_PIXEL_FORMAT, "RFB_SET_PIXEL_FORMAT", 20},
    {RFB_SET_ENCODINGS, "RFB_SET_ENCODINGS", 4},
    {RFB_FRMBUFF_UPDATE_REQUEST, "RFB_FRMBUFF_UPDATE_REQUEST", 10},
    {RFB_KEY_EVENT, "RFB_KEY_EVENT", 8},
    {RFB_POINTER_EVENT, "RFB_POINTER_EVENT", 6},
    {RFB_CLIENT_CUT_TEXT, "RFB_CLIENT_CUT_TEXT", 8},
    {RFB_CLIENT_SECURITY_TYPE, "RFB_CLIENT_SECURITY_TYPE", 1},
    {RFB_CLIENT_INIT, "RFB_CLIENT_INIT", 1},
};

const Layout* findLayout(int id) {
  for (const Layout& layout : kLayouts) {
    if (layout.id == id) return &layout;
  }
  return nullptr;
}

bool isHandshakeStep(int id) { return id > RFB_CLIENT_CUT_TEXT; }

// In 64 bits, so that no length that a peer names wraps around.
std::optional<uint64_t> wholeLength(const Layout& layout, ByteReader in) {
  uint64_t variableBytes = 0;
  if (layout.id == RFB_SET_ENCODINGS) {
    in.skip(2);
    variableBytes = in.u16() * sizeof(int32_t);
  } else if (layout.id == RFB_CLIENT_CUT_TEXT) {
    in.skip(4);
    variableBytes = in.u32();
  }
  if (!in.ok()) return std::nullopt;
  return layout.fixedBytes + variableBytes;
}

// The readers start behind the type byte. A braced list is evaluated from left to right.

PixelFormat readPixelFormat(ByteReader& in) {
  in.skip(3);
  return {in.u8(),  in.u8(),  in.u8(), in.u8(), in.u16(),
          in.u16(), in.u16(), in.u8(), in.u8(), in.u8()};
}

void appendEncodings(ByteReader& in, RfbEncodingList& encodings) {
  in.skip(1);
  for (unsigned count = in.u16(); count > 0; --count) encodings.push_back(in.i32());
}

RfbFbUpdateReq readUpdateRequest(ByteReader& in) {
  return {in.u8() != 0, in.u16(), in.u16(), in.u16(), in.u16()};
}

RfbKeyEventInfo readKeyEvent(ByteReader& in) {
  const uint8_t down = in.u8();
  in.skip(2);
  return {down, in.u32()};
}

RfbPointerEventInfo readPointerEvent(ByteReader& in) { return {in.u8(), in.u16(), in.u16()}; }

bool readCutText(ByteReader& in, RfbCutTextInfo& cut) {
  in.skip(3);
  const uint32_t length = in.u32();
  std::unique_ptr<uint8_t[]> text(new (std::nothrow) uint8_t[length]);
  if (!text) {
    QEL_ERROR("RFB_CLIENT_CUT_TEXT: no memory for %u bytes", length);
    return false;
  }
  in.bytes(text.get(), length);
  cut = {length, std::move(text)};
  return true;
}

template <class Record>
bool store(const Record& record, void* info) {
  *static_cast<Record*>(info) = record;
  return true;
}

}  // namespace

std::optional<uint64_t> RfbProtocol::clientMsgLength(const uint8_t* data, size_t len) {
  if (!data || len == 0) return std::nullopt;
  const uint8_t type = data[0];
  if (type == kTmExtensionMsgType) return extMsgLength(data, len);
  const Layout* layout = isHandshakeStep(type) ? nullptr : findLayout(type);
  return layout ? wholeLength(*layout, ByteReader(data, len)) : 1;
}

int RfbProtocol::RfbMsgParser(eRfbClientMsgs id, const uint8_t* data, uint32_t len, void* info) {
  QEL_TRACE();
  if (!data) {
    QEL_ERROR("RfbMsgParser: Invalid Input Argument");
    return RFB_INVALID;
  }
  if (id == RFB_CLIENT_VERSION) return parseVersion(data, len, static_cast<RfbVersionInfo*>(info));

  const Layout* layout = findLayout(id);
  if (!layout) {
    if (id != RFB_AUTH_RESPONSE) QEL_ERROR("RfbMsgParser: Received unknown message");
    return RFB_OK;
  }
  if (!info) {
    QEL_ERROR("%s: Invalid Input Arguments", layout->name);
    return RFB_INVALID;
  }

  ByteReader in(data, len);
  const std::optional<uint64_t> length = wholeLength(*layout, in);
  if (length && updatePending(*length, len)) {
    QEL_ERROR("%s: %u bytes pending", layout->name, mPendingDataLen);
    return RFB_INCOMPLETE;
  }
  if (!length || *length > INT_MAX) {
    QEL_ERROR("RfbMsgParser: Invalid Input Arguments");
    return RFB_INVALID;
  }
  if (!parseMessage(id, in, info)) return RFB_INVALID;
  return isHandshakeStep(id) ? RFB_OK : static_cast<int>(*length);
}

bool RfbProtocol::parseMessage(eRfbClientMsgs id, ByteReader& in, void* info) {
  if (!isHandshakeStep(id)) in.skip(1);
  switch (id) {
    case RFB_SET_PIXEL_FORMAT:
      return store(readPixelFormat(in), info);
    case RFB_SET_ENCODINGS:
      appendEncodings(in, *static_cast<RfbEncodingList*>(info));
      return true;
    case RFB_FRMBUFF_UPDATE_REQUEST:
      return store(readUpdateRequest(in), info);
    case RFB_KEY_EVENT:
      return store(readKeyEvent(in), info);
    case RFB_POINTER_EVENT:
      return store(readPointerEvent(in), info);
    case RFB_CLIENT_CUT_TEXT:
      return readCutText(in, *static_cast<RfbCutTextInfo*>(info));
    case RFB_CLIENT_SECURITY_TYPE:
      return store(readSecurityType(in), info);
    case RFB_CLIENT_INIT:
      return store(in.u8(), info);
    default:
      return false;
  }
}

int RfbProtocol::parseVersion(const uint8_t* data, uint32_t len, RfbVersionInfo* version) {
  if (!version) {
    QEL_ERROR("RFB_CLIENT_VERSION: parsing error");
    return RFB_INCOMPLETE;
  }
  const bool lacksOnlyNewline = len == kVersionBytes - 1;
  if (updatePending(lacksOnlyNewline ? len : kVersionBytes, len)) {
    QEL_ERROR("RFB_CLIENT_VERSION: %u bytes pending", mPendingDataLen);
    return RFB_INCOMPLETE;
  }

  char text[kVersionBytes + 1] = {};
  std::memcpy(text, data, std::min<size_t>(len, kVersionBytes));
  if (std::sscanf(text, "RFB %03d.%03d\n", &version->major, &version->minor) == EOF) {
    QEL_ERROR("RfbProtocol:: RfbMsgParser:qel_sscanf:Failed to read VNC version from input buffer");
    return RFB_INCOMPLETE;
  }
  if (!isSupportedRfbVersion(*version)) {
    QEL_ERROR("RFB_CLIENT_VERSION: version error");
    return RFB_INVALID;
  }
  return RFB_OK;
}

uint8_t RfbProtocol::readSecurityType(ByteReader& in) {
  const uint8_t type = in.u8();
  if (isOffered(type)) mAuthStatus = kAuthenticated;
  return type;
}

bool RfbProtocol::updatePending(uint64_t needed, uint32_t present) {
  mDataPendingFlag = needed > present;
  // Fits: a 32-bit length is only known once the header in front of it is present.
  mPendingDataLen = mDataPendingFlag ? static_cast<uint32_t>(needed - present) : 0;
  return mDataPendingFlag;
}
