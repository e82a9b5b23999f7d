/*
 * Parses what a head unit receives after the handshake's ServerInit, and ServerInit itself, into
 * typed values. The first byte sends a message either to the UpdateDecoder, which also changes its
 * picture, or to the extension parser. An extension gets a reader over just its declared payload,
 * and that payload must be used up exactly. Reads inside braces run from left to right, so the
 * order of struct members is also the wire order.
 */
#include "ServerMessages.h"

namespace sim {
namespace {

constexpr uint8_t kFramebufferUpdate = 0;
constexpr size_t kSha256Bytes = 32;

AttestationResponse readAttestationResponse(Reader& in) {
  AttestationResponse response;
  response.attested = in.u16();
  response.error = in.u16();

  // A second reader starts behind the two leading fields, so that consumed() later yields the
  // signed part and the signature alone.
  Reader info(in.bytes(in.remaining()));
  response.nonce = info.bytes(sizeof(Nonce));
  // The flags decide which fields follow, and the copy inside the signed part must agree with the
  // leading one. With flags 5, the signed part is 16 + 2 + 32 + 4 = 54 bytes.
  if (info.u16() != response.attested) fail("the signed flags are not the attested ones");
  if (response.attested & attest::kContext) response.contextHash = info.bytes(kSha256Bytes);
  if (response.attested & attest::kContent) response.contentHash = info.bytes(kSha256Bytes);
  if (response.attested & attest::kPixelCount) response.pixelCount = info.u32();
  // The signature is optional. Without one, its size is 0 and the resize below cuts nothing off.
  if (info.remaining() != 0) response.signature = info.bytes(kSha256Bytes);
  info.expectEnd("ContentAttestationResponse");

  response.signedInfo = info.consumed();
  response.signedInfo.resize(response.signedInfo.size() - response.signature.size());
  return response;
}

ServerMessage readExtension(int type, Reader& in) {
  switch (type) {
    case kByeBye:
      return ByeBye{};
    case kServerDisplayConfiguration:
      return ServerDisplay{in.u8(), in.u8(), in.u16(), {in.u16(), in.u16()}, in.u32()};
    case kServerEventConfiguration:
      return EventConfiguration{in.text(2), in.text(2), in.text(2), in.text(2), in.u32(),
                                in.u32(),   in.u32(),   in.u32(),   in.u32()};
    case kEventMapping:
      return EventMapping{in.u32(), in.u32()};
    case kDeviceStatus:
      return DeviceStatus{in.u32()};
    case kAttestationResponse:
      return readAttestationResponse(in);
    default:
      fail("unknown extension message ", type);
  }
}

}  // namespace

const char* nameOf(const ServerMessage& message) {
  // Indexed by the variant's alternative, so the names must follow the order of ServerMessage. The
  // assertion catches a differing count, but not a swapped pair.
  static constexpr const char* kNames[] = {
      "FramebufferUpdate", "ByeBye",       "ServerDisplayConfiguration", "ServerEventConfiguration",
      "EventMapping",      "DeviceStatus", "ContentAttestationResponse"};
  static_assert(std::size(kNames) == std::variant_size_v<ServerMessage>);
  return kNames[message.index()];
}

ServerInit readServerInit(Reader in) {
  // The name's length comes first, as a 32-bit number.
  return {{in.u16(), in.u16()}, PixelLayout::decode(in), in.text(in.u32())};
}

ServerMessage readServerMessage(Reader in, UpdateDecoder& decoder) {
  const int type = in.u8();
  if (type == kFramebufferUpdate) return decoder.decodeAfterType(in);
  if (type != kExtensionMessage) fail("unknown message ", type);

  const int extensionType = in.u8();
  Reader payload(in.bytes(in.u16()));
  ServerMessage message = readExtension(extensionType, payload);
  payload.expectEnd(nameOf(message));
  return message;
}

}  // namespace sim
