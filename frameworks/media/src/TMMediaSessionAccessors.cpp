// A session's plain values.

#include "Logging.h"
#include "TMMediaSession.h"

QEL_LOG_MODULE(QEL_MOD_MEDIA);

namespace {

const char* printable(const char* text) { return text ? text : ""; }

}  // namespace

void TMMediaSession::setMediaDir(MediaDirectionE dir) {
  QEL_INFO("setMediaDir : %d", dir);
  mDirection = dir;
}

MediaDirectionE TMMediaSession::getMediaDir() const {
  QEL_INFO("getMediaDir : %d", mDirection);
  return mDirection;
}

void TMMediaSession::setSessionId(int id) {
  QEL_INFO("setSessionId %d", id);
  mSessionId = id;
}

int TMMediaSession::getSessionId() const {
  QEL_INFO("getSessionId %d", mSessionId);
  return mSessionId;
}

void TMMediaSession::setMpl(int mpl) {
  QEL_INFO("setMpl %d", mpl);
  mParams.mpl = mpl;
}

int TMMediaSession::getMpl() const {
  QEL_INFO("getMpl %d", mParams.mpl);
  return mParams.mpl;
}

void TMMediaSession::setIpl(int ipl) {
  QEL_INFO("setIpl %d", ipl);
  mParams.ipl = ipl;
}

int TMMediaSession::getIpl() const {
  QEL_INFO("getIpl %d", mParams.ipl);
  return mParams.ipl;
}

void TMMediaSession::setHostRTPPort(unsigned port) {
  QEL_INFO("setHostRTPPort %d", port);
  mParams.hostRTPPort = port;
}

unsigned TMMediaSession::getHostRTPPort() const {
  QEL_INFO("getHostRTPPort %d", mParams.hostRTPPort);
  return mParams.hostRTPPort;
}

void TMMediaSession::setTargetRTPPort(unsigned port) {
  QEL_INFO("setTargetRTPPort %d", port);
  mParams.targetRTPPort = port;
}

unsigned TMMediaSession::getTargetRTPPort() const {
  QEL_INFO("getTargetRTPPort %d", mParams.targetRTPPort);
  return mParams.targetRTPPort;
}

void TMMediaSession::setHostRTCPPort(unsigned port) {
  QEL_INFO("setHostRTCPPort %d", port);
  mParams.hostRTCPPort = port;
}

unsigned TMMediaSession::getHostRTCPPort() const {
  QEL_INFO("getHostRTCPPort %d", mParams.hostRTCPPort);
  return mParams.hostRTCPPort;
}

void TMMediaSession::setTargetRTCPPort(unsigned port) {
  QEL_INFO("setTargetRTCPPort %d", port);
  mParams.targetRTCPPort = port;
}

unsigned TMMediaSession::getTargetRTCPPort() const {
  QEL_INFO("getTargetRTCPPort %d", mParams.targetRTCPPort);
  return mParams.targetRTCPPort;
}

void TMMediaSession::setHostIP(const char* ip) { QEL_INFO("setHostIP: %s", printable(ip)); }

const char* TMMediaSession::getHostIP() const {
  QEL_INFO("getHostIP: %s", printable(mParams.hostIP));
  return mParams.hostIP;
}

void TMMediaSession::setTargetIP(const char* ip) { QEL_INFO("setTargetIP: %s", printable(ip)); }

const char* TMMediaSession::getTargetIP() const {
  QEL_INFO("getTargetIP: %s", printable(mParams.targetIP));
  return mParams.targetIP;
}

void TMMediaSession::setMediaType(int type) { QEL_INFO("setMediaType : %d", type); }

int TMMediaSession::getMediaType() const {
  QEL_TRACE();
  return 0;
}
