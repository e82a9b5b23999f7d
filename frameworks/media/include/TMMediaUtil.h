#pragma once

#include <cstdint>

enum ePayloadType : int {
  PAYLOAD_PCMU = 0,
  PAYLOAD_L16_STEREO_44K = 10,
  PAYLOAD_L16_MONO_44K = 11,
  PAYLOAD_L16_MONO_48K = 98,
  PAYLOAD_L16_STEREO_48K = 99,
};

// The largest frame that the audio bridge moves or a converter handles.
inline constexpr int AUDIO_BUFFER_MAX_LEN = 19200;
inline constexpr int kPcmSampleBytes = 2;

struct QelAudioStreamConfig {
  uint32_t isRaw = 0;  // 1 for linear 16-bit PCM, 0 for a coded stream
  uint32_t samplingRate = 0;
  uint32_t nChannel = 0;
  uint32_t sizeInBytesPerFrame = 0;
  uint32_t sampleSizeInBytes = 0;  // of a coded stream: its payload type

  static constexpr QelAudioStreamConfig pcm(uint32_t rate, uint32_t channels) {
    return {1, rate, channels, 0, kPcmSampleBytes};
  }
};

// The payload types, and arithmetic on their sizes. A "sample" is one of every channel. An unknown
// type yields zeros.
class TMMediaUtil {
 public:
  static QelAudioStreamConfig getStreamConfigFromPayload(int pt);
  // Whatever their frame sizes.
  static bool isStreamConfigSame(const QelAudioStreamConfig& a, const QelAudioStreamConfig& b);
  static bool isPayloadtypeSupported(int pt);
  static int getSamplingFrequencyFromPayload(int pt);

  static int64_t getSizeInBytesFrmSamples(int64_t samples, int pt);
  static int getSamplesFrmSizeInBytes(int bytes, int pt);
  // The bytes of the whole samples among `bytes`, which of an unknown type are all.
  static int getWholeSamplesInBytes(int bytes, int pt);
  // Counts 44 to the millisecond at 44.1 kHz, and wraps as an RTP timestamp does.
  static uint32_t getSamplesFrmTicksMs(uint32_t ms, int pt);
  // From a duration in samples at 48 kHz.
  static int64_t getBufferSizeInbytesFmMpl(int pt, uint32_t mpl);
  static int64_t getBufferSizeInbytesFmIpl(int pt, uint32_t ipl);
  // The largest payload of a packet that is sent.
  static int getPacketLimitInBytes(int pt, int mpl);

  // These take 16-bit values at any alignment, and the first two return how many they wrote.

  // Keeps the left channel, in place.
  static int convertStereo2Mono(void* buf, int lenBytes);
  static int convertMono2Stereo(const void* in, int lenBytes, void* out);
  static void convertEndianNess(void* buf, int lenBytes);
};
