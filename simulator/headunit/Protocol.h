#pragma once

// The numbers and records of RFB and MirrorLink that both directions use.

#include <array>
#include <cstdint>
#include <string>

namespace sim {

inline constexpr uint8_t kSecurityNone = 1;
inline constexpr uint8_t kExtensionMessage = 128;

namespace encoding {
inline constexpr int32_t kRaw = 0;
inline constexpr int32_t kSrle = -525;
inline constexpr int32_t kH264 = 0x48323634;
inline constexpr int32_t kMirrorLink = -523;
inline constexpr int32_t kContext = -524;
inline constexpr int32_t kDesktopSize = -223;
}  // namespace encoding

enum ExtensionType : uint8_t {
  kByeBye = 0,
  kServerDisplayConfiguration = 1,
  kClientDisplayConfiguration = 2,
  kServerEventConfiguration = 3,
  kClientEventConfiguration = 4,
  kEventMapping = 5,
  kEventMappingRequest = 6,
  kVirtualKeyboardRequest = 10,
  kDeviceStatus = 11,
  kDeviceStatusRequest = 12,
  kAttestationResponse = 13,
  kAttestationRequest = 14,
  kFramebufferBlocking = 16,
  kAudioBlocking = 18,
  kTouchEvent = 20,
};

// The input that one side supports. The defaults are a head unit's that wants no key mappings.
struct EventConfiguration {
  static constexpr uint32_t kEventMappingSupported = 1 << 3;  // of keyConfiguration

  // Two letters each.
  std::string keyboardLanguage = "de";
  std::string keyboardCountry = "ch";
  std::string uiLanguage = "fr";
  std::string uiCountry = "be";

  uint32_t knobKeys = 0;
  uint32_t deviceKeys = 0;
  uint32_t multimediaKeys = 0;
  uint32_t keyConfiguration = 0;
  uint32_t pointerAndTouch = 0xFF010103;
};

// The device status word: `status::on(status::kNightMode) | status::off(status::kMicrophone)`.
namespace status {

// Where each two-bit field begins.
enum Field {
  kKeyLock = 0,
  kDeviceLock = 2,
  kScreenSaver = 4,
  kNightMode = 6,
  kVoiceInput = 8,
  kMicrophone = 10,
  kContentRules = 16,
  kOrientation = 27,  // off is landscape
};

inline constexpr uint32_t kUnknown = 0;
inline constexpr uint32_t kOff = 2;
inline constexpr uint32_t kOn = 3;

constexpr uint32_t off(Field field) { return kOff << field; }
constexpr uint32_t on(Field field) { return kOn << field; }

}  // namespace status

using Nonce = std::array<uint8_t, 16>;

// What can be attested.
namespace attest {
inline constexpr uint16_t kContext = 1;
inline constexpr uint16_t kContent = 2;
inline constexpr uint16_t kPixelCount = 4;
inline constexpr uint16_t kEverything = kContext | kContent | kPixelCount;
}  // namespace attest

}  // namespace sim
