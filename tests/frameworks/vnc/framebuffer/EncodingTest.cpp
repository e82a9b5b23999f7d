#include <gtest/gtest.h>

#include "Formats.h"
#include "TMEncSRLE.h"
#include "TestLog.h"
#include "UpdateDecoder.h"

namespace {

using sim::Bytes;
using sim::join;
using sim::slice;

constexpr size_t kFirstPayloadByte = 16;

Bytes repeated(const Bytes& pixel, size_t times) {
  Bytes bytes;
  while (times-- > 0) bytes.insert(bytes.end(), pixel.begin(), pixel.end());
  return bytes;
}

class Encoding : public testing::Test {
 protected:
  Encoding() {
    encoding.setEncMode(TMEncoding::ENC_MODE_STRICT);
    encoding.setDispRect({0, 0, 800, 480});
    encoding.setClientPixelFormat(formatOf(sim::kRgb565));
  }

  // Empty when it cannot be encoded.
  Bytes message(const Bytes& source, const RectInfo& rect, int info = -1, size_t room = 3 << 20) {
    Bytes bytes(room);
    ByteWriter writer(bytes.data(), bytes.size());
    const bool encoded =
        encoding.encode(encoding.beginUpdate(), {source.data(), source.size(), info}, writer, rect);
    bytes.resize(encoded ? writer.size() : 0);
    return bytes;
  }

  Bytes rowMessage(const sim::PixelLayout& layout, const Bytes& row) {
    encoding.setClientPixelFormat(formatOf(layout));
    return message(row, {0, 0, static_cast<uint16_t>(row.size() / (layout.bitsPerPixel / 8)), 1});
  }

  static int32_t encodingOf(const Bytes& message) {
    return static_cast<int32_t>(sim::numberAt(&message.at(15) - 3, 4, sim::ByteOrder::kBig));
  }

  TMEncoding encoding;
  ContextHost host{encoding};
};

TEST_F(Encoding, WritesEachKindOfPixelRectangle) {
  const Bytes header{0, 0, 0, 1, 0x01, 0x02, 0x03, 0x04, 0, 2, 0, 2};
  const Bytes source{0xA1, 0xA2, 0xA1, 0xA2, 0xA1, 0xA2, 0xB1, 0xB2};
  const struct {
    int32_t encoding;
    Bytes rest;
  } cases[] = {
      {ENC_TYPE_RAW, join({{0, 0, 0, 0}, source})},
      {ENC_TYPE_SCALED_RLE, join({{0xFF, 0xFF, 0xFD, 0xF3},
                                  {0, 1, 0xA1, 0xA2, 1},  // a run ends with its row
                                  {0, 2, 0xA1, 0xA2, 0, 0xB1, 0xB2, 0}})},
      {ENC_TYPE_H264,
       join({{'H', '2', '6', '4', 0, 0, 0, 8, 0, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0, 2}, source})},
  };
  for (const auto& c : cases) {
    listEncodings(encoding, {c.encoding});
    const Bytes expected = join({header, c.rest});
    EXPECT_EQ(message(source, {0x102, 0x304, 2, 2}, 7), expected) << c.encoding;
    EXPECT_EQ(message(source, {0x102, 0x304, 2, 2}, 7, expected.size() - 1), Bytes{}) << c.encoding;
  }
}

TEST_F(Encoding, SrlePacketsHoldTheRunAboveThePixelAndSplitLongRuns) {
  constexpr sim::PixelLayout kWide444{32, 12, {15, 8}, {15, 4}, {15, 0}};
  const struct {
    sim::PixelLayout layout;
    Bytes pixel;
    size_t run;
    Bytes packets;
  } cases[] = {
      {sim::kRgb343, {0x21, 0x03}, 66, {0x21, 0xFF, 0x21, 0x07}},
      {sim::kRgb343.inBigEndian(), {0x03, 0x21}, 66, {0xFF, 0x21, 0x07, 0x21}},
      {sim::kRgb444, {0x21, 0xA3}, 18, {0x21, 0xF3, 0x21, 0x13}},  // spare bits are cleared
      {sim::kRgb444.inBigEndian(), {0x03, 0x21}, 18, {0xF3, 0x21, 0x13, 0x21}},
      {sim::kRgb555, {0x21, 0x43}, 514, {0x21, 0xC3, 0xFF, 0x21, 0xC3, 0x00}},
      {sim::kRgb555.inBigEndian(), {0x43, 0x21}, 514, {0xFF, 0xC3, 0x21, 0x00, 0xC3, 0x21}},
      {sim::kRgb565, {0x21, 0x43}, 300, {0x21, 0x43, 255, 0x21, 0x43, 43}},
      {sim::kRgb565.inBigEndian(), {0x43, 0x21}, 300, {255, 0x43, 0x21, 43, 0x43, 0x21}},
      {sim::kRgb888, {1, 2, 3}, 258, {1, 2, 3, 255, 1, 2, 3, 1}},
      {sim::kRgb888.inBigEndian(), {3, 2, 1}, 258, {255, 3, 2, 1, 1, 3, 2, 1}},
      {sim::kXrgb8888, {1, 2, 3, 0xEE}, 258, {1, 2, 3, 255, 1, 2, 3, 1}},
      {sim::kXrgb8888.inBigEndian(), {0xEE, 3, 2, 1}, 258, {255, 3, 2, 1, 1, 3, 2, 1}},
      {kWide444, {0x21, 0x03, 0, 0}, 18, {0x21, 0xF3, 0x21, 0x13}},
  };
  listEncodings(encoding, {ENC_TYPE_SCALED_RLE});
  for (const auto& c : cases) {
    EXPECT_EQ(slice(rowMessage(c.layout, repeated(c.pixel, c.run)), kFirstPayloadByte),
              join({{0, 2}, c.packets}))
        << c.layout;
  }
}

TEST_F(Encoding, AFormatThatSrleCannotCarryGetsRaw) {
  const sim::PixelLayout layouts[] = {
      sim::kRgb332,
      {16, 13, {15, 9}, {31, 4}, {15, 0}},
      {16, 200, {31, 11}, {63, 5}, {31, 0}},
      {16, 12, {31, 11}, {63, 5}, {31, 0}},      // colours beyond its depth
      {32, 24, {255, 24}, {255, 16}, {255, 8}},  // a colour where the run goes
      {32, 24, {255, 255}, {255, 8}, {255, 0}},
  };
  listEncodings(encoding, {ENC_TYPE_SCALED_RLE});
  for (const auto& layout : layouts) {
    EXPECT_EQ(encodingOf(rowMessage(layout, Bytes(8))), ENC_TYPE_RAW) << layout;
  }
}

TEST_F(Encoding, TheFirstPixelEncodingListedIsChosenAndNoneIsForgotten) {
  TestLog log;
  EXPECT_EQ(listEncodings(encoding, {5, PSEUDO_ENC_TYPE_TM}), ENC_TYPE_RAW);
  EXPECT_FALSE(encoding.isEncodingEnabled());
  EXPECT_EQ(listEncodings(encoding, {PSEUDO_ENC_TYPE_CTX_INFO, ENC_TYPE_SCALED_RLE, ENC_TYPE_RAW}),
            ENC_TYPE_SCALED_RLE);
  EXPECT_TRUE(log.contains("unhandled Enc Mode: -524"));
  EXPECT_FALSE(log.contains("unhandled Enc Mode: 5"));

  EXPECT_EQ(listEncodings(encoding, {}), ENC_TYPE_SCALED_RLE);
  EXPECT_TRUE(encoding.isEncodingEnabled());
  EXPECT_TRUE(encoding.isEncodingSupported(PSEUDO_ENC_TYPE_CTX_INFO));
  EXPECT_TRUE(encoding.isEncodingSupported(PSEUDO_ENC_TYPE_TM));
  EXPECT_FALSE(encoding.isEncodingSupported(PSEUDO_ENC_TYPE_DESKTOPSIZE));
  EXPECT_FALSE(encoding.isEncodingSupported(5));
}

TEST_F(Encoding, TheModeChoosesTheRectangle) {
  constexpr auto kStrict = TMEncoding::ENC_MODE_STRICT;
  constexpr auto kPartial = TMEncoding::ENC_MODE_PARTIAL;
  constexpr auto kNone = TMEncoding::ENC_MODE_NONE;
  const struct {
    TMEncoding::eEncMode mode;
    int32_t first;
    size_t bytes;
    int32_t sent;
  } cases[] = {
      {kStrict, ENC_TYPE_RAW, 258, ENC_TYPE_RAW},
      {kStrict, ENC_TYPE_SCALED_RLE, 2, ENC_TYPE_SCALED_RLE},
      {kPartial, ENC_TYPE_RAW, 256, ENC_TYPE_RAW},  // though H.264 is listed
      {kPartial, ENC_TYPE_RAW, 258, ENC_TYPE_SCALED_RLE},
      {kPartial, ENC_TYPE_H264, 258, ENC_TYPE_H264},
      {kNone, ENC_TYPE_SCALED_RLE, 258, ENC_TYPE_RAW},
      {kNone, ENC_TYPE_H264, 258, ENC_TYPE_H264},
  };
  for (const auto& c : cases) {
    encoding.setEncMode(c.mode);
    listEncodings(encoding, {c.first, ENC_TYPE_SCALED_RLE, ENC_TYPE_H264});
    EXPECT_EQ(encodingOf(rowMessage(sim::kRgb565, Bytes(c.bytes))), c.sent)
        << "mode " << c.mode << ", first " << c.first << ", " << c.bytes << " bytes";
  }
}

TEST_F(Encoding, ContextRectanglesComeFirstAndOnce) {
  const TmCtxInfo app{0x11121314, 0x2122, 0x3132, 0x41424344, 0x51525354, 0, 0};
  EXPECT_FALSE(encoding.setContextInfo(app));
  listEncodings(encoding, {ENC_TYPE_RAW, PSEUDO_ENC_TYPE_CTX_INFO});
  const Bytes display{0, 0, 0, 0, 0x03, 0x20, 0x01, 0xE0, 0xFF, 0xFF, 0xFD, 0xF4};
  const Bytes pixels{0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0xA1, 0xA2};
  const auto next = [&] { return message({0xA1, 0xA2}, {0, 0, 1, 1}); };

  encoding.setContextFlag();
  EXPECT_EQ(next(), join({{0, 0, 0, 2}, display, Bytes(15), {5}, Bytes(4), pixels}));

  ASSERT_TRUE(encoding.setContextInfo(app));
  CommonAPIService::FbCntxtInfo_Tag record{0xC1, 0xC2, 0xD1, 0x700E1, 0x700E2, 0xF1, {4, 1, 3, 2}};
  host.service.setFbCtxtInfo(record, 0, false);
  EXPECT_EQ(next(), join({{0, 0, 0, 3},
                          {0, 1, 0, 2, 0, 3, 0, 4, 0xFF, 0xFF, 0xFD, 0xF4},
                          {0, 0, 0, 0xD1, 0, 0xE1, 0, 0xE2, 0, 0, 0, 0xC1, 0, 0, 0, 0xC2},
                          {0, 0, 0, 0xF1},
                          display,
                          {0x11, 0x12, 0x13, 0x14, 0x21, 0x22, 0x31, 0x32},
                          {0x41, 0x42, 0x43, 0x44, 0x51, 0x52, 0x53, 0x54, 0, 0, 0, 0},
                          pixels}));
  EXPECT_EQ(next(), join({{0, 0, 0, 1}, pixels}));
}

TEST_F(Encoding, OnlyANewContextIsAnnouncedAndItVoidsTheHostsList) {
  listEncodings(encoding, {ENC_TYPE_RAW, PSEUDO_ENC_TYPE_CTX_INFO});
  const auto rectanglesAfter = [&](const TmCtxInfo& app) {
    host.setRecords(2);
    encoding.beginUpdate();
    encoding.setContextInfo(app);
    const TMEncoding::Update update = encoding.beginUpdate();
    return update.context ? update.context->rectCount() : 0;
  };
  EXPECT_EQ(rectanglesAfter({1, 2, 3, 4, 5, 0, 0}), 1U);
  EXPECT_EQ(rectanglesAfter({1, 2, 3, 4, 5, 0, 1}), 0U);
  EXPECT_EQ(rectanglesAfter({1, 2, 9, 4, 5, 0, 0}), 1U);
  EXPECT_EQ(rectanglesAfter({1, 2, 3, 0xF000FFFF, 5, 0, 0}), 1U);
  EXPECT_EQ(rectanglesAfter({1, 2, 3, 0xF000FFFF, 5, 0, 0}), 1U);
}

TEST_F(Encoding, TheRectangleCountTakesAllSixteenBitsAndNeverWraps) {
  listEncodings(encoding, {ENC_TYPE_RAW, PSEUDO_ENC_TYPE_CTX_INFO});
  for (const auto& [records, rectangles] : {std::pair{300U, 302U}, {66000U, 65535U}}) {
    host.setRecords(records);
    sim::UpdateDecoder decoder({1, 1}, sim::kRgb565);
    EXPECT_EQ(decoder.decode(message({0, 0}, {0, 0, 1, 1})).rectangles.size(), rectangles);
  }
}

TEST_F(Encoding, DesktopSizeGoesAloneAndCarriesTheDisplaysSizeUnlessToldAnother) {
  EXPECT_FALSE(encoding.requestDesktopSize());
  listEncodings(encoding, {ENC_TYPE_RAW, PSEUDO_ENC_TYPE_DESKTOPSIZE, PSEUDO_ENC_TYPE_CTX_INFO});
  encoding.setContextFlag();
  encoding.setPseudoDesktopFlag();
  EXPECT_TRUE(encoding.requestDesktopSize());
  EXPECT_EQ(message({}, {}),
            (Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0x03, 0x20, 0x01, 0xE0, 0xFF, 0xFF, 0xFF, 0x21}));
  EXPECT_TRUE(encoding.getDesktopEncAdded());
  EXPECT_FALSE(encoding.getPseudoDesktopFlag());
  EXPECT_TRUE(encoding.getContextFlag());

  encoding.setPseudoDesktopSize({9, 9, 3, 4});
  encoding.setPseudoDesktopFlag();
  EXPECT_EQ(slice(message({}, {1, 2, 0, 0}), 4, 12), (Bytes{0, 1, 0, 2, 0, 3, 0, 4}));
}

}  // namespace
