#include "TMMediaUtil.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_MEDIA);

namespace {

constexpr int kPacketLimitBytes = 3840;
constexpr int kReferenceSamplesPerMs = 48;

struct PayloadFormat {
  int type;
  QelAudioStreamConfig config;
  int bytesPerSample;
};

constexpr PayloadFormat kFormats[] = {
    {PAYLOAD_PCMU, {0, 8000, 1, 0, PAYLOAD_PCMU}, 1},
    {PAYLOAD_L16_STEREO_44K, QelAudioStreamConfig::pcm(44100, 2), 4},
    {PAYLOAD_L16_MONO_44K, QelAudioStreamConfig::pcm(44100, 1), 2},
    {PAYLOAD_L16_MONO_48K, QelAudioStreamConfig::pcm(48000, 1), 2},
    {PAYLOAD_L16_STEREO_48K, QelAudioStreamConfig::pcm(48000, 2), 4},
};

const PayloadFormat* findFormat(int pt) {
  for (const PayloadFormat& format : kFormats) {
    if (format.type == pt) return &format;
  }
  return nullptr;
}

uint32_t samplesPerMs(int pt) { return TMMediaUtil::getSamplingFrequencyFromPayload(pt) / 1000; }

int64_t samplesInReferenceTime(int pt, uint32_t referenceSamples) {
  return int64_t{referenceSamples} * samplesPerMs(pt) / kReferenceSamplesPerMs;
}

// The first field in which the two differ, as the log names it; null when there is none.
const char* firstDifference(const QelAudioStreamConfig& a, const QelAudioStreamConfig& b) {
  if (a.nChannel != b.nChannel) return "isStreamConfigSame : Channel diff";
  if (a.samplingRate != b.samplingRate) return "isStreamConfigSame : samplingRatediff";
  if (a.isRaw != b.isRaw) return "isStreamConfigSame : isRaw diff";
  if (a.sampleSizeInBytes == b.sampleSizeInBytes || a.isRaw > 1) return nullptr;
  return a.isRaw ? "isStreamConfigSame : sampleSizeInBytes diff"
                 : "isStreamConfigSame : payloadType diff";
}

void copyValue(void* to, int toIndex, const void* from, int fromIndex) {
  std::memmove(static_cast<char*>(to) + std::ptrdiff_t{toIndex} * kPcmSampleBytes,
               static_cast<const char*>(from) + std::ptrdiff_t{fromIndex} * kPcmSampleBytes,
               kPcmSampleBytes);
}

int valuesIn(int lenBytes) { return std::max(lenBytes, 0) / kPcmSampleBytes; }

}  // namespace

QelAudioStreamConfig TMMediaUtil::getStreamConfigFromPayload(int pt) {
  const PayloadFormat* format = findFormat(pt);
  if (!format) QEL_ERROR("getStreamConfigFromPayload Unhandled");
  const QelAudioStreamConfig config = format ? format->config : QelAudioStreamConfig{};
  QEL_INFO("getStreamConfigFromPayload : Enter payload = %d channel %d samplingrate %d", pt,
           config.nChannel, config.samplingRate);
  return config;
}

bool TMMediaUtil::isStreamConfigSame(const QelAudioStreamConfig& a, const QelAudioStreamConfig& b) {
  const char* difference = firstDifference(a, b);
  if (difference) QEL_INFO("%s", difference);
  return !difference;
}

bool TMMediaUtil::isPayloadtypeSupported(int pt) {
  if (findFormat(pt)) return true;
  QEL_ERROR("isPayloadtypeSupported Wrong %d", pt);
  return false;
}

int TMMediaUtil::getSamplingFrequencyFromPayload(int pt) {
  if (const PayloadFormat* format = findFormat(pt)) return format->config.samplingRate;
  QEL_ERROR("getSamplingFrequencyFromPayload No Payload type assigned");
  return 0;
}

int64_t TMMediaUtil::getSizeInBytesFrmSamples(int64_t samples, int pt) {
  const PayloadFormat* format = findFormat(pt);
  return format ? samples * format->bytesPerSample : 0;
}

int TMMediaUtil::getWholeSamplesInBytes(int bytes, int pt) {
  const PayloadFormat* format = findFormat(pt);
  return format ? bytes - bytes % format->bytesPerSample : bytes;
}

int TMMediaUtil::getSamplesFrmSizeInBytes(int bytes, int pt) {
  const PayloadFormat* format = findFormat(pt);
  return format ? bytes / format->bytesPerSample : 0;
}

uint32_t TMMediaUtil::getSamplesFrmTicksMs(uint32_t ms, int pt) { return ms * samplesPerMs(pt); }

int64_t TMMediaUtil::getBufferSizeInbytesFmMpl(int pt, uint32_t mpl) {
  const int64_t samples = samplesInReferenceTime(pt, mpl);
  const int64_t bytes = getSizeInBytesFrmSamples(samples, pt);
  QEL_INFO("getBufferSizeInbytesFmMpl nSamples %d payloadType %d sizeInBytes = %d",
           static_cast<int>(samples), pt, static_cast<int>(bytes));
  return bytes;
}

int64_t TMMediaUtil::getBufferSizeInbytesFmIpl(int pt, uint32_t ipl) {
  const int64_t samples = samplesInReferenceTime(pt, ipl);
  const int64_t bytes = getSizeInBytesFrmSamples(samples, pt);
  QEL_INFO("getBufferSizeInbytesFmIpl nSamples %d payloadType %d sizeInBytes = %d",
           static_cast<int>(samples), pt, static_cast<int>(bytes));
  return bytes;
}

int TMMediaUtil::getPacketLimitInBytes(int /*pt*/, int /*mpl*/) { return kPacketLimitBytes; }

int TMMediaUtil::convertStereo2Mono(void* buf, int lenBytes) {
  const int kept = (valuesIn(lenBytes) + 1) / 2;
  for (int i = 0; i < kept; ++i) copyValue(buf, i, buf, 2 * i);
  return kept;
}

int TMMediaUtil::convertMono2Stereo(const void* in, int lenBytes, void* out) {
  const int written = 2 * valuesIn(lenBytes);
  for (int i = 0; i < written; ++i) copyValue(out, i, in, i / 2);
  return written;
}

void TMMediaUtil::convertEndianNess(void* buf, int lenBytes) {
  auto* bytes = static_cast<char*>(buf);
  for (int i = 0; i + 1 < lenBytes; i += kPcmSampleBytes) std::swap(bytes[i], bytes[i + 1]);
  QEL_INFO("convertEndianNess: Exit %d", lenBytes);
}
