#pragma once

#include "Callback.h"
#include "QelTypes.h"
#include "TMSHostEvents.h"

// How a host drives the library; docs/hosting.md tells the whole story.
//
// Any thread may call, and only releaseInstance() waits for the library's threads. A command in
// the wrong state is logged and ignored: give each after the event that completes the one before.
// Hosts call these by number, so the order of the slots is fixed, with the destructor last.
class ITmsInterface {
 public:
  // A new object in TMS_STATE_OFF. Release it before asking for another.
  QEL_EXPORT static ITmsInterface* getInstance();

  // After HOST_EVT_DEINIT_DONE. On a thread of the library, and inside any call of the library into
  // the host, it is refused with an error line.
  virtual void releaseInstance() = 0;

  // Off to on. `hostCb` receives the eTmsHostEvents, and must outlive this object.
  virtual void init(Callback* hostCb) = 0;
  // On to run. `mode` is an eTmsStartMode.
  virtual void start(unsigned int mode) = 0;
  // Run to on, once every audio application has been stopped. A connected head unit stays.
  virtual void stop() = 0;
  // On or run to off, also while a start is under way: the deinit wins, and the start never
  // completes. Ends the connection and the audio applications.
  virtual void deinit() = 0;

  // `app` is an eRTPApptype. In the on and run states.
  virtual void startRTPApp(int app) = 0;
  virtual void stopRTPApp(int app) = 0;

  // These four hold from the next start. Addresses are numeric IPv4 text; port 0 lets the system
  // choose.
  virtual void setVncIpAddr(unsigned char* text) = 0;
  virtual void setVncPort(unsigned short port) = 0;
  // "Landscape"; any other text, like the default, means portrait.
  virtual void setVncOrientation(unsigned char* text) = 0;
  // "Strict", "Partial" or the default, "None".
  virtual void setVncEncodingMode(unsigned char* text) = 0;
  // Lets head units in. Every start begins disabled.
  virtual void setVncEnable(QEL_FLAG enable) = 0;

  // These hold from the next startRTPApp(). The remote address "127.0.0.1" means not known.
  virtual void setRtpRemoteAddr(unsigned char* text) = 0;
  virtual void setRtpRemotePort(unsigned short port) = 0;
  virtual void setRtpSelfAddr(unsigned char* text) = 0;
  virtual void setRtpServerSelfPort(unsigned short port) = 0;
  virtual void setRtpServerPayload(unsigned int payloadType) = 0;
  virtual void setRtpClientSelfPort(unsigned short port) = 0;
  virtual void setRtpClientVoicePayload(unsigned int payloadType) = 0;
  // Kept, and has no effect.
  virtual void setRtpClientCallPayload(unsigned int payloadType) = 0;
  // The microphone's initial playout level and maximum packet length, in samples at 48 kHz.
  virtual void setRtpIPL(unsigned int samples) = 0;
  virtual void setRtpMPL(unsigned int samples) = 0;

  // A text is null when empty, and valid until it is set again.
  virtual unsigned char* getVncIpAddr() = 0;
  // The listening port, which the next start then uses again; 0 while not listening.
  virtual unsigned short getVncServerPort() = 0;
  virtual unsigned char* getRtpAddr() = 0;
  virtual unsigned short getRtpPort() = 0;
  virtual unsigned int getRtpPayload() = 0;
  virtual unsigned int getRtpIPL() = 0;
  virtual unsigned int getRtpMPL() = 0;
  // An eTmsState.
  virtual int getState() = 0;

  // An IJQelDeviceMngr and an IJQelSingleTimer, new ones before every init. Each stays the host's
  // until an init takes it, and is the library's from that init on: deleted at deinit, or when that
  // init fails. Replacing it, withdrawing it with null, or releasing the library before an init
  // takes it deletes nothing. Handing in one that the library holds is refused with an error line,
  // and changes nothing.
  virtual void setDeviceMngr(void* deviceMngr) = 0;
  virtual void setSingleTimer(void* singleTimer) = 0;
  // Kept, and has no effect.
  virtual void setUseRTPClient(unsigned int use) = 0;

  virtual ~ITmsInterface() = default;
};
