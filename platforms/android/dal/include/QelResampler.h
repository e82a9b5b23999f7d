#pragma once

// The place for a sample-rate converter. This system has none: exec() writes nothing, so streams
// of different rates carry no audio.
class QelResampler {
 public:
  int init(int channels, int inRate, int outRate);
  void deInit();
  // Returns the bytes written to `out`.
  int exec(const char* in, int inLen, char* out, int outMax);
  int getSamplingRateValue(int rate) const;
};
