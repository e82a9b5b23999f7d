#include <unistd.h>

#include <algorithm>

#include "EventData.h"
#include "Logging.h"
#include "QeldisplayUpdate.h"
#include "TMVNCConnection.h"
#include "TMVNCManager.h"
#include "TmServerDesktop.h"

QEL_LOG_MODULE(QEL_MOD_VNC);

namespace {

// How long a head unit is given to read the ByeBye and hang up.
constexpr int kByeByeDelayMs = 5000;

constexpr useconds_t kStalledUpdatePauseUs = 100'000;

}  // namespace

bool TMVNCConnection::checkConnected(const char* complaint) const {
  if (mEvt == State::kConnected) return true;
  QEL_ERROR("%s", complaint);
  return false;
}

bool TMVNCConnection::sendRfb(eRfbServerMsgs id, const void* record, FailureTexts failure) {
  ScopedLock lock(mSendMutex);
  const bool built = RfbMsgBuilder(id, record, m_pSendBuf, &mSendLen) == RFB_OK;
  if (built && sendStreamLocked(m_pSendBuf, mSendLen)) return true;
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
  if (buildExtension(type, record) && sendStreamLocked(m_pSendBuf, mSendLen)) return true;
  QEL_ERROR("TMVNCConnection: extension message %d was not sent", type);
  return false;
}

bool TMVNCConnection::sendDesktopRecord(eTmExtensionMsg type) {
  return sendExtension(type, m_pServerDesktop->getTMServerInfo(type));
}

bool TMVNCConnection::buildExtension(eTmExtensionMsg type, const void* record) {
  return TMExtMsgBuilder(type, record, m_pSendBuf, &mSendLen) == RFB_OK;
}

bool TMVNCConnection::sendStream(const uint8_t* buf, uint32_t len, int flags) {
  ScopedLock lock(mSendMutex);
  return sendStreamLocked(buf, len, flags);
}

// What is held back because the connection is ending counts as sent.
bool TMVNCConnection::sendStreamLocked(const uint8_t* buf, uint32_t len, int flags) {
  if (mEvt != State::kConnected && mVncEnable == QEL_FALSE) {
    QEL_ERROR("TMVNCConnection::sendStream  mVncEnable = %d", QEL_FALSE);
    return false;
  }
  if (!m_pClientSock->isOpen()) {
    QEL_DEBUG("TMVNCConnection::dont send stream socket closed");
    return true;
  }
  if (holdsSends()) {
    QEL_DEBUG("TMVNCConnection::dont send stream bye bye send/recieved");
    return true;
  }
  return transmit(buf, len, flags);
}

bool TMVNCConnection::transmit(const uint8_t* buf, uint32_t len, int flags) {
  // A head unit that asks without reading would otherwise cost a time-out for every answer. One
  // that reads again makes room long before the socket would be reported writable, so a try that
  // does not wait tells the two apart.
  int sent = 0;
  if (mStalled) {
    sent = std::max(0, m_pClientSock->sendWhatFits(buf, static_cast<int>(len), flags));
    if (sent == 0) return false;
    mStalled = false;
  }
  int rest = 0;
  const bool whole =
      static_cast<uint32_t>(sent) == len ||
      m_pClientSock->sendStream(buf + sent, static_cast<int>(len) - sent, flags, &rest);
  sent += rest;
  mStalled = !whole && sent == 0;
  if (whole || sent == 0) return whole;

  // The head unit would take whatever followed for the rest of this message.
  QEL_ERROR("TMVNCConnection: a send broke off after %d of %u bytes, disconnect now", sent, len);
  end(EndingStep::kIgnoreInput);
  m_pClientSock->shutdown();
  TMVNCManager::getVNCCoreTask()->postMsg<VNCConnCallback::kSendTorn>(mConnCb);
  return false;
}

void TMVNCConnection::sendByeBye() {
  if (!end(EndingStep::kByeBye)) return;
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
  update.sent = sendAndAttest(update);
  // The update will be tried again. Without the time-out to pace that, this does, outside the lock.
  if (mStalled && mEvt == State::kConnected) usleep(kStalledUpdatePauseUs);
}

bool TMVNCConnection::sendAndAttest(const QeldisplayUpdate& update) {
  ScopedLock lock(mSendMutex);
  if (!checkConnected("TMVNCConnection:: RFB_FRAME_BUFFER_UPDATE cannot be sent as Connection did "
                      "not happen")) {
    return false;
  }
  // An update that is already on its way must not answer a request that arrives meanwhile.
  TMContentAttestation atStart = copyAttestation();
  if (!sendStreamLocked(update.buffer, update.length)) {
    QEL_ERROR("handleEvents sendstream of frame buffer update failed! check mEvt:%d mVncEnable:%d",
              static_cast<int>(getState()), mVncEnable.load());
    return false;
  }
  if (update.length >= TMContentAttestation::kMinUpdateBytes) attestUpdate(update, atStart);
  return true;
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
  return sendStreamLocked(m_pSendBuf, mSendLen);
}

TMContentAttestation TMVNCConnection::copyAttestation() {
  ScopedLock lock(mStateMutex);
  return *m_pContentAtt;
}

void TMVNCConnection::notifyAttestation(eContentAttEvents evt, void* data) {
  ScopedLock lock(mStateMutex);
  notifyAttestationLocked(evt, data);
}

void TMVNCConnection::notifyAttestationLocked(eContentAttEvents evt, void* data) {
  m_pContentAtt->handleEvents(evt, data);
}
