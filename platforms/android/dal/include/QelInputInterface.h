#pragma once

#include <cstdint>
#include <memory>

#include "IJQelDeviceMngr.h"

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

// The library's own; not exported.
std::unique_ptr<QelInputInterface> createInputInterface();
