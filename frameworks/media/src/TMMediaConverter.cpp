#include "TMMediaConverter.h"

#include <cstring>

#include "G711.h"
#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_MEDIA);

namespace {

uint8_t* octets(char* bytes) { return reinterpret_cast<uint8_t*>(bytes); }

bool areValid(const char* in, int inLen, const char* out, int outMax) {
  return in && out && inLen > 0 && outMax > 0;
}

}  // namespace

TMMediaConverter::~TMMediaConverter() { QEL_TRACE(); }

int TMMediaConverter::init(const QelAudioStreamConfig& in, const QelAudioStreamConfig& out) {
  mInConfig = in;
  mOutConfig = out;
  if (!in.isRaw) m_pDecodeBuf.resize(AUDIO_BUFFER_MAX_LEN);
  if (!out.isRaw) m_pEncodeBuf.resize(AUDIO_BUFFER_MAX_LEN);
  QEL_INFO("init:channel %d, inSamplingRate %d, outSamplingRate %d", in.nChannel, in.samplingRate,
           out.samplingRate);
  mChannels = in.nChannel;
  if (!ratesDiffer()) {
    QEL_INFO(" init:No   lib Resampler Needed");
    return QEL_SUCCESS;
  }
  if (!m_pResampler) m_pResampler = std::make_unique<QelResampler>();
  if (m_pResampler->init(mChannels, in.samplingRate, out.samplingRate) == QEL_FAILURE) {
    deInit();
    QEL_ERROR("init Failure : SRC_Init Failed");
    return QEL_FAILURE;
  }
  return QEL_SUCCESS;
}

void TMMediaConverter::deInit() {
  if (m_pResampler) m_pResampler->deInit();
  m_pResampler.reset();
  m_pDecodeBuf = std::vector<char>();
  m_pEncodeBuf = std::vector<char>();
}

QelAudioStreamConfig TMMediaConverter::getInputStreamConfig() const {
  QEL_INFO("Input SamplingRate : %d Channel : %d", mInConfig.samplingRate, mInConfig.nChannel);
  return mInConfig;
}

QelAudioStreamConfig TMMediaConverter::getOutputStreamConfig() const {
  QEL_INFO("Output SamplingRate : %d Channel : %d", mOutConfig.samplingRate, mOutConfig.nChannel);
  return mOutConfig;
}

int TMMediaConverter::resampleServer(char* in, int inLen, char* out, int outMax) {
  if (!areValid(in, inLen, out, outMax)) {
    QEL_ERROR(" TMMediaConverter::resampleServer INVALID PARAMS");
    return 0;
  }
  Samples samples{in, inLen};
  if (ratesDiffer()) {
    samples = convertRate(samples, out, outMax);
    QEL_INFO(" TMMediaConverter::resampleServer: outSize %d", samples.length);
  } else {
    QEL_INFO(" TMMediaConverter::resampleServer: No Sampling Rate Diff");
  }
  samples = convertChannels(samples);
  if (!mOutConfig.isRaw) samples = encode(samples);

  const int length = deliver(samples, out, outMax);
  QEL_INFO("TMMediaConverter::resampleServer: EXIT out_length %d", length);
  return length;
}

int TMMediaConverter::resampleClient(char* in, int inLen, char* out, int outMax) {
  if (!areValid(in, inLen, out, outMax)) {
    QEL_ERROR(" TMMediaConverter::resampleClient INVALID PARAMS");
    return 0;
  }
  Samples samples{in, inLen};
  if (mInConfig.isRaw) {
    QEL_INFO("TMMediaConverter::resampleClient: No Deocoding Needed inLen %d outLen %d", inLen,
             outMax);
  } else {
    samples = decode(samples);
    if (samples.length == 0) return 0;
  }
  if (ratesDiffer()) {
    samples = convertRate(samples, out, outMax);
    QEL_INFO(" TMMediaConverter::resampleClient: outSize %d", samples.length);
  } else {
    QEL_INFO(" TMMediaConverter::resampleClient: No Sampling Rate Diff");
  }
  if (mInConfig.nChannel == mOutConfig.nChannel) {
    QEL_INFO("TMMediaConverter::resampleClient: No Mono Stereo Needed inLen %d outLen %d", inLen,
             samples.length);
  }

  const int length = deliver(convertChannels(samples), out, outMax);
  QEL_INFO("TMMediaConverter::resampleClient: EXIT out_length %d", length);
  return length;
}

TMMediaConverter::Samples TMMediaConverter::convertRate(Samples samples, char* out, int outMax) {
  if (!m_pResampler) return {};
  return {out, m_pResampler->exec(samples.data, samples.length, out, outMax)};
}

TMMediaConverter::Samples TMMediaConverter::convertChannels(Samples samples) {
  if (mChannels == 2 && mOutConfig.nChannel == 1) {
    const int kept = TMMediaUtil::convertStereo2Mono(samples.data, samples.length);
    return {samples.data, kept * kPcmSampleBytes};
  }
  if (mChannels == 1 && mOutConfig.nChannel == 2) {
    if (!fits(2 * int64_t{samples.length}, mStereoBuf.size())) return {};
    char* stereo = mStereoBuf.data();
    const int written = TMMediaUtil::convertMono2Stereo(samples.data, samples.length, stereo);
    return {stereo, written * kPcmSampleBytes};
  }
  return samples;
}

TMMediaConverter::Samples TMMediaConverter::encode(Samples samples) {
  QEL_INFO(" TMMediaConverter::resampleServer : G711_EncodeFrame Start %d", samples.length);
  if (mOutConfig.sampleSizeInBytes != PAYLOAD_PCMU) {
    QEL_ERROR("TMMediaConverter::resampleServer: Decoding Not Supported");
    return {};
  }
  char* codes = m_pEncodeBuf.data();
  uint32_t length = 0;
  if (!fits(samples.length / kPcmSampleBytes, m_pEncodeBuf.size()) ||
      !G711_EncodeFrame(octets(samples.data), samples.length, octets(codes), &length)) {
    QEL_ERROR("TMMediaConverter::resampleServer: G711_EncodeFrame Failed");
    return {};
  }
  QEL_INFO("TMMediaConverter::resampleServer: G711_EncodeFrame End %d", length);
  return {codes, static_cast<int>(length)};
}

TMMediaConverter::Samples TMMediaConverter::decode(Samples codes) {
  if (mInConfig.sampleSizeInBytes != PAYLOAD_PCMU) {
    QEL_ERROR("TMMediaConverter::resampleClient: Decoding Not Supported");
    return {};
  }
  QEL_INFO(" TMMediaConverter::resampleClient : G711_DecodeFrame Start %d", codes.length);
  char* samples = m_pDecodeBuf.data();
  uint32_t length = 0;
  if (!fits(int64_t{codes.length} * kPcmSampleBytes, m_pDecodeBuf.size()) ||
      !G711_DecodeFrame(octets(codes.data), codes.length, octets(samples), &length)) {
    QEL_ERROR("TMMediaConverter::resampleClient: Decoding Failed");
    return {};
  }
  QEL_INFO("TMMediaConverter::resampleClient: G711_DecodeFrame End %d", length);
  return {samples, static_cast<int>(length)};
}

bool TMMediaConverter::fits(int64_t length, size_t capacity) {
  if (length <= static_cast<int64_t>(capacity)) return true;
  QEL_ERROR("TMMediaConverter: the result does not fit in %zu bytes", capacity);
  return false;
}

int TMMediaConverter::deliver(Samples samples, char* out, int outMax) {
  if (samples.length < 1 || !fits(samples.length, outMax)) return 0;
  std::memmove(out, samples.data, samples.length);
  return samples.length;
}
