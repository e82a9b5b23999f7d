/*
 * Checks the G.711 coder against a model computed here. The model derives each interval's edges
 * and middle from eight segment widths; the decoder must return the middles, and the encoder must
 * place every 16-bit sample in its interval. The per-sample functions then serve as the reference
 * for the frame functions, which take their law from earlier init calls.
 */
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
  // The first mu-law interval straddles zero, from -4 up to 4, so its middle is 0; the first A-law
  // interval starts at 0 and has its middle at 8.
  int firstEdge;
  std::array<int, 8> widths;
  int inversion;

  int width(int level) const { return widths[level / 16]; }
  int edge(int level) const { return level == 0 ? firstEdge : edge(level - 1) + width(level - 1); }
  int middle(int level) const { return edge(level) + width(level) / 2; }
  // The top bit marks a value as not negative, and the level's bits are inverted as the law
  // demands: positive level 0 is 0xFF in mu-law and 0xD5 in A-law.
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
      // The last interval is stretched past the 16-bit range, so that samples beyond its nominal
      // end must clip to level 127. In mu-law that end is 32636, while -32768 corresponds to a
      // magnitude of 32771.
      const int end = level == 127 ? 40000 : law.edge(level + 1);
      for (int magnitude = law.edge(level); magnitude < end; ++magnitude) {
        if (magnitude >= 0 && magnitude <= INT16_MAX) {
          ASSERT_EQ(law.encode(magnitude), law.code(level, false)) << law.name << magnitude;
        }
        // Level 1 of mu-law covers the magnitudes 4 to 11, which become -1 to -8, so no negative
        // sample has level 0. In A-law 0 to 15 become -1 to -16, which is level 0.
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

  // With a mode that is neither law, both frame functions return 0. The length began as 1, so the
  // 0 expected below must have been written by a failing call.
  EXPECT_EQ(G711_EncodeInit(2) + G711_DecodeInit(2), 2);
  EXPECT_EQ(G711_DecodeFrame(codes.data(), 256, pcm.data(), &length), 0);
  EXPECT_EQ(G711_EncodeFrame(pcm.data(), 512, recoded.data(), &length), 0);
  EXPECT_EQ(length, 0U);

  for (const Law& law : {kAlaw, kUlaw}) {
    G711_EncodeInit(law.mode);
    G711_DecodeInit(law.mode);
    ASSERT_EQ(G711_DecodeFrame(codes.data(), 256, pcm.data(), &length), 1);
    ASSERT_EQ(length, 512U);
    // The odd last byte is no whole sample: 513 bytes still give 256 codes.
    ASSERT_EQ(G711_EncodeFrame(pcm.data(), 513, recoded.data(), &length), 1);
    ASSERT_EQ(length, 256U);
    const sim::Samples samples = sim::samplesOf(sim::slice(pcm, 0, 512), sim::ByteOrder::kLittle);
    for (const uint8_t code : codes) {
      EXPECT_EQ(samples[code], law.decode(code)) << law.name;
      // Compared with a fresh encoding, not with the code itself: 0x7F and 0xFF both decode to 0
      // in mu-law, and 0 encodes as 0xFF.
      EXPECT_EQ(recoded[code], law.encode(samples[code])) << law.name;
    }
  }
}

// The tables are not inverses of each other, because levels merge: mu-law levels 0 and 1 both give
// 1, and A-law levels 24 and 25 both give 32.
TEST(G711, TheCodeTablesAreThoseOfTheStandard) {
  // Entries of G.711's own conversion tables, among them the two where rounding to the nearest
  // level gives the neighbour.
  const struct {
    int level, alaw;
  } muToA[] = {{0, 1},   {1, 1},   {16, 9},  {32, 25}, {33, 27},
               {48, 46}, {64, 64}, {80, 80}, {81, 82}, {127, 128}};
  for (const auto& entry : muToA) EXPECT_EQ(int{_u2a[entry.level]}, entry.alaw) << entry.level;
  const struct {
    int level, ulaw;
  } aToMu[] = {{0, 1},   {7, 15},  {8, 16},  {24, 32},  {25, 32},
               {45, 48}, {63, 64}, {79, 80}, {127, 127}};
  for (const auto& entry : aToMu) EXPECT_EQ(int{_a2u[entry.level]}, entry.ulaw) << entry.level;
}

}  // namespace
