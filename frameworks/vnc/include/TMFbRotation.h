#pragma once

#include "PixelFormat.h"
#include "RectInfo.h"

// Turns frames and coordinates by a quarter. It reports itself disabled, so frames and input take
// their unrotated paths. Not thread-safe.
class TMFbRotation {
 public:
  enum Rotation : int { ROTATION_0 = 0, ROTATION_90 = 1, ROTATION_180 = 2, ROTATION_270 = 3 };

  explicit TMFbRotation(const RectInfo& display) : mDisplayRect(display) {}

  void setRotation(Rotation rotation) { eDisplayRotation = rotation; }
  void setDisplayRectangle(const RectInfo& display) { mDisplayRect = display; }
  bool isRotationEnabled() const { return false; }

  // `src` and `dst` each hold the pixels of `rect`, and do not overlap.
  bool rotate(const uint8_t* src, const RectInfo& rect, const PixelFormat& client, uint8_t* dst,
              RectInfo& out) const;
  void translateRectangle(const RectInfo& in, RectInfo& out) const;
  bool translateRfbCoOrdinatesToDevice(uint16_t x, uint16_t y, uint16_t& dx, uint16_t& dy) const;

 private:
  Rotation eDisplayRotation = ROTATION_0;
  RectInfo mDisplayRect;
};
