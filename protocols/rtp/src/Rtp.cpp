#include "Rtp.h"

#include <algorithm>

#include "ByteReader.h"
#include "ByteWriter.h"
#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_MEDIA);

namespace {

constexpr size_t kMinPacketBytes = 16;

// The first octet.
constexpr int kVersionShift = 6;
constexpr uint8_t kVersion2 = 2 << kVersionShift;
constexpr uint8_t kPaddingBit = 0x20;
constexpr uint8_t kExtensionBit = 0x10;
constexpr uint8_t kCsrcCountMask = 0x0F;
// The second octet.
constexpr uint8_t kMarkerBit = 0x80;
constexpr uint8_t kPayloadTypeMask = 0x7F;

// None when they pass the datagram's end, so a false count costs no memory.
std::vector<uint32_t> readWords(ByteReader& reader, size_t count) {
  const size_t length = count * sizeof(uint32_t);
  ByteReader list(reader.take(length), length);
  std::vector<uint32_t> words(reader.ok() ? count : 0);
  for (uint32_t& word : words) word = list.u32();
  return words;
}

RtpFixedHeader readFixedHeader(ByteReader& reader, uint8_t flags) {
  RtpFixedHeader header;
  header.version = flags >> kVersionShift;
  const uint8_t type = reader.u8();
  header.marker = (type & kMarkerBit) != 0;
  header.payloadType = type & kPayloadTypeMask;
  header.sequence = reader.u16();
  header.timestamp = reader.u32();
  header.ssrc = reader.u32();
  if (const int count = flags & kCsrcCountMask; count != 0) {
    QEL_DEBUG("updating the header size for csrc: %d", count);
    header.csrcs = readWords(reader, count);
  }
  return header;
}

std::unique_ptr<RtpExtension> readExtension(ByteReader& reader) {
  QEL_INFO("EXT message");
  auto extension = std::make_unique<RtpExtension>();
  QEL_INFO("exist rtp_temp->RTP_extension");
  extension->profile = reader.u16();
  extension->hd_ext = readWords(reader, reader.u16());
  if (!extension->hd_ext.empty()) QEL_INFO("exist rtp_temp->RTP_extension->hd_ext");
  return extension;
}

int wordCount(const RtpExtension& extension) { return static_cast<int>(extension.hd_ext.size()); }

}  // namespace

Rtp::Rtp(MediaDirectionE direction) : m_pRtpContext(std::make_unique<RtpContext>()) {
  QEL_DEBUG("Rtp() << m_pRtpContext: %08x mediaDirection: %d", logId(&context()), direction);
  if (direction == MEDIA_DIRECTION_SERVER) {
    mSendBuffer.resize(kBufferBytes);
  } else if (direction != MEDIA_DIRECTION_CLIENT) {
    QEL_ERROR("unsupported mediaDirection! %d", direction);
  }
}

Rtp::~Rtp() { QEL_DEBUG("~Rtp() << mRtpContext: %08x", logId(&context())); }

void Rtp::RtpSetpayloadtype(int pt) {
  QEL_INFO("Enter payload %d", pt);
  m_pRtpContext->header.payloadType = static_cast<uint8_t>(pt);
}

int Rtp::getpayloadtype() const {
  QEL_INFO("payload %d", context().header.payloadType);
  return context().header.payloadType;
}

void Rtp::setMarkerBit(QEL_FLAG marker) {
  QEL_INFO("setMarkerBit old = %d new = %d", context().header.marker, marker);
  m_pRtpContext->header.marker = marker != QEL_FALSE;
}

QEL_FLAG Rtp::getMarkerBit() const {
  QEL_INFO("getMarkerBit %d", context().header.marker);
  return context().header.marker ? QEL_TRUE : QEL_FALSE;
}

void Rtp::Add_Ext_Header(uint16_t profile, uint16_t length, const uint32_t* words) {
  if (length == 0) return;
  if (!words) {
    QEL_ERROR("ExtData buffer is NULL");
    return;
  }
  QEL_INFO("Storing Ext Header data");
  RtpExtension& extension = m_pRtpContext->hdr_extension;
  if (length != wordCount(extension)) {
    QEL_DEBUG("Add_Ext_Header << curr:%d in:%d ... need to change", wordCount(extension), length);
  }
  extension.profile = profile;
  extension.hd_ext.assign(words, words + length);
  m_pRtpContext->hasExtension = true;
}

void Rtp::Clear_Ext_Header() { m_pRtpContext->hasExtension = false; }

void Rtp::Add_CSRC(uint32_t csrc) { m_pRtpContext->header.csrcs.push_back(csrc); }

int Rtp::RtpSend(const void* payload, uint32_t len, uint32_t ts, const uint8_t** out) {
  QEL_INFO("RtpSend : Enter len %d ts %d ", len, ts);
  RtpContext& state = *m_pRtpContext;
  state.payloadLength = len;
  state.header.timestamp = ts;
  const int packetLength = RtpMakeRTPPacket(payload, len, out);
  ++state.header.sequence;
  ++state.packetCount;
  state.octetCount += len;
  return packetLength;
}

int Rtp::RtpSend(const void* payload, uint32_t len, uint32_t ts, const uint8_t** out,
                 QEL_FLAG marker) {
  m_pRtpContext->header.marker = marker == QEL_TRUE;
  return RtpSend(payload, len, ts, out);
}

int Rtp::RtpMakeRTPPacket(const void* payload, uint32_t len, const uint8_t** out) {
  if (!out || mSendBuffer.empty()) {
    QEL_ERROR("RtpMakeRTPPacket : Invalid Input Params");
    return 0;
  }
  const RtpFixedHeader& header = context().header;
  ByteWriter writer(mSendBuffer.data(), mSendBuffer.size());
  writeHeader(writer);
  const auto headerLength = static_cast<unsigned>(writer.size());
  if (!payload || len == 0) {
    QEL_INFO("EMPTY PayloadLen= %d Ts=%d hd_len=%d Seqno=%d ", len, header.timestamp, headerLength,
             header.sequence);
  } else {
    writer.bytes(payload, len);
    QEL_INFO(" NORMAL PayloadLen= %d Ts=%d hd_len=%d Seqno=%d ", len, header.timestamp,
             headerLength, header.sequence);
  }
  if (!writer.ok() || headerLength > kMaxHeaderBytes || header.csrcs.size() > kCsrcCountMask) {
    QEL_ERROR("RtpMakeRTPPacket : the header or the packet is too long");
    return 0;
  }
  *out = mSendBuffer.data();
  return static_cast<int>(writer.size());
}

void Rtp::writeHeader(ByteWriter& writer) const {
  const RtpContext& state = context();
  const RtpFixedHeader& header = state.header;
  writer.u8(kVersion2 | (state.hasExtension ? kExtensionBit : 0) |
            (header.csrcs.size() & kCsrcCountMask));
  writer.u8((header.marker ? kMarkerBit : 0) | (header.payloadType & kPayloadTypeMask));
  writer.u16(header.sequence);
  writer.u32(header.timestamp);
  writer.u32(header.ssrc);
  for (const uint32_t csrc : header.csrcs) writer.u32(csrc);
  if (!state.hasExtension) return;

  QEL_INFO(" adding rtp ext data to rtp packet ");
  writer.u16(state.hdr_extension.profile);
  writer.u16(wordCount(state.hdr_extension));
  for (const uint32_t word : state.hdr_extension.hd_ext) writer.u32(word);
}

std::optional<Rtp::RtpPacketView> Rtp::RtpRecv(const uint8_t* packet, size_t len) {
  if (len < kMinPacketBytes) {
    QEL_WARN("INVALID RTP PACKET ");
    return std::nullopt;
  }
  RtpPkt_t* parsed = nullptr;
  if (!RtpParseHeader(packet, len, &parsed)) {
    QEL_ERROR("RtpParseHeader failed");
    return std::nullopt;
  }
  adopt(*parsed, len);
  RtpPacketView accepted{std::move(parsed->header), parsed->payload, parsed->payloadLength};
  RemoveRtpPacket(parsed);
  return accepted;
}

bool Rtp::RtpParseHeader(const uint8_t* packet, size_t len, RtpPkt_t** out) {
  if (!packet) {
    QEL_ERROR("payload received is null");
    return false;
  }
  auto parsed = std::make_unique<RtpPkt_t>();
  ByteReader reader(packet, len);
  const uint8_t flags = reader.u8();
  parsed->header = readFixedHeader(reader, flags);
  if (flags & kExtensionBit) parsed->RTP_extension = readExtension(reader);

  size_t padding = 0;
  if (flags & kPaddingBit) {
    QEL_INFO("Padding message");
    padding = packet[len - 1];
  }
  if (!reader.ok() || padding > reader.remaining()) return false;
  const size_t payloadLength = reader.remaining() - padding;
  parsed->payload = reader.take(payloadLength);
  parsed->payloadLength = static_cast<uint32_t>(payloadLength);
  *out = parsed.release();
  return true;
}

void Rtp::RemoveRtpPacket(RtpPkt_t* packet) { delete packet; }

void Rtp::adopt(const RtpPkt_t& packet, size_t len) {
  RtpContext& state = *m_pRtpContext;
  state.header = packet.header;
  state.octetCount += static_cast<uint32_t>(len);
  if (++state.packetCount == 1) {
    state.firstTimestamp = packet.header.timestamp;
    state.firstSequence = packet.header.sequence;
  }
  state.timestampOffset = packet.header.timestamp - state.firstTimestamp;
  state.payloadLength = packet.payloadLength;
  QEL_INFO("payload length: %d", packet.payloadLength);
  if (!packet.RTP_extension) return;

  const int current = wordCount(state.hdr_extension);
  const int incoming = wordCount(*packet.RTP_extension);
  if (incoming > current) {
    QEL_DEBUG("RtpRecv << curr:%d in:%d ... need to grow up!", current, incoming);
  }
  state.hdr_extension = *packet.RTP_extension;
}
