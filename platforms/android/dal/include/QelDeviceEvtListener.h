#pragma once

// What the phone reports. Each event is one bit, and a registration is a union of them.
enum QelDeviceEvtE : int {
  QEL_DEVICE_LOCK_EVT = 1,          // param1: 1 locked, 0 unlocked
  QEL_SCREEN_SAVER_EVT = 2,         // 1 on, 0 off
  QEL_NIGHT_MODE_EVT = 8,           // 1 on, 0 off
  QEL_VOICE_INPUT_EVT = 16,         // QelVoiceStatusE
  QEL_MIC_INPUT_EVT = 32,           // QelMicStatusE
  QEL_FB_ORIENTATION_EVT = 256,     // QelFbOrientationE
  QEL_PRESENTATION_MODE_EVT = 512,  // 1 on, 0 off
  QEL_INSTALLING_EVT = 2048,        // QelInstallingE
};

enum QelVoiceStatusE : int { QEL_VOC_STATUS_OPEN = 0, QEL_VOC_STATUS_CLOSED = 1 };

enum QelMicStatusE : int { QEL_MIC_STATUS_OPEN = 0, QEL_MIC_STATUS_CLOSED = 1 };

enum QelFbOrientationE : int { QEL_FB_ORIENTATION_LANDSCAPE = 0, QEL_FB_ORIENTATION_PORTRAIT = 1 };

enum QelInstallingE : int {
  QEL_INSTALLING_NONE = 0,
  QEL_INSTALLING_ACTIVE = 1,
  QEL_INSTALLING_SETUP_WIZARD = 2,
};

// Receives the phone's events, on the host's thread. The order of the slots is fixed: onEvent()
// stands before the destructor.
class QelDeviceEvtListener {
 public:
  virtual void onEvent(int /*evt*/, int /*param1*/, int /*param2*/, void* /*data*/) {}
  virtual ~QelDeviceEvtListener() = default;
};
