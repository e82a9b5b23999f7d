#pragma once

#include <atomic>
#include <cstdint>

struct QelAudioStreamConfig;

// The audio bridge's events to a media session. Those that the audio service causes are also the
// ids of its messages. A record is valid during the call.
enum ePlatformAudioEvents : int {
  // On "AudioServer".
  PLATFORM_AUDIO_MEDIA_DATA = 4096,                // PlatformAudioMediaData*
  PLATFORM_AUDIO_MEDIA_DATA_FIXED_CONTEXT = 4097,  // the same; the bridge never raises it
  PLATFORM_AUDIO_END_STREAM = 4102,
  // On "AudioClient".
  PLATFORM_AUDIO_MIC_OPEN = 4098,
  PLATFORM_AUDIO_MIC_CLOSE = 4099,
  PLATFORM_AUDIO_GET_DATA = 4100,  // PlatformAudioGetData*; the session may wait for audio
  // On the thread that stops the client end: ends that wait.
  PLATFORM_AUDIO_CANCEL_GET_DATA = 4103,
};

// One frame of the phone's audio, in the session's payload format.
struct PlatformAudioMediaData {
  uint32_t format = 0;
  int length = 0;
  // The audio service's own; only passed on.
  uint64_t opaque64 = 0;
  uint32_t opaque32 = 0;
  char* data = nullptr;
};

// Asks for `length` bytes of `payloadType`, the format that the end converts from, in `buffer`.
struct PlatformAudioGetData {
  const QelAudioStreamConfig* phoneFormat = nullptr;
  int length = 0;
  char* buffer = nullptr;
  int delivered = 0;  // the session's answer
  // Set before PLATFORM_AUDIO_CANCEL_GET_DATA is raised, which may be before the session waits.
  const std::atomic<bool>* cancelled = nullptr;
  int payloadType = 0;
};
