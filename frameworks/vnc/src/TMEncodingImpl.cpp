#include "TMEncodingImpl.h"

#include <cstring>

void TMEncodingImpl::updateFrmBufHdr(ByteWriter& dst, int32_t encoding, const RectInfo& rect) {
  dst.u16(rect.ui16_xPos);
  dst.u16(rect.ui16_yPos);
  dst.u16(rect.ui16_width);
  dst.u16(rect.ui16_height);
  dst.i32(encoding);
}

bool TMEncodingImpl::append(const Source& src, ByteWriter& dst) {
  uint8_t* place = dst.reserve(src.length);
  if (place && place != src.bytes && src.length > 0) std::memcpy(place, src.bytes, src.length);
  return dst.ok();
}
