// How a server session turns captured frames into packets.

#include <algorithm>
#include <array>

#include "CommonAPIService.h"
#include "Logging.h"
#include "PlatformAudioEvents.h"
#include "QelTime.h"
#include "TMMediaSession.h"
#include "TMMediaUtil.h"

QEL_LOG_MODULE(QEL_MOD_MEDIA);

namespace {

constexpr int kMarkerTimeoutMs = 500;
constexpr uint32_t kEndMarkerTimestampStep = 10;

// The MirrorLink header extension holds a pair of words, application id and category, for each
// source of the audio.
constexpr uint16_t kExtensionProfile = 0x388C;
constexpr uint16_t kWordsPerSource = 2;
// As many as fit in Rtp::kMaxHeaderBytes.
constexpr size_t kMaxSources = 29;
constexpr uint32_t kFixedContext[kWordsPerSource] = {0, 0xF0000020};

CommonAPIService& service() {
  CommonAPIService* instance = CommonAPIService::getInstance();
  QEL_INFO("CommonAPi service Available");
  return *instance;
}

bool hasAudioContext() { return service().isSetAudioCtxtInfo() == QEL_TRUE; }

}  // namespace

TMMediaSession::ServerMakerBitTimer::ServerMakerBitTimer(TMMediaSession& session)
    : Timer("ServerMakerBitTimer"), mSession(session) {}

void TMMediaSession::ServerMakerBitTimer::start() {
  QEL_INFO("ServerMakerBitTimer::start");
  arm(kMarkerTimeoutMs);
}

int TMMediaSession::ServerMakerBitTimer::cb(int /*evt*/, void* /*data*/) {
  ScopedLock lock(mSession.mBlockMutex);
  if (mSession.mBlocked == QEL_FALSE) mSession.sendEmptyPacketMarkerSet();
  return QEL_SUCCESS;
}

void TMMediaSession::sendFrame(const PlatformAudioMediaData* frame, int evt) {
  // Held until the frame is sent: a block that came in between would send its end marker first.
  ScopedLock blockLock(mBlockMutex);
  if (isBlocked() == QEL_TRUE) {
    QEL_INFO("PLATFORM_AUDIO_MEDIA_DATA Audio is Blocked ");
    return;
  }
  if (!frame || !frame->data) {
    QEL_ERROR("PLATFORM_AUDIO_MEDIA_DATA Invalid ");
    return;
  }
  ScopedLock playingLock(mPlayingMutex);
  mPlaying = true;
  packetizeAndSend(frame->data, frame->length, evt);
}

void TMMediaSession::packetizeAndSend(const char* data, int len, int evt) {
  ScopedLock lock(mSendMutex);
  if (!mSendingRtp) return;
  const int payloadType = mSendingRtp->getpayloadtype();
  uint32_t ts = mClock.stampFrame(QelTime::getTicks_ms(), len, payloadType);
  setExtension(evt);
  if (len <= mPacketLimit) {
    sendPacket(data, len, ts);
    return;
  }
  for (int offset = 0; offset < len; offset += mPacketLimit) {
    const int chunk = std::min(len - offset, mPacketLimit);
    if (!sendPacket(data + offset, chunk, ts)) QEL_WARN("sending data failed");
    QEL_INFO(" Sending Chunked tot=%d send=%d mplbytes=%d ts=%u", len, chunk, mPacketLimit, ts);
    ts += TMMediaUtil::getSamplesFrmSizeInBytes(mPacketLimit, payloadType);
  }
}

void TMMediaSession::setExtension(int evt) {
  mSendingRtp->Clear_Ext_Header();
  if (evt == PLATFORM_AUDIO_MEDIA_DATA_FIXED_CONTEXT) {
    mSendingRtp->Add_Ext_Header(kExtensionProfile, kWordsPerSource, kFixedContext);
    return;
  }
  std::array<uint32_t, kMaxSources * kWordsPerSource> words{};
  uint16_t count = 0;
  if (hasAudioContext()) {
    for (const auto& source : service().getAudioCtxtInfo()) {
      if (count == words.size()) break;
      QEL_INFO("packetizeAndSend AppId = 0x%x AppCat = 0x%x", source.appId, source.category);
      words[count++] = source.appId;
      words[count++] = source.category;
    }
  }
  // An unknown source is a pair of zeros.
  mSendingRtp->Add_Ext_Header(kExtensionProfile, std::max(count, kWordsPerSource), words.data());
}

bool TMMediaSession::sendPacket(const char* payload, int len, uint32_t ts) {
  // The placeholder address is this machine's, where any process may be listening.
  if (!mIsRemoteKnown) {
    QEL_WARN("No head unit has named its address, so nothing is sent");
    return false;
  }
  const uint8_t* packet = nullptr;
  const int length = mSendingRtp->RtpSend(payload, len, ts, &packet);
  const PlatformSocketAddr remote = mRemoteAddr;
  // On a stalled link the audio is lost rather than holding up the stop.
  return length > 0 && mSocket.sendDgram(packet, length, MSG_DONTWAIT, remote);
}

void TMMediaSession::sendEmptyPacketMarkerSet() {
  QEL_DEBUG("called sendEmptyPacketMarkerSet");
  ScopedLock lock(mSendMutex);
  if (!mSendingRtp) return;
  mSendingRtp->setMarkerBit(QEL_TRUE);
  if (!sendPacket(nullptr, 0, mClock.lastTimestamp() + kEndMarkerTimestampStep)) {
    QEL_ERROR("sending empty packet failed");
  }
  mSendingRtp->setMarkerBit(QEL_FALSE);
}

void TMMediaSession::setEmptyPacket() {
  ScopedLock lock(mSendMutex);
  if (!mSendingRtp || !sendPacket(nullptr, 0, 0)) QEL_ERROR("sending empty packet failed");
}

void TMMediaSession::endStream() {
  QEL_DEBUG("PLATFORM_AUDIO_END_STREAM ");
  const bool silent = getSilentPacketStatus() != QEL_FALSE;
  ScopedLock lock(mPlayingMutex);
  if (!mPlaying || silent) return;
  QEL_DEBUG("Isplaying == true : sending marker bit");
  sendEmptyPacketMarkerSet();
  mPlaying = false;
}

QEL_FLAG TMMediaSession::getSilentPacketStatus() {
  ScopedLock lock(mBlockMutex);
  return service().isSilentPacketPlaying();
}

void TMMediaSession::setBlockAudio(QEL_FLAG block) {
  ScopedLock blockLock(mBlockMutex);
  ScopedLock playingLock(mPlayingMutex);
  if (block == mBlocked) return;
  mBlocked = block;
  if (block == QEL_TRUE && mPlaying && !hasAudioContext()) {
    QEL_INFO("Audio is blocked and no context was set, so sending marker bit");
    sendEmptyPacketMarkerSet();
    mPlaying = false;
  }
  QEL_INFO("setBlockAudio: %d", block);
}

QEL_FLAG TMMediaSession::getBlockAudio() {
  ScopedLock lock(mBlockMutex);
  return isBlocked();
}

QEL_FLAG TMMediaSession::isBlocked() {
  QEL_INFO("getBlockAudio: %d", mBlocked);
  if (mBlocked != QEL_TRUE) {
    QEL_INFO("Retuning getBlockAudio: %u", mBlocked);
    return mBlocked;
  }
  if (hasAudioContext()) {
    QEL_INFO("Audio is blocked but there was context set, so we are not blocking Audio");
    return QEL_FALSE;
  }
  QEL_INFO("Audio is blocked and no context was set, so we are blocking Audio");
  return QEL_TRUE;
}

uint32_t TMMediaSession::getSenderTimeStamp() {
  ScopedLock lock(mSendMutex);
  if (!mSendingRtp || !TMMediaUtil::isPayloadtypeSupported(mSendingRtp->getpayloadtype())) {
    QEL_ERROR("RtpSend No Payload type assigned");
    return 0;
  }
  return TMMediaUtil::getSamplesFrmTicksMs(QelTime::getTicks_ms(), mSendingRtp->getpayloadtype());
}
