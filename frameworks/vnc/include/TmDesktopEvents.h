#pragma once

#include "QelDisplayInterface.h"
#include "TmDesktopHostEvents.h"

// From the device status to the desktop. They continue the display's DEVICE_ORIENTATION_CHANGED.
enum eTmDeviceEvents : int {
  DEVICE_PRESENTATION_CHANGED = 4,  // the data is the value itself: 1 on, 0 off
  DEVICE_LOCK_CHANGED = 5,          // int*: TM_VNC_DEVICE_STATUS_ON or TM_VNC_DEVICE_STATUS_OFF
  INSTALLING_CHANGED = 6,           // int*: QelInstallingE
  // The phone has reported a turn, and the device status has followed it. The data is the
  // orientation itself: where the phone stands now, whatever the report said.
  DEVICE_TURN_REPORTED = 7,
};

// From the desktop to its connection, which passes them on towards the host.
enum eTmNativeEvents : int {
  NATIVE_EVT_FRAMEBUFFER_BLOCK = 1001,          // the data is the application id itself
  NATIVE_EVT_TERMINATE_TOP_APP = 1002,          // no data
  NATIVE_EVT_REGISTER_APPCNTXT_INFO_CB = 1003,  // the desktop as a Listener*; null when it goes
};
