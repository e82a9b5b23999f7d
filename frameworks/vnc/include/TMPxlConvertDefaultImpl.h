#pragma once

#include <array>
#include <cstring>
#include <memory>

#include "TMPxlConvertImpl.h"

// Whether two formats put the same channels into the same bits of a pixel's value.
bool haveSameChannels(const PixelFormat& a, const PixelFormat& b);
bool haveSameByteOrder(const PixelFormat& a, const PixelFormat& b);

// What the converters share: the two formats, what follows from them, and the loop over the pixels.
class TMPxlConvertDefaultImpl : public TMPxlConvertImpl {
 public:
  void setSrvPixelFormat(const PixelFormat& format) final;
  void setClientPixelFormat(const PixelFormat& format) final;
  const PixelFormat& getSrvPixelFormat() const final { return mSrvPxlFormat; }
  const PixelFormat& getClientPixelFormat() const final { return mClientPxlFormat; }
  bool isPxlConversionEnabled() const final;

 protected:
  using Table = std::unique_ptr<uint32_t[]>;

  struct Channel {
    uint32_t max;
    uint32_t shift;

    uint32_t of(uint32_t pixel) const { return pixel >> shift & max; }
  };
  using Channels = std::array<Channel, 3>;  // red, green, blue

  // The shifts that stand in for those above the limit.
  struct ShiftRule {
    uint32_t limit;
    std::array<uint32_t, 3> defaults;
  };

  // The highest bit of a pixel value, of 32 bits at most.
  static constexpr uint32_t kHighestShift = 31;

  static Channels channelsOf(const PixelFormat& format,
                             const ShiftRule& rule = {kHighestShift, {0, 8, 16}});
  // `value` of `from` in the range and at the place of `to`. `bias` is added before the division.
  static uint32_t rescale(uint32_t value, Channel from, Channel to, uint32_t bias);

  bool needsTables() const { return f_pxlConvertRequired; }
  bool swapsBytes() const { return f_endianConvertRequired; }

  // Checks the arguments of convert(), and clears its output length.
  bool beginConvert(const uint8_t* src, const uint8_t* dst, size_t* dstLen, bool hasTables) const;

  // Writes `lookUp` of each source pixel as a client pixel, and returns the bytes written.
  template <class SourcePixel, class LookUp>
  size_t convertPixels(const uint8_t* src, size_t srcLen, uint8_t* dst, LookUp lookUp) const {
    const size_t count = srcLen / sizeof(SourcePixel);
    const auto valueAt = [src, lookUp](size_t index) -> uint32_t {
      SourcePixel pixel;
      std::memcpy(&pixel, src + index * sizeof pixel, sizeof pixel);
      return lookUp(pixel);
    };
    switch (mClientPxlFormat.ui8_bitsPerPixel / 8) {
      case 1:
        return writePixels<1>(valueAt, count, dst, false);
      case 2:
        return writePixels<2>(valueAt, count, dst, swapsBytes());
      case 3:
        return writePixels<3>(valueAt, count, dst, swapsBytes());
      case 4:
        return writePixels<4>(valueAt, count, dst, swapsBytes());
      default:
        return 0;
    }
  }

 private:
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

  template <size_t kSize, class ValueAt>
  static size_t writePixels(ValueAt valueAt, size_t count, uint8_t* dst, bool highByteFirst) {
    for (size_t i = 0; i < count; ++i) {
      uint32_t value = valueAt(i);
      if (highByteFirst) value = __builtin_bswap32(value) >> 8 * (sizeof value - kSize);
      std::memcpy(dst + i * kSize, &value, kSize);
    }
    return count * kSize;
  }

  bool isPxlConvertRequired();
  void applyFormats();

  PixelFormat mSrvPxlFormat{};
  PixelFormat mClientPxlFormat{};
  bool f_pxlConvertRequired = false;
  bool f_endianConvertRequired = false;
  bool f_clientPxlFormatSet = false;
  bool f_pxlConversionEnabled = false;
};
