#include "TMEncRaw.h"

#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

bool TMEncRaw::encode(const Source& src, ByteWriter& dst, const RectInfo& rect,
                      const PixelFormat& /*client*/) const {
  if (!src.bytes || dst.remaining() < kRectHeaderBytes + src.length) {
    QEL_ERROR("Invalid Input arguments");
    return false;
  }
  updateFrmBufHdr(dst, ENC_TYPE_RAW, rect);
  return append(src, dst);
}
