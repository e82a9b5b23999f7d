#pragma once

#include <ostream>

#include "Picture.h"
#include "Wire.h"

namespace sim {

// A true-colour RFB pixel format.
struct PixelLayout {
  struct Channel {
    uint16_t max;
    uint8_t shift;
  };

  uint8_t bitsPerPixel;
  uint8_t depth;
  Channel red;
  Channel green;
  Channel blue;
  bool bigEndian = false;

  constexpr PixelLayout inBigEndian() const {
    return {bitsPerPixel, depth, red, green, blue, true};
  }

  // The 0xRRGGBB colour that a pixel value stands for.
  uint32_t colourOf(uint32_t pixel) const;

  // The 16 bytes of ServerInit and SetPixelFormat.
  Bytes encode() const;
  static PixelLayout decode(Reader& in);

  bool operator==(const PixelLayout& other) const { return encode() == other.encode(); }
};

std::ostream& operator<<(std::ostream& out, const PixelLayout& layout);

inline constexpr PixelLayout kXrgb8888{32, 24, {255, 16}, {255, 8}, {255, 0}};
inline constexpr PixelLayout kXbgr8888{32, 24, {255, 0}, {255, 8}, {255, 16}};
inline constexpr PixelLayout kRgb888{24, 24, {255, 16}, {255, 8}, {255, 0}};
inline constexpr PixelLayout kRgb565{16, 16, {31, 11}, {63, 5}, {31, 0}};
inline constexpr PixelLayout kBgr565{16, 16, {31, 0}, {63, 5}, {31, 11}};
inline constexpr PixelLayout kRgb555{16, 15, {31, 10}, {31, 5}, {31, 0}};
inline constexpr PixelLayout kRgb444{16, 12, {15, 8}, {15, 4}, {15, 0}};
inline constexpr PixelLayout kRgb343{16, 10, {7, 7}, {15, 3}, {7, 0}};
inline constexpr PixelLayout kRgb332{8, 8, {7, 5}, {7, 2}, {3, 0}};

// What a head unit with the format `headUnit` shows of a picture drawn on a `panel`.
Picture seenThrough(Picture picture, const PixelLayout& headUnit,
                    const PixelLayout& panel = kXrgb8888);

}  // namespace sim
