#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "G711.h"
#include "Wire.h"

namespace {

// A law as its tables describe it: 128 intervals, each as wide as its segment says, laid end to end
// and decoded to their middles. On the scale of 16-bit samples.
struct Law {
  const char* name;
  int mode;
  uint8_t (*encode)(short);
  short (*decode)(uint8_t);
  int firstEdge;
  std::array<int, 8> widths;
  int inversion;

  int width(int level) const { return widths[level / 16]; }
  int edge(int level) const { return level == 0 ? firstEdge : edge(level - 1) + width(level - 1); }
  int middle(int level) const { return edge(level) + width(level) / 2; }
  uint8_t code(int level, bool negative) const {
    return (level ^ inversion) | (negative ? 0 : 0x80);
  }
};

const Law kUlaw{
    "mu-law", G711_MODE_ULAW, linear2ulaw, ulaw2linear, -4, {8, 16, 32, 64, 128, 256, 512, 1024},
    0x7F};
const Law kAlaw{
    "A-law", G711_MODE_ALAW, linear2alaw, alaw2linear, 0, {16, 16, 32, 64, 128, 256, 512, 1024},
    0x55};

TEST(G711, DecodesEveryCodeToTheMiddleOfItsInterval) {
  for (const Law& law : {kUlaw, kAlaw}) {
    for (int level = 0; level < 128; ++level) {
      EXPECT_EQ(law.decode(law.code(level, false)), law.middle(level)) << law.name << level;
      EXPECT_EQ(law.decode(law.code(level, true)), -law.middle(level)) << law.name << level;
    }
  }
}

TEST(G711, EncodesEverySampleAsItsInterval) {
  for (const Law& law : {kUlaw, kAlaw}) {
    // Dropping a negative sample's low bits rounds it away from zero; A-law then takes one off.
    const int negativeShift = law.mode == G711_MODE_ULAW ? 3 : -1;
    for (int level = 0; level < 128; ++level) {
      const int end = level == 127 ? 40000 : law.edge(level + 1);
      for (int magnitude = law.edge(level); magnitude < end; ++magnitude) {
        if (magnitude >= 0 && magnitude <= INT16_MAX) {
          ASSERT_EQ(law.encode(magnitude), law.code(level, false)) << law.name << magnitude;
        }
        if (const int sample = negativeShift - magnitude; sample < 0 && sample >= INT16_MIN) {
          ASSERT_EQ(law.encode(sample), law.code(level, true)) << law.name << sample;
        }
      }
    }
  }
  EXPECT_EQ(linear2ulaw(0), 0xFF);
  EXPECT_EQ(linear2ulaw(-1), 0x7E);
  EXPECT_EQ(linear2ulaw(-32768), 0x00);
  EXPECT_EQ(linear2alaw(-1), 0x55);
  EXPECT_EQ(linear2alaw(32767), 0xAA);
}

TEST(G711, FramesFollowTheChosenLaw) {
  sim::Bytes codes(256);
  std::iota(codes.begin(), codes.end(), 0);
  sim::Bytes pcm(513);
  sim::Bytes recoded(256);
  uint32_t length = 1;

  EXPECT_EQ(G711_EncodeInit(2) + G711_DecodeInit(2), 2);
  EXPECT_EQ(G711_DecodeFrame(codes.data(), 256, pcm.data(), &length), 0);
  EXPECT_EQ(G711_EncodeFrame(pcm.data(), 512, recoded.data(), &length), 0);
  EXPECT_EQ(length, 0U);

  for (const Law& law : {kAlaw, kUlaw}) {
    G711_EncodeInit(law.mode);
    G711_DecodeInit(law.mode);
    ASSERT_EQ(G711_DecodeFrame(codes.data(), 256, pcm.data(), &length), 1);
    ASSERT_EQ(length, 512U);
    ASSERT_EQ(G711_EncodeFrame(pcm.data(), 513, recoded.data(), &length), 1);
    ASSERT_EQ(length, 256U);
    const sim::Samples samples = sim::samplesOf(sim::slice(pcm, 0, 512), sim::ByteOrder::kLittle);
    for (const uint8_t code : codes) {
      EXPECT_EQ(samples[code], law.decode(code)) << law.name;
      EXPECT_EQ(recoded[code], law.encode(samples[code])) << law.name;
    }
  }
}

TEST(G711, TheCodeTablesKeepTheLevelAndAllButTheLastBit) {
  std::vector<int> changedUlaw, changedAlaw;
  for (int level = 0; level < 128; ++level) {
    const int asAlaw = _u2a[level] - 1;
    const int asUlaw = _a2u[level];
    EXPECT_LE(std::abs(kAlaw.middle(asAlaw) - kUlaw.middle(level)), kAlaw.width(asAlaw)) << level;
    EXPECT_LE(std::abs(kUlaw.middle(asUlaw) - kAlaw.middle(level)), 1.1 * kUlaw.width(asUlaw))
        << level;
    EXPECT_EQ(_a2u[asAlaw] / 2, level / 2) << level;
    EXPECT_EQ((_u2a[asUlaw] - 1) / 2, level / 2) << level;
    if (_a2u[asAlaw] != level) changedUlaw.push_back(level);
    if (_u2a[asUlaw] != level + 1) changedAlaw.push_back(level + 1);
  }
  // The only values that G.711 lets a conversion there and back change.
  EXPECT_EQ(changedUlaw, (std::vector{0, 2, 4, 6, 8, 10, 12, 14}));
  EXPECT_EQ(changedAlaw, (std::vector{26, 28, 30, 32, 45, 47, 63, 80}));
  EXPECT_TRUE(std::is_sorted(_u2a.begin(), _u2a.end()));
  EXPECT_TRUE(std::is_sorted(_a2u.begin(), _a2u.end()));
}

}  // namespace
