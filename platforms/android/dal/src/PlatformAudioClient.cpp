#include "PlatformAudioClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>

#include "ErrorText.h"
#include "Logging.h"
#include "PlatformAudioEvents.h"
#include "QelDeviceMngr.h"

QEL_LOG_MODULE(QEL_MOD_DAL);

namespace {

// A packet of this length asks the other side to stop, whatever it holds.
constexpr int QEL_EXIT_CMD_LOOP_LEN = 12;
constexpr useconds_t kReconnectPauseUs = 100'000;
// Until a request names its own.
constexpr auto kInitialPhoneFormat = QelAudioStreamConfig::pcm(44100, 2);
// Far beyond any request that is answered, and within an int.
constexpr double kMostSamples = 1e9;

constexpr PlatformAudio::End::Texts kTexts{
    "startClient",
    "Client::finish: Not Wait for thread",
    "Client::finish: Wait Stopping thread",
    "Client::finish: Done Stopping thread",
};

}  // namespace

PlatformAudio::Client::Client(const std::atomic<bool>& isCallActive)
    : End("AudioClient", "appaudioclient", "audio_client", kTexts, lock_order::kAudioClientControl,
          isCallActive),
      m_pSilenceBuf(std::make_unique<Frame>()),
      m_pDataBuf(std::make_unique<Frame>()) {}

PlatformAudio::Client::~Client() { release(); }

void PlatformAudio::Client::pause() {
  ScopedLock lock(mControlMutex);
  if (mThreadEnded) {
    QEL_ERROR("Cannot Pause as not running");
  } else {
    finishLocked();
  }
}

void PlatformAudio::Client::resume() {
  ScopedLock lock(mControlMutex);
  if (!mExternalCb) return;
  if (mThreadEnded) {
    startLocked(mExternalCb, mPayloadType);
  } else {
    QEL_ERROR("Cannot Resume as already running");
  }
}

void PlatformAudio::Client::route(bool on) {
  if (QelDeviceMngr* device = QelDeviceMngr::getInstance()) device->handleRTPClient(on);
}

PlatformAudio::End::Readiness PlatformAudio::Client::prepare(int payloadType) {
  mPayloadType = payloadType;
  if (mIsCallActive) return Readiness::kWithoutThread;
  if (initConverter(payloadType, kInitialPhoneFormat)) return Readiness::kReady;
  QEL_ERROR("startClient: Converter Init Failed");
  return Readiness::kFailed;
}

void PlatformAudio::Client::wake() {
  if (mExternalCb) mExternalCb->cb(PLATFORM_AUDIO_CANCEL_GET_DATA, nullptr);
  if (ScopedLock lock(mEndMutex); mLocalSockFd != kNoDescriptor) {
    const int result = sendPacket(m_pSilenceBuf->data(), QEL_EXIT_CMD_LOOP_LEN);
    QEL_INFO("Client::finish fd %d ret %d", mLocalSockFd.load(), result);
  }
}

bool PlatformAudio::Client::initConverter(int payloadType,
                                          const QelAudioStreamConfig& phoneFormat) {
  // sendData() uses the converter on any thread.
  ScopedLock lock(mEndMutex);
  return initConverterLocked(payloadType, phoneFormat);
}

bool PlatformAudio::Client::initConverterLocked(int payloadType,
                                                const QelAudioStreamConfig& phoneFormat) {
  QEL_INFO("Client::initConverter::Enter payload = %d Android SampleRate = %d,channel =%d",
           payloadType, phoneFormat.samplingRate, phoneFormat.nChannel);
  if (!m_pConverter) QEL_INFO("Client::initConverter::New Resampler");
  if (!m_pConvertBuf) QEL_INFO("Client::initConverter::New Resampler Buff");
  if (setUpConverter(TMMediaUtil::getStreamConfigFromPayload(payloadType), phoneFormat)) {
    return true;
  }
  QEL_ERROR("Client::initConverter : Resampler init Failed");
  return false;
}

void PlatformAudio::Client::serve() {
  Frame message;
  while (!mStop && connectToService()) {
    // A stop that came during the connect has sent no packet for the service to answer.
    Next next = mStop ? Next::kExit : Next::kGoOn;
    while (next == Next::kGoOn) next = serveOnce(message);

    QEL_INFO("PlatformAudio::Client: Loop Exit");
    disconnect();
    QEL_INFO("PlatformAudio::Client: device closed");
    if (next == Next::kExit) {
      QEL_INFO("PlatformAudio::Client: (flagExitLoop == QEL_TRUE)");
      break;
    }
    QEL_INFO("PlatformAudio::Client: Before Sleep Wait for Flinger to Start listen Again");
    usleep(kReconnectPauseUs);
  }
  QEL_INFO(" Joining thread");
  QEL_INFO(" Signalling Done");
}

PlatformAudio::Client::Next PlatformAudio::Client::serveOnce(Frame& message) {
  pollfd service{mLocalSockFd, POLLIN, 0};
  QEL_INFO("PlatformAudio::Client: Waiting select For Event Local=%d Wait=%d", service.fd,
           static_cast<int>(kStopPollPeriod.count()));
  const int ready = poll(&service, 1, std::chrono::milliseconds(kStopPollPeriod).count());
  if (mStop) {
    QEL_INFO("PlatformAudio::Client: Out of STOPPING iRetSel %d mStop %d", ready, mStop.load());
    return Next::kExit;
  }
  if (ready == 0) {
    QEL_INFO("PlatformAudio::Client: select Failed %s, %d", errorText(), ready);
    return Next::kGoOn;
  }
  if (ready < 0) {
    QEL_INFO("PlatformAudio::Client: FD_ISSET Failed");
    // The pause before a reconnection keeps a lasting failure from spinning.
    return errno == EINTR ? Next::kGoOn : Next::kReconnect;
  }
  if (service.revents & POLLIN) return readMessage(message);
  QEL_INFO("PlatformAudio::Client:Error; error_fds set mLocalSockFd=%d", service.fd);
  return Next::kReconnect;
}

PlatformAudio::Client::Next PlatformAudio::Client::readMessage(Frame& message) {
  const int length = receive(message);
  if (length == QEL_EXIT_CMD_LOOP_LEN) {
    QEL_INFO("PlatformAudio: Error; QEL_EXIT_CMD_LOOP_LEN");
    return Next::kExit;
  }
  if (length > 0) {
    handleAudioSubSystemEvents(message.data(), length);
    return Next::kGoOn;
  }
  if (length == 0) {
    QEL_INFO("PlatformAudio::Client: Error; No Data to read %s", errorText());
  } else {
    QEL_INFO("PlatformAudio::Client: Error; (nReadLen < 0) %s", errorText());
  }
  return Next::kReconnect;
}

bool PlatformAudio::Client::handleMessage(uint32_t id, ByteReader& fields, char* /*message*/) {
  switch (id) {
    case PLATFORM_AUDIO_MIC_OPEN:
    case PLATFORM_AUDIO_MIC_CLOSE:
      QEL_INFO("%s", id == PLATFORM_AUDIO_MIC_OPEN ? " PLATFORM_AUDIO_MIC_OPEN "
                                                   : " PLATFORM_AUDIO_MIC_ CLOSED");
      if (mExternalCb) mExternalCb->cb(static_cast<int>(id), nullptr);
      return true;
    case PLATFORM_AUDIO_GET_DATA:
      handleDataRequest(fields);
      return true;
    default:
      return false;
  }
}

void PlatformAudio::Client::handleDataRequest(ByteReader& fields) {
  fields.skip(sizeof(uint32_t));
  const auto wanted = fields.native<int32_t>();
  const auto rate = fields.native<uint32_t>();
  const auto channels = fields.native<uint32_t>();
  if (!fields.ok() || wanted < 0 || rate == 0 || channels == 0) {
    QEL_ERROR("PLATFORM_AUDIO_GET_DATA Invalid request: length %d rate %u channels %u", wanted,
              rate, channels);
    return;
  }
  QelAudioStreamConfig format = QelAudioStreamConfig::pcm(rate, channels);
  // Whole frames, or the channels of every later answer would change places.
  const int64_t frameBytes = int64_t{channels} * kPcmSampleBytes;
  const auto wholeBytes = static_cast<int>(wanted / frameBytes * frameBytes);
  const int payloadBytes = getConvertedFrameLen(wanted, format);
  if (const int longer = std::max(wanted, payloadBytes); longer >= AUDIO_BUFFER_MAX_LEN) {
    QEL_ERROR("PLATFORM_AUDIO_GET_DATA Req Length too long %d", longer);
    return;
  }
  format.sizeInBytesPerFrame = payloadBytes;

  PlatformAudioGetData request{&format, payloadBytes, m_pDataBuf->data(), 0, &mStop, mPayloadType};
  if (mExternalCb) {
    QEL_INFO(
        "PLATFORM_AUDIO_GET_DATA samplingRate=%d nChannel = %d isRaw = %d    "
        "sampleSizeInBytes = %d sizeInBytesPerFrame = %d reqLen=%d",
        rate, channels, format.isRaw, format.sampleSizeInBytes, payloadBytes, wanted);
    mExternalCb->cb(PLATFORM_AUDIO_GET_DATA, &request);
  } else {
    QEL_INFO("PLATFORM_AUDIO_GET_DATA      (mClientExternalCb == NULL)");
  }
  if (request.delivered > 0) {
    sendData(request.buffer, request.delivered, format);
  } else {
    sendSilence(wholeBytes);
  }
}

// The payload bytes that last as long as the whole frames of `len` bytes of the phone's format, in
// whole frames of the payload: a piece of one would exchange the channels of all that follows.
int PlatformAudio::Client::getConvertedFrameLen(int len,
                                                const QelAudioStreamConfig& phoneFormat) const {
  const QelAudioStreamConfig payload = TMMediaUtil::getStreamConfigFromPayload(mPayloadType);
  // A float would lose half of a stereo frame at some lengths.
  const double phoneFrames =
      std::floor(len / (static_cast<double>(phoneFormat.nChannel) * kPcmSampleBytes));
  const double payloadFrames = phoneFrames * payload.samplingRate / phoneFormat.samplingRate;
  const double samples = std::min(payloadFrames * payload.nChannel, kMostSamples);
  int bytes = 0;
  if (payload.isRaw) {
    const double wholeSamples =
        std::min(std::floor(payloadFrames) * payload.nChannel, kMostSamples);
    bytes = static_cast<int>(wholeSamples) * kPcmSampleBytes;
  } else if (mPayloadType == PAYLOAD_PCMU) {
    // To the nearest, and a half down.
    bytes = static_cast<int>(std::ceil(samples - 0.5));
  } else {
    QEL_INFO("Client::getConvertedFrameLen:: unhandled encoding format");
  }
  QEL_INFO(" getConvertedFrameLen = ret %d %f RTP [%d][%d][%f] Flinger [%d][%d][%f]", bytes,
           samples, payload.samplingRate, payload.nChannel, payloadFrames, phoneFormat.samplingRate,
           phoneFormat.nChannel, phoneFrames);
  return bytes;
}

void PlatformAudio::Client::sendData(char* buf, int len, const QelAudioStreamConfig& phoneFormat) {
  ScopedLock lock(mEndMutex);
  QEL_INFO(" Client::sendData:: sizeInBytes=%d mLocalSockFd=%d", len, mLocalSockFd.load());
  if (mLocalSockFd == kNoDescriptor) {
    QEL_INFO(" Client::sendData No Channel");
    return;
  }
  const QelAudioStreamConfig payload = TMMediaUtil::getStreamConfigFromPayload(mPayloadType);
  if (payload.isRaw) TMMediaUtil::convertEndianNess(buf, len);
  if (TMMediaUtil::isStreamConfigSame(payload, phoneFormat)) {
    QEL_INFO("Client::sendData:: No Resampling Needed");
  } else {
    len = convert(buf, len, payload, phoneFormat);
    if (len < 1) return;
    buf = m_pConvertBuf->data();
  }
  const int sent = sendPacket(buf, len);
  if (sent < 1) QEL_INFO(" Client::sendData::ret Error = %d %s", sent, errorText());
  QEL_INFO("Client::sendData:: ret = %d", sent);
}

void PlatformAudio::Client::sendData(char* buf, int len, int payloadType,
                                     const QelAudioStreamConfig& phoneFormat) {
  if (const int current = mPayloadType.exchange(payloadType); current != payloadType) {
    QEL_INFO("Client::sendData No Channel Cur %d New %d", current, payloadType);
    sendSilence(len);
  } else {
    sendData(buf, len, phoneFormat);
  }
}

// Returns the bytes in m_pConvertBuf, or 0.
int PlatformAudio::Client::convert(char* buf, int len, const QelAudioStreamConfig& payload,
                                   const QelAudioStreamConfig& phoneFormat) {
  if (!isConverterFor(payload, phoneFormat) && !initConverterLocked(mPayloadType, phoneFormat)) {
    QEL_ERROR("Client::sendData:: Resampler is NULL");
    return 0;
  }
  const int converted =
      m_pConverter->resampleClient(buf, len, m_pConvertBuf->data(), AUDIO_BUFFER_MAX_LEN);
  if (converted < 1) QEL_ERROR("Client::sendData  in Conversion");
  return converted;
}

void PlatformAudio::Client::sendSilence(int len) {
  ScopedLock lock(mEndMutex);
  if (mLocalSockFd == kNoDescriptor) {
    QEL_INFO("Client::sendData No Channel");
    return;
  }
  if (len > AUDIO_BUFFER_MAX_LEN) {
    QEL_ERROR("Client::sendSilence: (sizeInBytes > AUDIO_BUFFER_MAX_LEN)");
    len = AUDIO_BUFFER_MAX_LEN;
  }
  const int sent = sendPacket(m_pSilenceBuf->data(), len);
  QEL_INFO("Client:: sendSilence ret = %d", sent);
}

int PlatformAudio::Client::sendPacket(const char* bytes, int len) {
  if (len < 0) return QEL_FAILURE;
  return static_cast<int>(send(mLocalSockFd, bytes, len, MSG_DONTWAIT | MSG_NOSIGNAL));
}

void PlatformAudio::Client::logFailure(Step step) const {
  if (step == Step::kSocket) {
    QEL_ERROR("PlatformAudio::Client::socket error %d", errno);
  } else if (step == Step::kBind) {
    QEL_ERROR("PlatformAudio::bind error %d", errno);
  } else {
    QEL_ERROR("PlatformAudio::Client::connect error %s", errorText());
  }
}
