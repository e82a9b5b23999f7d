#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <optional>

#include "CallbackProxy.h"
#include "CountedInstance.h"
#include "IJQelDeviceMngr.h"
#include "IJQelSingleTimer.h"
#include "Listener.h"
#include "PlatformNwkPoller.h"
#include "QelDeviceMngr.h"
#include "TMSControllerEvents.h"
#include "TMSHostEvents.h"
#include "TMSHostObjects.h"
#include "TMSMedia.h"
#include "TMSUpnp.h"
#include "TMSVnc.h"
#include "Task.h"

class TMSController;

class TMSControllerCallback final : public CallbackProxy<TMSController> {
  void deliver(TMSController& controller, int evt, void* data) override;
};

// The life cycle behind the host interface: off, on and run.
//
// A command is checked on the host's thread and carried out on the "TMSController" task, where the
// three adapters report back; when all have, the state changes and the host is told. Every public
// operation is thread-safe and none waits for the task. One controller exists at a time.
class TMSController final : public Listener {
 public:
  TMSController();
  // Not from the host's callback, whose task this waits for.
  ~TMSController() override;

  // Starts the tasks that live as long as the controller: the audio and VNC managers' and its own.
  // False when one did not start; init starts it again, and fails with it where the library needs
  // it. Before any other call.
  [[nodiscard]] bool startTasks();

  // Whether the caller runs on the "TMSController" task, as the host's callback does.
  bool isOnTask() const;

  void init(Callback* hostCb);
  void start(unsigned mode);
  void stop();
  void deinit();
  int getState() const;
  // Posts an event that no state handles.
  QEL_EXPORT void changeState(int state);

  void startRTPApp(int app) REQUIRES(!mTextMutex);
  void stopRTPApp(int app);

  // A host's text is read no further than this, in its copy and in the log: its buffer may end
  // there without a terminator.
  static constexpr int kTextLimit = 127;

  // Null texts are ignored, and long ones cut to kTextLimit characters.
  void setVncIpAddr(const unsigned char* text) REQUIRES(!mTextMutex);
  void setVncPort(unsigned short port);
  void setVncOrientation(const unsigned char* text);
  void setVncEncodingMode(const unsigned char* text);
  void setVncEnable(QEL_FLAG enable);
  void setRtpRemoteAddr(const unsigned char* text) REQUIRES(!mTextMutex);
  void setRtpRemotePort(unsigned short port);
  void setRtpSelfAddr(const unsigned char* text) REQUIRES(!mTextMutex);
  void setRtpServerSelfPort(unsigned short port);
  void setRtpServerPayload(unsigned payloadType);
  void setRtpClientSelfPort(unsigned short port);
  void setRtpClientVoicePayload(unsigned payloadType);
  void setRtpClientCallPayload(unsigned payloadType);
  void setRtpIPL(unsigned samples);
  void setRtpMPL(unsigned samples);
  void setUseRTPClient(unsigned use);
  // Each stays the host's until the next init takes it; one that the library holds is refused.
  void setDeviceMngr(void* deviceMngr);
  void setSingleTimer(void* singleTimer);

  // The texts are the controller's own, and null when empty.
  unsigned char* getVncIpAddr() REQUIRES(!mTextMutex);
  unsigned char* getRtpAddr() REQUIRES(!mTextMutex);
  // A bound port also becomes the port of the next start.
  unsigned short getVncServerPort();
  unsigned short getRtpPort() const { return mRtpSelfPort; }
  unsigned getRtpPayload() const { return mRtpServerPayload; }
  unsigned getRtpIPL() const { return mRtpIPL; }
  unsigned getRtpMPL() const { return mRtpMPL; }

  static void postMsg(int evt, void* data = nullptr);
  // On the task.
  void handleEvents(int evt, void* data) override;

 private:
  using Text = std::array<char, 128>;

  // The adapters that have reported each command, as bits.
  struct Progress {
    unsigned init = 0;
    unsigned start = 0;
    unsigned stop = 0;
    unsigned deinit = 0;
  };

  void initTask();
  // Whether the "TMSController" task runs, started now where it had not.
  [[nodiscard]] bool startOwnTask();
  void deInitTask();

  // What each state does with an event: a row of the table in the source.
  using Action = void (*)(TMSController&, void* data);
  struct EventRow;

  // What a start that has not completed still has to do is dropped once a deinit begins.
  static bool isOvertakenByDeinit(int evt);
  void beginDeinit();

  void handleEventStateOff(int evt, void* data);
  void handleEventStateOn(int evt, void* data);
  void handleEventStateRun(int evt, void* data);
  // Runs and logs what `state` does with the event; false when it leaves it unhandled.
  bool handleIn(eTmsState state, int evt, void* data);
  static const EventRow* rowFor(int evt);
  template <unsigned Progress::*kCommand, unsigned kAdapter>
  static void reported(TMSController& controller, void* data);

  void createSubSystems();
  void destroySubSystems();
  void initSubSystems();
  void startSubSystems(bool withoutVnc) REQUIRES(!mTextMutex);
  void stopSubSystems();
  void deInitSubSystems();

  // The steps of those four, by subsystem. An init step returns false when a thread that it needs
  // did not start.
  bool initPlatform();
  void startPlatform();
  void stopPlatform();
  void deInitPlatform();
  void initAppMgr();
  void startAppMgr();
  void stopAppMgr();
  void deInitAppMgr();
  bool initMedia() { return mTMSMedia->init(); }
  void startMedia() { mTMSMedia->start(); }
  void stopMedia() { mTMSMedia->stop(); }
  void deInitMedia() { mTMSMedia->deinit(); }
  void initVNC() { mTMSVnc->init(); }
  void startVNC() REQUIRES(!mTextMutex);
  void stopVNC() { mTMSVnc->stop(); }
  void deInitVNC() { mTMSVnc->deinit(); }
  void initTMSUpnpDevice() { mTMSUpnp->init(); }
  void startTMSUpnpDevice() { mTMSUpnp->start(); }
  void stopTMSUpnpDevice() { mTMSUpnp->stop(); }
  void deInitTMSUpnpDevice() { mTMSUpnp->deinit(); }

  void report(unsigned& status, unsigned adapter);
  void checkSubSystemStatus();
  void complete(unsigned& status, eTmsState state, eTmsHostEvents event);
  void setState(eTmsState state);
  void notifyHost(eTmsHostEvents event, void* data = nullptr);

  bool isInState(eTmsState state) const;
  static Text boundedCopy(const char* text);
  void storeText(Text TMSController::*field, const char* setter, const unsigned char* text)
      REQUIRES(!mTextMutex);
  Text copyOf(Text TMSController::*field) const REQUIRES(!mTextMutex);
  unsigned char* textOrNull(Text TMSController::*field, const char* emptyText)
      REQUIRES(!mTextMutex);

  // Where postMsg() finds the controller's task and proxy; guarded by a lock of their own.
  static Task* mTMSControllerTask;
  static const SmartPtr<Callback>* pTMSControllerObj;

  // The host's settings.
  mutable PlatformMutex mTextMutex{lock_order::kController};
  Text mVncIpAddr GUARDED_BY(mTextMutex){};
  Text mRtpRemoteIpAddr GUARDED_BY(mTextMutex){};
  Text mRtpSelfIpAddr GUARDED_BY(mTextMutex){};
  std::atomic<uint16_t> mVncPort = 0;
  std::atomic<uint16_t> mRtpRemotePort = 10500;
  std::atomic<uint16_t> mRtpSelfPort = 10500;
  std::atomic<uint16_t> mRtpClientSelfPort = 10600;
  std::atomic<uint32_t> mRtpServerPayload = 99;
  std::atomic<uint32_t> mRtpClientVoicePayload = 99;
  std::atomic<uint32_t> mRtpClientCallPayload = 0;  // kept, not used
  std::atomic<uint32_t> mUseRtpClient = 0;          // kept, not used
  std::atomic<uint32_t> mRtpIPL = 4800;
  std::atomic<uint32_t> mRtpMPL = 9600;
  std::atomic<Callback*> mHostCb = nullptr;
  TMSHostObjects mHostObjects;

  std::atomic<eTmsState> mState = TMS_STATE_OFF;

  // The task's alone.
  Progress mProgress;
  bool mWithoutVnc = false;
  // From a deinit's command to its completion.
  bool mDeinitializing = false;
  // From the platform's init to its deinit.
  CountedRef<PlatformNwkPoller> mPoller;
  CountedRef<QelDeviceMngr> mPlatformDeviceMngr;

  // Present for as long as the task runs and the host may call.
  std::optional<TMSMedia> mTMSMedia;
  std::optional<TMSUpnp> mTMSUpnp;
  std::optional<TMSVnc> mTMSVnc;

  const ProxyPtr<TMSControllerCallback> mProxy;
  Task mTask{"TMSController"};
};
