#pragma once

#include <optional>

#include "Socket.h"

namespace sim {

namespace payload {
inline constexpr uint8_t kMuLaw = 0;  // 8 kHz, mono
inline constexpr uint8_t kStereo44k = 10;
inline constexpr uint8_t kMono44k = 11;
inline constexpr uint8_t kMono48k = 98;
inline constexpr uint8_t kStereo48k = 99;
}  // namespace payload

Samples decodeMuLaw(const Bytes& codes);

struct RtpPacket {
  struct Extension {
    static constexpr uint16_t kMirrorLink = 0x388C;

    uint16_t profile;
    std::vector<uint32_t> words;
  };

  uint8_t payloadType = payload::kStereo48k;
  bool marker = false;
  uint16_t sequence = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
  std::optional<Extension> extension{};
  Bytes payload{};

  Samples samples() const;

  Bytes encode() const;
  // Fails on padding and on a CSRC list, which a phone never sends.
  static RtpPacket decode(const Bytes& datagram);
};

// One of the head unit's UDP ports, for its speakers or for its microphone. A step that fails or
// takes longer than the socket's patience throws Failure. One thread may send while one receives.
class RtpEndpoint {
 public:
  // Binds to a free port. Another loopback address, such as 127.0.0.2, makes it another machine.
  explicit RtpEndpoint(const std::string& address = kLoopback);

  uint16_t port() const { return mSocket.port(); }
  Socket& socket() { return mSocket; }

  // Where everything is sent from now on.
  void aimAt(uint16_t port, const std::string& address = kLoopback);

  // The single byte that asks the phone to send its audio here.
  void probe() { sendDatagram({0}); }
  // One packet each, with the next sequence number and timestamp.
  void sendL16(const Samples& samples, uint8_t payloadType = payload::kStereo48k,
               bool marker = false);
  void sendMuLaw(const Bytes& codes, bool marker = false);
  void sendDatagram(const Bytes& datagram) { mSocket.sendTo(datagram, mPhone); }

  RtpPacket receive() { return RtpPacket::decode(receiveDatagram()); }
  Bytes receiveDatagram();
  // The samples of all packets up to and with the one that has the marker.
  Samples receiveUntilMarker();
  // A packet that has already arrived, without waiting.
  std::optional<RtpPacket> tryReceive();

 private:
  void sendAudio(uint8_t payloadType, Bytes audio, size_t frames, bool marker);

  Socket mSocket;
  sockaddr_in mPhone{};
  uint16_t mSequence = 0;
  uint32_t mTimestamp = 0;
};

}  // namespace sim
