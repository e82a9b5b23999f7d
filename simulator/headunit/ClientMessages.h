#pragma once

// Every message that a head unit sends, as bytes that can be joined, cut and corrupted.

#include "Picture.h"
#include "PixelLayout.h"
#include "Protocol.h"
#include "Wire.h"

namespace sim {

struct ClientDisplay {
  static constexpr uint16_t kOrientationSwitch = 1;  // of configuration

  Size pixels{800, 480};
  Size millimetres{154, 86};
  uint16_t distanceMm = 900;
  uint16_t configuration = 0;
  uint8_t major = 1;
  uint8_t minor = 1;
  // Sent by version 1.1 only.
  uint32_t pixelFormats = 0x00010001;
  uint32_t resizeFactors = 1;
};

struct TouchPoint {
  int x;
  int y;
  uint8_t identifier;
  uint8_t pressure;  // 0 lifts the finger
};

struct AttestationRequest {
  static constexpr uint8_t kUnsigned = 0;
  static constexpr uint8_t kHmacSha256 = 1;

  Nonce nonce{};
  uint16_t wanted = attest::kEverything;
  uint8_t signature = kHmacSha256;
  Bytes encryptedKey{};  // from encryptSessionKey(); empty to send no key
};

namespace msg {

Bytes version(int minor, int major = 3);
Bytes securityType(uint8_t type = kSecurityNone);
Bytes clientInit(bool shared = true);

Bytes setPixelFormat(const PixelLayout& layout);
Bytes setEncodings(const std::vector<int32_t>& encodings);
Bytes updateRequest(bool incremental, const Rect& area);
Bytes key(uint32_t symbol, bool down);
Bytes pointer(int x, int y, uint8_t buttons);
Bytes cutText(const std::string& text);

Bytes extension(uint8_t type, const Bytes& payload);
Bytes byeBye();
Bytes displayConfiguration(const ClientDisplay& display);
Bytes eventConfiguration(const EventConfiguration& events);
// A server key of 0 only asks.
Bytes eventMappingRequest(uint32_t clientKey, uint32_t serverKey = 0);
Bytes virtualKeyboardRequest(uint32_t request);
Bytes deviceStatusRequest(uint32_t word);
Bytes attestationRequest(const AttestationRequest& request);
Bytes framebufferBlocking(const Rect& area, uint32_t appId, uint16_t reason);
// A reason of 0 unblocks.
Bytes audioBlocking(uint32_t appId, uint16_t reason);
Bytes touch(const std::vector<TouchPoint>& points);

}  // namespace msg
}  // namespace sim
