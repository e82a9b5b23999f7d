#pragma once

#include <cstddef>
#include <cstdint>

// How RFB lays out a pixel. The host reads it from the common API service, so the layout is fixed.
struct PixelFormat {
  uint8_t ui8_bitsPerPixel;
  uint8_t ui8_depth;
  uint8_t ui8_bigEndian;
  uint8_t ui8_trueColour;
  uint16_t ui16_redMax;
  uint16_t ui16_greenMax;
  uint16_t ui16_blueMax;
  uint8_t ui8_redShift;
  uint8_t ui8_greenShift;
  uint8_t ui8_blueShift;
};

static_assert(sizeof(PixelFormat) == 14 && offsetof(PixelFormat, ui16_redMax) == 4 &&
              offsetof(PixelFormat, ui8_redShift) == 10);
