#pragma once

#include <array>
#include <memory>
#include <vector>

#include "QelResampler.h"
#include "TMMediaUtil.h"

// Turns the phone's PCM into an RTP payload format, or back. 16-bit samples are in host order on
// both sides. Not thread-safe; only init() allocates.
//
// QelResampler yields nothing, so streams of different sampling rates convert to 0 bytes.
class TMMediaConverter {
 public:
  TMMediaConverter() = default;
  ~TMMediaConverter();

  int init(const QelAudioStreamConfig& in, const QelAudioStreamConfig& out);
  // Keeps the configurations.
  void deInit();

  QelAudioStreamConfig getInputStreamConfig() const;
  QelAudioStreamConfig getOutputStreamConfig() const;

  // Each returns the bytes written to `out`, or 0 on failure, as when the result would not fit
  // there or a stage's would pass AUDIO_BUFFER_MAX_LEN. `in` may be overwritten.
  int resampleServer(char* in, int inLen, char* out, int outMax);
  int resampleClient(char* in, int inLen, char* out, int outMax);

 private:
  // Where the audio is between two stages. A stage that fails leaves it empty.
  struct Samples {
    char* data = nullptr;
    int length = 0;
  };

  bool ratesDiffer() const { return mInConfig.samplingRate != mOutConfig.samplingRate; }
  Samples convertRate(Samples samples, char* out, int outMax);
  Samples convertChannels(Samples samples);
  Samples encode(Samples samples);
  Samples decode(Samples codes);
  static bool fits(int64_t length, size_t capacity);
  static int deliver(Samples samples, char* out, int outMax);

  std::unique_ptr<QelResampler> m_pResampler;
  // Each is empty unless its side is coded.
  std::vector<char> m_pDecodeBuf;
  std::vector<char> m_pEncodeBuf;
  QelAudioStreamConfig mInConfig;
  QelAudioStreamConfig mOutConfig;
  int mChannels = 2;
  std::array<char, AUDIO_BUFFER_MAX_LEN> mStereoBuf{};
};
