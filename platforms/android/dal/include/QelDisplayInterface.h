#pragma once

#include <memory>

#include "CountedInstance.h"
#include "IJQelDeviceMngr.h"
#include "Listener.h"
#include "Notifier.h"
#include "PlatformMutex.h"
#include "QelAndroidDisplayIntfImpl.h"

// To the display interface the data is the orientation itself; from it, a pointer to a uint32_t.
inline constexpr int DEVICE_ORIENTATION_CHANGED = 3;

// The source of frames: the live screen, or a still image while the phone is locked or installing.
//
// References and listeners belong to the thread that builds or destroys the one connection. All
// else is thread-safe; the getters never wait for a frame, and the setters for one at most.
class QelDisplayInterface final : public Listener, public Notifier {
 public:
  static constexpr size_t kStillBytesPerPixel = 4;

  struct FrameInfo {
    uint16_t width;
    uint16_t height;
    bool still;  // came from memory, so nothing paces a caller that polls
  };

  // Reference counted.
  static QelDisplayInterface* createInstance();
  static void releaseInstance();

  // What the head unit is offered: the frame's format, and its size in the current orientation.
  int getDisplayConfig(QelDisplayConfig& out) const REQUIRES(!mConfigMutex);
  uint32_t getDisplayOrientation() const REQUIRES(!mConfigMutex);
  // Both give the short side, then the long side: of the panel, and of the scaled frame.
  void getNativeDimension(uint16_t& w, uint16_t& h) const;
  void getDisplayDimension(uint16_t& w, uint16_t& h) const REQUIRES(!mConfigMutex);

  // Scales the frame to fit a head unit's display of w x h, in the encoding of this moment.
  void setScaledDimension(uint16_t w, uint16_t h) REQUIRES(!mConfigMutex, !mDisplayMutex);
  void setEncoding(int h264) REQUIRES(!mDisplayMutex);

  // `buf` holds 4 bytes for each pixel of the current frame size.
  void getDisplayBuffer(uint8_t* buf, int& len) REQUIRES(!mDisplayMutex) REQUIRES(!mConfigMutex);
  // The same for a caller that cannot hold the size still: says what the frame was, and writes
  // nothing when it does not fit. A still image is cut to `capacity`.
  FrameInfo fetchFrame(uint8_t* buf, size_t capacity) REQUIRES(!mDisplayMutex)
      REQUIRES(!mConfigMutex);
  // A QelInstallingE. Its image wins over the lock's.
  void setInstallingDisplay(int mode) REQUIRES(!mDisplayMutex);
  void setLockedDisplay(bool locked) REQUIRES(!mDisplayMutex);

  // Passed to the display object with no lock held.
  int fillBuffer(uint8_t* buf, int& info, int mode);
  void resetDisplay();
  void* getDisplayBufferQueue();
  int setDisplaySurface(void* surface);
  void setEncodingProperties(unsigned a, unsigned b, unsigned c, unsigned d);

  void handleEvents(int evt, void* data) REQUIRES(!mConfigMutex, !mDisplayMutex) override;

 private:
  using Image = std::unique_ptr<uint8_t[]>;

  QelDisplayInterface();
  ~QelDisplayInterface() override;

  void preserveAspectRatio(uint16_t w, uint16_t h) REQUIRES(mDisplayMutex);
  bool turnTo(uint32_t orientation) REQUIRES(!mConfigMutex, !mDisplayMutex);
  void orientDisplayConfig() REQUIRES(mConfigMutex);
  void copyFrame(uint8_t* buf, size_t capacity, int& len) REQUIRES(mDisplayMutex)
      REQUIRES(!mConfigMutex);
  int copyStill(QelScreenE screen, Image& cache, uint8_t* buf, size_t capacity)
      REQUIRES(mDisplayMutex) REQUIRES(!mConfigMutex);
  void dropStills() REQUIRES(mDisplayMutex);

  struct Counting : PlainCounting<QelDisplayInterface> {
    static QelDisplayInterface* create() { return new QelDisplayInterface; }
    static void destroy(QelDisplayInterface* instance);
    static void acquiring(int count);
    static void releasing(int count);
  };
  using Instance = CountedInstance<QelDisplayInterface, Counting>;

  const std::unique_ptr<QelAndroidDisplayIntfImpl> m_pDisplayImpl;
  // As the display object first reported it.
  const QelDisplayConfig mInitialConfig;

  // Held while a frame is fetched and for every change. Taken through the turnstile, because the
  // refresh thread fetches without a pause.
  PlatformMutex mDisplayMutex ACQUIRED_AFTER(mTurnstile){lock_order::kDisplay};
  PlatformMutex mTurnstile{lock_order::kDisplayTurnstile};
  uint16_t mAspectWidth GUARDED_BY(mDisplayMutex) = 0;  // the long side
  uint16_t mAspectHeight GUARDED_BY(mDisplayMutex) = 0;
  int mEncoding GUARDED_BY(mDisplayMutex) = 0;
  bool mLockedDisplay GUARDED_BY(mDisplayMutex) = false;
  int mInstallingDisplay GUARDED_BY(mDisplayMutex) = QEL_INSTALLING_NONE;
  // In the shape and pixel format of the frame at the time; null until fetched from the host.
  Image m_pLockedImage GUARDED_BY(mDisplayMutex);
  Image m_pInstallingImage GUARDED_BY(mDisplayMutex);
  Image m_pSetupWizardImage GUARDED_BY(mDisplayMutex);

  // Taken last. Writers hold mDisplayMutex as well.
  mutable PlatformMutex mConfigMutex ACQUIRED_AFTER(mDisplayMutex){lock_order::kDisplayConfig};
  QelDisplayConfig mDeviceConfig GUARDED_BY(mConfigMutex);  // the width is the short side
  QelDisplayConfig mDisplayConfig GUARDED_BY(mConfigMutex);
};
