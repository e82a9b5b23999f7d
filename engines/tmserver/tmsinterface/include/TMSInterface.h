#pragma once

#include "ITmsInterface.h"
#include "TMSController.h"

// Hands every call of the host to the controller.
class TMSInterface final : public ITmsInterface {
 public:
  void releaseInstance() override;
  void init(Callback* hostCb) override { mController.init(hostCb); }
  void start(unsigned int mode) override { mController.start(mode); }
  void stop() override { mController.stop(); }
  void deinit() override { mController.deinit(); }
  void startRTPApp(int app) override { mController.startRTPApp(app); }
  void stopRTPApp(int app) override { mController.stopRTPApp(app); }
  void setVncIpAddr(unsigned char* text) override { mController.setVncIpAddr(text); }
  void setVncPort(unsigned short port) override { mController.setVncPort(port); }
  void setVncOrientation(unsigned char* text) override;
  void setVncEncodingMode(unsigned char* text) override;
  void setVncEnable(QEL_FLAG enable) override;
  void setRtpRemoteAddr(unsigned char* text) override { mController.setRtpRemoteAddr(text); }
  void setRtpRemotePort(unsigned short port) override { mController.setRtpRemotePort(port); }
  void setRtpSelfAddr(unsigned char* text) override { mController.setRtpSelfAddr(text); }
  void setRtpServerSelfPort(unsigned short port) override {
    mController.setRtpServerSelfPort(port);
  }
  void setRtpServerPayload(unsigned int payloadType) override {
    mController.setRtpServerPayload(payloadType);
  }
  void setRtpClientSelfPort(unsigned short port) override {
    mController.setRtpClientSelfPort(port);
  }
  void setRtpClientVoicePayload(unsigned int payloadType) override {
    mController.setRtpClientVoicePayload(payloadType);
  }
  void setRtpClientCallPayload(unsigned int payloadType) override {
    mController.setRtpClientCallPayload(payloadType);
  }
  void setRtpIPL(unsigned int samples) override { mController.setRtpIPL(samples); }
  void setRtpMPL(unsigned int samples) override { mController.setRtpMPL(samples); }
  unsigned char* getVncIpAddr() override { return mController.getVncIpAddr(); }
  unsigned short getVncServerPort() override { return mController.getVncServerPort(); }
  unsigned char* getRtpAddr() override { return mController.getRtpAddr(); }
  unsigned short getRtpPort() override { return mController.getRtpPort(); }
  unsigned int getRtpPayload() override { return mController.getRtpPayload(); }
  unsigned int getRtpIPL() override { return mController.getRtpIPL(); }
  unsigned int getRtpMPL() override { return mController.getRtpMPL(); }
  int getState() override { return mController.getState(); }
  void setDeviceMngr(void* deviceMngr) override { mController.setDeviceMngr(deviceMngr); }
  void setSingleTimer(void* singleTimer) override { mController.setSingleTimer(singleTimer); }
  void setUseRTPClient(unsigned int use) override { mController.setUseRTPClient(use); }

 private:
  TMSController mController;
};
