#pragma once

#include "TMEncodingImpl.h"

// The pixels as they are.
class TMEncRaw final : public TMEncodingImpl {
 public:
  bool encode(const Source& src, ByteWriter& dst, const RectInfo& rect,
              const PixelFormat& client) const override;
};
