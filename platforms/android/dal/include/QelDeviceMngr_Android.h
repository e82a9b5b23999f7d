#pragma once

#include <memory>

#include "IJQelDeviceMngr.h"
#include "QelDeviceEvtListener.h"
#include "QelTypes.h"

// The side of QelDeviceMngr that faces the host: owns the host's object, and passes the host's
// events on to the one registered listener. The host has it as the listener of its device events.
//
// Thread-safe. Its state lies behind a pointer, so that a host and the library see one class.
class QelDeviceMngr_Android final : public QelDeviceEvtListener {
 public:
  // For the host, on any of its threads. Exported, since a host that holds this class may call
  // them directly rather than through the table of virtual functions.
  QEL_EXPORT void onEvent(int evt, int param1, int param2, void* data) override;
  // The library has no use for call events, and only logs them.
  QEL_EXPORT void onCallEvent(int evt, int param1, int param2, void* data);

  // The library's own, and not exported: a host neither creates nor deletes it.
  QelDeviceMngr_Android();
  ~QelDeviceMngr_Android() override;
  QelDeviceMngr_Android(const QelDeviceMngr_Android&) = delete;
  QelDeviceMngr_Android& operator=(const QelDeviceMngr_Android&) = delete;

  // Takes `host` over.
  void setJDevMngrObj(IJQelDeviceMngr* host);
  IJQelDeviceMngr* host() const;

  bool registerDeviceEvt(QelDeviceEvtListener* listener, int mask);
  bool unregisterDeviceEvt(QelDeviceEvtListener* listener, int mask);

 private:
  struct State;

  const std::unique_ptr<State> mState;
};
