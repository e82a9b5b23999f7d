#pragma once

// The numbers that a host and the controller exchange.

enum eTmsState : int { TMS_STATE_OFF = 1, TMS_STATE_ON = 2, TMS_STATE_RUN = 3 };

enum eTmsStartMode : unsigned { TMS_START_NORMAL = 0, TMS_START_WITHOUT_VNC = 1 };

enum eRTPApptype : int {
  RTP_APP_SERVER = 0,  // the phone's audio, to the head unit
  RTP_APP_CLIENT = 1,  // the head unit's microphone, to the phone
};

// What the host's callback is told, on the "TMSController" task. The data is null unless noted.
enum eTmsHostEvents : int {
  HOST_EVT_INIT_DONE = 6,
  HOST_EVT_START_DONE = 7,
  HOST_EVT_DEINIT_DONE = 8,
  HOST_EVT_STOP_DONE = 9,
  // The VNC server did not start. In TMS_STATE_ON, also: an audio application did not.
  HOST_EVT_START_FAILED = 11,
  HOST_EVT_STOP_FAILED = 13,
  // The data pointer is the id of an application that the head unit cannot show.
  HOST_EVT_FRAMEBUFFER_BLOCK = 35,
  HOST_EVT_TERMINATE_TOP_APP = 36,
  // The data is the Listener of a head unit's connection, which asks for the foreground
  // application's context; or null when that connection has ended. The Listener is safe to call
  // until the callback returns from the event with null, or until a releaseInstance() without a
  // finished deinit, which frees it and sends no such event.
  HOST_EVT_REGISTER_APPCNTXT_INFO = 37,
};
