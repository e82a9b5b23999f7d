#pragma once

#include <cstddef>
#include <cstdint>

#include "Callback.h"
#include "QelDeviceEvtListener.h"

struct QelInputConfig;

// Injects the head unit's input, already scaled and mapped, into the phone. The library creates
// and uses it; a host is only handed the record of a touch point.
class QelInputInterface {
 public:
  // Passed to the host as it is.
  struct TouchPointerParams {
    uint32_t x;  // device pixels
    uint32_t y;
    uint32_t pressure;    // 0 to 255
    uint32_t identifier;  // 0 to 255
  };
  static_assert(sizeof(TouchPointerParams) == 16 && offsetof(TouchPointerParams, pressure) == 8);

  virtual ~QelInputInterface() = default;

  // Only bit 0 of `buttonMask` counts, and a pointer moves only while it is down.
  virtual void sendPointerEvent(int buttonMask, int x, int y) = 0;
  virtual void sendTouchEvent(int count, TouchPointerParams points[]) = 0;
  // `action` is a QelInputActionE. Returns the host's result.
  virtual int sendKeyEvent(int action, int key) = 0;
  virtual void handleEvents(int evt, void* data) = 0;
  virtual QelInputConfig getconfig() = 0;
};

// What getDeviceStatus() and setDeviceStatus() are about. A negative status means not available.
enum QelDeviceFeatureE : unsigned {
  QEL_FEATURE_DEVICE_LOCK = 1,           // 1 locked, 0 unlocked
  QEL_FEATURE_SCREEN_SAVER = 2,          // not used
  QEL_FEATURE_NIGHT_MODE = 8,            // 1 on, 0 off; also set
  QEL_FEATURE_FB_ROTATION = 128,         // 0 or more: available
  QEL_FEATURE_FB_ORIENTATION = 256,      // QelFbOrientationE; also set
  QEL_FEATURE_EXTRA_DEVICE_KEYS = 1024,  // 1: device keys 0 and 1 are available
  QEL_FEATURE_INSTALLING = 2048,         // QelInstallingE
};

// The still images that stand in for the live screen.
enum QelScreenE : int {
  QEL_SCREEN_LOCKED = 0,
  QEL_SCREEN_INSTALLING = 1,
  QEL_SCREEN_SETUP_WIZARD = 2,
};

// The action of a key or pointer event. A press of a pointer that is down is a move.
enum QelInputActionE : int { QEL_INPUT_PRESS = 0, QEL_INPUT_RELEASE = 1 };

// The host gives these bytes their meaning; the library only keeps them.
struct QelDisplayInfo {
  uint32_t words[2];
};
static_assert(sizeof(QelDisplayInfo) == 8);

// The host's device manager. It stays the host's until an init takes it, and is the library's from
// that init on: deleted at deinit, or when that init fails. Replacing it, withdrawing it with null,
// or releasing the library before an init takes it deletes nothing. Handing in one that the library
// holds is refused with an error line, and changes nothing.
//
// Any of the library's threads may call it. The order of the slots is fixed.
class IJQelDeviceMngr {
 public:
  virtual ~IJQelDeviceMngr() = default;

  // These three return 0 on success.
  virtual int init() = 0;
  virtual int deinit() = 0;
  virtual int getDisplayInfo(QelDisplayInfo* info) = 0;

  virtual int getDeviceStatus(unsigned feature) = 0;
  virtual int setDeviceStatus(unsigned feature, unsigned value) = 0;

  // Start and stop the QelDeviceEvtE events in `mask`, and return -1 on failure. `listener` is null
  // in the call that stops the last of them.
  virtual int registerEvent(QelDeviceEvtListener* listener, int mask) = 0;
  virtual int unregisterEvent(QelDeviceEvtListener* listener, int mask) = 0;

  virtual int resetOrientation() = 0;
  // The head unit's content rules, 0 to 3.
  virtual int notifyContentRules(unsigned rules) = 0;

  // The host's own; the library never calls it.
  virtual void hostSlot11() {}

  virtual int sendKeyEvent(int action, int key) = 0;
  // `pointerId` is always -1.
  virtual int sendPointerEvent(int x, int y, int action, int pointerId) = 0;
  // `points` is valid during the call.
  virtual int sendTouchEvent(int count, QelInputInterface::TouchPointerParams* points) = 0;

  virtual int initCallAudio(Callback* callEvents) = 0;
  virtual int deInitCallAudio() = 0;

  // The host's own; the library never calls it.
  virtual void hostSlot17() {}

  // The panel's short side, then its long side.
  virtual int getNativeDimension(uint16_t& width, uint16_t& height) = 0;
  // Fills width x height x 4 bytes with the QelScreenE image `screen`.
  virtual int getFramebufferOf(int screen, int height, int width, uint8_t* buffer) = 0;
  virtual int setLockedDisplay(bool locked) = 0;

  // Start (1) or stop (0) routing the phone's audio to the head unit, and the head unit's to the
  // phone.
  virtual int handleRTPServer(unsigned on) = 0;
  virtual int handleRTPClient(unsigned on) = 0;
};
