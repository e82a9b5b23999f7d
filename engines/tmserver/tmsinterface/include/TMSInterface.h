#pragma once

#include "ITmsInterface.h"
#include "TMSController.h"

// Hands every call of the host to the controller.
class TMSInterface final : public ITmsInterface {
 public:
  // Those of the controller, which a new interface object starts at once.
  [[nodiscard]] bool startTasks();
  void releaseInstance() override;
  void init(Callback* hostCb) override;
  void start(unsigned int mode) override;
  void stop() override;
  void deinit() override;
  void startRTPApp(int app) override;
  void stopRTPApp(int app) override;
  void setVncIpAddr(unsigned char* text) override;
  void setVncPort(unsigned short port) override;
  void setVncOrientation(unsigned char* text) override;
  void setVncEncodingMode(unsigned char* text) override;
  void setVncEnable(QEL_FLAG enable) override;
  void setRtpRemoteAddr(unsigned char* text) override;
  void setRtpRemotePort(unsigned short port) override;
  void setRtpSelfAddr(unsigned char* text) override;
  void setRtpServerSelfPort(unsigned short port) override;
  void setRtpServerPayload(unsigned int payloadType) override;
  void setRtpClientSelfPort(unsigned short port) override;
  void setRtpClientVoicePayload(unsigned int payloadType) override;
  void setRtpClientCallPayload(unsigned int payloadType) override;
  void setRtpIPL(unsigned int samples) override;
  void setRtpMPL(unsigned int samples) override;
  unsigned char* getVncIpAddr() override;
  unsigned short getVncServerPort() override;
  unsigned char* getRtpAddr() override;
  unsigned short getRtpPort() override;
  unsigned int getRtpPayload() override;
  unsigned int getRtpIPL() override;
  unsigned int getRtpMPL() override;
  int getState() override;
  void setDeviceMngr(void* deviceMngr) override;
  void setSingleTimer(void* singleTimer) override;
  void setUseRTPClient(unsigned int use) override;

 private:
  TMSController mController;
};
