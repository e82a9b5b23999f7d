#pragma once

enum MediaDirectionE : int {
  MEDIA_DIRECTION_NONE = 0,
  MEDIA_DIRECTION_CLIENT = 1,  // the head unit's microphone to the phone
  MEDIA_DIRECTION_SERVER = 2,  // the phone's audio to the head unit
};
