#include "TMEncH264.h"

bool TMEncH264::encode(const Source& src, ByteWriter& dst, const RectInfo& rect,
                       const PixelFormat& /*client*/) const {
  updateFrmBufHdr(dst, ENC_TYPE_H264, rect);
  dst.u32(static_cast<uint32_t>(src.length));
  dst.i32(src.info);
  dst.u32(rect.ui16_width);
  dst.u32(rect.ui16_height);
  return append(src, dst);
}
