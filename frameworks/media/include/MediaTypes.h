#pragma once

#include <cstdint>

#include "MediaDirection.h"
#include "PlatformSocketAddr.h"

using MediaSessionHandle = void*;

// What a session reports, as cb(code, handle) on the "MediaManager" task.
enum eMediaSessionEvents : int {
  MEDIA_SESSION_START_SUCCESS = 0,
  MEDIA_SESSION_START_FAILED = 1,  // the session must still be stopped or destroyed
  MEDIA_SESSION_STOP_SUCCESS = 2,
  MEDIA_SESSION_STOP_FAILED = 3,  // stopped, but there was no open socket to close
};

// A session's start parameters. The separate ports and address texts are kept but not used.
struct MediaParamsTag {
  // The client direction's maximum packet length and initial playout level, in samples at 48 kHz.
  uint32_t mpl = 0;
  uint32_t ipl = 0;
  uint8_t payloadType = 0;
  uint32_t hostRTPPort = 0;
  uint32_t targetRTPPort = 0;
  const char* hostIP = nullptr;
  const char* targetIP = nullptr;
  MediaDirectionE direction = MEDIA_DIRECTION_NONE;
  PlatformSocketAddr hostAddr;
  // The head unit. "127.0.0.1" stands for an address that is not known yet.
  PlatformSocketAddr targetAddr;
  uint32_t hostRTCPPort = 0;
  uint32_t targetRTCPPort = 0;
};
