/*
 * Builds the head unit's messages as byte strings and sends nothing itself. Plain RFB messages
 * start with their type and are written directly. The MirrorLink ones build a payload first and
 * pass it to extension(), which puts the common header in front. Fields are appended in wire
 * order, so moving a call in a chain changes the message.
 */
#include "ClientMessages.h"

#include <cstdio>

namespace sim::msg {
namespace {

// Client message types of the RFB protocol; the value is the first byte sent.
enum Type : uint8_t {
  kSetPixelFormat = 0,
  kSetEncodings = 2,
  kUpdateRequest = 3,
  kKeyEvent = 4,
  kPointerEvent = 5,
  kCutText = 6,
};

Bytes encode(Size size) { return Writer().u16(size.width).u16(size.height).done(); }

Bytes encode(const Rect& rect) {
  return Writer().u16(rect.x).u16(rect.y).u16(rect.width).u16(rect.height).done();
}

}  // namespace

Bytes version(int minor, int major) {
  char text[32];
  // The major number is printed first although it is the second parameter: version(8) gives "RFB
  // 003.008\n". The returned range leaves out the terminating null.
  const int length = std::snprintf(text, sizeof text, "RFB %03d.%03d\n", major, minor);
  return {text, text + length};
}

// The braces make a list of one byte, not a length.
Bytes securityType(uint8_t type) { return {type}; }

Bytes clientInit(bool shared) { return {shared}; }

Bytes setPixelFormat(const PixelLayout& layout) {
  return Writer().u8(kSetPixelFormat).padding(3).bytes(layout.encode()).done();
}

Bytes setEncodings(const std::vector<int32_t>& encodings) {
  Writer out;
  out.u8(kSetEncodings).padding(1).u16(encodings.size());
  // Encoding numbers may be negative and go out in two's complement: -223 becomes 0xFFFFFF21.
  for (const int32_t number : encodings) out.u32(number);
  return out.done();
}

Bytes updateRequest(bool incremental, const Rect& area) {
  return Writer().u8(kUpdateRequest).u8(incremental).bytes(encode(area)).done();
}

Bytes key(uint32_t symbol, bool down) {
  return Writer().u8(kKeyEvent).u8(down).padding(2).u32(symbol).done();
}

Bytes pointer(int x, int y, uint8_t buttons) {
  return Writer().u8(kPointerEvent).u8(buttons).u16(x).u16(y).done();
}

Bytes cutText(const std::string& text) {
  return Writer().u8(kCutText).padding(3).u32(text.size()).bytes(text).done();
}

// The length field has 16 bits and counts the payload without the four header bytes. An
// eventMappingRequest() has a payload of 8 and is 12 bytes long; byeBye() is the bare header with
// length 0.
Bytes extension(uint8_t type, const Bytes& payload) {
  return Writer().u8(kExtensionMessage).u8(type).u16(payload.size()).bytes(payload).done();
}

Bytes byeBye() { return extension(kByeBye, {}); }

Bytes displayConfiguration(const ClientDisplay& display) {
  Writer out;
  out.u8(display.major).u8(display.minor).u16(display.configuration);
  out.bytes(encode(display.pixels)).bytes(encode(display.millimetres)).u16(display.distanceMm);
  // These two words lengthen the payload from 14 to 22 bytes, so a phone must be able to tell from
  // the version whether they follow.
  if (display.major == 1 && display.minor == 1) {
    out.u32(display.pixelFormats).u32(display.resizeFactors);
  }
  return extension(kClientDisplayConfiguration, out.done());
}

Bytes eventConfiguration(const EventConfiguration& events) {
  Writer out;
  out.bytes(events.keyboardLanguage).bytes(events.keyboardCountry);
  out.bytes(events.uiLanguage).bytes(events.uiCountry);
  out.u32(events.knobKeys).u32(events.deviceKeys).u32(events.multimediaKeys);
  out.u32(events.keyConfiguration).u32(events.pointerAndTouch);
  return extension(kClientEventConfiguration, out.done());
}

Bytes eventMappingRequest(uint32_t clientKey, uint32_t serverKey) {
  return extension(kEventMappingRequest, Writer().u32(clientKey).u32(serverKey).done());
}

Bytes virtualKeyboardRequest(uint32_t request) {
  return extension(kVirtualKeyboardRequest, Writer().u32(request).done());
}

Bytes deviceStatusRequest(uint32_t word) {
  return extension(kDeviceStatusRequest, Writer().u32(word).done());
}

Bytes attestationRequest(const AttestationRequest& request) {
  Writer out;
  out.bytes(request.nonce).u16(request.wanted).u8(request.signature);
  // The flag byte says whether a key follows. Without one the payload ends here, after 16 + 2 + 1
  // + 1 = 20 bytes.
  out.u8(!request.encryptedKey.empty()).bytes(request.encryptedKey);
  return extension(kAttestationRequest, out.done());
}

Bytes framebufferBlocking(const Rect& area, uint32_t appId, uint16_t reason) {
  return extension(kFramebufferBlocking,
                   Writer().bytes(encode(area)).u32(appId).u16(reason).done());
}

Bytes audioBlocking(uint32_t appId, uint16_t reason) {
  return extension(kAudioBlocking, Writer().u32(appId).u16(reason).done());
}

Bytes touch(const std::vector<TouchPoint>& points) {
  Writer out;
  // The count is a single byte, which limits a message to 255 points. With 6 bytes for a point,
  // two points make a payload of 13.
  out.u8(points.size());
  for (const TouchPoint& point : points) {
    out.u16(point.x).u16(point.y).u8(point.identifier).u8(point.pressure);
  }
  return extension(kTouchEvent, out.done());
}

}  // namespace sim::msg
