/*
 * Builds, sends, receives and parses RTP packets over one UDP socket, and turns their payloads
 * into samples. Outgoing audio passes through sendAudio(), which numbers and stamps it, while raw
 * datagrams leave both counters alone. aimAt() has to come before sending, since the constructor
 * sets no destination. Incoming datagrams are decoded one at a time, and receiveUntilMarker()
 * joins their samples.
 */
#include "RtpEndpoint.h"

#include "Monitor.h"

namespace sim {
namespace {

constexpr uint8_t kVersion2 = 0x80;
constexpr uint8_t kHasExtension = 0x10;
constexpr uint8_t kMarker = 0x80;
constexpr uint32_t kHeadUnitSsrc = 0x48554E54;
constexpr size_t kMaxDatagramBytes = 65536;
// Nothing reads until it is asked to, so a burst waits here. The system may grant less.
constexpr int kReceiveBufferBytes = 4 << 20;

}  // namespace

Samples decodeMuLaw(const Bytes& codes) {
  Samples samples;
  for (const uint8_t code : codes) {
    // An inverted sign, segment and step. G.711 gives the level for 14-bit samples.
    const int bits = code ^ 0xFF;
    // The bias of 33 is added before the shift and removed after it. Code 0xFF gives bits 0 and
    // level 0; code 0x80 gives (63 << 7) - 33 = 8031, so the sample is 32124, which still fits 16
    // bits.
    const int level = ((2 * (bits & 0x0F) + 33) << (bits >> 4 & 7)) - 33;
    samples.push_back(static_cast<int16_t>(bits & 0x80 ? -4 * level : 4 * level));
  }
  return samples;
}

Samples RtpPacket::samples() const {
  return payloadType == payload::kMuLaw ? decodeMuLaw(payload)
                                        : samplesOf(payload, ByteOrder::kBig);
}

Bytes RtpPacket::encode() const {
  Writer out;
  out.u8(kVersion2 | (extension ? kHasExtension : 0)).u8(payloadType | (marker ? kMarker : 0));
  out.u16(sequence).u32(timestamp).u32(ssrc);
  if (extension) {
    // The extension's length counts 32-bit words, not bytes.
    out.u16(extension->profile).u16(extension->words.size());
    for (const uint32_t word : extension->words) out.u32(word);
  }
  return out.bytes(payload).done();
}

RtpPacket RtpPacket::decode(const Bytes& datagram) {
  Reader in(datagram);
  const int flags = in.u8();
  // Just 0x80 and 0x90 pass, so the header has a fixed 12 bytes before the optional extension.
  if ((flags & ~kHasExtension) != kVersion2) fail("an RTP packet begins with ", flags);
  const uint8_t type = in.u8();
  // Braces evaluate their reads from left to right, which keeps them in wire order. Parentheses
  // would not promise that.
  RtpPacket packet{static_cast<uint8_t>(type & ~kMarker), (type & kMarker) != 0, in.u16(), in.u32(),
                   in.u32()};
  if (flags & kHasExtension) {
    packet.extension = Extension{in.u16(), std::vector<uint32_t>(in.u16())};
    for (uint32_t& word : packet.extension->words) word = in.u32();
  }
  packet.payload = in.bytes(in.remaining());
  return packet;
}

RtpEndpoint::RtpEndpoint(const std::string& address) : mSocket(AF_INET, SOCK_DGRAM) {
  mSocket.setOption(SOL_SOCKET, SO_RCVBUF, kReceiveBufferBytes);
  mSocket.bind(ipAddress(address, 0));
}

void RtpEndpoint::aimAt(uint16_t port, const std::string& address) {
  mPhone = ipAddress(address, port);
}

void RtpEndpoint::sendL16(const Samples& samples, uint8_t payloadType, bool marker) {
  // The timestamp counts frames, and a stereo frame is two samples: 960 stereo samples advance it
  // by 480.
  const bool stereo = payloadType == payload::kStereo44k || payloadType == payload::kStereo48k;
  sendAudio(payloadType, bytesOf(samples, ByteOrder::kBig), samples.size() / (stereo ? 2 : 1),
            marker);
}

void RtpEndpoint::sendMuLaw(const Bytes& codes, bool marker) {
  sendAudio(payload::kMuLaw, codes, codes.size(), marker);
}

void RtpEndpoint::sendAudio(uint8_t payloadType, Bytes audio, size_t frames, bool marker) {
  // The packet carries the timestamp of its first frame, so the counter advances afterwards. Both
  // counters are unsigned and wrap to 0.
  RtpPacket packet{payloadType, marker, mSequence++, mTimestamp, kHeadUnitSsrc};
  packet.payload = std::move(audio);
  mTimestamp += frames;
  sendDatagram(packet.encode());
}

Bytes RtpEndpoint::receiveDatagram() {
  uint8_t datagram[kMaxDatagramBytes];
  const ssize_t size = mSocket.receive(datagram, sizeof datagram);
  check(size, "waiting for an RTP packet");
  return {datagram, datagram + size};
}

// The deadline is checked between packets, so a steady stream without a marker also ends in a
// failure. Each receive() has the socket's own time limit besides.
Samples RtpEndpoint::receiveUntilMarker() {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  Samples heard;
  while (std::chrono::steady_clock::now() < deadline) {
    const RtpPacket packet = receive();
    const Samples samples = packet.samples();
    heard.insert(heard.end(), samples.begin(), samples.end());
    if (packet.marker) return heard;
  }
  fail("the phone's audio does not end");
}

std::optional<RtpPacket> RtpEndpoint::tryReceive() {
  uint8_t first;
  // Peeking leaves the datagram queued, so that receive() can take it whole. A negative result,
  // whatever its cause, counts as no packet.
  if (mSocket.receive(&first, 1, MSG_PEEK | MSG_DONTWAIT) < 0) return std::nullopt;
  return receive();
}

}  // namespace sim
