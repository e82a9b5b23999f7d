#include "TM32bitPxlConvertImpl.h"

#include <new>

namespace {

// Nearly every head unit asks for 5-6-5 pixels, and nearly every display gives 8-8-8. Arithmetic in
// 16 bits, which compilers vectorise, does that one conversion faster than the tables.

constexpr uint16_t toFiveBits(uint16_t v) { return static_cast<uint16_t>(v * 249 + 1014) >> 11; }
constexpr uint16_t toSixBits(uint16_t v) { return static_cast<uint16_t>(v * 253 + 505) >> 10; }

constexpr bool roundsAsTheTablesDo() {
  for (uint16_t v = 0; v <= 255; ++v) {
    if (toFiveBits(v) != (v * 31 + 127) / 255 || toSixBits(v) != (v * 63 + 127) / 255) return false;
  }
  return true;
}
static_assert(roundsAsTheTablesDo());

// With kCrossed, red and blue change ends.
template <bool kCrossed, bool kSwapBytes>
void packTo565(const uint8_t* __restrict src, size_t count, uint8_t* __restrict dst) {
  for (size_t i = 0; i < count; ++i) {
    uint16_t lowHalf;
    uint16_t highHalf;
    std::memcpy(&lowHalf, src + 4 * i, sizeof lowHalf);
    std::memcpy(&highHalf, src + 4 * i + 2, sizeof highHalf);
    const uint16_t low = toFiveBits(lowHalf & 0xFF);
    const uint16_t green = toSixBits(lowHalf >> 8);
    const uint16_t high = toFiveBits(highHalf & 0xFF);
    auto pixel =
        static_cast<uint16_t>((kCrossed ? low : high) << 11 | green << 5 | (kCrossed ? high : low));
    if (kSwapBytes) pixel = static_cast<uint16_t>(pixel << 8 | pixel >> 8);
    std::memcpy(dst + 2 * i, &pixel, sizeof pixel);
  }
}

// Green in the middle, and red and blue at the ends in either order.
bool isPacked(const PixelFormat& format, unsigned endBits, unsigned greenBits) {
  const unsigned endMax = (1U << endBits) - 1;
  const unsigned highShift = endBits + greenBits;
  return format.ui16_redMax == endMax && format.ui16_blueMax == endMax &&
         format.ui16_greenMax == (1U << greenBits) - 1 && format.ui8_greenShift == endBits &&
         ((format.ui8_redShift == highShift && format.ui8_blueShift == 0) ||
          (format.ui8_redShift == 0 && format.ui8_blueShift == highShift));
}

using Packer = void (*)(const uint8_t*, size_t, uint8_t*);

// Null for every pair of formats but 8-8-8 and 5-6-5.
Packer packerFor(const PixelFormat& server, const PixelFormat& client, bool swapBytes) {
  if (!isPacked(server, 8, 8) || !isPacked(client, 5, 6) || client.ui8_bitsPerPixel != 16) {
    return nullptr;
  }
  const bool crossed = (server.ui8_redShift == 0) != (client.ui8_redShift == 0);
  if (crossed) return swapBytes ? packTo565<true, true> : packTo565<true, false>;
  return swapBytes ? packTo565<false, true> : packTo565<false, false>;
}

}  // namespace

TM32bitPxlConvertImpl::Table TM32bitPxlConvertImpl::channelTable(Channel from, Channel to) {
  Table table(new (std::nothrow) uint32_t[from.max + 1]);
  if (!table) return nullptr;
  for (uint32_t value = 0; value <= from.max; ++value) {
    table[value] = rescale(value, from, to, from.max / 2);
  }
  return table;
}

void TM32bitPxlConvertImpl::createTable(const PixelFormat& server, const PixelFormat& client) {
  const Channels from = channelsOf(server);
  const Channels to = channelsOf(client);
  mRedTable = channelTable(from[0], to[0]);
  mGreenTable = channelTable(from[1], to[1]);
  mBlueTable = channelTable(from[2], to[2]);
}

void TM32bitPxlConvertImpl::destroyTable() {
  mRedTable.reset();
  mGreenTable.reset();
  mBlueTable.reset();
}

bool TM32bitPxlConvertImpl::convert(const uint8_t* src, size_t srcLen, uint8_t* dst,
                                    size_t* dstLen) const {
  if (!beginConvert(src, dst, dstLen, mRedTable && mGreenTable && mBlueTable)) return false;

  if (const Packer pack = packerFor(getSrvPixelFormat(), getClientPixelFormat(), swapsBytes())) {
    const size_t count = srcLen / sizeof(uint32_t);
    pack(src, count, dst);
    *dstLen = count * sizeof(uint16_t);
  } else if (needsTables()) {
    const auto lookUp = [from = channelsOf(getSrvPixelFormat()), red = mRedTable.get(),
                         green = mGreenTable.get(), blue = mBlueTable.get()](uint32_t p) {
      return red[from[0].of(p)] | green[from[1].of(p)] | blue[from[2].of(p)];
    };
    *dstLen = convertPixels<uint32_t>(src, srcLen, dst, lookUp);
  } else {
    *dstLen = convertPixels<uint32_t>(src, srcLen, dst, [](uint32_t p) { return p; });
  }
  return true;
}
