#pragma once

#include "TMEncodingImpl.h"

// Frames what the display library has encoded.
class TMEncH264 final : public TMEncodingImpl {
 public:
  static constexpr size_t kHeaderBytes = kRectHeaderBytes + 16;

  bool encode(const Source& src, ByteWriter& dst, const RectInfo& rect,
              const PixelFormat& client) const override;
};
