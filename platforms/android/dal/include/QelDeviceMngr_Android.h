#pragma once

#include <memory>

#include "IJQelDeviceMngr.h"
#include "PlatformMutex.h"
#include "QelTypes.h"

// The side of QelDeviceMngr that faces the host: owns the host's object, and passes the host's
// events on to the one registered listener.
class QelDeviceMngr_Android final : public QelDeviceEvtListener {
 public:
  ~QelDeviceMngr_Android() override;

  void setJDevMngrObj(IJQelDeviceMngr* host);
  IJQelDeviceMngr* host() const { return mpJObj.get(); }

  bool registerDeviceEvt(QelDeviceEvtListener* listener, int mask);
  bool unregisterDeviceEvt(QelDeviceEvtListener* listener, int mask);

  // Both are for the host, on any of its threads.
  void onEvent(int evt, int param1, int param2, void* data) override;
  // The library has no use for call events, and only logs them.
  QEL_EXPORT void onCallEvent(int evt, int param1, int param2, void* data);

 private:
  std::unique_ptr<IJQelDeviceMngr> mpJObj;

  // Held while an event is forwarded, so that unregistering waits for it. Never held while calling
  // the host, which may raise events under a lock of its own.
  PlatformMutex mMutex;
  QelDeviceEvtListener* mListener GUARDED_BY(mMutex) = nullptr;
  int mEvts GUARDED_BY(mMutex) = 0;
};
