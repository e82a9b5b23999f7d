#include "TMSInterface.h"

#include <array>
#include <cstring>

#include "LibraryScope.h"
#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_ENGINE);

namespace {

using Shown = std::array<char, TMSController::kTextLimit + 1>;

// The most of a host's text that a line prints, terminated: the text may have no end of its own.
Shown shown(const unsigned char* text) {
  Shown kept{};
  if (text) strncpy(kept.data(), reinterpret_cast<const char*>(text), TMSController::kTextLimit);
  return kept;
}

}  // namespace

ITmsInterface* ITmsInterface::getInstance() {
  QEL_TRACE();
  auto* instance = new TMSInterface;
  // The host gets its object even so: init starts again what did not start here, and fails with it.
  static_cast<void>(instance->startTasks());
  return instance;
}

bool TMSInterface::startTasks() { return mController.startTasks(); }

void TMSInterface::releaseInstance() {
  QEL_TRACE();
  // Destroying the controller stops and joins the library's threads, and frees what the library
  // is using further down the stack of a call into the host: neither can be done from there.
  if (LibraryScope::isOpen()) {
    QEL_ERROR("releaseInstance : refused inside a callback of the library");
    return;
  }
  delete this;
}

void TMSInterface::init(Callback* hostCb) {
  QEL_TRACE();
  mController.init(hostCb);
}

void TMSInterface::start(unsigned int mode) {
  QEL_TRACE();
  mController.start(mode);
}

void TMSInterface::stop() {
  QEL_TRACE();
  mController.stop();
}

void TMSInterface::deinit() {
  QEL_TRACE();
  mController.deinit();
}

void TMSInterface::startRTPApp(int app) {
  QEL_TRACE();
  mController.startRTPApp(app);
}

void TMSInterface::stopRTPApp(int app) {
  QEL_TRACE();
  mController.stopRTPApp(app);
}

void TMSInterface::setVncIpAddr(unsigned char* text) {
  QEL_TRACE();
  mController.setVncIpAddr(text);
}

void TMSInterface::setVncPort(unsigned short port) {
  QEL_TRACE();
  mController.setVncPort(port);
}

void TMSInterface::setVncOrientation(unsigned char* text) {
  QEL_TRACE();
  QEL_INFO("setVncOrientation : Enter %s ", shown(text).data());
  mController.setVncOrientation(text);
}

void TMSInterface::setVncEncodingMode(unsigned char* text) {
  QEL_TRACE();
  QEL_INFO("setVncEncodingMode Enter Encoding Mode= %s", shown(text).data());
  mController.setVncEncodingMode(text);
}

void TMSInterface::setVncEnable(QEL_FLAG enable) {
  QEL_TRACE();
  QEL_INFO("setVncEnable Enter Encoding Mode= %d", enable);
  mController.setVncEnable(enable);
}

void TMSInterface::setRtpRemoteAddr(unsigned char* text) {
  QEL_TRACE();
  mController.setRtpRemoteAddr(text);
}

void TMSInterface::setRtpRemotePort(unsigned short port) {
  QEL_TRACE();
  mController.setRtpRemotePort(port);
}

void TMSInterface::setRtpSelfAddr(unsigned char* text) {
  QEL_TRACE();
  mController.setRtpSelfAddr(text);
}

void TMSInterface::setRtpServerSelfPort(unsigned short port) {
  QEL_TRACE();
  mController.setRtpServerSelfPort(port);
}

void TMSInterface::setRtpServerPayload(unsigned int payloadType) {
  QEL_TRACE();
  mController.setRtpServerPayload(payloadType);
}

void TMSInterface::setRtpClientSelfPort(unsigned short port) {
  QEL_TRACE();
  mController.setRtpClientSelfPort(port);
}

void TMSInterface::setRtpClientVoicePayload(unsigned int payloadType) {
  QEL_TRACE();
  mController.setRtpClientVoicePayload(payloadType);
}

void TMSInterface::setRtpClientCallPayload(unsigned int payloadType) {
  QEL_TRACE();
  mController.setRtpClientCallPayload(payloadType);
}

void TMSInterface::setRtpIPL(unsigned int samples) {
  QEL_TRACE();
  mController.setRtpIPL(samples);
}

void TMSInterface::setRtpMPL(unsigned int samples) {
  QEL_TRACE();
  mController.setRtpMPL(samples);
}

unsigned char* TMSInterface::getVncIpAddr() {
  QEL_TRACE();
  return mController.getVncIpAddr();
}

unsigned short TMSInterface::getVncServerPort() {
  QEL_TRACE();
  return mController.getVncServerPort();
}

unsigned char* TMSInterface::getRtpAddr() {
  QEL_TRACE();
  return mController.getRtpAddr();
}

unsigned short TMSInterface::getRtpPort() {
  QEL_TRACE();
  return mController.getRtpPort();
}

unsigned int TMSInterface::getRtpPayload() {
  QEL_TRACE();
  return mController.getRtpPayload();
}

unsigned int TMSInterface::getRtpIPL() {
  QEL_TRACE();
  return mController.getRtpIPL();
}

unsigned int TMSInterface::getRtpMPL() {
  QEL_TRACE();
  return mController.getRtpMPL();
}

int TMSInterface::getState() {
  QEL_TRACE();
  return mController.getState();
}

void TMSInterface::setDeviceMngr(void* deviceMngr) {
  QEL_TRACE();
  mController.setDeviceMngr(deviceMngr);
}

void TMSInterface::setSingleTimer(void* singleTimer) {
  QEL_TRACE();
  mController.setSingleTimer(singleTimer);
}

void TMSInterface::setUseRTPClient(unsigned int use) {
  QEL_TRACE();
  mController.setUseRTPClient(use);
}
