#pragma once

#include <memory>

#include "IJQelDeviceMngr.h"
#include "QelDeviceEvtListener.h"
#include "QelTypes.h"

// The side of QelDeviceMngr that faces the host: owns the host's object, and passes the host's
// events on to the one registered listener. The host has it as the listener of its device events.
//
// Thread-safe. Its state lies behind a pointer, so that a host and the library see one class.
// Exported with its type information, which a host needs to hold it under a sanitizer that checks
// the dynamic type; its members of the library's own are hidden.
class QEL_EXPORT QelDeviceMngr_Android final : public QelDeviceEvtListener {
 public:
  // For the host, on any of its threads. A host that holds this class calls them directly rather
  // than through the table of virtual functions.
  void onEvent(int evt, int param1, int param2, void* data) override;
  // The library has no use for call events, and only logs them.
  void onCallEvent(int evt, int param1, int param2, void* data);

  // The library's own: a host neither creates nor deletes it.
  QEL_HIDDEN QelDeviceMngr_Android();
  QEL_HIDDEN ~QelDeviceMngr_Android() override;
  QelDeviceMngr_Android(const QelDeviceMngr_Android&) = delete;
  QelDeviceMngr_Android& operator=(const QelDeviceMngr_Android&) = delete;

  // Takes `host` over.
  QEL_HIDDEN void setJDevMngrObj(IJQelDeviceMngr* host);
  QEL_HIDDEN IJQelDeviceMngr* host() const;

  QEL_HIDDEN bool registerDeviceEvt(QelDeviceEvtListener* listener, int mask);
  QEL_HIDDEN bool unregisterDeviceEvt(QelDeviceEvtListener* listener, int mask);

 private:
  struct State;

  const std::unique_ptr<State> mState;
};
