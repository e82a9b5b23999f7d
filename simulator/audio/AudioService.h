#pragma once

#include <optional>

#include "AudioLine.h"

namespace sim {

// The audio service's messages, as bytes that can be cut and corrupted.
namespace audio {

enum MessageId : uint32_t {
  kMediaData = 4096,
  kMicrophoneOpen = 4098,
  kMicrophoneClose = 4099,
  kGetData = 4100,
  kEndOfStream = 4102,
};

// The header that every message begins with, and all there is to most.
Bytes message(uint32_t id);
// 48 kHz stereo. `claimedBytes` replaces the true length in the header.
Bytes mediaData(const Samples& samples, std::optional<int32_t> claimedBytes = {});
Bytes getData(int32_t bytes, uint32_t rate, uint32_t channels);

}  // namespace audio

// Audio in which a sample that is lost, repeated or byte-swapped shows, and none is silent.
Samples testSignal(size_t count, unsigned seed = 1);

// The phone's audio service, on its two local sockets. A step waits for the library to connect; one
// that fails or takes longer than kPatience throws Failure. Thread-safe.
class AudioService {
 public:
  // Creates the folder, and listens in it.
  explicit AudioService(const std::string& folder);

  // Plays 48 kHz stereo, without pacing, in messages of at most 20 ms. For a message of another
  // size, send audio::mediaData() on `playback`.
  void play(const Samples& samples);
  void endStream() { playback.send(audio::message(audio::kEndOfStream)); }

  void openMicrophone() { microphone.send(audio::message(audio::kMicrophoneOpen)); }
  void closeMicrophone() { microphone.send(audio::message(audio::kMicrophoneClose)); }
  // Asks for microphone audio and waits for the answer: silence while the library has too little,
  // and nothing when it stops or leaves its end first, as it does to follow a new payload type.
  Samples record(size_t frames, uint32_t rate = 48000, uint32_t channels = 2);
  // Asks again and again until the answer is neither silence nor nothing.
  Samples recordSound(size_t frames, uint32_t rate = 48000, uint32_t channels = 2);

  void dropConnections();

  AudioLine playback;
  AudioLine microphone;
};

}  // namespace sim
