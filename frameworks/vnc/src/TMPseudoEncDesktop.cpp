#include "TMPseudoEncDesktop.h"

bool TMPseudoEncDesktop::encode(const Source& /*src*/, ByteWriter& dst, const RectInfo& rect,
                                const PixelFormat& /*client*/) const {
  updateFrmBufHdr(
      dst, PSEUDO_ENC_TYPE_DESKTOPSIZE,
      {rect.ui16_xPos, rect.ui16_yPos, mDesktopSize.ui16_width, mDesktopSize.ui16_height});
  return dst.ok();
}
