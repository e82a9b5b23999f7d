#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "MediaDirection.h"
#include "QelTypes.h"

class ByteWriter;

// Every number in these records is in host order.

struct RtpExtension {
  uint16_t profile = 0;
  std::vector<uint32_t> hd_ext;
};

struct RtpFixedHeader {
  uint8_t version = 2;
  bool marker = false;
  uint8_t payloadType = 99;
  uint16_t sequence = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
  std::vector<uint32_t> csrcs;
};

// What a stream keeps between packets. It holds no pointer into a payload, which belongs to the
// caller.
struct RtpContext {
  // Of the next packet to build, or of the last one accepted.
  RtpFixedHeader header;
  bool hasExtension = false;
  RtpExtension hdr_extension;
  // Of the packet being built, or of the last one accepted.
  uint32_t payloadLength = 0;

  uint32_t packetCount = 0;
  // Payload octets when sending, whole packets when receiving.
  uint32_t octetCount = 0;

  // Receiving only.
  uint32_t firstTimestamp = 0;
  uint32_t timestampOffset = 0;
  uint16_t firstSequence = 0;
};

// Builds or parses the RTP packets (RFC 3550) of one stream. No networking, and not thread-safe.
class Rtp {
 public:
  // The longest packet built.
  static constexpr size_t kBufferBytes = 16000;
  // Of a built packet, with its CSRC list and extension.
  static constexpr size_t kMaxHeaderBytes = 255;

  // An accepted packet. Its payload lies in the datagram, and is valid for as long as that is.
  struct RtpPacketView {
    RtpFixedHeader header;
    const uint8_t* payload = nullptr;
    uint32_t payloadLength = 0;
  };

  struct RtpPkt_t {
    RtpFixedHeader header;
    std::unique_ptr<RtpExtension> RTP_extension;
    const uint8_t* payload = nullptr;  // in the datagram
    uint32_t payloadLength = 0;
  };

  // A server only builds, and a client only parses.
  explicit Rtp(MediaDirectionE direction);
  ~Rtp();

  const RtpContext& context() const { return *m_pRtpContext; }

  void RtpSetpayloadtype(int pt);
  int getpayloadtype() const;
  void setMarkerBit(QEL_FLAG marker);
  QEL_FLAG getMarkerBit() const;

  // The extension goes into every packet until it is cleared. `length` counts words.
  void Add_Ext_Header(uint16_t profile, uint16_t length, const uint32_t* words);
  void Clear_Ext_Header();
  void Add_CSRC(uint32_t csrc);

  // Each returns the packet's length, or 0 when it would pass the limits above. `*out` is valid
  // until the next packet is built.
  int RtpSend(const void* payload, uint32_t len, uint32_t ts, const uint8_t** out);
  int RtpSend(const void* payload, uint32_t len, uint32_t ts, const uint8_t** out, QEL_FLAG marker);
  int RtpMakeRTPPacket(const void* payload, uint32_t len, const uint8_t** out);

  // Parses a datagram into the context, which a rejected one leaves as it was, and returns the
  // packet, or nothing for a rejected datagram. The payload is not copied.
  std::optional<RtpPacketView> RtpRecv(const uint8_t* packet, size_t len);
  // On success the caller gives `*out` to RemoveRtpPacket().
  bool RtpParseHeader(const uint8_t* packet, size_t len, RtpPkt_t** out);
  static void RemoveRtpPacket(RtpPkt_t* packet);

 private:
  void writeHeader(ByteWriter& writer) const;
  void adopt(const RtpPkt_t& packet, size_t len);

  // A client's is empty.
  std::vector<uint8_t> mSendBuffer;
  const std::unique_ptr<RtpContext> m_pRtpContext;
};
