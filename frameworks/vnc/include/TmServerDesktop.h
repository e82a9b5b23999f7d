#pragma once

#include <atomic>
#include <memory>

#include "CallbackProxy.h"
#include "CountedInstance.h"
#include "Listener.h"
#include "Notifier.h"
#include "QelTimer.h"
#include "QelVncSrvConfig.h"
#include "RfbMessages.h"
#include "ServiceDesktop.h"
#include "TmDesktopEvents.h"
#include "TmExtMessages.h"
#include "TmRequestGate.h"

class TMClientInputHandler;
class TMDeviceStatus;
class TMEncoding;
class TMFbRotation;
class TMFbUpdateHandler;
class TMPixelConversion;
class TmServerDesktop;
struct TmCtxInfo;
enum eFbScreen : int;

// Carries copies of the host's context information to the "VNCManager" task.
class TmSrvDesktopCallback final
    : public CallbackProxy<TmServerDesktop, Carries<DISPLAY_APP_CONTEXT_INFO, TmCtxInfo>> {
 public:
  void setTmServerDesktop(TmServerDesktop* desktop) { attach(desktop); }
  void resetTmServerDesktop() { detach(); }

 private:
  void deliver(TmServerDesktop& desktop, int evt, void* data) override;
};

// The phone's side of one connection: owns all that serves the head unit, keeps the records that
// its messages are parsed into and built from, and carries those messages out.
//
// For the "VNCManager" task. Any thread may send the eTmDesktopHostEvents, from the moment that the
// constructor offers the desktop until the destructor has withdrawn it, and may call the
// ServiceDesktop operations. The destructor may run on another thread; it waits for the tasks and
// the refresh thread, so its caller holds no lock that they take.
//
// The connection is given RFB_FRAME_BUFFER_UPDATE, TM_EVENT_MAPPING_MSG, TM_DEVICE_STATUS_MSG, the
// eTmNativeEvents and NATIVE_TERMINATE_VNC.
class TmServerDesktop final : public Listener, public Notifier, public ServiceDesktop {
 public:
  TmServerDesktop(const QelVncSrvConfig& config, Listener& conn);
  ~TmServerDesktop() override;

  // The record that a client message is parsed into; null when it has none.
  void* getRfbClientParserInfo(eRfbClientMsgs type);
  void* getTMClientParserInfo(eTmExtensionMsg type);
  // Carry out the message that was just parsed into its record. QEL_FAILURE when the head unit
  // cannot be served any further.
  int setRfbClientParserInfo(eRfbClientMsgs type);
  int setTMClientParserInfo(eTmExtensionMsg type);
  // The record that a server message is built from, or the parsed TM_AUDIO_BLOCKING_NOTIFICATION.
  void* getTMServerInfo(eTmExtensionMsg type);

  const RfbServerInitInfo* getDisplayConfig() const { return &mServerInit; }
  // Tells the host the pixel format that ServerInit announces.
  void setInitializedPixelFormat() const;
  // Whether the head unit has listed the MirrorLink pseudo-encoding.
  bool isTerminalModeEnabled() const;
  void resetDisplay();
  // Starts the refresh thread, without which the head unit cannot be served: false when it did not
  // start. Once, on the "VNCManager" task, before the destructor.
  [[nodiscard]] bool start();

  // The knob-key mask that has one movement for the knobs 0 to `n`.
  static uint32_t fillKnobConfigInfo(int bitPosition, int n);

  // The eTmDesktopHostEvents and the eTmDeviceEvents.
  void handleEvents(int evt, void* data) override REQUIRES(!mMutex);
  // What handleEvents() has posted.
  void onEvent(int evt, void* data);

  void setContextFlagCommonAPI() override;
  void numCtxtRect(unsigned count) override;
  void setHandleBlock(bool handleBlock) override;
  void handleExtDevStatusRqst(int mic, int voice) override;
  void handleExtEventMapRqst(std::map<unsigned, unsigned>& keyMap) override;
  void getVkbSupport(QelVncServerVkbConfig& config) override;
  int setDisplaySurface(void* surface) override;

 private:
  // The client messages as they were last parsed.
  struct ParsedInfo {
    PixelFormat pixelFormat;
    RfbEncodingList encodings;
    RfbFbUpdateReq fbUpdateReq;
    RfbKeyEventInfo key;
    RfbPointerEventInfo pointer;
    RfbCutTextInfo cutText;
    TmClientDisplayConfig st_clientDispInfo;
    TmEventConfig eventConfig;
    TmEventMapping eventMapping;
    uint32_t vkbRequest;
    uint32_t deviceStatus;
    TMContentAttReq contentAttReq;
    TmFbBlockingInfo fbBlocking;
    TmAudioBlockingInfo audioBlocking;
    TmTouchEventInfo touch;
  };

  // TmServerDesktop.cpp
  void openDisplay();
  void createParts();
  void announceEventConfig();
  void offerToHost();
  void listenToDeviceStatus();
  void stopListening();

  // TmServerDesktopMessages.cpp
  int applyPixelFormat();
  void applyEncodings();
  int applyDisplayConfig();
  int scaleToClient();
  void publishDisplayConfig();
  void applyEventConfig();
  void answerEventMapping();
  int answerDeviceStatus();
  void applyAudioBlocking();

  // TmServerDesktopGating.cpp
  void handleFbUpdateRequest();
  void holdFbUpdateRequest();
  void followPhoneOrientation(bool awaitingContext);
  void keepToTheShapeGiven(int orientation);
  void onTurnReported(int orientation);
  bool checkLockAndInstalling();
  void postFbUpdateRequest(const RfbFbUpdateReq& request);
  void showScreen(eFbScreen screen);
  void reportRequestAfterBlock(const TmRequestGate::Verdict& verdict);
  void applyFbBlocking();
  bool canBeResized() const;
  void turnPhone();
  void turnPhoneTo(uint32_t orientation);
  void awaitTurnReport();
  void stopTurnReportTimer();
  void turnPhoneBack();
  void postContextInfo(const TmCtxInfo* context);
  void applyContextInfo(const TmCtxInfo& context);
  void onPresentationChanged(void* value) REQUIRES(!mMutex);
  void onLockChanged(int value);
  void onInstallingChanged(int value);

  Listener& mConn;
  const uint32_t mSrvConfigOreintation;
  const ProxyPtr<TmSrvDesktopCallback> mDesktopCb;
  // A change of presentation mode may come on any thread, and uses the input handler, which the
  // destructor frees once no such change is under way.
  enum class Life { kServing, kEnding };
  PlatformMutex mMutex{lock_order::kDesktop};
  Life mLife GUARDED_BY(mMutex) = Life::kServing;

  // None is null between construction and destruction.
  CountedRef<QelDisplayInterface> m_pDisplay;
  const std::unique_ptr<TMEncoding> m_pEncoding;
  std::unique_ptr<TMFbRotation> m_pRotation;
  std::unique_ptr<TMPixelConversion> m_pPixelConversion;
  std::unique_ptr<TMFbUpdateHandler> m_pFbUpdateHandler;
  std::unique_ptr<TMDeviceStatus> m_pDeviceStatus;
  std::unique_ptr<TMClientInputHandler> m_pInputHandler;

  ParsedInfo mParsed{};
  RfbServerInitInfo mServerInit{};
  TmServerDisplayConfig mServerDisplayConfig;
  TmEventConfig mServerEventConfig;
  TmEventMapping mEventMappingReply{};
  TmVkbTrigger mVkbTrigger{};
  uint32_t mDeviceStatusMsg = 0;
  TMContentAttResp mContentAttResp{};

  // The head unit can turn its picture, so an application that is shown only upright is not
  // blocked.
  bool mClientOrientationSwitch = false;
  uint32_t mTopAppId = 0;
  // At the first request, which is when the picture starts to follow the phone.
  bool mPhoneOrientationRead = false;
  // A layout request of this head unit's has turned the phone. Read by the destructor.
  std::atomic<bool> mPhoneTurned = false;
  // Lets the updates go that wait for the phone's report of a turn, once it is overdue. On the
  // timer service's task, until the destructor stops the timer.
  void onTurnReportOverdue();
  QelTimerExpiry<TmServerDesktop, &TmServerDesktop::onTurnReportOverdue> mTurnReportOverdue{*this};
  QelTimer mTurnReportTimer;
  TmRequestGate mGate;
  // The host handles the blockings for an application or its content; set on the host's thread.
  std::atomic<bool> mHandleBlock = false;
};
