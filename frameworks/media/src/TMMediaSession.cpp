// A session's life cycle. Its two directions are in TMMediaSessionSending.cpp and
// TMMediaSessionReceiving.cpp.

#include "TMMediaSession.h"

#include <cstring>
#include <utility>

#include "CommonAPIService.h"
#include "EventData.h"
#include "Logging.h"
#include "PlatformAudio.h"
#include "PlatformAudioEvents.h"
#include "PlatformNwkPoller.h"
#include "TMMediaMngr.h"
#include "TMMediaUtil.h"
#include "Task.h"

QEL_LOG_MODULE(QEL_MOD_MEDIA);

namespace {

constexpr char kUnknownRemoteIp[] = "127.0.0.1";
constexpr char kWildcardIp[] = "0.0.0.0";

// Whether a datagram on an IPv4 socket could come from there.
bool isUsable(const PlatformSocketAddr& address) {
  return address.getAddrFamily() == AF_INET && std::strcmp(address.getIP(), kWildcardIp) != 0;
}

bool namesHeadUnit(const PlatformSocketAddr& address) {
  return isUsable(address) && std::strcmp(address.getIP(), kUnknownRemoteIp) != 0;
}

}  // namespace

void MediaSessionCallback::setMediaSession(TMMediaSession* session) {
  QEL_TRACE();
  attach(session);
}

void MediaSessionCallback::resetMediaSession() {
  QEL_TRACE();
  detach();
}

void MediaSessionCallback::deliver(TMMediaSession& session, int evt, void* data) {
  session.handleTaskEvent(evt, data);
}

void TMMediaSession::Timer::arm(int ms) {
  if (mTimer.setExpiryCb(this) == QEL_FAILURE) {
    QEL_ERROR("%s : start setExpiryCb: Failed", mName);
  } else if (mTimer.setExpiryValueMs(ms) == QEL_FAILURE) {
    QEL_ERROR("%s : start setExpiryValueMs: Failed", mName);
  } else if (mTimer.startTimer() == QEL_FAILURE) {
    QEL_ERROR("%s : start : Failed", mName);
  }
}

void TMMediaSession::Timer::stop() {
  if (mTimer.stopTimer() == QEL_FAILURE) QEL_ERROR("%s : stopTimer : Failed", mName);
}

void TMMediaSession::Timer::restart() {
  stop();
  start();
}

std::atomic<uint8_t> TMMediaSession::mTotalSessions = 0;

TMMediaSession::TMMediaSession(MediaDirectionE dir)
    : mPlatformAudio(PlatformAudio::getInstance()), mSessionId(mTotalSessions++) {
  QEL_TRACE();
  if (!mPlatformAudio) {
    QEL_ERROR("mPlatformAudio getInstance failed");
    return;
  }
  CommonAPIService::getInstance()->registerCbForTmMediaSession(this);
  if (dir == MEDIA_DIRECTION_SERVER) {
    mSendingRtp.emplace(dir);
  } else if (dir == MEDIA_DIRECTION_CLIENT) {
    mReceivingRtp.emplace(dir);
  } else {
    QEL_ERROR("check media direction! %d", dir);
  }
}

TMMediaSession::~TMMediaSession() {
  QEL_TRACE();
  mProxy->resetMediaSession();
  CommonAPIService::getInstance()->registerCbForTmMediaSession(nullptr);
  --mTotalSessions;
}

int TMMediaSession::createSession(TMMediaSession* session) {
  QEL_TRACE();
  mProxy->setMediaSession(session);
  return QEL_SUCCESS;
}

int TMMediaSession::enableSession(Callback& cb, MediaSessionHandle handle,
                                  const MediaParamsTag& params) {
  QEL_INFO("enableSession Enter , sessionID %d", mSessionId);
  mSessionCb = &cb;
  mSessionHandle = handle;
  std::optional<Rtp>& rtp = isClient() ? mReceivingRtp : mSendingRtp;
  if (rtp) rtp->RtpSetpayloadtype(params.payloadType);
  mParams = params;
  mPacketLimit = TMMediaUtil::getPacketLimitInBytes(params.payloadType, params.mpl);
  mLocalAddr = params.hostAddr;
  if (post(TMMEDIA_SESSION_START_EVT) != QEL_SUCCESS) {
    QEL_ERROR("problem in TMMEDIA_SESSION_START_EVT posting - socket is not created");
  }
  return QEL_SUCCESS;
}

int TMMediaSession::disableSession() {
  QEL_TRACE();
  if (post(TMMEDIA_SESSION_STOP_EVT) == QEL_SUCCESS) return QEL_SUCCESS;
  QEL_ERROR("problem in TMMEDIA_SESSION_STOP_EVT posting - socket is not created");
  return QEL_FAILURE;
}

int TMMediaSession::releaseSession() {
  QEL_TRACE();
  mProxy->resetMediaSession();
  stop();
  return QEL_SUCCESS;
}

int TMMediaSession::initSession() {
  QEL_TRACE();
  return QEL_SUCCESS;
}

int TMMediaSession::setSessionParams() {
  QEL_TRACE();
  return QEL_SUCCESS;
}

int TMMediaSession::pauseSession() {
  QEL_TRACE();
  return QEL_SUCCESS;
}

int TMMediaSession::deleteSession() {
  QEL_TRACE();
  return QEL_SUCCESS;
}

void TMMediaSession::sendStream() { QEL_INFO("Regenerating event TMMEDIA_SESSION_SEND_EVT"); }

int TMMediaSession::post(eMediaSessionTaskEvents evt) {
  Task* task = TMMediaMngr::getMediaCoreTask();
  return task ? task->postMsg(mProxy, evt, nullptr) : QEL_FAILURE;
}

void TMMediaSession::handleTaskEvent(int evt, void* data) {
  QEL_ASSERT_THREAD(Task::isCurrent(TMMediaMngr::getMediaCoreTask()),
                    "a session's posted work runs on the \"MediaManager\" task");
  switch (evt) {
    case TMMEDIA_SESSION_START_EVT:
      QEL_INFO("MediaSessionCallback::cb: TMMEDIA_SESSION_START_EVT");
      report(start() ? MEDIA_SESSION_START_SUCCESS : MEDIA_SESSION_START_FAILED);
      break;
    case TMMEDIA_SESSION_STOP_EVT:
      QEL_INFO("MediaSessionCallback::cb: TMMEDIA_SESSION_STOP_EVT");
      report(stop() ? MEDIA_SESSION_STOP_SUCCESS : MEDIA_SESSION_STOP_FAILED);
      break;
    case TMMEDIA_SESSION_RESTART_MARKER_TIMER_EVT:
      if (mMarkerTimer) mMarkerTimer->restart();
      break;
    case TMMEDIA_SESSION_RESTART_NO_DATA_TIMER_EVT:
      if (mNoDataTimer) mNoDataTimer->restart();
      break;
    case TMMEDIA_SESSION_SERVER_ONE_BYTE_READ_EVT:
      // The byte may have arrived while the stop was already queued.
      if (mPhase != Phase::kStarted) break;
      QEL_DEBUG("PlatformAudio Start is Called << TMMEDIA_SESSION_SERVER_ONE_BYTE_READ_EVT");
      startAudioServer();
      break;
    case TMMEDIA_SESSION_PAYLOAD_TYPE_CHANGED_EVT:
      if (mPhase == Phase::kStarted) followPayloadType();
      break;
    case TMMEDIA_SESSION_CLIENT_RTP_READ_EVT:
      if (mReceiveBuffer) {
        receivePacket(mReceiveBuffer.get(), fromEventData(data));
      } else {
        QEL_ERROR(
            "MediaSessionCallback::cb: TMMEDIA_SESSION_CLIENT_RTP_READ_EVT : Error Buffer is Null");
      }
      break;
    default:
      QEL_ERROR("unhandled Evt received: %d", evt);
  }
}

void TMMediaSession::report(eMediaSessionEvents result) {
  if (mSessionCb) {
    mSessionCb->cb(result, mSessionHandle);
  } else {
    QEL_ERROR(" Session CallBack is NULL ");
  }
}

// What a failed start has done is left for the stop.
bool TMMediaSession::start() {
  const bool equipped = isClient() ? mReceivingRtp.has_value() : isServer() && mSendingRtp;
  if (!equipped || mPhase != Phase::kNew) {
    QEL_ERROR("The session has no audio bridge or no direction, or has run already");
    return false;
  }
  mPhase = Phase::kStarted;
  if (!TMMediaUtil::isPayloadtypeSupported(mParams.payloadType)) return false;
  QEL_DEBUG("MediaSessionCallback::cb: Payload is OK ");
  mIsRemoteKnown = namesHeadUnit(mRemoteAddr);
  return isClient() ? startAsClient() : startAsServer();
}

bool TMMediaSession::startAsClient() {
  QEL_DEBUG("MediaSessionCallback::cb: Payload mpl %d, ipl %d", mParams.mpl, mParams.ipl);
  // The poller comes last: its first packet may restart the audio end for another payload type.
  const int payloadType = mParams.payloadType;
  if (!prepareReceiving(payloadType) || !openSocket() || !startAudioClient(payloadType) ||
      !joinPoller()) {
    return false;
  }
  mNoDataTimer.emplace(mJitterBuffer).start();
  return true;
}

bool TMMediaSession::startAsServer() {
  const PlatformSocketAddr remote = mRemoteAddr;
  if (!isUsable(remote)) {
    QEL_ERROR("The RTP remote address is not usable");
    return false;
  }
  if (!openSocket() || !joinPoller()) return false;
  if (!namesHeadUnit(remote)) {
    QEL_DEBUG("  Wait for 1 byte ");
    return true;
  }
  QEL_DEBUG("Remote Ip set already to %s", remote.getIP());
  return startAudioServer();
}

bool TMMediaSession::openSocket() {
  if (!mSocket.openSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {
    QEL_ERROR("Media socket creation failed..");
    return false;
  }
  // Without address reuse no other socket can bind the port, so no other app on the phone can hear
  // the car's microphone or take the head unit's request for audio.
  if (!mSocket.setOptionReuseAddr(false)) QEL_ERROR("setOptionReuseAddr failed");
  if (!mSocket.bind(mLocalAddr)) {
    QEL_INFO("Media socket bind failed..");
    return false;
  }
  mLocalAddr = mSocket.getSockName().value_or(mLocalAddr);
  QEL_INFO("socket bind success : ip: %s, port: %d", mLocalAddr.getIP(), mLocalAddr.getPort());
  return true;
}

bool TMMediaSession::joinPoller() {
  PlatformNwkPoller* poller = PlatformNwkPoller::getInstance();
  if (!poller || !poller->isRunning()) {
    QEL_ERROR("PlatformNwkpoller is NULL..");
    return false;
  }
  mIsPolled = poller->addEvtHandler(&mSocket, this) == QEL_SUCCESS;
  return mIsPolled;
}

void TMMediaSession::leavePoller() {
  if (!std::exchange(mIsPolled, false)) return;
  if (PlatformNwkPoller* poller = PlatformNwkPoller::getInstance()) {
    poller->removeEvtHandler(&mSocket, this);
  } else {
    QEL_ERROR("PlatformNwkpoller is NULL..");
  }
  QEL_INFO("MediaSessionCallback::cb: removed the event from nwkpoller");
}

bool TMMediaSession::startAudioServer() {
  const bool started = mPlatformAudio->startServer(this, mParams.payloadType) == QEL_SUCCESS;
  if (!started) QEL_ERROR("PlatformAudio startServer Error");
  return started;
}

bool TMMediaSession::startAudioClient(int payloadType) {
  const bool started = mPlatformAudio->startClient(this, payloadType) == QEL_SUCCESS;
  if (!started) QEL_ERROR("PlatformAudio startClient Error");
  return started;
}

// Returns whether there was an open socket.
bool TMMediaSession::stop() {
  // The audio end may be serving a later session by now.
  if (std::exchange(mPhase, Phase::kStopped) != Phase::kStarted) return false;

  // First, so that no packet is read into the buffers that go.
  leavePoller();
  if (isClient()) {
    mJitterBuffer.deInit();
    mPlatformAudio->stopClient();
    if (mNoDataTimer) mNoDataTimer->stop();
    mNoDataTimer.reset();
    mReceiveBuffer.reset();
  } else {
    mPlatformAudio->stopServer();
    sendEmptyPacketMarkerSet();
  }
  // A block request may be sending its end marker.
  ScopedLock lock(mSendMutex);
  return mSocket.closeSocket();
}

void TMMediaSession::handleEvents(int fd, void* data) {
  QEL_ASSERT_THREAD(PlatformNwkPoller::isPollerThread(),
                    "a session's socket is read on the poller's thread");
  QEL_INFO("handleEvents : evt %d , data 0x%x , sessionId %d", fd, logId(data), mSessionId);
  if (fromEventData(data) == EVT_READ) {
    readFrmSocket();
  } else {
    QEL_ERROR("Unhandled message received");
  }
}

int TMMediaSession::cb(int evt, void* data) {
  switch (evt) {
    case PLATFORM_AUDIO_MEDIA_DATA:
    case PLATFORM_AUDIO_MEDIA_DATA_FIXED_CONTEXT:
      sendFrame(static_cast<const PlatformAudioMediaData*>(data), evt);
      break;
    case PLATFORM_AUDIO_END_STREAM:
      endStream();
      break;
    case TMMEDIA_SESSION_SEND_END_MARKER:
      sendEmptyPacketMarkerSet();
      break;
    case PLATFORM_AUDIO_MIC_OPEN:
      QEL_DEBUG(" PLATFORM_AUDIO_MIC_OPEN ");
      mJitterBuffer.clearAllBuffs();
      break;
    case PLATFORM_AUDIO_MIC_CLOSE:
      QEL_DEBUG(" PLATFORM_AUDIO_MIC_CLOSE ");
      mJitterBuffer.clearAllBuffs();
      break;
    case PLATFORM_AUDIO_GET_DATA:
      serveDataRequest(*static_cast<PlatformAudioGetData*>(data));
      break;
    case PLATFORM_AUDIO_CANCEL_GET_DATA:
      mJitterBuffer.wakeReader();
      break;
    default:
      QEL_DEBUG(" default ");
  }
  return QEL_SUCCESS;
}
