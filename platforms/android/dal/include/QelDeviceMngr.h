#pragma once

#include <optional>

#include "CountedInstance.h"
#include "IJQelDeviceMngr.h"
#include "PlatformMutex.h"
#include "QelDeviceMngr_Android.h"

enum QelDeviceLockStatusE : int { QEL_DEVICE_UNLOCKED = 0, QEL_DEVICE_LOCKED = 1 };

// The library's one way to the host's device manager.
//
// The controller's task creates and initialises it before any other thread uses it, and releases
// it after them; in between, any thread may call. Without a host object the operations that return
// the host's answer return -1, and those that return a bool fail.
class QelDeviceMngr {
 public:
  // Reference counted; getInstance() does not count, and is null without an instance. The last
  // release destroys the host's object.
  static QelDeviceMngr* createInstance();
  static QelDeviceMngr* getInstance();
  static void releaseInstance();

  // Takes the host's IJQelDeviceMngr over and initialises it.
  bool init(void* hostDeviceMngr);
  bool init();
  bool deinit();
  IJQelDeviceMngr* getDeviceMngr() const { return mImpl.host(); }

  // Asks the host until it has answered once; null until then.
  const QelDisplayInfo* getDisplayInfo() const REQUIRES(!mInfoMutex);

  // There is one listener at a time. Once unregistering has returned, it is not being called for
  // those events and will not be again.
  bool registerDeviceEvents(QelDeviceEvtListener* listener, int mask);
  bool unregisterDeviceEvents(QelDeviceEvtListener* listener, int mask);

  int getDeviceStatus(unsigned feature);
  int setDeviceStatus(unsigned feature, unsigned value);
  int resetOrientation();
  int notifyContentRules(unsigned rules);
  int getNativeDimension(uint16_t& width, uint16_t& height);
  int getFramebufferOf(int screen, int height, int width, uint8_t* buffer);
  int setLockedDisplay(bool locked);

  // True when the host was told, whatever it answered.
  bool initCallAudio(Callback* callEvents);
  bool deInitCallAudio();
  bool handleRTPServer(unsigned on);
  bool handleRTPClient(unsigned on);

  // The phone cannot be locked from here.
  int setDeviceLock(QelDeviceLockStatusE /*status*/) { return 0; }
  int getDeviceLock() const { return -1; }

 private:
  QelDeviceMngr() = default;
  ~QelDeviceMngr() = default;

  // Logs `complaint` when there is no host object.
  IJQelDeviceMngr* hostOr(const char* complaint) const;

  struct Counting : PlainCounting<QelDeviceMngr> {
    static QelDeviceMngr* create() { return new QelDeviceMngr; }
    static void destroy(QelDeviceMngr* instance) { delete instance; }
    static void acquiring(int count);
  };
  using Instance = CountedInstance<QelDeviceMngr, Counting>;

  QelDeviceMngr_Android mImpl;
  mutable PlatformMutex mInfoMutex{lock_order::kDeviceInfo};
  mutable std::optional<QelDisplayInfo> mDisplayInfo GUARDED_BY(mInfoMutex);
};
