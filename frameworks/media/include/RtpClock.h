#pragma once

#include <cstdint>

// Gives each captured frame its RTP timestamp: where the frame before it ended or, after a pause,
// as far on as the time that has passed. Not thread-safe.
class RtpClock {
 public:
  uint32_t stampFrame(uint32_t nowMs, int lenBytes, int payloadType);
  uint32_t lastTimestamp() const { return mLastTimestamp; }

 private:
  // All of the last frame.
  uint32_t mLastTimestamp = 0;
  uint32_t mLastSendTick = 0;
  uint32_t mLastSamples = 0;
};
