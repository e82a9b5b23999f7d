/*
 * Converts pixel values of any true-colour layout to 0xRRGGBB, carries the layout to and from its
 * wire form, and predicts how a picture looks after a panel and a head unit have reduced its
 * colours. Both colour paths meet in rescale(), which maps a level between two channel maxima. The
 * order of fields in encode() and decode() must stay the same, as equality also compares encoded
 * bytes.
 */
#include "PixelLayout.h"

namespace sim {
namespace {

constexpr uint32_t kFull = 255;

// Adding half the divisor rounds to nearest: level 16 of 31 becomes (16 * 255 + 15) / 31 = 132. A
// channel whose maximum is 0 gives 0 instead of a division by zero.
uint32_t rescale(uint32_t level, uint32_t from, uint32_t to) {
  return from == 0 ? 0 : (level * to + from / 2) / from;
}

// A decoded shift can be any byte, and shifting a 32-bit value by 32 or more is undefined, so such
// a channel reads as 0.
uint32_t levelIn(uint32_t pixel, PixelLayout::Channel channel) {
  return channel.shift < 32 ? rescale(pixel >> channel.shift & channel.max, channel.max, kFull) : 0;
}

}  // namespace

uint32_t PixelLayout::colourOf(uint32_t pixel) const {
  return levelIn(pixel, red) << 16 | levelIn(pixel, green) << 8 | levelIn(pixel, blue);
}

Bytes PixelLayout::encode() const {
  Writer out;
  out.u8(bitsPerPixel).u8(depth).u8(bigEndian).u8(true);
  out.u16(red.max).u16(green.max).u16(blue.max);
  return out.u8(red.shift).u8(green.shift).u8(blue.shift).padding(3).done();
}

PixelLayout PixelLayout::decode(Reader& in) {
  PixelLayout layout{};
  layout.bitsPerPixel = in.u8();
  layout.depth = in.u8();
  layout.bigEndian = in.u8() != 0;
  if (in.u8() == 0) fail("the pixel format is not true colour");
  const auto channels = {&layout.red, &layout.green, &layout.blue};
  // The three maxima precede the three shifts on the wire, hence two passes.
  for (Channel* channel : channels) channel->max = in.u16();
  for (Channel* channel : channels) channel->shift = in.u8();
  in.take(3);
  return layout;
}

std::ostream& operator<<(std::ostream& out, const PixelLayout& layout) {
  out << +layout.bitsPerPixel << " bits, depth " << +layout.depth;
  for (const auto& channel : {layout.red, layout.green, layout.blue}) {
    out << ", " << channel.max << " << " << +channel.shift;
  }
  return out << (layout.bigEndian ? ", big-endian" : ", little-endian");
}

Picture seenThrough(Picture picture, const PixelLayout& headUnit, const PixelLayout& panel) {
  // The panel keeps a level's high bits. The phone rounds a 32-bit panel's levels to the head
  // unit's, and truncates a 16-bit panel's.
  const auto seen = [&](uint32_t level, uint32_t panelMax, uint32_t headUnitMax) {
    // Red 200 for a kRgb565 head unit: a kRgb565 panel shows 25, sends 25 and is seen as 206; a
    // kXrgb8888 panel shows 200, sends 24 and is seen as 197.
    const uint32_t shown = (level & kFull) * (panelMax + 1) / (kFull + 1);
    const uint32_t sent = panel.bitsPerPixel == 16 ? shown * headUnitMax / panelMax
                                                   : rescale(shown, panelMax, headUnitMax);
    return rescale(sent, headUnitMax, kFull);
  };
  for (int y = 0; y < picture.size().height; ++y) {
    for (int x = 0; x < picture.size().width; ++x) {
      uint32_t& colour = picture.at(x, y);
      // The shifted values still hold higher channels, which the mask in seen() removes.
      colour = seen(colour >> 16, panel.red.max, headUnit.red.max) << 16 |
               seen(colour >> 8, panel.green.max, headUnit.green.max) << 8 |
               seen(colour, panel.blue.max, headUnit.blue.max);
    }
  }
  return picture;
}

}  // namespace sim
