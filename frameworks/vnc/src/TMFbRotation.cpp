#include "TMFbRotation.h"

#include <cstring>

#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

bool TMFbRotation::rotate(const uint8_t* src, const RectInfo& rect, const PixelFormat& client,
                          uint8_t* dst, RectInfo& out) const {
  if (!src || !dst) {
    QEL_ERROR("rotate Invalid Input Arguments");
    return false;
  }
  if (eDisplayRotation == ROTATION_0) {
    QEL_ERROR("rotate No rotation required");
    return false;
  }
  const int pixelBytes = client.ui8_bitsPerPixel / 8;
  if (pixelBytes != 1 && pixelBytes != 2 && pixelBytes != 4) {
    QEL_ERROR("rotate rotation failed for PixelSize: %d", pixelBytes);
    return false;
  }
  const bool clockwise = eDisplayRotation == ROTATION_90;
  if (!clockwise && eDisplayRotation != ROTATION_270) {
    QEL_ERROR("rotate unhandled rotation");
    return false;
  }

  QEL_INFO("%s", clockwise ? "rotate:Rotation is 90" : "rotate Rotation is 270");
  const size_t width = rect.ui16_width;
  const size_t height = rect.ui16_height;
  for (size_t row = 0; row < height; ++row) {
    for (size_t column = 0; column < width; ++column) {
      const size_t target =
          clockwise ? column * height + (height - 1 - row) : (width - 1 - column) * height + row;
      std::memcpy(dst + target * pixelBytes, src + (row * width + column) * pixelBytes, pixelBytes);
    }
  }
  out = {0, 0, rect.ui16_height, rect.ui16_width};
  return true;
}

void TMFbRotation::translateRectangle(const RectInfo& in, RectInfo& out) const {
  if (eDisplayRotation == ROTATION_270) {
    out = {static_cast<uint16_t>(out.ui16_width - 1 - in.ui16_yPos), in.ui16_xPos, out.ui16_width,
           out.ui16_height};
  } else if (eDisplayRotation == ROTATION_0) {
    QEL_INFO("translateRectangle No coordinates conversion required");
  } else if (eDisplayRotation != ROTATION_90) {
    QEL_ERROR("translateRectangle: unhandled rotation");
  }
}

bool TMFbRotation::translateRfbCoOrdinatesToDevice(uint16_t x, uint16_t y, uint16_t& dx,
                                                   uint16_t& dy) const {
  switch (eDisplayRotation) {
    case ROTATION_270:
      dx = static_cast<uint16_t>(mDisplayRect.ui16_width - 1 - y);
      dy = x;
      return true;
    case ROTATION_90:
      return true;
    case ROTATION_0:
      QEL_INFO("translateRfbCoOrdinatesToDevice: No coordinates conversion required");
      return false;
    default:
      QEL_ERROR("translateRfbCoOrdinatesToDevice: unhandled rotation");
      return false;
  }
}
