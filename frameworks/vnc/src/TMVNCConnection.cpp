#include "TMVNCConnection.h"

#include <netinet/tcp.h>

#include <utility>

#include "CommonAPIService.h"
#include "Logging.h"
#include "PlatformNwkPoller.h"
#include "QeldisplayUpdate.h"
#include "TMVNCManager.h"
#include "TmDesktopEvents.h"
#include "TmServerDesktop.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

namespace {

constexpr unsigned kSocketSendBufferBytes = 0x500000;
constexpr unsigned kSendTimeoutMs = 300;

}  // namespace

void VNCConnCallback::deliver(TMVNCConnection& connection, int evt, void* data) {
  switch (evt) {
    case EVT_READ:
      connection.onChunk(*static_cast<const VNCClientInfo*>(data));
      break;
    case kSendTorn:
      connection.requestRelease(VNC_CONN_FAILED);
      break;
    case VNC_SOCKET_WRITE:
      QEL_INFO("VNCConnCallback::cb: Write Received");
      break;
    case VNC_SOCKET_EXCEPTION:
      QEL_INFO("VNCConnCallback::cb: Except Received");
      break;
    default:
      QEL_ERROR("VNCConnCallback::cb: unhandled Evt received: %d", evt);
  }
}

int TMVNCConnection::ByeByeTimerCallback::cb(int /*evt*/, void* /*data*/) {
  if (!mConnection) return QEL_SUCCESS;
  if (mReason == VNC_CONN_FAILED) {
    QEL_ERROR(
        "TMVNCConnection: no ClientDisplayConfiguration within %d ms of the accept, "
        "disconnect now",
        kHandshakeTimeoutMs);
  }
  mConnection->requestRelease(mReason);
  return QEL_SUCCESS;
}

TMVNCConnection::TMVNCConnection(OwnedSocket sock, const PlatformSocketAddr& addr,
                                 Listener* controller, const QelVncSrvConfig& cfg)
    : m_pVncController(controller),
      m_pClientSock(std::move(sock)),
      mClientAddr(addr),
      mReader(*m_pClientSock, mConnCb),
      m_pContentAtt(std::make_unique<TMContentAttestation>()) {
  QEL_TRACE();
  configureSocket();
  mConnCb->setVNCConnection(this);
  mByeByeTimerCb.setVncConnection(this);
  mByeByeTimer.setExpiryCb(&mByeByeTimerCb);
  startHandshakeTimer();
  m_pServerDesktop = std::make_unique<TmServerDesktop>(cfg, *this);
  CommonAPIService::getInstance()->setServerDesktopObj(m_pServerDesktop.get());
}

TMVNCConnection::~TMVNCConnection() {
  QEL_TRACE();
  // First, because a host thread may hold the service's mutex while it waits to send.
  stop();
  CommonAPIService::getInstance()->setEstbRemoteDisplayConn(QEL_FALSE);
  CommonAPIService::getInstance()->setServerDesktopObj(nullptr);
  m_pServerDesktop.reset();
}

void TMVNCConnection::configureSocket() {
  const int on = 1;
  if (!m_pClientSock->setOptionBufSize(kSocketSendBufferBytes)) {
    QEL_ERROR("TMVNCConnection: setOptionBufSize failed");
  }
  if (!m_pClientSock->setSockOption(IPPROTO_TCP, TCP_NODELAY, &on, sizeof on)) {
    QEL_ERROR("TMVNCConnection: setSockOption failed");
  }
  if (!m_pClientSock->setSockTimeOut(SO_SNDTIMEO, kSendTimeoutMs)) {
    QEL_ERROR("TMVNCConnection: setSockOption for sendtimeout failed");
  }
}

void TMVNCConnection::start() {
  QEL_TRACE();
  QEL_ASSERT_THREAD(TMVNCManager::isForCoreTask(), "a connection runs on the core task");
  if (mEnding.load() >= Ending::kReleasing) {
    // The host ended the connection while it was being built, before the controller had listed it.
    m_pVncController->handleEvents(VNC_CONN_BYE_BYE_DONE, this);
  } else if (!m_pServerDesktop->start() || !mReader.start() || !RfbNone()) {
    QEL_ERROR("TMVNCConnection::start() moving to RfbNone failed");
    requestRelease(VNC_CONN_FAILED);
  }
}

void TMVNCConnection::stop() {
  QEL_TRACE();
  enterState(State::kStop, __func__);
  mVncEnable = QEL_FALSE;
  mReader.stop();
  // Ends a send in progress, which everything below may otherwise have to wait for.
  m_pClientSock->shutdown();
  mConnCb->resetVNCConnection();

  stopTimer(mByeByeTimer, "mByeByeTimer");
  stopTimer(mHandshakeTimer, "mHandshakeTimer");
  ScopedLock lock(mSendMutex);
  if (!m_pClientSock->closeSocket()) QEL_INFO("close socket failed");
}

void TMVNCConnection::setVncEnable(QEL_FLAG enable) {
  mVncEnable = enable;
  // The handshake's last send may have passed the check; the head unit gets in only if it ends
  // before the caller goes on. Frames to a connected head unit are not waited for.
  if (enable == QEL_FALSE && mEvt != State::kConnected) {
    const ScopedLock waitForTheSend(mSendMutex);
  }
}

void TMVNCConnection::enterState(State state, const char* step) {
  ScopedLock lock(mStateMutex);
  if (mEvt == State::kStop) {
    QEL_INFO("%s mEvt is STOP", step);
  } else {
    mEvt = state;
  }
}

void TMVNCConnection::requestRelease(eVncConnEvents reason) {
  if (end(EndingStep::kRelease)) m_pVncController->handleEvents(reason, this);
}

bool TMVNCConnection::end(EndingStep step) {
  // Indexed by Ending, then EndingStep. A ByeBye may still go out once the release was asked for,
  // since the host can end the connection before the controller has released it.
  static constexpr Ending kAfterStep[][3] = {
      {Ending::kDeaf, Ending::kByeBye, Ending::kReleasing},
      {Ending::kDeaf, Ending::kByeBye, Ending::kReleasing},
      {Ending::kByeBye, Ending::kByeBye, Ending::kReleasingAfterByeBye},
      {Ending::kReleasing, Ending::kReleasingAfterByeBye, Ending::kReleasing},
      {Ending::kReleasingAfterByeBye, Ending::kReleasingAfterByeBye, Ending::kReleasingAfterByeBye},
  };
  Ending from = mEnding.load();
  for (;;) {
    const Ending to = kAfterStep[static_cast<size_t>(from)][static_cast<size_t>(step)];
    if (to == from) return false;
    if (mEnding.compare_exchange_weak(from, to)) return true;
  }
}

bool TMVNCConnection::holdsSends() const {
  const Ending ending = mEnding;
  return ending == Ending::kByeBye || ending == Ending::kReleasingAfterByeBye;
}

// Started before the connection is listed, because the expiry takes the list's lock.
void TMVNCConnection::startHandshakeTimer() {
  mHandshakeTimerCb.setVncConnection(this);
  if (mHandshakeTimer.setExpiryCb(&mHandshakeTimerCb) != QEL_SUCCESS ||
      mHandshakeTimer.setExpiryValueMs(kHandshakeTimeoutMs) != QEL_SUCCESS ||
      mHandshakeTimer.startTimer() != QEL_SUCCESS) {
    QEL_ERROR("TMVNCConnection: the handshake timer did not start");
  }
}

void TMVNCConnection::stopTimer(QelTimer& timer, const char* name) {
  if (timer.isTimerRunning() && timer.stopTimer() == QEL_SUCCESS) {
    QEL_DEBUG("TMVNCConnection::stop %s.stopTimer is succeed", name);
  } else {
    QEL_DEBUG("TMVNCConnection::stop there is no %s", name);
  }
}

bool TMVNCConnection::startReleaseTimer(int delayMs) {
  mByeByeTimer.setExpiryValueMs(delayMs);
  return mByeByeTimer.startTimer() == QEL_SUCCESS;
}

void TMVNCConnection::handleEvents(int id, void* data) {
  switch (id) {
    case RFB_FRAME_BUFFER_UPDATE:
      sendUpdate(*static_cast<QeldisplayUpdate*>(data));
      break;
    case TM_EVENT_MAPPING_MSG:
      if (checkConnected("TMVNCConnection:: TM_EVENT_MAPPING_MSG cannot be sent as Connection did "
                         "not happen")) {
        sendExtension(TM_EVENT_MAPPING_MSG, data);
      }
      break;
    case TM_DEVICE_STATUS_MSG:
      if (checkConnected("TMVNCConnection:: TM_DEVICE_STATUS_MSG cannot be sent as Connection did "
                         "not happen")) {
        sendExtension(TM_DEVICE_STATUS_MSG, data);
      }
      break;
    case NATIVE_EVT_FRAMEBUFFER_BLOCK:
      m_pVncController->handleEvents(VNC_CONN_FRAMEBUFFER_BLOCKED, data);
      break;
    case NATIVE_EVT_TERMINATE_TOP_APP:
      m_pVncController->handleEvents(VNC_CONN_TERMINATE_TOP_APP, nullptr);
      break;
    case NATIVE_EVT_REGISTER_APPCNTXT_INFO_CB:
      m_pVncController->handleEvents(VNC_CONN_REGISTER_APPCNTXT_INFO, data);
      break;
    case NATIVE_TERMINATE_VNC:
      sendByeBye();
      break;
    default:
      QEL_ERROR("TMVNCConnection::handleEvents: unhandled event %d", id);
  }
}
