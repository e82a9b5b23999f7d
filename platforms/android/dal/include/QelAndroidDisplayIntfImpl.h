#pragma once

#include <cstddef>
#include <cstdint>

// The library's view of the device's display library. Every layout and slot here is fixed by it.

// Unlike in an RFB pixel format, the shifts stand before the maxima.
struct QelDisplayConfig {
  uint32_t ui32_orientation;  // QelFbOrientationE
  uint8_t ui8_bitsPerPixel;
  uint8_t ui8_depth;
  uint8_t ui8_bigEndian;
  uint8_t ui8_trueColour;
  uint8_t ui8_redShift;
  uint8_t ui8_greenShift;
  uint8_t ui8_blueShift;
  uint8_t reserved1;
  uint16_t ui16_redMax;
  uint16_t ui16_greenMax;
  uint16_t ui16_blueMax;
  uint16_t ui16_width;
  uint16_t ui16_height;
  uint16_t ui16_nativeWidth;
  uint16_t ui16_nativeHeight;
  uint16_t reserved2;
};
static_assert(sizeof(QelDisplayConfig) == 28);
static_assert(offsetof(QelDisplayConfig, ui8_redShift) == 8);
static_assert(offsetof(QelDisplayConfig, ui16_redMax) == 12);
static_assert(offsetof(QelDisplayConfig, ui16_width) == 18);
static_assert(offsetof(QelDisplayConfig, ui16_nativeHeight) == 24);

// The `mode` of fillBuffer().
enum QelFillModeE : int { QEL_FILL_INCREMENTAL = 1, QEL_FILL_FULL = 3 };

// Captures the screen. Called from several threads at once.
class __attribute__((visibility("default"))) QelAndroidDisplayIntfImpl {
 public:
  // The only symbol that the library imports; the rest is reached through the virtual table.
  QelAndroidDisplayIntfImpl();
  virtual ~QelAndroidDisplayIntfImpl();

  virtual QelDisplayConfig* getDisplayConfig();
  virtual void reset();
  virtual void* getDisplayBufferQueue();
  virtual int setDisplaySurface(void* surface);
  virtual void setEncodingProperties(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
  // Writes one whole frame of the scaled size.
  virtual void getDisplayBuffer(uint8_t* buf, int& len);
  // Writes one H.264 frame and returns its length, or less than 1 when there is none yet.
  virtual int fillBuffer(uint8_t* buf, int& info, int mode);
  virtual void setEncoding(int h264);
  // The short side, then the long side.
  virtual void setScaledDimension(uint16_t width, uint16_t height);

 private:
  // The display library's own fields; the caller of the constructor provides the room.
  [[maybe_unused]] void* mPrivate[5];
};
static_assert(sizeof(QelAndroidDisplayIntfImpl) == 48);
