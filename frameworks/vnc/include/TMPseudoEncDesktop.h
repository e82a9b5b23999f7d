#pragma once

#include "TMEncodingImpl.h"

// Tells the head unit the framebuffer's new size.
class TMPseudoEncDesktop final : public TMEncodingImpl {
 public:
  // Only the size is kept.
  void setRectInfo(RectInfo rect) { mDesktopSize = {0, 0, rect.ui16_width, rect.ui16_height}; }
  RectInfo getRectInfo() const { return mDesktopSize; }

  bool encode(const Source& src, ByteWriter& dst, const RectInfo& rect,
              const PixelFormat& client) const override;

 private:
  RectInfo mDesktopSize{};
};
