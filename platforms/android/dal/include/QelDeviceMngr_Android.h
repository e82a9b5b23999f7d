#pragma once

#include "QelDeviceEvtListener.h"
#include "QelTypes.h"

#ifdef MIRRORLINK_INTERNAL
#include <memory>

#include "IJQelDeviceMngr.h"
#include "PlatformMutex.h"
#endif

// The side of QelDeviceMngr that faces the host: owns the host's object, and passes the host's
// events on to the one registered listener. The host has it as the listener of its device events.
class QelDeviceMngr_Android final : public QelDeviceEvtListener {
 public:
  // For the host, on any of its threads. The library has no use for call events, and only logs
  // them.
  QEL_EXPORT void onCallEvent(int evt, int param1, int param2, void* data);

  // The library's own members, not exported; an installed copy of this header goes without them.
#ifdef MIRRORLINK_INTERNAL
#include "QelDeviceMngr_AndroidInternal.inc"
#endif
};
