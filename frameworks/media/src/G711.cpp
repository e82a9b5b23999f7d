#include "G711.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

namespace {

// Both laws code a magnitude as a level: a segment in three bits and a step within it in four.
constexpr int kStepBits = 4;
constexpr int kSteps = 1 << kStepBits;
constexpr int kLevels = 128;
constexpr int kLevelMask = kLevels - 1;
// Set in the code of a sample that is not negative.
constexpr int kPositiveBit = 0x80;

constexpr int kUlawBias = 33;
constexpr int kUlawClip = 8159;
// The bits of a level that are inverted on the line.
constexpr int kUlawInversion = 0x7F;
constexpr int kAlawInversion = 0x55;

// Segment 0 holds the values below `firstEnd`, and each further one reaches twice as far.
constexpr int segmentOf(int value, int firstEnd) {
  int segment = 0;
  while (value >= firstEnd << segment) ++segment;
  return segment;
}

// From a magnitude of 13 bits.
constexpr int ulawLevel(int magnitude) {
  const int biased = std::min(magnitude, kUlawClip) + kUlawBias;
  const int segment = segmentOf(biased, 4 * kSteps);
  return std::min(segment * kSteps + (biased >> (segment + 1)) % kSteps, kLevelMask);
}

// From a magnitude of 12 bits. The first two segments have the same step.
constexpr int alawLevel(int magnitude) {
  const int segment = segmentOf(magnitude, 2 * kSteps);
  return segment * kSteps + (magnitude >> std::max(segment, 1)) % kSteps;
}

// These two give the middle of a level's interval, on the scale of 16-bit samples.

constexpr int ulawMagnitude(int level) {
  return 4 * (((2 * (level % kSteps) + kUlawBias) << (level / kSteps)) - kUlawBias);
}

constexpr int alawMagnitude(int level) {
  const int segment = level / kSteps;
  const int middle = 2 * (level % kSteps) + 1;
  return 8 * (segment == 0 ? middle : (2 * kSteps + middle) << (segment - 1));
}

// The full scale of mu-law is 8159 and stands for +3.17 dBm0; that of A-law, in the same unit, is
// 8192 and stands for +3.14 dBm0. A conversion keeps the signal's level.
constexpr double kGainOf30MilliDb = 1.00346;
constexpr double kUlawToAlawGain = 8192.0 / kUlawClip * kGainOf30MilliDb;

constexpr int ulawToAlawLevel(int level) {
  return alawLevel(static_cast<int>(ulawMagnitude(level) * kUlawToAlawGain / 8));
}

constexpr int alawToUlawLevel(int level) {
  const int nearest = ulawLevel(static_cast<int>(alawMagnitude(level) / kUlawToAlawGain / 4));
  // Converting there and back may change the last bit only, which at one level takes the neighbour.
  const bool driftsUp = ulawToAlawLevel(nearest) / 2 > level / 2;
  return driftsUp ? nearest - 1 : nearest;
}

struct Entry {
  int level;
  int value;
};

// At these two levels the tables of the standard hold the neighbour of the nearest level.
constexpr Entry kUlawToAlawSettled[] = {{80, 80}};
constexpr Entry kAlawToUlawSettled[] = {{79, 80}};

template <size_t N>
constexpr std::array<uint8_t, kLevels> tabulate(int (*convert)(int), int firstNumber,
                                                const Entry (&settled)[N]) {
  std::array<uint8_t, kLevels> table{};
  for (int level = 0; level < kLevels; ++level) {
    table[level] = static_cast<uint8_t>(convert(level) + firstNumber);
  }
  for (const Entry& entry : settled) table[entry.level] = static_cast<uint8_t>(entry.value);
  return table;
}

uint8_t toCode(short sample, int lineLevel) {
  return static_cast<uint8_t>(sample < 0 ? lineLevel : lineLevel | kPositiveBit);
}

short toSample(uint8_t code, int magnitude) {
  return static_cast<short>(code & kPositiveBit ? magnitude : -magnitude);
}

bool isLaw(int mode) { return mode == G711_MODE_ULAW || mode == G711_MODE_ALAW; }

std::atomic<int> gEncodeMode = G711_MODE_ULAW;
std::atomic<int> gDecodeMode = G711_MODE_ULAW;

}  // namespace

constexpr std::array<uint8_t, kLevels> _u2a = tabulate(ulawToAlawLevel, 1, kUlawToAlawSettled);
constexpr std::array<uint8_t, kLevels> _a2u = tabulate(alawToUlawLevel, 0, kAlawToUlawSettled);

uint8_t linear2ulaw(short sample) {
  const int value = sample >> 2;
  return toCode(sample, ulawLevel(value < 0 ? -value : value) ^ kUlawInversion);
}

uint8_t linear2alaw(short sample) {
  const int value = sample >> 3;
  return toCode(sample, alawLevel(value < 0 ? -value - 1 : value) ^ kAlawInversion);
}

short ulaw2linear(uint8_t code) {
  return toSample(code, ulawMagnitude((code ^ kUlawInversion) & kLevelMask));
}

short alaw2linear(uint8_t code) {
  return toSample(code, alawMagnitude((code ^ kAlawInversion) & kLevelMask));
}

int G711_EncodeInit(int mode) {
  gEncodeMode = mode;
  return 1;
}

int G711_DecodeInit(int mode) {
  gDecodeMode = mode;
  return 1;
}

int G711_EncodeDeinit() { return 1; }

int G711_DecodeDeinit() { return 1; }

int G711_EncodeFrame(uint8_t* in, int lenBytes, uint8_t* out, uint32_t* outLen) {
  const int mode = gEncodeMode;
  *outLen = 0;
  if (!isLaw(mode)) return 0;
  const auto encode = mode == G711_MODE_ULAW ? linear2ulaw : linear2alaw;
  const uint32_t count = std::max(lenBytes, 0) / 2;
  for (size_t i = 0; i < count; ++i) {
    out[i] = encode(static_cast<short>(in[2 * i] | in[2 * i + 1] << 8));
  }
  *outLen = count;
  return 1;
}

int G711_DecodeFrame(uint8_t* in, int len, uint8_t* out, uint32_t* outLen) {
  const int mode = gDecodeMode;
  *outLen = 0;
  if (!isLaw(mode)) return 0;
  const auto decode = mode == G711_MODE_ULAW ? ulaw2linear : alaw2linear;
  const uint32_t count = std::max(len, 0);
  for (size_t i = 0; i < count; ++i) {
    const auto sample = static_cast<uint16_t>(decode(in[i]));
    out[2 * i] = static_cast<uint8_t>(sample);
    out[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
  }
  *outLen = 2 * count;
  return 1;
}
