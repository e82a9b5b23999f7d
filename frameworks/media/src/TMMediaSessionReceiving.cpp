// What a session does with the datagrams that reach its port.

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <optional>

#include "Logging.h"
#include "PlatformAudio.h"
#include "PlatformAudioEvents.h"
#include "TMMediaMngr.h"
#include "TMMediaSession.h"
#include "TMMediaUtil.h"

QEL_LOG_MODULE(QEL_MOD_MEDIA);

namespace {

constexpr int kNoDataTimeoutMs = 1000;
constexpr int kAddressReadBytes = 8;
constexpr size_t kMaxUdpBytes = 65535;

}  // namespace

TMMediaSession::ClientNoDataTimer::ClientNoDataTimer(TMMediaBuffer& buffer)
    : Timer("ClientNoDataTimer"), mBuffer(buffer) {}

void TMMediaSession::ClientNoDataTimer::start() { arm(kNoDataTimeoutMs); }

int TMMediaSession::ClientNoDataTimer::cb(int /*evt*/, void* /*data*/) {
  mBuffer.checkIplArrivedAndClear();
  return QEL_SUCCESS;
}

bool TMMediaSession::prepareReceiving(int payloadType) {
  if (!buildReceiveBuffers(payloadType)) return false;
  mStreamPayloadType = payloadType;
  mEndPayloadType = payloadType;
  return true;
}

bool TMMediaSession::buildReceiveBuffers(int payloadType) {
  const int64_t mplBytes = TMMediaUtil::getBufferSizeInbytesFmMpl(payloadType, mParams.mpl);
  const int64_t iplBytes = TMMediaUtil::getBufferSizeInbytesFmIpl(payloadType, mParams.ipl);
  const int64_t nodes = mParams.mpl == 0 ? 0 : mParams.ipl / mParams.mpl;
  if (std::max({mplBytes, iplBytes, nodes}) > INT_MAX) {
    QEL_ERROR("MPL %u or IPL %u is too large", mParams.mpl, mParams.ipl);
    return false;
  }
  if (!mReceiveBuffer) {
    // Any datagram whole: a payload beyond the MPL is cut, and only the datagram's end tells how
    // much padding follows it.
    mReceiveBufferBytes = kMaxUdpBytes;
    mReceiveBuffer.reset(new (std::nothrow) uint8_t[mReceiveBufferBytes]);
  }
  return mReceiveBuffer && mJitterBuffer.init(static_cast<int>(mplBytes), static_cast<int>(nodes),
                                              static_cast<int>(iplBytes), payloadType);
}

// An MPL of 0 stands for the jitter buffer's default node.
int64_t TMMediaSession::payloadLimit(int payloadType) const {
  const int64_t mplBytes = TMMediaUtil::getBufferSizeInbytesFmMpl(payloadType, mParams.mpl);
  return mplBytes > 0 ? mplBytes : TMMediaBuffer::kDefaultNodeBytes;
}

// What fits of a payload beyond the MPL, in whole sample frames: a piece of one would shift every
// later frame, and swap the channels of a stereo stream.
int TMMediaSession::keptPayloadBytes(uint32_t payloadBytes, int payloadType) const {
  const auto fitting = static_cast<int>(std::min<int64_t>(payloadBytes, payloadLimit(payloadType)));
  const int whole = TMMediaUtil::getWholeSamplesInBytes(fitting, payloadType);
  if (fitting < static_cast<int64_t>(payloadBytes)) {
    QEL_WARN("Dropping the last %d bytes of a payload, beyond the MPL",
             static_cast<int>(payloadBytes) - whole);
  } else if (whole < fitting) {
    QEL_WARN("Dropping the last %d bytes of a payload, which are no whole sample", fitting - whole);
  }
  return whole;
}

void TMMediaSession::readFrmSocket() {
  QEL_INFO("readFrmSocket: ip: %s port: %d", mLocalAddr.getIP(), mLocalAddr.getPort());
  if (isClient()) {
    readPacket();
  } else {
    readAddressByte();
  }
}

bool TMMediaSession::acceptsSender(const PlatformSocketAddr& sender) const {
  if (!mIsRemoteKnown || std::strcmp(sender.getIP(), mRemoteAddr.getIP()) == 0) return true;
  QEL_WARN("Dropping a datagram from %s, which is not the head unit", sender.getIP());
  return false;
}

// The head unit says where it wants the phone's audio by sending one byte from there.
void TMMediaSession::readAddressByte() {
  char bytes[kAddressReadBytes];
  PlatformSocketAddr sender;
  const int length = mSocket.recvDgram(bytes, sizeof bytes, MSG_DONTWAIT, sender);
  if (length != 1) {
    QEL_ERROR("Data Received on Server is not 1 byte len=%d", length);
    return;
  }
  if (!acceptsSender(sender)) return;

  mRemoteAddr = sender;
  QEL_INFO("RTP 1 byte info received from client.. ip: %s and port: %d", sender.getIP(),
           sender.getPort());
  if (mIsRemoteKnown) {
    QEL_INFO("Remote Ip set already to %s", sender.getIP());
  } else {
    mIsRemoteKnown = true;
    post(TMMEDIA_SESSION_SERVER_ONE_BYTE_READ_EVT);
  }
}

void TMMediaSession::readPacket() {
  if (!mReceiveBuffer) {
    QEL_ERROR("MediaSessionCallback::cb: EVT_READ : Error Buffer is Null");
    return;
  }
  // A datagram that was announced may turn out to have a bad checksum, so this must not wait.
  // MSG_TRUNC yields the length that the datagram had.
  PlatformSocketAddr sender;
  const int length = mSocket.recvDgram(mReceiveBuffer.get(), static_cast<int>(mReceiveBufferBytes),
                                       MSG_DONTWAIT | MSG_TRUNC, sender);
  QEL_INFO("handleEvents :: Reading from the socket : %d", length);
  if (length < 1) {
    QEL_ERROR("recvDgram returned ERROR %d", length);
    return;
  }
  if (acceptsSender(sender) && receivePacket(mReceiveBuffer.get(), length) && !mIsRemoteKnown) {
    mRemoteAddr = sender;
    mIsRemoteKnown = true;
  }
}

bool TMMediaSession::receivePacket(const uint8_t* datagram, size_t length) {
  QEL_ASSERT_THREAD(TMMediaMngr::isForPollerThread(),
                    "a session receives its packets on the poller's thread");
  if (length > mReceiveBufferBytes) {
    QEL_WARN("Dropping a datagram of %zu bytes, longer than the receive buffer", length);
    return false;
  }
  const std::optional<Rtp::RtpPacketView> packet = mReceivingRtp->RtpRecv(datagram, length);
  if (!packet) return false;
  const RtpFixedHeader& header = packet->header;

  if (header.marker) mJitterBuffer.clearAllBuffs();
  const int payloadType = header.payloadType;
  const bool sameType = payloadType == mStreamPayloadType;
  const int wholeLength = keptPayloadBytes(packet->payloadLength, payloadType);
  if (wholeLength == 0) return sameType;
  if (!sameType && !changePayloadType(payloadType)) return false;
  mJitterBuffer.write(wholeLength, packet->payload, payloadType, header.sequence, header.timestamp);
  // Also after an end that failed to start, and whatever type the task is about to set up.
  if (!sameType || payloadType != mEndPayloadType) askForClientEnd(payloadType);
  return true;
}

// The ring follows a new payload type at once, so that the packet that brings it is heard; the
// client end follows on the task, since its restart may wait as long as the audio service lets it.
// Until then the end hears nothing of the ring, whose format is not its own.
bool TMMediaSession::changePayloadType(int payloadType) {
  if (!TMMediaUtil::isPayloadtypeSupported(payloadType)) {
    QEL_ERROR("streamPayloadtypeChanged: Not Supported payload");
    return false;
  }
  QEL_DEBUG("streamPayloadtypeChanged: Payload mpl %d, ipl %d", mParams.mpl, mParams.ipl);
  if (!buildReceiveBuffers(payloadType)) {
    // The old type's packets must still find a ring.
    if (!buildReceiveBuffers(mStreamPayloadType)) QEL_ERROR("The jitter buffer is lost");
    return false;
  }
  mStreamPayloadType = payloadType;
  return true;
}

// The type of the latest packet wins, and only the first of a run of requests needs to be posted.
void TMMediaSession::askForClientEnd(int payloadType) {
  if (mNextPayloadType.exchange(payloadType) == kNoPayloadType &&
      post(TMMEDIA_SESSION_PAYLOAD_TYPE_CHANGED_EVT) != QEL_SUCCESS) {
    mNextPayloadType = kNoPayloadType;
  }
}

void TMMediaSession::followPayloadType() {
  int payloadType = mNextPayloadType;
  if (payloadType != mEndPayloadType && streamPayloadtypeChanged(payloadType) == QEL_SUCCESS) {
    mParams.payloadType = static_cast<uint8_t>(payloadType);
  }
  // One that a packet asked for meanwhile is the task's again.
  if (!mNextPayloadType.compare_exchange_strong(payloadType, kNoPayloadType) &&
      post(TMMEDIA_SESSION_PAYLOAD_TYPE_CHANGED_EVT) != QEL_SUCCESS) {
    mNextPayloadType = kNoPayloadType;
  }
}

int TMMediaSession::streamPayloadtypeChanged(int payloadType) {
  QEL_DEBUG("streamPayloadtypeChanged: restarting the client end for payload type %d", payloadType);
  mPlatformAudio->stopClient();
  // After a failure the end serves no type, and the next packet asks again.
  const bool started = startAudioClient(payloadType);
  mEndPayloadType = started ? payloadType : kNoPayloadType;
  return started ? QEL_SUCCESS : QEL_FAILURE;
}

void TMMediaSession::serveDataRequest(PlatformAudioGetData& request) {
  if (isClient()) {
    request.delivered =
        mJitterBuffer.read(request.length, request.buffer, request.payloadType, request.cancelled);
  } else {
    QEL_ERROR(" PLATFORM_AUDIO_GET_DATA : Not a RTP Client");
  }
}
