#pragma once

#include <cstdint>

// The data of RFB_FRAME_BUFFER_UPDATE: one whole FramebufferUpdate message, valid during the call.
struct QeldisplayUpdate {
  const uint8_t* buffer;
  uint32_t length;
  // The listener's answer. When it is false, the update is tried again a little later.
  bool sent = true;
};
