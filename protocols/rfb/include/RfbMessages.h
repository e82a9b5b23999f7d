#pragma once

// The messages of RFB 3.8, and the records that RfbProtocol builds them from and parses them into.
// Beside each message stands the type of its record.

#include <cstdint>
#include <memory>
#include <vector>

#include "PixelFormat.h"

enum eRfbServerMsgs : int {
  RFB_FRAME_BUFFER_UPDATE = 0,    // RfbFbUpdateInfo
  RFB_SET_COLOR_MAP_ENTRIES = 1,  // not built
  RFB_RING_BELL = 2,
  RFB_SERVER_CUT_TEXT = 3,  // not built
  RFB_SERVER_VERSION = 4,   // RfbVersionInfo
  RFB_SECURITY_LIST = 5,    // uint8_t, a union of eRfbSecurityMask
  RFB_AUTH_CHALLENGE = 6,
  RFB_AUTH_STATUS_IND = 7,
  RFB_SERVER_INIT = 8,  // RfbServerInitInfo
  RFB_CONN_FAILED = 9,  // a NUL-terminated text
};

// Up to RFB_CLIENT_CUT_TEXT these are the types on the wire; the rest name the handshake's steps.
enum eRfbClientMsgs : int {
  RFB_SET_PIXEL_FORMAT = 0,        // PixelFormat
  RFB_FIX_COLOR_MAP_ENTRIES = 1,   // not parsed
  RFB_SET_ENCODINGS = 2,           // RfbEncodingList, which is appended to
  RFB_FRMBUFF_UPDATE_REQUEST = 3,  // RfbFbUpdateReq
  RFB_KEY_EVENT = 4,               // RfbKeyEventInfo
  RFB_POINTER_EVENT = 5,           // RfbPointerEventInfo
  RFB_CLIENT_CUT_TEXT = 6,         // RfbCutTextInfo
  RFB_CLIENT_VERSION = 7,          // RfbVersionInfo
  RFB_CLIENT_SECURITY_TYPE = 8,    // uint8_t, an eRfbSecurityType
  RFB_AUTH_RESPONSE = 9,           // not parsed
  RFB_CLIENT_INIT = 10,            // uint8_t, the shared flag
};

enum eRfbSecurityType : uint8_t { RFB_SECURITY_NONE = 1, RFB_SECURITY_VNC_AUTH = 2 };

enum eRfbSecurityMask : uint8_t {
  RFB_SECURITY_MASK_NONE = 1 << 0,
  RFB_SECURITY_MASK_VNC_AUTH = 1 << 1,
};

inline constexpr char kDefaultDesktopName[] = "TMDesktop";

struct RfbVersionInfo {
  int32_t major;
  int32_t minor;
};

inline bool isSupportedRfbVersion(const RfbVersionInfo& version) {
  return version.major == 3 && (version.minor == 3 || version.minor == 7 || version.minor == 8);
}

struct RfbServerInitInfo {
  uint16_t ui16_width;
  uint16_t ui16_height;
  PixelFormat pixelFormat;
  const char* name;  // borrowed; null stands for kDefaultDesktopName
  uint32_t ui32_nameLength;
};

struct RfbRectangle {
  uint16_t ui16_xPos;
  uint16_t ui16_yPos;
  uint16_t ui16_width;
  uint16_t ui16_height;
  int32_t i32_encoding;
  const uint8_t* data;  // borrowed
  uint32_t ui32_dataLength;
};

struct RfbFbUpdateInfo {
  uint16_t ui16_rectangleCount;
  const RfbRectangle* rectangles;  // borrowed
};

using RfbEncodingList = std::vector<int32_t>;

struct RfbFbUpdateReq {
  uint8_t ui8_incremental;  // 0 or 1
  uint16_t ui16_xPos;
  uint16_t ui16_yPos;
  uint16_t ui16_width;
  uint16_t ui16_height;
};

struct RfbKeyEventInfo {
  uint8_t ui8_downFlag;
  uint32_t ui32_key;
};

struct RfbPointerEventInfo {
  uint8_t ui8_buttonMask;
  uint16_t ui16_xPos;
  uint16_t ui16_yPos;
};

struct RfbCutTextInfo {
  uint32_t ui32_length = 0;
  std::unique_ptr<uint8_t[]> text;  // not terminated
};
