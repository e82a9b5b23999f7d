/*
 * Applies framebuffer updates to a stored picture and reports what each message held. Each
 * rectangle's header picks a reader: Raw and SRLE draw into the picture through the current
 * layout, DesktopSize may replace it, and context and H.264 data are just handed to the caller.
 * Rectangles take effect in order, so a new desktop size already bounds the ones behind it. A
 * failure does not undo what was drawn before it, and setLayout() has to match the format in which
 * the next pixels arrive.
 */
#include "UpdateDecoder.h"

namespace sim {
namespace {

ByteOrder orderOf(bool bigEndian) { return bigEndian ? ByteOrder::kBig : ByteOrder::kLittle; }

// An SRLE packet is one number: a pixel, and above it at least four bits of run length.
size_t srlePacketBytes(int depth) {
  // Depth 12 leaves 4 of 16 bits for the run, so up to 16 pixels; depth 16 leaves 8 of 24 bits, so
  // up to 256.
  if (depth == 10 || depth == 12) return 2;
  if (depth == 15 || depth == 16) return 3;
  if (depth > 16) return 4;
  fail("SRLE cannot carry pixels of depth ", depth);
}

Update::H264Frame readH264(Reader& in, const Rect& area) {
  // The length stands before the info and the size, but the data it measures comes after them.
  const uint32_t length = in.u32();
  const auto info = static_cast<int32_t>(in.u32());
  const Size size{static_cast<int>(in.u32()), static_cast<int>(in.u32())};
  if (size != Size{area.width, area.height}) fail("an H.264 frame of ", size, " in ", area);
  return {info, in.bytes(length)};
}

}  // namespace

Update UpdateDecoder::decode(const Bytes& message) {
  Reader in(message);
  if (const int type = in.u8(); type != 0) fail("message type ", type, " is no update");
  Update update = decodeAfterType(in);
  if (update.bytes.size() != message.size()) {
    fail("the update ends after ", update.bytes.size(), " of its ", message.size(), " bytes");
  }
  return update;
}

Update UpdateDecoder::decodeAfterType(Reader& in) {
  if (in.u8() != 0) fail("the update's padding is not 0");
  Update update;
  for (int count = in.u16(); count > 0; --count) readRectangle(in, update);
  // This includes the type byte, which is why the reader must have read that and nothing before
  // it. decode() compares the size with the whole message to find surplus bytes.
  update.bytes = in.consumed();
  return update;
}

void UpdateDecoder::readRectangle(Reader& in, Update& update) {
  const Rect area{in.u16(), in.u16(), in.u16(), in.u16()};
  const Update::Rectangle rectangle{area, static_cast<int32_t>(in.u32())};
  update.rectangles.push_back(rectangle);
  switch (rectangle.encoding) {
    case encoding::kContext:
      // Returning here, and for DesktopSize, keeps these rectangles out of update.pixels.
      update.contexts.push_back({area, in.u32(), in.u16(), in.u16(), in.u32(), in.u32(), in.u32()});
      return;
    case encoding::kDesktopSize:
      update.desktopSize = Size{area.width, area.height};
      // An unchanged size keeps the picture's contents.
      if (mPicture.size() != *update.desktopSize) mPicture = Picture(*update.desktopSize);
      return;
    case encoding::kRaw:
      readRaw(in, area);
      break;
    case encoding::kSrle:
      readSrle(in, area);
      break;
    case encoding::kH264:
      update.h264 = readH264(in, area);
      break;
    default:
      fail("unknown encoding ", rectangle.encoding, " for ", area);
  }
  update.pixels = rectangle;
}

void UpdateDecoder::readRaw(Reader& in, const Rect& area) {
  expectInside(area);
  const size_t pixelBytes = mLayout.bitsPerPixel / 8;
  if (pixelBytes < 1 || pixelBytes > 4) fail("Raw cannot carry pixels of ", mLayout);
  const ByteOrder order = orderOf(mLayout.bigEndian);
  // Takes the bytes of the whole rectangle at once, rows packed without gaps, before the first
  // pixel is drawn.
  const uint8_t* pixel = in.take(Size{area.width, area.height}.area() * pixelBytes);
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x, pixel += pixelBytes) {
      mPicture.at(x, y) = mLayout.colourOf(numberAt(pixel, pixelBytes, order));
    }
  }
}

void UpdateDecoder::readSrle(Reader& in, const Rect& area) {
  expectInside(area);
  const size_t packetBytes = srlePacketBytes(mLayout.depth);
  // Deeper than 16 bits, a pixel takes the three bytes below the run's.
  const int pixelBits = mLayout.depth > 16 ? 24 : mLayout.depth;
  for (int y = area.y; y < area.y + area.height; ++y) {
    // Each row has its own packet count, and no run continues into the next row.
    const size_t packets = in.u16();
    const uint8_t* row = in.take(packets * packetBytes);
    int filled = 0;
    for (size_t i = 0; i < packets; ++i) {
      const uint32_t packet =
          numberAt(row + i * packetBytes, packetBytes, orderOf(mLayout.bigEndian));
      // The run is stored less one. At depth 16, packet 0x04F800 is 4 + 1 = 5 pixels of value
      // 0xF800, which is pure red in kRgb565.
      const int run = static_cast<int>(packet >> pixelBits) + 1;
      mPicture.fill({area.x + filled, y, run, 1},
                    mLayout.colourOf(packet & ((1u << pixelBits) - 1)));
      filled += run;
    }
    // The runs must add up to exactly the width; a row that is too short fails as well.
    if (filled != area.width) fail("SRLE row ", y, " of ", area, " holds ", filled, " pixels");
  }
}

void UpdateDecoder::expectInside(const Rect& area) const {
  const Size size = mPicture.size();
  // The coordinates come from 16-bit unsigned fields, so they are not negative and the sums cannot
  // overflow an int. Touching the edge is allowed.
  if (area.x + area.width > size.width || area.y + area.height > size.height) {
    fail("a rectangle of ", area, " leaves ", mPicture);
  }
}

}  // namespace sim
