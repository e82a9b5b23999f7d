#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// The phone's input devices. Each knob word is the highest number of a knob that has this
// movement, or -1 when none has.
struct QelInputConfig {
  int32_t reserved;
  int32_t keypad;
  int32_t mouse;
  int32_t trackball;
  int32_t touch_mt;
  int32_t touch;
  int32_t dialpad;
  int32_t alphakey;
  int32_t nShiftX;
  int32_t nShiftY;
  int32_t nShiftXY;
  int32_t nPullZ;
  int32_t nPushZ;
  int32_t nRotateX;
  int32_t nRotateY;
  int32_t nRotateZ;
};

// Injects the head unit's input, already scaled and mapped, into the phone.
class QelInputInterface {
 public:
  // Passed to the host as it is.
  struct TouchPointerParams {
    uint32_t x;  // device pixels
    uint32_t y;
    uint32_t pressure;    // 0 to 255
    uint32_t identifier;  // 0 to 255
  };
  static_assert(sizeof(TouchPointerParams) == 16 && offsetof(TouchPointerParams, pressure) == 8);

  virtual ~QelInputInterface() = default;

  // Only bit 0 of `buttonMask` counts, and a pointer moves only while it is down.
  virtual void sendPointerEvent(int buttonMask, int x, int y) = 0;
  virtual void sendTouchEvent(int count, TouchPointerParams points[]) = 0;
  // `action` is a QelInputActionE. Returns the host's result.
  virtual int sendKeyEvent(int action, int key) = 0;
  virtual void handleEvents(int evt, void* data) = 0;
  virtual QelInputConfig getconfig() = 0;
};

// The library's own; not exported.
std::unique_ptr<QelInputInterface> createInputInterface();
