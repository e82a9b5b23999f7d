#include "TMEncSRLE.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

namespace {

constexpr size_t kRowCountBytes = 2;
constexpr size_t kMaxPacketBytes = 4;

struct PacketLayout {
  unsigned valueBits;
  size_t bytes;
  unsigned maxRun;
  bool bigEndian;
};

bool coloursFit(const PixelFormat& format, unsigned bits) {
  const auto fits = [bits](uint64_t max, unsigned shift) {
    return max == 0 || (shift < bits && (max << shift) >> bits == 0);
  };
  return fits(format.ui16_redMax, format.ui8_redShift) &&
         fits(format.ui16_greenMax, format.ui8_greenShift) &&
         fits(format.ui16_blueMax, format.ui8_blueShift);
}

std::optional<PacketLayout> packetLayoutFor(const PixelFormat& client) {
  static constexpr struct {
    unsigned valueBits;
    size_t bytes;
  } kPackets[] = {{10, 2}, {12, 2}, {15, 3}, {16, 3}, {24, 4}};
  constexpr unsigned kMaxRunOfWidePixels = 256;

  const unsigned pixelBits = client.ui8_bitsPerPixel;
  if (pixelBits != 16 && pixelBits != 24 && pixelBits != 32) return std::nullopt;
  const unsigned valueBits = client.ui8_depth > 16 ? 24 : client.ui8_depth;
  if (valueBits > pixelBits || !coloursFit(client, valueBits)) return std::nullopt;

  for (const auto& packet : kPackets) {
    if (packet.valueBits != valueBits) continue;
    unsigned maxRun = 1U << (8 * packet.bytes - valueBits);
    if (pixelBits > 16) maxRun = std::min(maxRun, kMaxRunOfWidePixels);
    return PacketLayout{valueBits, packet.bytes, maxRun, client.ui8_bigEndian != 0};
  }
  return std::nullopt;
}

// Pixels are compared as they lie in memory; only a run's first is turned into its value.
template <size_t kPixelBytes>
uint32_t load(const uint8_t* pixel) {
  if constexpr (kPixelBytes == 3) {
    return pixel[0] | pixel[1] << 8 | pixel[2] << 16;
  } else {
    uint32_t loaded = 0;
    std::memcpy(&loaded, pixel, kPixelBytes);
    return loaded;
  }
}

template <size_t kPixelBytes>
uint32_t valueOf(uint32_t loaded, bool bigEndian) {
  return bigEndian ? __builtin_bswap32(loaded) >> 8 * (sizeof loaded - kPixelBytes) : loaded;
}

// Stores four bytes whatever the packet's size, and returns the packet's end.
uint8_t* SRLE_Packet_Encoder(uint32_t runMinus1, uint32_t value, uint8_t* out,
                             const PacketLayout& layout) {
  uint32_t packet = runMinus1 << layout.valueBits | (value & ((1U << layout.valueBits) - 1));
  if (layout.bigEndian) packet = __builtin_bswap32(packet << 8 * (sizeof packet - layout.bytes));
  std::memcpy(out, &packet, sizeof packet);
  return out + layout.bytes;
}

template <size_t kPixelBytes>
uint8_t* encodeRow(const uint8_t* row, size_t width, uint8_t* out, PacketLayout layout) {
  ByteWriter packetCount(out, kRowCountBytes);
  out += kRowCountBytes;
  uint16_t packets = 0;
  for (size_t x = 0; x < width; ++packets) {
    const size_t start = x;
    const size_t limit = std::min(width, start + layout.maxRun);
    const uint32_t pixel = load<kPixelBytes>(row + start * kPixelBytes);
    ++x;
    while (x < limit && load<kPixelBytes>(row + x * kPixelBytes) == pixel) ++x;
    out = SRLE_Packet_Encoder(static_cast<uint32_t>(x - start - 1),
                              valueOf<kPixelBytes>(pixel, layout.bigEndian), out, layout);
  }
  packetCount.u16(packets);
  return out;
}

}  // namespace

bool TMEncSRLE::canCarry(const PixelFormat& client) { return packetLayoutFor(client).has_value(); }

size_t TMEncSRLE::maxBytes(const RectInfo& rect) {
  return kRectHeaderBytes + rect.ui16_height * kRowCountBytes + rect.area() * kMaxPacketBytes;
}

bool TMEncSRLE::encode(const Source& src, ByteWriter& dst, const RectInfo& rect,
                       const PixelFormat& client) const {
  const std::optional<PacketLayout> layout = packetLayoutFor(client);
  const size_t pixelBytes = client.ui8_bitsPerPixel / 8;
  if (!layout || src.length < rect.area() * pixelBytes || dst.remaining() < maxBytes(rect)) {
    QEL_ERROR("encode Observed some error");
    return false;
  }

  updateFrmBufHdr(dst, ENC_TYPE_SCALED_RLE, rect);
  const auto encodeOneRow = pixelBytes == 2   ? encodeRow<2>
                            : pixelBytes == 3 ? encodeRow<3>
                                              : encodeRow<4>;
  uint8_t* const start = dst.reserve(0);
  if (!start) return false;
  uint8_t* out = start;
  for (size_t y = 0; y < rect.ui16_height; ++y) {
    out = encodeOneRow(src.bytes + y * rect.ui16_width * pixelBytes, rect.ui16_width, out, *layout);
  }
  return dst.reserve(static_cast<size_t>(out - start)) != nullptr;
}
