#pragma once

// MirrorLink's extension messages, and the records that RfbProtocol builds them from and parses
// them into. Beside each message stands the type of its record.

#include <cstddef>
#include <cstdint>

// The RFB message type that every extension message starts with.
inline constexpr uint8_t kTmExtensionMsgType = 128;

// That type, the extension type and the payload's length.
inline constexpr size_t kTmExtensionHeaderBytes = 4;

// The second byte of an extension message.
enum eTmExtensionMsg : int {
  TM_BYE_BYE_MSG = 0,
  TM_SERVER_DISPLAY_CONFIG = 1,         // TmServerDisplayConfig
  TM_CLIENT_DISPLAY_CONFIG = 2,         // TmClientDisplayConfig
  TM_SERVER_EVENT_CONFIG = 3,           // TmEventConfig
  TM_CLIENT_EVENT_CONFIG = 4,           // TmEventConfig
  TM_EVENT_MAPPING_MSG = 5,             // TmEventMapping
  TM_EVENT_MAPPING_RQST = 6,            // TmEventMapping
  TM_VIRTUAL_KEYBOARD_TRIGGER_MSG = 9,  // TmVkbTrigger
  TM_VIRTUAL_KEYBOARD_RQST = 10,        // uint32_t
  TM_DEVICE_STATUS_MSG = 11,            // uint32_t
  TM_DEVICE_STATUS_RQST = 12,           // uint32_t
  TM_CONTENT_ATTESTATION_RESP = 13,     // TMContentAttResp
  TM_CONTENT_ATTESTATION_RQST = 14,     // TMContentAttReq
  TM_FB_BLOCKING_NOTIFICATION = 16,     // TmFbBlockingInfo
  TM_AUDIO_BLOCKING_NOTIFICATION = 18,  // TmAudioBlockingInfo
  TM_TOUCH_EVENT = 20,                  // TmTouchEventInfo
};

struct TmVersion {
  uint32_t major;
  uint32_t minor;
};

struct TmServerDisplayConfig {
  uint16_t ui16_fbConfig;
  uint16_t ui16_relPixelWidth;
  uint16_t ui16_relPixelHeight;
  uint32_t ui32_pixelFormats;
};

struct TmClientDisplayConfig {
  uint16_t ui16_fbConfig;
  uint16_t ui16_dispWidth;  // pixels
  uint16_t ui16_dispHeight;
  uint16_t ui16_dispWidth_mm;
  uint16_t ui16_dispHeight_mm;
  uint16_t ui16_dispDist_mm;
  // Only MirrorLink 1.1 sends these; they are 0 for any other version.
  uint32_t ui32_clientPfSupport;
  uint32_t ui32_clientResizeSupport;
};

// Bits of TmEventConfig::ui32_keyConfig. Bits 8 to 15 count the function keys.
enum eTmKeyConfig : uint32_t {
  TM_KEY_CONFIG_ITU_KEYS = 1 << 0,
  TM_KEY_CONFIG_VIRTUAL_KEYBOARD = 1 << 1,
  TM_KEY_CONFIG_KEY_EVENT_LIST = 1 << 2,
  TM_KEY_CONFIG_EVENT_MAPPING = 1 << 3,
};

// The bit of TmEventConfig::ui32_pointerTouch that announces touch events. With it, bits 16 to 23
// hold the number of simultaneous touches less one, and bits 24 to 31 the pressure mask.
inline constexpr uint32_t kTmTouchSupported = 1 << 1;

// Of a language or country code.
inline constexpr size_t kTmCodeLetters = 2;

struct TmEventConfig {
  // Two letters and a NUL each.
  char i8_kbLangCode[3];
  char i8_kbCountryCode[3];
  char i8_UILangCode[3];
  char i8_UICountryCode[3];
  uint32_t ui32_knobKeys;
  uint32_t ui32_deviceKeys;
  uint32_t ui32_multimediaKeys;
  uint32_t ui32_keyConfig;
  uint32_t ui32_pointerTouch;
};

struct TmEventMapping {
  uint32_t ui32_clientKey;
  uint32_t ui32_serverKey;
};

struct TmVkbTrigger {
  uint32_t ui32_config;
  uint16_t ui16_words[6];
};

struct TMContentAttReq {
  static constexpr size_t kNonceBytes = 16;
  static constexpr size_t kSessionKeyBytes = 16;

  uint8_t ui8_nonce[kNonceBytes];
  uint16_t ui16_attestedInfo;
  uint8_t ui8_signatureType;
  // As received, but 0 when there is no application key to decrypt the session key with.
  uint8_t ui8_sessionKeyFlag;
  uint8_t ui8_sessionKey[kSessionKeyBytes];  // meaningful only with the flag
};

struct TMContentAttResp {
  static constexpr size_t kMaxSignedInfoBytes = 86;
  static constexpr size_t kHmacBytes = 32;

  uint16_t ui16_payloadLength;
  uint16_t ui16_attestedFlags;
  uint16_t ui16_errorCode;
  uint8_t ui8_signedInfo[kMaxSignedInfoBytes];
  uint32_t ui32_signedInfoLength;
  uint8_t ui8_hmac[kHmacBytes];
  uint8_t ui8_hmacPresent;
  // The update that is attested; borrowed while the response is being filled.
  const uint8_t* fbUpdate;
  uint32_t ui32_fbUpdateLength;
};

struct TmFbBlockingInfo {
  uint16_t ui16_xPos;
  uint16_t ui16_yPos;
  uint16_t ui16_width;
  uint16_t ui16_height;
  uint32_t ui32_appId;
  uint16_t ui16_reason;
};

struct TmAudioBlockingInfo {
  uint32_t ui32_appId;
  uint16_t ui16_reason;
};

struct TmTouchPoint {
  uint16_t ui16_xPos;
  uint16_t ui16_yPos;
  uint8_t ui8_eventIdentifier;
  uint8_t ui8_pressure;
};

struct TmTouchEventInfo {
  static constexpr uint8_t kMaxPoints = 2;

  uint8_t ui8_count;  // at most kMaxPoints
  TmTouchPoint points[kMaxPoints];
};
