// What the controller does on the host's thread: its settings, and the audio applications.

#include <cstdio>

#include "Logging.h"
#include "TMSController.h"

QEL_LOG_MODULE(QEL_MOD_ENGINE);

namespace {

// Null, with an error line, when the host gave none.
const char* checkedText(const char* setter, const unsigned char* text) {
  const auto* characters = reinterpret_cast<const char*>(text);
  if (characters) {
    QEL_INFO(" %s : %.*s", setter, TMSController::kTextLimit, characters);
  } else {
    QEL_ERROR(" %s : the text is NULL", setter);
  }
  return characters;
}

template <class Number>
void store(std::atomic<Number>& setting, const char* setter, Number value) {
  QEL_INFO(" %s : %u", setter, value);
  setting = value;
}

template <class HostObject>
void handIn(TMSHostObjects& objects, const char* setter, void* object) {
  QEL_INFO(" %s : 0x%x", setter, logId(object));
  if (!objects.handIn(static_cast<HostObject*>(object))) {
    QEL_ERROR(" %s : refused, the library holds this object already", setter);
  }
}

}  // namespace

TMSController::Text TMSController::boundedCopy(const char* text) {
  Text copy{};
  static_assert(std::tuple_size_v<Text> == kTextLimit + 1);
  std::snprintf(copy.data(), copy.size(), "%.*s", kTextLimit, text);
  return copy;
}

void TMSController::storeText(Text TMSController::*field, const char* setter,
                              const unsigned char* text) {
  const char* characters = checkedText(setter, text);
  if (!characters) return;
  ScopedLock lock(mTextMutex);
  // By way of a copy, since the host may pass back what a getter gave it.
  this->*field = boundedCopy(characters);
}

TMSController::Text TMSController::copyOf(Text TMSController::*field) const {
  ScopedLock lock(mTextMutex);
  return this->*field;
}

unsigned char* TMSController::textOrNull(Text TMSController::*field, const char* emptyText) {
  if (copyOf(field).front() != '\0') return reinterpret_cast<unsigned char*>((this->*field).data());
  QEL_ERROR("%s", emptyText);
  return nullptr;
}

void TMSController::setVncIpAddr(const unsigned char* text) {
  storeText(&TMSController::mVncIpAddr, __func__, text);
}

void TMSController::setRtpRemoteAddr(const unsigned char* text) {
  storeText(&TMSController::mRtpRemoteIpAddr, __func__, text);
}

void TMSController::setRtpSelfAddr(const unsigned char* text) {
  storeText(&TMSController::mRtpSelfIpAddr, __func__, text);
}

void TMSController::setVncOrientation(const unsigned char* text) {
  const char* orientation = checkedText(__func__, text);
  if (!orientation) return;
  if (mTMSVnc->setParam(VNC_PARAM_FB_ORIENTATION, boundedCopy(orientation).data()) != QEL_SUCCESS) {
    QEL_ERROR(" setVncOrientation: setParam Failed");
  }
}

void TMSController::setVncEncodingMode(const unsigned char* text) {
  const char* mode = checkedText(__func__, text);
  if (!mode) return;
  if (mTMSVnc->setParam(VNC_PARAM_ENCODING_MODE, boundedCopy(mode).data()) == QEL_SUCCESS) {
    QEL_INFO(" Exit Vnc Encoding");
  } else {
    QEL_ERROR(" setVncEncodingMode: setParam Failed");
  }
}

void TMSController::setVncEnable(QEL_FLAG enable) { mTMSVnc->setVncEnable(enable); }

void TMSController::setVncPort(unsigned short port) { store(mVncPort, __func__, port); }

void TMSController::setRtpRemotePort(unsigned short port) { store(mRtpRemotePort, __func__, port); }

void TMSController::setRtpServerSelfPort(unsigned short port) {
  store(mRtpSelfPort, __func__, port);
}

void TMSController::setRtpClientSelfPort(unsigned short port) {
  store(mRtpClientSelfPort, __func__, port);
}

void TMSController::setRtpServerPayload(unsigned payloadType) {
  store(mRtpServerPayload, __func__, payloadType);
}

void TMSController::setRtpClientVoicePayload(unsigned payloadType) {
  store(mRtpClientVoicePayload, __func__, payloadType);
}

void TMSController::setRtpClientCallPayload(unsigned payloadType) {
  store(mRtpClientCallPayload, __func__, payloadType);
}

void TMSController::setRtpIPL(unsigned samples) { store(mRtpIPL, __func__, samples); }

void TMSController::setRtpMPL(unsigned samples) { store(mRtpMPL, __func__, samples); }

void TMSController::setUseRTPClient(unsigned use) {
  QEL_DEBUG("TMSController::setUseRTPClient << %d", use);
  mUseRtpClient = use;
}

void TMSController::setDeviceMngr(void* deviceMngr) {
  handIn<IJQelDeviceMngr>(mHostObjects, __func__, deviceMngr);
}

void TMSController::setSingleTimer(void* singleTimer) {
  handIn<IJQelSingleTimer>(mHostObjects, __func__, singleTimer);
}

unsigned char* TMSController::getVncIpAddr() {
  return textOrNull(&TMSController::mVncIpAddr, " Enter mVncIpAddr = NULL ");
}

unsigned char* TMSController::getRtpAddr() {
  return textOrNull(&TMSController::mRtpSelfIpAddr, " Enter RtpIpAddr = NULL ");
}

unsigned short TMSController::getVncServerPort() {
  const unsigned short port = mTMSVnc->getServerPort();
  if (port != 0) mVncPort = port;
  return port;
}

void TMSController::startRTPApp(int app) {
  QEL_TRACE();
  if (app != RTP_APP_SERVER && app != RTP_APP_CLIENT) {
    QEL_ERROR(" Unhandled App %d", app);
    return;
  }
  const bool server = app == RTP_APP_SERVER;
  const Text selfIp = copyOf(&TMSController::mRtpSelfIpAddr);
  const Text remoteIp = copyOf(&TMSController::mRtpRemoteIpAddr);
  TMSMedia::TmsMediaParams params{};
  params.selfIp = selfIp.data();
  params.selfPort = server ? mRtpSelfPort : mRtpClientSelfPort;
  params.remoteIp = remoteIp.data();
  params.remotePort = mRtpRemotePort;
  params.payloadType = server ? mRtpServerPayload : mRtpClientVoicePayload;
  params.mpl = mRtpMPL;
  params.ipl = mRtpIPL;
  mTMSMedia->startApp(params, static_cast<eRTPApptype>(app));
}

void TMSController::stopRTPApp(int app) {
  QEL_TRACE();
  mTMSMedia->stopApp(static_cast<eRTPApptype>(app));
}
