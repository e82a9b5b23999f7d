#pragma once

#include "RectInfo.h"
#include "TMFbBuffer.h"

// What the head unit has been sent, pixel by pixel and in the server's format. A pixel that it has
// not been sent differs from every frame.
//
// Not thread-safe. Frames have the size given to reset(), and rectangles lie inside them.
class TMFbHistory {
 public:
  // Starts with nothing sent. False when memory is short.
  bool reset(const RectInfo& display, size_t bytesPerPixel);
  void release() { *this = {}; }
  const RectInfo& display() const { return mDisplay; }
  const uint8_t* frame() const { return mFrameBuf.data(); }

  // The bounding box of the pixels of `request` in which `frame` differs; empty when none does.
  RectInfo getIncrFbUpdate(const uint8_t* frame, const RectInfo& request) const;

  // Takes `rect` of `frame` as sent, and returns the buffer that now holds the rectangle's pixels,
  // packed. A whole frame is not copied: `frame` changes places with the previous one. A smaller
  // rectangle is cropped to the start of `frame`.
  TMFbBuffer& remember(TMFbBuffer& frame, const RectInfo& rect);
  void forget(const RectInfo& rect);

 private:
  size_t indexOf(int x, int y) const { return static_cast<size_t>(y) * mDisplay.ui16_width + x; }
  RectInfo unsentIn(const RectInfo& request) const;
  RectInfo changedIn(const uint8_t* frame, const RectInfo& request) const;
  void getDstRectFb(const uint8_t* frame, const RectInfo& rect, uint8_t* packed) const;
  void mark(const RectInfo& rect, uint8_t state);

  RectInfo mDisplay{};
  size_t mBytesPerPixel = 0;
  TMFbBuffer mFrameBuf;
  TMFbBuffer mPixelStates;   // a byte for each pixel
  RectInfo mUnsentBounds{};  // no pixel outside is unsent; empty in a steady stream of updates
};
