#pragma once

#include <cstdint>
#include <utility>

#include "CallbackProxy.h"
#include "Listener.h"
#include "Notifier.h"
#include "QelDeviceMngr.h"

// The lowest bit of each field of the device status word.
enum eTmDeviceStatusField : unsigned {
  TM_VNC_DEVICE_STATUS_DEVICE_LOCK = 2,
  TM_VNC_DEVICE_STATUS_NIGHT_MODE = 6,
  TM_VNC_DEVICE_STATUS_VOICE_INPUT = 8,
  TM_VNC_DEVICE_STATUS_MIC_INPUT = 10,
  TM_VNC_DEVICE_STATUS_CONTENT_RULES = 16,
  TM_VNC_DEVICE_STATUS_FB_ROTATION = 24,  // three bits; all others have two
  TM_VNC_DEVICE_STATUS_FB_ORIENTATION = 27,
};

// The values of a field. In a request, off and on ask for a change and the rest only ask.
inline constexpr uint32_t TM_VNC_DEVICE_STATUS_UNKNOWN = 0;
inline constexpr uint32_t TM_VNC_DEVICE_STATUS_OFF = 2;  // also landscape
inline constexpr uint32_t TM_VNC_DEVICE_STATUS_ON = 3;   // also portrait

class TMDeviceStatus;

// Carries the phone's events to the "VNCManager" task.
class TMDeviceCallback final : public CallbackProxy<TMDeviceStatus> {
 public:
  void setTMDevice(TMDeviceStatus* status) { attach(status); }
  void resetTMDevice() { detach(); }

 private:
  void deliver(TMDeviceStatus& status, int evt, void* data) override;
};

// Keeps the device status of one connection in step between the head unit, the phone and the host.
// Raises TM_DEVICE_STATUS_MSG with a pointer to the word, DEVICE_ORIENTATION_CHANGED and the
// eTmDeviceEvents.
//
// For the "VNCManager" task, except where noted. The host comes in with the common API service's
// mutex held, so mMutex is never held while the service or the phone is called. It is held while a
// word is sent, so that the head unit sees the words in the order in which they were made.
class TMDeviceStatus final : public QelDeviceEvtListener, public Notifier {
 public:
  TMDeviceStatus(unsigned fbOrientation, Listener& conn);
  ~TMDeviceStatus() override;

  // Waits for an event that is being handled, and drops all later ones. On any thread.
  void stopEvents() { mDeviceCb->resetTMDevice(); }

  // On the host's thread; only posts.
  void onEvent(int evt, int param1, int param2, void* data) override;
  // `data` is the event's first parameter.
  void handleEvent(int evt, void* data) REQUIRES(!mMutex);

  // Applies the head unit's request and answers it. Fails when no one takes the answer.
  int handleDeviceStatusRqst(unsigned request) REQUIRES(!mMutex);
  // The host's request, on its thread. Each word holds its one field in place.
  void handleDeviceStatusRqstForSetMic(int micWord, int voiceWord) REQUIRES(!mMutex);

  void setClientFBOrientationSwitch(bool on);
  void setServerFBOrientationSwitch(bool on);
  void setPseudoDesktopSupported();
  void setTerminalModeSupported();
  void setDeviceOreintation(unsigned orientation) { mFbOrientation = orientation; }
  void setFGAppID(unsigned appId);
  void setFGAppOrientation(unsigned orientation);
  bool fgAppOrientationSupported(unsigned orientation) const;

 private:
  using MicMode = std::pair<QEL_FLAG, QEL_FLAG>;  // the microphone, then the voice input

  // Bits 3 to 6, 8 and 9: night mode, voice and microphone input, content rules, orientation and
  // presentation mode. The key lock, the device lock and the screen saver are answered as unknown.
  static constexpr uint32_t mServerSupport = 0x378;

  void registerEvents();
  int phoneStatus(QelDeviceFeatureE feature) const;

  // Each applies one part of a request and returns that part of the answer, in place.
  uint32_t answerNightMode(uint32_t request);
  uint32_t answerVoiceAndMic(uint32_t request) REQUIRES(!mMutex);
  uint32_t answerContentRules(uint32_t request);
  uint32_t answerFramebuffer(uint32_t request) const;

  // Sets the flags that the word's voice and microphone fields ask for, and returns those fields.
  uint32_t takeMicMode(uint32_t word) REQUIRES(!mMutex);
  MicMode micMode() const REQUIRES(!mMutex);
  void publishMicMode() REQUIRES(!mMutex);
  int replaceAndSend(uint32_t word) REQUIRES(!mMutex);

  void onDeviceLock(int state) REQUIRES(!mMutex);
  void onNightMode(int on) REQUIRES(!mMutex);
  int phoneOrientation(int reported) const;
  void onOrientation(int reported) REQUIRES(!mMutex);
  void followOrientation(int orientation) REQUIRES(!mMutex);
  uint32_t field(eTmDeviceStatusField which) const REQUIRES(!mMutex);
  void changeAndSend(eTmDeviceStatusField which, uint32_t value) REQUIRES(!mMutex);

  QelDeviceMngr* const m_pDeviceMngr;  // may be null
  Listener& mConn;
  const ProxyPtr<TMDeviceCallback> mDeviceCb;

  // Recorded only: a turn is followed wherever the head unit can be told of the new size.
  bool mClientFbOrientationSwitch = true;
  bool mServerFbOrientationSwitch = false;
  bool mPseudoDesktopSupported = false;
  bool mTerminalModeSupported = false;
  // Until the head unit has asked once, it is not told of the phone's changes.
  bool mStatusRequested = false;
  unsigned mFbOrientation;
  unsigned mFgAppId = 0;
  unsigned mFgAppOrientation = ~0U;
  int mDeviceLockState = -1;  // QelDeviceLockStatusE; negative when not available

  mutable PlatformMutex mMutex{lock_order::kDeviceStatus};
  uint32_t mStatus GUARDED_BY(mMutex) = 0;
  QEL_FLAG mMicFlag GUARDED_BY(mMutex) = QEL_FALSE;
  QEL_FLAG mVoiceFlag GUARDED_BY(mMutex) = QEL_FALSE;
};
