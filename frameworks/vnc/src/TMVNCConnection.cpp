#include "TMVNCConnection.h"

#include <netinet/tcp.h>

#include <utility>

#include "ByteWriter.h"
#include "CommonAPIService.h"
#include "EventData.h"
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

// How long a head unit is given to read its last message.
constexpr int kRefusedVersionDelayMs = 5000;
constexpr int kRefusedSecurityDelayMs = 4000;
constexpr int kByeByeDelayMs = 5000;

// RFB 3.3 has the server choose the security type; 3.8 added a result to every choice.
constexpr int32_t kMinorWithoutSecurityList = 3;
constexpr int32_t kMinorWithSecurityResult = 8;

constexpr size_t kCutTextHeaderBytes = 8;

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

void VNCConnCallback::dispose(int /*evt*/, void* data) { delete static_cast<VNCClientInfo*>(data); }

int TMVNCConnection::ByeByeTimerCallback::cb(int /*evt*/, void* /*data*/) {
  if (mConnection) mConnection->requestRelease(VNC_CONN_BYE_BYE_DONE);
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
  if (mReleaseRequested) {
    // The host ended the connection while it was being built, before the controller had listed it.
    m_pVncController->handleEvents(VNC_CONN_BYE_BYE_DONE, this);
  } else if (!mReader.start() || !RfbNone()) {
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

  if (mByeByeTimer.isTimerRunning() && mByeByeTimer.stopTimer() == QEL_SUCCESS) {
    QEL_DEBUG("TMVNCConnection::stop mByeByeTimer.stopTimer is succeed");
  } else {
    QEL_DEBUG("TMVNCConnection::stop there is no mByeByeTimer");
  }
  ScopedLock lock(mSendMutex);
  if (!m_pClientSock->closeSocket()) QEL_INFO("close socket failed");
}

void TMVNCConnection::enterState(State state, const char* step) {
  ScopedLock lock(mStateMutex);
  if (mEvt == State::kStop) {
    QEL_INFO("%s mEvt is STOP", step);
  } else {
    mEvt = state;
  }
}

// The controller takes its list's lock, so the caller must not hold mSendMutex.
void TMVNCConnection::requestRelease(eVncConnEvents reason) {
  if (!mReleaseRequested.exchange(true)) m_pVncController->handleEvents(reason, this);
}

bool TMVNCConnection::startReleaseTimer(int delayMs) {
  mByeByeTimer.setExpiryValueMs(delayMs);
  return mByeByeTimer.startTimer() == QEL_SUCCESS;
}

void TMVNCConnection::onChunk(const VNCClientInfo& chunk) {
  if (chunk.len < 1) {
    QEL_DEBUG("cb:: Client disconnected from server");
    requestRelease(VNC_CONN_FAILED);
  } else if (!ExecuteFSM(&chunk) || !mReader.chunkDone()) {
    QEL_ERROR("cb::FSM execution failed");
    requestRelease(VNC_CONN_FAILED);
  }
}

bool TMVNCConnection::ExecuteFSM(const VNCClientInfo* info) {
  if (!info) {
    QEL_ERROR("ExecuteFSM: Invalid Input Argument");
    return false;
  }
  ByteReader chunk(info->pui8Msg, static_cast<size_t>(info->len));
  while (chunk.remaining() > 0 && !mIgnoreInput && !mReleaseRequested) {
    const uint8_t next = info->pui8Msg[chunk.position()];
    if (mEvt == State::kNone) return RfbNone();
    if (mByeByeFlag) {
      QEL_DEBUG(next == kTmExtensionMsgType ? "bye bye is on ignore rest of TM data"
                                            : "bye bye is on ignore rest of RFB data");
      break;
    }
    if (std::exchange(mVersionNewlineDue, false) && next == '\n') {
      chunk.skip(1);
    } else if (!ProcessRequest(chunk)) {
      return false;
    }
  }
  return true;
}

// Takes from `chunk` what belongs to the current message, and acts on that once it is whole.
bool TMVNCConnection::ProcessRequest(ByteReader& chunk) {
  while (const std::optional<size_t> length = messageLength()) {
    if (mMessage.size() == *length) {
      const bool handled = runStep();
      mMessage.clear();
      return handled;
    }
    if (chunk.remaining() == 0) return true;
    if (!mMessage.fillTo(*length, chunk)) {
      QEL_ERROR("ProcessRequest: no memory for a message of %zu bytes", *length);
      break;
    }
  }
  return false;
}

// How long the current message is at least, by what has arrived of it; none when it is refused.
std::optional<size_t> TMVNCConnection::messageLength() {
  switch (const State state = mEvt) {
    case State::kVersion:
      return kVersionBytes - 1;  // some head units leave the newline out
    case State::kSecurity:
    case State::kInitialisation:
      return 1;
    case State::kConnected:
      return connectedMessageLength();
    default:
      QEL_ERROR("Unhandled Event State: %d", static_cast<int>(state));
      return std::nullopt;
  }
}

std::optional<size_t> TMVNCConnection::connectedMessageLength() {
  if (mMessage.size() == 0) return 1;
  const uint8_t type = mMessage.data()[0];
  if (mMessage.size() == 1 && type == kTmExtensionMsgType &&
      !m_pServerDesktop->isTerminalModeEnabled()) {
    QEL_ERROR("RfbConnection:: UNKnown message");
    return std::nullopt;
  }
  const uint64_t length =
      clientMsgLength(mMessage.data(), mMessage.size()).value_or(mMessage.size() + 1);
  // No other message can be this long: the rest have 16-bit length fields.
  if (length > kCutTextHeaderBytes + kMaxCutTextBytes) {
    QEL_ERROR("RfbConnection:: ClientCutText is longer than %u bytes", kMaxCutTextBytes);
    return std::nullopt;
  }
  return length;
}

bool TMVNCConnection::runStep() {
  switch (mEvt) {
    case State::kVersion:
      return RfbVersionNegotiation();
    case State::kSecurity:
      return RfbSecurityNegotiation();
    case State::kInitialisation:
      return RfbInitialization();
    case State::kConnected:
      return RfbConnection();
    default:
      return false;
  }
}

int TMVNCConnection::parseRfb(eRfbClientMsgs id, void* record) {
  return RfbMsgParser(id, mMessage.data(), mMessage.size(), record);
}

bool TMVNCConnection::RfbNone() {
  if (!sendRfb(RFB_SERVER_VERSION, &mRfbVersion,
               {"TMVNCConnection::RfbNone RfbMsgBuilder returned failure",
                "TMVNCConnection::RfbNone sendStream failed"})) {
    return false;
  }
  QEL_DEBUG("Rfb Version Negotiation started");
  enterState(State::kVersion, __func__);
  return true;
}

bool TMVNCConnection::RfbVersionNegotiation() {
  RfbVersionInfo version{};
  if (parseRfb(RFB_CLIENT_VERSION, &version) != RFB_OK) return refuseVersion();
  QEL_DEBUG("Rfb Version Negotiation successful");
  mRfbVersion = version;
  mVersionNewlineDue = true;

  if (version.minor != kMinorWithoutSecurityList) {
    QEL_DEBUG("Rfb security negotiation started");
    enterState(State::kSecurity, __func__);
    return sendRfb(RFB_SECURITY_LIST, &mSecurityMask);
  }
  QEL_DEBUG("Rfb Version 3.3 is received");
  uint8_t choice[sizeof(uint32_t)];
  ByteWriter(choice, sizeof choice)
      .u32(mSecurityMask & RFB_SECURITY_MASK_NONE ? RFB_SECURITY_NONE : RFB_SECURITY_VNC_AUTH);
  if (!sendStream(choice, sizeof choice)) {
    QEL_ERROR("TMVNCConnection::RfbVersionNegotiation sendStream for refuse connection failed");
    return false;
  }
  enterState(State::kInitialisation, __func__);
  return true;
}

bool TMVNCConnection::refuseVersion() {
  QEL_ERROR("Rfb Client  Version isnt  Valid  connect failed  with error  msg");
  const uint8_t noSecurityTypes = 0;
  return sendRfb(RFB_SECURITY_LIST, &noSecurityTypes) &&
         refuse("not supported client version", kRefusedVersionDelayMs,
                "TMVNCConnection::RfbVersionNegotiation timer failed, disconnect now ");
}

bool TMVNCConnection::RfbSecurityNegotiation() {
  uint8_t type = 0;
  return parseRfb(RFB_CLIENT_SECURITY_TYPE, &type) == RFB_OK && RfbHandleSecurityType(type);
}

bool TMVNCConnection::RfbHandleSecurityType(uint8_t type) {
  const auto sendResult = [this] {
    return sendRfb(
        RFB_AUTH_STATUS_IND, nullptr,
        {"TMVNCConnection::RfbHandleSecurityType RFB_AUTH_STATUS_IND RfbMsgBuilder failed",
         "TMVNCConnection::RfbHandleSecurityType RFB_AUTH_STATUS_IND sendStream failed"});
  };
  const bool expectsResult = mRfbVersion.minor == kMinorWithSecurityResult;

  if (type != RFB_SECURITY_NONE) {
    QEL_ERROR("TMVNCConnection::RfbHandleSecurityType refusing security type %d", type);
    return sendResult() && expectsResult &&
           refuse("not supported Authentication Type", kRefusedSecurityDelayMs,
                  "TMVNCConnection::RfbHandleSecurityType timer failed, disconnect now ");
  }
  if (expectsResult && !sendResult()) return false;
  QEL_DEBUG("Rfb Security negotiation successful");
  enterState(State::kInitialisation, __func__);
  return true;
}

// Tells the head unit why, and leaves it the time to read that.
bool TMVNCConnection::refuse(const char* reason, int releaseDelayMs, const char* timerFailure) {
  mIgnoreInput = true;
  if (!sendRfb(RFB_CONN_FAILED, reason)) return false;
  if (startReleaseTimer(releaseDelayMs)) return true;
  QEL_ERROR("%s", timerFailure);
  return false;
}

bool TMVNCConnection::RfbInitialization() {
  uint8_t shared = 0;
  if (parseRfb(RFB_CLIENT_INIT, &shared) != RFB_OK) return false;
  if (!shared) {
    QEL_DEBUG("RfbInitialization: client sharing disabled");
    m_pVncController->handleEvents(VNC_CONN_RELEASE_OTHERS, this);
  }
  m_pServerDesktop->setInitializedPixelFormat();
  if (!sendRfb(RFB_SERVER_INIT, m_pServerDesktop->getDisplayConfig())) return false;

  QEL_DEBUG("Rfb Initialization Successful");
  enterState(State::kConnected, __func__);
  CommonAPIService::getInstance()->setEstbRemoteDisplayConn(QEL_TRUE);
  return true;
}

bool TMVNCConnection::RfbConnection() {
  const uint8_t* message = mMessage.data();
  return message[0] == kTmExtensionMsgType
             ? handleExtensionMessage(static_cast<eTmExtensionMsg>(message[1]))
             : handleRfbMessage(static_cast<eRfbClientMsgs>(message[0]));
}

bool TMVNCConnection::handleRfbMessage(eRfbClientMsgs type) {
  void* record = m_pServerDesktop->getRfbClientParserInfo(type);
  if (!record || parseRfb(type, record) < 1) return false;

  if (type == RFB_FRMBUFF_UPDATE_REQUEST) {
    ScopedLock lock(mStateMutex);
    if (m_pContentAtt->isCaRequestReceived())
      notifyAttestation(CA_FB_REQUEST_RECEIVED_EVT, nullptr);
  }
  if (m_pServerDesktop->setRfbClientParserInfo(type) == QEL_FAILURE) {
    QEL_ERROR("TMVNCConnection::RfbConnection call to setRfbClientParserInfo failed");
  }
  if (type == RFB_SET_ENCODINGS && m_pServerDesktop->isTerminalModeEnabled()) {
    return sendDesktopRecord(TM_SERVER_DISPLAY_CONFIG);
  }
  return true;
}

bool TMVNCConnection::handleExtensionMessage(eTmExtensionMsg type) {
  void* record = m_pServerDesktop->getTMClientParserInfo(type);
  if (TMExtMsgParser(type, mMessage.data(), mMessage.size(), record) < 1) return false;
  if (!record && type != TM_BYE_BYE_MSG) return true;

  // Kept apart from the parser's own copy, because the host's threads read it.
  const TmVersion version = getClientMLVersion();
  mClientExpectsByeBye = version.major == 1 && version.minor == 1;

  if (m_pServerDesktop->setTMClientParserInfo(type) == QEL_FAILURE) {
    QEL_ERROR("TMVNCConnection::RfbHandleSecurityType call to setTMClientParserInfo failed");
    return false;
  }
  return answerExtensionMessage(type, record);
}

bool TMVNCConnection::answerExtensionMessage(eTmExtensionMsg type, void* record) {
  switch (type) {
    case TM_BYE_BYE_MSG:
      QEL_DEBUG("RfbConnection::form byebye msg and send to client");
      sendByeBye();
      return true;
    case TM_CLIENT_DISPLAY_CONFIG: {
      const TmVersion version = getClientMLVersion();
      CommonAPIService::getInstance()->setMLVersionInfo({version.major, version.minor});
      return sendDesktopRecord(TM_SERVER_EVENT_CONFIG);
    }
    case TM_EVENT_MAPPING_RQST:
      return sendDesktopRecord(TM_EVENT_MAPPING_MSG);
    case TM_CONTENT_ATTESTATION_RQST:
      notifyAttestation(CA_REQUEST_RECEIVED_EVT, record);
      return true;
    case TM_AUDIO_BLOCKING_NOTIFICATION:
      reportAudioBlocking(
          *static_cast<const TmAudioBlockingInfo*>(m_pServerDesktop->getTMServerInfo(type)));
      return true;
    default:
      return true;
  }
}

// Application 0 stands for all of the phone's audio.
void TMVNCConnection::reportAudioBlocking(const TmAudioBlockingInfo& blocking) {
  if (blocking.ui32_appId != 0) {
    QEL_DEBUG("Not Blocking Audio, handleEvents not called");
  } else if (blocking.ui16_reason != 0) {
    QEL_DEBUG("RfbConnection:: CLIENT_AUDIO_BLOCKING_NOTIFICATION");
    m_pVncController->handleEvents(VNC_CONN_AUDIO_BLOCKED, this);
  } else {
    m_pVncController->handleEvents(VNC_CONN_AUDIO_UNBLOCKED, this);
  }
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

bool TMVNCConnection::checkConnected(const char* complaint) const {
  if (mEvt == State::kConnected) return true;
  QEL_ERROR("%s", complaint);
  return false;
}

bool TMVNCConnection::sendRfb(eRfbServerMsgs id, const void* record, FailureTexts failure) {
  ScopedLock lock(mSendMutex);
  const bool built = RfbMsgBuilder(id, record, m_pSendBuf, &mSendLen) == RFB_OK;
  if (built && sendStream(m_pSendBuf, mSendLen)) return true;
  QEL_ERROR("%s", built ? failure.send : failure.build);
  return false;
}

bool TMVNCConnection::sendRfb(eRfbServerMsgs id, const void* record) {
  return sendRfb(id, record,
                 {"TMVNCConnection: RfbMsgBuilder failed in the handshake",
                  "TMVNCConnection: sendStream failed in the handshake"});
}

bool TMVNCConnection::sendExtension(eTmExtensionMsg type, const void* record) {
  ScopedLock lock(mSendMutex);
  if (buildExtension(type, record) && sendStream(m_pSendBuf, mSendLen)) return true;
  QEL_ERROR("TMVNCConnection: extension message %d was not sent", type);
  return false;
}

bool TMVNCConnection::sendDesktopRecord(eTmExtensionMsg type) {
  return sendExtension(type, m_pServerDesktop->getTMServerInfo(type));
}

bool TMVNCConnection::buildExtension(eTmExtensionMsg type, const void* record) {
  return TMExtMsgBuilder(type, record, m_pSendBuf, &mSendLen) == RFB_OK;
}

// What is held back because the connection is ending counts as sent.
bool TMVNCConnection::sendStream(const uint8_t* buf, uint32_t len, int flags) {
  ScopedLock lock(mSendMutex);
  if (mEvt != State::kConnected && mVncEnable == QEL_FALSE) {
    QEL_ERROR("TMVNCConnection::sendStream  mVncEnable = %d", QEL_FALSE);
    return false;
  }
  if (!m_pClientSock->isOpen()) {
    QEL_DEBUG("TMVNCConnection::dont send stream socket closed");
    return true;
  }
  if (mByeByeFlag) {
    QEL_DEBUG("TMVNCConnection::dont send stream bye bye send/recieved");
    return true;
  }
  return transmit(buf, len, flags);
}

bool TMVNCConnection::transmit(const uint8_t* buf, uint32_t len, int flags) {
  int sent = 0;
  if (m_pClientSock->sendStream(buf, static_cast<int>(len), flags, &sent)) return true;
  if (sent == 0) return false;

  // The head unit would take whatever followed for the rest of this message.
  QEL_ERROR("TMVNCConnection: a send broke off after %d of %u bytes, disconnect now", sent, len);
  mIgnoreInput = true;
  m_pClientSock->shutdown();
  TMVNCManager::getVNCCoreTask()->postMsg(mConnCb, VNCConnCallback::kSendTorn, nullptr);
  return false;
}

void TMVNCConnection::sendByeBye() {
  if (mByeByeFlag.exchange(true)) return;
  if (!mClientExpectsByeBye) {
    QEL_DEBUG("TMVNCConnection::sendByeBye the client does not expect one");
  } else if (!transmitByeBye()) {
    QEL_ERROR("TMVNCConnection::sendByeBye sendStream failed");
  } else if (!startReleaseTimer(kByeByeDelayMs)) {
    QEL_ERROR("TMVNCConnection::sendByeBye timer failed  disconnect now");
  } else {
    QEL_DEBUG("TMVNCConnection::sendByeBye set timer for 5 seconds");
    return;
  }
  requestRelease(VNC_CONN_BYE_BYE_DONE);
}

bool TMVNCConnection::transmitByeBye() {
  ScopedLock lock(mSendMutex);
  return buildExtension(TM_BYE_BYE_MSG, nullptr) && transmit(m_pSendBuf, mSendLen, 0);
}

void TMVNCConnection::sendUpdate(QeldisplayUpdate& update) {
  ScopedLock lock(mSendMutex);
  update.sent = false;
  if (!checkConnected("TMVNCConnection:: RFB_FRAME_BUFFER_UPDATE cannot be sent as Connection did "
                      "not happen")) {
    return;
  }
  // An update that is already on its way must not answer a request that arrives meanwhile.
  TMContentAttestation atStart = copyAttestation();
  update.sent = sendStream(update.buffer, update.length);
  if (!update.sent) {
    QEL_ERROR("handleEvents sendstream of frame buffer update failed! check mEvt:%d mVncEnable:%d",
              static_cast<int>(getState()), mVncEnable.load());
  } else if (update.length >= TMContentAttestation::kMinUpdateBytes) {
    attestUpdate(update, atStart);
  }
}

void TMVNCConnection::attestUpdate(const QeldisplayUpdate& update, TMContentAttestation& atStart) {
  if (!atStart.isCaResponseSent() && !atStart.isFbRequestReceived()) return;
  const uint32_t pixels = TMContentAttestation::getNoOfPixelsInFB(update.buffer, update.length);
  if (atStart.isCaResponseSent()) {
    notifyAttestation(CA_RESPONSE_SENT_EVT, toEventData(pixels));
    return;
  }

  atStart.updateNoOfFbPixels(pixels);
  if (sendCaResponse(update, atStart)) {
    notifyAttestation(CA_FB_RESPONSE_SENT_EVT, toEventData(atStart.getRequestNumber()));
  } else {
    // The next update carries the response, which then counts this one too.
    ScopedLock lock(mStateMutex);
    m_pContentAtt->updateNoOfFbPixels(pixels);
  }
}

bool TMVNCConnection::sendCaResponse(const QeldisplayUpdate& update,
                                     const TMContentAttestation& attestation) {
  // The desktop outlives this call: stop() waits for mSendMutex.
  auto* response = static_cast<TMContentAttResp*>(
      m_pServerDesktop->getTMServerInfo(TM_CONTENT_ATTESTATION_RESP));
  response->fbUpdate = update.buffer;
  response->ui32_fbUpdateLength = update.length;
  attestation.getCaResponseInfo(response, &attestation.getRequest());
  if (!buildExtension(TM_CONTENT_ATTESTATION_RESP, response)) {
    QEL_ERROR("TMVNCConnection::sendCaResponse: TMExtMsgBuilder failure");
    return false;
  }
  return sendStream(m_pSendBuf, mSendLen);
}

TMContentAttestation TMVNCConnection::copyAttestation() {
  ScopedLock lock(mStateMutex);
  return *m_pContentAtt;
}

void TMVNCConnection::notifyAttestation(eContentAttEvents evt, void* data) {
  ScopedLock lock(mStateMutex);
  m_pContentAtt->handleEvents(evt, data);
}
