#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "Callback.h"
#include "PlatformMutex.h"
#include "QelDisplayInterface.h"
#include "QelInputInterface.h"
#include "QelTimer.h"
#include "RfbMessages.h"
#include "TMEventMap.h"
#include "TmExtMessages.h"

class TMFbRotation;

// Injects the head unit's keys, pointer and touches into the phone: keys mapped, points scaled
// from the frame to the panel. A key that is held too long, or when the head unit leaves, is
// released.
//
// For the "VNCManager" task, but for getKeyMap(). The key timer releases on the timer service's
// task, under that service's lock; so no one is called while mKeyMutex is held.
class TMClientInputHandler {
 public:
  static constexpr int kKeyReleaseMs = 5000;
  // Further keys are ignored until one is released.
  static constexpr size_t kMaxPressedKeys = 256;

  // Both must outlive the handler.
  TMClientInputHandler(const TMFbRotation& rotation, QelDisplayInterface& display);
  ~TMClientInputHandler();

  // Takes RFB_KEY_EVENT, RFB_POINTER_EVENT, TM_TOUCH_EVENT and TM_CLIENT_DISPLAY_CONFIG with their
  // records, and DEVICE_ORIENTATION_CHANGED.
  void handleEvents(int evt, void* data) REQUIRES(!mKeyMutex);

  // In presentation mode, when `value` itself is 1, points are not scaled.
  void setPresentationValue(void* value);
  void setScaleFactor();
  unsigned doScalingTransform(unsigned coordinate, float factor) const;
  unsigned transformXCoordinate(unsigned x) const;
  unsigned transformYCoordinate(unsigned y) const;

  // `key` is as the head unit sent it.
  bool isKeyPressed(unsigned key) const REQUIRES(!mKeyMutex) { return pressedAs(key).has_value(); }

  unsigned updateKeyMap(unsigned clientKey, unsigned serverKey) {
    return m_pEventMap->updateKeyMap(clientKey, serverKey);
  }
  unsigned getMappedKey(unsigned clientKey) { return m_pEventMap->getMappedKey(clientKey); }
  void mapClientEvents(unsigned deviceKeys) { m_pEventMap->mapClientEvents(deviceKeys); }
  // On any thread.
  void getKeyMap(TMEventMap::KeyMap& out) const;
  int addListener(int evt, Listener* listener) {
    return m_pEventMap->addEventListener(evt, listener);
  }
  int removeListener(int evt) { return m_pEventMap->removeEventListener(evt); }

  QelInputConfig getInputConfig() const { return m_pInput->getconfig(); }
  // The frame's short side, then its long side.
  void getDisplayDimension(uint16_t& w, uint16_t& h) const { mDisplay.getDisplayDimension(w, h); }

 private:
  // Releases the key that started the timer.
  class KeyTimerCallback final : public Callback {
   public:
    void setTMClientInputHandler(TMClientInputHandler* handler) { m_pHandler = handler; }
    void setKeyonTimerStarted(unsigned key) { mKey = key; }
    int cb(int evt, void* data) override;

   private:
    TMClientInputHandler* m_pHandler = nullptr;
    std::atomic<unsigned> mKey = 0;
  };

  struct Point {
    uint16_t x;
    uint16_t y;
  };

  // The head unit may remap a key while it is down; the phone must still get that same key back.
  struct PressedKey {
    unsigned key;
    unsigned mapped;  // at the time of the press
  };

  void handleDisplayConfig(const TmClientDisplayConfig& config);
  void handleKey(const RfbKeyEventInfo& event) REQUIRES(!mKeyMutex);
  void handlePointer(const RfbPointerEventInfo& event);
  void handleTouch(const TmTouchEventInfo& event);
  bool isLandscape() const;
  Point toPanel(uint16_t x, uint16_t y) const;

  void pressKey(unsigned key, unsigned mapped) REQUIRES(!mKeyMutex);
  void releaseKey(unsigned key) REQUIRES(!mKeyMutex);
  // False when the list is full.
  bool addPressedKey(PressedKey pressed) REQUIRES(!mKeyMutex);
  // Both return the key that the phone was given; none when `key` is not down.
  std::optional<unsigned> pressedAs(unsigned key) const REQUIRES(!mKeyMutex);
  std::optional<unsigned> removePressedKey(unsigned key) REQUIRES(!mKeyMutex);
  std::vector<PressedKey>::const_iterator findPressedKey(unsigned key) const REQUIRES(mKeyMutex);
  std::vector<PressedKey> pressedKeys() const REQUIRES(!mKeyMutex);
  void armKeyTimer(unsigned key);
  void stopKeyTimer();

  const TMFbRotation& mRotation;
  QelDisplayInterface& mDisplay;
  const std::unique_ptr<QelInputInterface> m_pInput = createInputInterface();
  const std::unique_ptr<TMEventMap> m_pEventMap = std::make_unique<TMEventMap>();

  bool mIsPresentation = false;
  // Along the panel's own axes, its short and its long side, which change places in landscape. They
  // differ when the frame has not the panel's shape.
  float mXScaleFactor = 1;
  float mYScaleFactor = 1;

  mutable PlatformMutex mKeyMutex{lock_order::kKeyState};
  std::vector<PressedKey> mPressedKeys GUARDED_BY(mKeyMutex);  // oldest first
  KeyTimerCallback mKeyTimeTimeCb;
  QelTimer mKeyTimer;
};
