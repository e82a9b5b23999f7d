#include "RtpClock.h"

#include "Logging.h"
#include "TMMediaUtil.h"

QEL_LOG_MODULE(QEL_MOD_MEDIA);

namespace {

constexpr uint32_t kShortestPauseMs = 500;

}  // namespace

uint32_t RtpClock::stampFrame(uint32_t nowMs, int lenBytes, int payloadType) {
  const uint32_t elapsedMs = nowMs - mLastSendTick;
  uint32_t ts = mLastTimestamp;
  if (elapsedMs < kShortestPauseMs) {
    ts += mLastSamples;
    QEL_INFO("packetizeAndSend diffTicks=%d,curTicks=%d,prevTicks=%d,prevTs=%d,ts=%d ADD",
             elapsedMs, nowMs, mLastSendTick, mLastTimestamp, ts);
  } else {
    ts += TMMediaUtil::getSamplesFrmTicksMs(elapsedMs, payloadType);
    QEL_INFO("packetizeAndSend diffTicks=%d,curTicks=%d,prevTicks=%d,prevTs=%d,ts=%d DELAY",
             elapsedMs, nowMs, mLastSendTick, mLastTimestamp, ts);
  }
  mLastTimestamp = ts;
  mLastSendTick = nowMs;
  mLastSamples = TMMediaUtil::getSamplesFrmSizeInBytes(lenBytes, payloadType);
  return ts;
}
