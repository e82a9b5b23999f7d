#include <utility>

#include "ByteWriter.h"
#include "CommonAPIService.h"
#include "Logging.h"
#include "TMVNCConnection.h"
#include "TMVNCManager.h"
#include "TmServerDesktop.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

namespace {

// How long a refused head unit is given to read the reason.
constexpr int kRefusedVersionDelayMs = 5000;
constexpr int kRefusedSecurityDelayMs = 4000;

// RFB 3.3 has the server choose the security type; 3.8 added a result to every choice.
constexpr int32_t kMinorWithoutSecurityList = 3;
constexpr int32_t kMinorWithSecurityResult = 8;

constexpr size_t kCutTextHeaderBytes = 8;

}  // namespace

void TMVNCConnection::onChunk(const VNCClientInfo& chunk) {
  QEL_ASSERT_THREAD(TMVNCManager::isForCoreTask(), "a connection runs on the core task");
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
  while (chunk.remaining() > 0) {
    const Ending ending = mEnding;
    // Ended otherwise, it drops the rest without a word.
    if (ending != Ending::kNone && ending != Ending::kByeBye) break;
    const uint8_t next = info->pui8Msg[chunk.position()];
    if (mEvt == State::kNone) return RfbNone();
    if (ending == Ending::kByeBye) {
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
  end(EndingStep::kIgnoreInput);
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
    if (m_pContentAtt->isCaRequestReceived()) {
      notifyAttestationLocked(CA_FB_REQUEST_RECEIVED_EVT, nullptr);
    }
  }
  if (m_pServerDesktop->setRfbClientParserInfo(type) == QEL_FAILURE) {
    QEL_ERROR("TMVNCConnection::RfbConnection call to setRfbClientParserInfo failed");
    return false;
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
      if (mHandshakeTimer.isTimerRunning()) mHandshakeTimer.stopTimer();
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
