#pragma once

// Every message that a head unit receives.

#include <variant>

#include "UpdateDecoder.h"

namespace sim {

struct ServerInit {
  Size size;
  PixelLayout layout;
  std::string name;
};

struct ByeBye {};

struct ServerDisplay {
  uint8_t major;
  uint8_t minor;
  uint16_t configuration;
  Size relativePixel;
  uint32_t pixelFormats;
};

struct EventMapping {
  uint32_t clientKey;
  uint32_t serverKey;

  bool operator==(const EventMapping& other) const {
    return clientKey == other.clientKey && serverKey == other.serverKey;
  }
};

struct DeviceStatus {
  uint32_t word;

  // status::kUnknown, kOff or kOn.
  uint32_t operator[](status::Field field) const { return word >> field & 3; }
};

struct AttestationResponse {
  uint16_t attested = 0;
  uint16_t error = 0;
  Bytes signedInfo;  // as it came; the next four are its fields
  Bytes nonce;
  Bytes contextHash;
  Bytes contentHash;
  std::optional<uint32_t> pixelCount;
  Bytes signature;
};

using ServerMessage = std::variant<Update, ByeBye, ServerDisplay, EventConfiguration, EventMapping,
                                   DeviceStatus, AttestationResponse>;

const char* nameOf(const ServerMessage& message);

ServerInit readServerInit(Reader in);
// One message that follows ServerInit. An update goes through the decoder.
ServerMessage readServerMessage(Reader in, UpdateDecoder& decoder);

}  // namespace sim
