#include <gtest/gtest.h>

#include <random>

#include "Formats.h"
#include "TMPixelConversion.h"
#include "TestLog.h"

namespace {

using sim::Bytes;
using sim::PixelLayout;

constexpr PixelLayout kRgbx8888{32, 24, {255, 24}, {255, 16}, {255, 8}};

Bytes converted(const PixelLayout& server, const PixelLayout& client, const Bytes& source) {
  TMPixelConversion conversion(formatOf(server));
  conversion.setClientPixelFormat(formatOf(client));
  Bytes result(source.size() / (server.bitsPerPixel / 8) * 4);
  size_t length = SIZE_MAX;
  EXPECT_TRUE(conversion.convert(source.data(), source.size(), result.data(), &length));
  EXPECT_LE(length, result.size());
  result.resize(std::min(length, result.size()));
  return result;
}

Bytes noise(size_t size, std::mt19937& random) {
  Bytes bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

TEST(PixelConversion, WritesThePixelAsTheClientWantsIt) {
  const Bytes wide{4, 128, 255, 0xEE};  // red 255, green 128, blue 4
  const Bytes narrow{0x1F, 0x84};       // red 16, green 32, blue 31
  const struct {
    PixelLayout server;
    PixelLayout client;
    Bytes source;
    Bytes expected;
  } cases[] = {
      {sim::kXrgb8888, sim::kXrgb8888.inBigEndian(), wide, {0xEE, 255, 128, 4}},
      {sim::kXrgb8888, sim::kXbgr8888, wide, {255, 128, 4, 0}},
      {sim::kXrgb8888, sim::kRgb888, wide, {4, 128, 255}},
      {sim::kXrgb8888, sim::kRgb888.inBigEndian(), wide, {255, 128, 4}},
      {sim::kXrgb8888, sim::kRgb565, wide, {0x00, 0xFC}},
      {sim::kXrgb8888, sim::kRgb555.inBigEndian(), {5, 128, 255, 0}, {0x7E, 0x01}},
      {sim::kXrgb8888, sim::kRgb332, wide, {0xF0}},
      {sim::kXrgb8888, sim::kRgb332, sim::join({wide, {1, 2, 3}}), {0xF0}},
      {sim::kXrgb8888, {32, 24, {255, 40}, {255, 32}, {255, 99}}, wide, {255, 128, 4, 0}},
      {sim::kXrgb8888, {40, 24, {255, 16}, {255, 8}, {255, 0}}, wide, {}},
      {{32, 24, {0, 16}, {255, 8}, {255, 0}}, sim::kXrgb8888, wide, {4, 128, 0, 0}},
      {sim::kRgb565, sim::kRgb565.inBigEndian(), narrow, {0x84, 0x1F}},
      {sim::kRgb565, sim::kXrgb8888, narrow, {255, 129, 131, 0}},
      {sim::kRgb565, sim::kRgb888, narrow, {255, 129, 131}},
      {sim::kRgb565, sim::kRgb888.inBigEndian(), narrow, {131, 129, 255}},
      {sim::kXrgb8888, kRgbx8888, wide, {0, 4, 128, 255}},
      {sim::kRgb565, kRgbx8888, narrow, {0, 255, 129, 131}},
      {sim::kRgb565, kRgbx8888, {0x00, 0xF8}, {0, 0, 0, 255}},  // pure red
      {sim::kRgb565, {16, 16, {31, 32}, {63, 32}, {31, 32}}, narrow, {0x10, 0xFC}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(converted(c.server, c.client, c.source), c.expected)
        << c.server << " to " << c.client;
  }
}

TEST(PixelConversion, TheShortCutTo565GivesWhatTheTablesGive) {
  std::mt19937 random(1);
  const Bytes source = noise(4 * 4099, random);
  for (const PixelLayout& server : {sim::kXrgb8888, sim::kXbgr8888}) {
    for (const PixelLayout& client :
         {sim::kRgb565, sim::kBgr565, sim::kRgb565.inBigEndian(), sim::kBgr565.inBigEndian()}) {
      // Still two bytes, but left to the tables.
      PixelLayout byTables = client;
      byTables.bitsPerPixel = 17;
      EXPECT_EQ(converted(server, client, source), converted(server, byTables, source))
          << server << " to " << client;
    }
  }
}

TEST(PixelConversion, AnyClientFormatGivesWholePixelsOfItsSize) {
  std::mt19937 random(2);
  const auto channel = [&] {
    return PixelLayout::Channel{static_cast<uint16_t>(random() % 3 ? random() : 0xFFFF),
                                static_cast<uint8_t>(random() % 40)};
  };
  const Bytes source = noise(64, random);
  for (uint8_t bits = 0; bits < 48; bits += 3) {
    for (const PixelLayout& server : {sim::kXrgb8888, sim::kRgb565}) {
      const PixelLayout client{
          bits, static_cast<uint8_t>(random()), channel(), channel(), channel(), bits % 2 == 0};
      const size_t pixels = source.size() / (server.bitsPerPixel / 8);
      EXPECT_EQ(converted(server, client, source).size(), bits < 40 ? pixels * (bits / 8) : 0)
          << client;
    }
  }
}

TEST(PixelConversion, IsEnabledOnlyWhileTheFormatsDiffer) {
  TMPixelConversion conversion(formatOf(sim::kXrgb8888));
  EXPECT_FALSE(conversion.isPxlConversionEnabled());
  conversion.setClientPixelFormat(formatOf(sim::kRgb565));
  EXPECT_TRUE(conversion.isPxlConversionEnabled());

  PixelFormat same = formatOf(sim::kXrgb8888);
  same.ui8_trueColour = 0;
  conversion.setClientPixelFormat(same);
  EXPECT_FALSE(conversion.isPxlConversionEnabled());
}

TEST(PixelConversion, OnlyANewPixelSizeChangesTheServersFormat) {
  TestLog log;
  TMPixelConversion conversion(formatOf(sim::kXrgb8888));
  conversion.setClientPixelFormat(formatOf(sim::kRgb444));
  PixelFormat format{};
  conversion.setSrvPixelFormat(formatOf(sim::kXbgr8888));
  ASSERT_EQ(conversion.getSrvPixelFormat(format), QEL_SUCCESS);
  EXPECT_EQ(format.ui8_redShift, 16);
  ASSERT_EQ(conversion.getClientPixelFormat(format), QEL_SUCCESS);
  EXPECT_EQ(format.ui8_depth, 12);

  uint8_t pixel[4]{};
  size_t length = 7;
  EXPECT_FALSE(conversion.convert(nullptr, 4, pixel, &length));
  conversion.setSrvPixelFormat(formatOf(sim::kRgb565));
  EXPECT_FALSE(conversion.isPxlConversionEnabled());

  conversion.setSrvPixelFormat(formatOf(sim::kRgb888));
  EXPECT_TRUE(log.contains("init: Invalid Pixel Format"));
  EXPECT_EQ(conversion.getSrvPixelFormat(format), QEL_FAILURE);
  EXPECT_FALSE(conversion.convert(pixel, 3, pixel, &length));
  EXPECT_EQ(length, 7U);
}

}  // namespace
