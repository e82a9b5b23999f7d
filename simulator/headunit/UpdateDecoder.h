#pragma once

#include <optional>

#include "Picture.h"
#include "PixelLayout.h"
#include "Protocol.h"
#include "Wire.h"

namespace sim {

// What one FramebufferUpdate message held.
struct Update {
  struct Rectangle {
    Rect area;
    int32_t encoding;
  };

  struct Context {
    Rect area;
    uint32_t appId;
    uint16_t appTrust;
    uint16_t contentTrust;
    uint32_t appCategory;
    uint32_t contentCategory;
    uint32_t contentRules;
  };

  struct H264Frame {
    int32_t info;
    Bytes data;
  };

  std::vector<Rectangle> rectangles;  // of every encoding, in order
  std::vector<Context> contexts;
  std::optional<Size> desktopSize;
  std::optional<Rectangle> pixels;  // the last one in Raw, SRLE or H.264
  std::optional<H264Frame> h264;
  Bytes bytes;  // the whole message
};

// Keeps a head unit's picture. Fails on any update that is not exactly well-formed.
class UpdateDecoder {
 public:
  explicit UpdateDecoder(Size size = {}, const PixelLayout& layout = kXrgb8888)
      : mPicture(size), mLayout(layout) {}

  const Picture& picture() const { return mPicture; }
  const PixelLayout& layout() const { return mLayout; }
  void setLayout(const PixelLayout& layout) { mLayout = layout; }

  // Applies one whole message. DesktopSize starts a black picture if the size is a new one; H.264
  // is handed over undecoded.
  Update decode(const Bytes& message);
  // The same for a reader that has read the message's type, and nothing before it.
  Update decodeAfterType(Reader& in);

 private:
  void readRectangle(Reader& in, Update& update);
  void readRaw(Reader& in, const Rect& area);
  void readSrle(Reader& in, const Rect& area);
  void expectInside(const Rect& area) const;

  Picture mPicture;
  PixelLayout mLayout;
};

}  // namespace sim
