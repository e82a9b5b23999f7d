#include <gmock/gmock.h>

#include <optional>

#include "Rtp.h"
#include "Wire.h"

namespace {

using sim::Bytes;
using sim::join;
using testing::ElementsAre;

Bytes build(Rtp& rtp, const Bytes& payload, uint32_t ts = 0) {
  const uint8_t* packet = nullptr;
  const int length = rtp.RtpSend(payload.data(), payload.size(), ts, &packet);
  return {packet, packet + length};
}

std::optional<Rtp::RtpPacketView> parse(Rtp& rtp, const Bytes& datagram) {
  return rtp.RtpRecv(datagram.data(), datagram.size());
}

Bytes payloadOf(const Rtp::RtpPacketView& packet) {
  return {packet.payload, packet.payload + packet.payloadLength};
}

Bytes header(uint8_t flags, uint16_t sequence = 7, uint32_t ts = 1000) {
  return sim::Writer().u8(flags).u8(98).u16(sequence).u32(ts).u32(0xCAFE).done();
}

TEST(RtpBuilder, WritesTheWireFormat) {
  Rtp rtp(MEDIA_DIRECTION_SERVER);
  EXPECT_EQ(build(rtp, {0xAA, 0xBB}, 0x01020304),
            (Bytes{0x80, 99, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0xAA, 0xBB}));

  const uint32_t words[] = {0x11223344, 0xF0000020};
  rtp.Add_Ext_Header(0x388C, 2, words);
  rtp.Add_CSRC(0x0A0B0C0D);
  rtp.setMarkerBit(QEL_TRUE);
  EXPECT_EQ(build(rtp, {}, 5),
            join({{0x91, 0xE3, 0, 1, 0, 0, 0, 5, 0, 0, 0, 0},
                  {0x0A, 0x0B, 0x0C, 0x0D},
                  {0x38, 0x8C, 0, 2, 0x11, 0x22, 0x33, 0x44, 0xF0, 0, 0, 0x20}}));

  rtp.Clear_Ext_Header();
  rtp.RtpSetpayloadtype(0);
  const uint8_t* packet = nullptr;
  ASSERT_EQ(rtp.RtpSend(nullptr, 0, 0, &packet, QEL_FALSE), 16);
  EXPECT_EQ(Bytes(packet, packet + 4), (Bytes{0x81, 0, 0, 2}));
}

TEST(RtpBuilder, WrapsTheSequenceNumber) {
  Rtp rtp(MEDIA_DIRECTION_SERVER);
  for (int i = 0; i < 0xFFFF; ++i) build(rtp, {});
  EXPECT_EQ(sim::slice(build(rtp, {}), 2, 4), (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(sim::slice(build(rtp, {}), 2, 4), (Bytes{0, 0}));
}

TEST(RtpBuilder, RefusesWhatPassesItsLimits) {
  const struct {
    int csrcs, words;
    size_t payload, packet;
  } cases[] = {
      {0, 0, 15988, 16000}, {0, 0, 15989, 0},  // the buffer
      {0, 59, 0, 252},      {0, 60, 0, 0},     // the header
      {15, 0, 0, 72},       {16, 0, 0, 0},     // the CSRC count
  };
  for (const auto& c : cases) {
    Rtp rtp(MEDIA_DIRECTION_SERVER);
    for (int i = 0; i < c.csrcs; ++i) rtp.Add_CSRC(i);
    rtp.Add_Ext_Header(1, c.words, std::vector<uint32_t>(c.words).data());
    EXPECT_EQ(build(rtp, Bytes(c.payload)).size(), c.packet) << &c - cases;
  }
  Rtp receiver(MEDIA_DIRECTION_CLIENT);
  EXPECT_EQ(build(receiver, {1}), Bytes());
}

TEST(RtpParser, FindsThePayloadBetweenCsrcsExtensionAndPadding) {
  Rtp rtp(MEDIA_DIRECTION_CLIENT);
  const Bytes first =
      join({header(0xB1), {0, 0, 0, 9}, {0x38, 0x8C, 0, 1, 1, 2, 3, 4}, {5, 6}, {0, 0, 3}});
  const std::optional<Rtp::RtpPacketView> packet = parse(rtp, first);
  ASSERT_TRUE(packet);
  const RtpContext& state = rtp.context();
  EXPECT_EQ(payloadOf(*packet), (Bytes{5, 6}));
  EXPECT_EQ(packet->payload, &first[24]) << "in place";
  EXPECT_EQ(packet->header.sequence, 7);
  EXPECT_THAT(packet->header.csrcs, ElementsAre(9));
  EXPECT_EQ(state.payloadLength, 2U);
  EXPECT_EQ(rtp.getpayloadtype(), 98);
  EXPECT_EQ(rtp.getMarkerBit(), QEL_FALSE);
  EXPECT_EQ(state.header.ssrc, 0xCAFEU);
  EXPECT_THAT(state.header.csrcs, ElementsAre(9));
  EXPECT_EQ(state.hdr_extension.profile, 0x388C);
  EXPECT_THAT(state.hdr_extension.hd_ext, ElementsAre(0x01020304));
  EXPECT_EQ(state.timestampOffset, 0U);

  // As long as a datagram can be.
  const Bytes longest = join({header(0x80, 8, 1960), Bytes(65507 - 12, 1)});
  const std::optional<Rtp::RtpPacketView> last = parse(rtp, longest);
  ASSERT_TRUE(last);
  EXPECT_EQ(payloadOf(*last), Bytes(65495, 1));
  EXPECT_EQ(state.timestampOffset, 960U);
  EXPECT_EQ(state.firstSequence, 7);
  EXPECT_EQ(state.header.sequence, 8);
}

TEST(RtpParser, RejectsAMalformedDatagramAndKeepsTheLastPacket) {
  Rtp rtp(MEDIA_DIRECTION_CLIENT);
  ASSERT_TRUE(parse(rtp, join({header(0x80, 1), {1, 2, 3, 4}})));
  const std::pair<const char*, Bytes> cases[] = {
      {"15 octets", join({header(0x80), {9, 9, 9}})},
      {"CSRC list", join({header(0x82), Bytes(7)})},
      {"extension header", join({header(0x91), Bytes(7)})},
      {"extension words", join({header(0x90), {0, 0, 0xFF, 0xFF}, Bytes(100)})},
      {"padding", join({header(0xA0), {9, 9, 9, 5}})},
  };
  for (const auto& [what, datagram] : cases) {
    EXPECT_FALSE(parse(rtp, datagram)) << what;
    EXPECT_EQ(rtp.context().payloadLength, 4U) << what;
    EXPECT_EQ(rtp.context().header.sequence, 1) << what;
  }
}

}  // namespace
