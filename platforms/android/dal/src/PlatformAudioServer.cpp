#include "PlatformAudioServer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "ErrorText.h"
#include "Logging.h"
#include "QelDeviceMngr.h"

QEL_LOG_MODULE(QEL_MOD_DAL);

namespace {

// What the audio service plays, whatever a message's format word says.
constexpr auto kPhoneFormat = QelAudioStreamConfig::pcm(48000, 2);
constexpr int kPhoneFrameBytes = kPhoneFormat.nChannel * kPcmSampleBytes;

constexpr PlatformAudio::End::Texts kTexts{
    "startServer",
    ":Server::finish Not Wait for thread",
    ":Server::finish Wait Stopping thread",
    ":Server::finish Done Stopping thread",
};

}  // namespace

PlatformAudio::Server::Server(const std::atomic<bool>& isCallActive)
    : End("AudioServer", "appaudioserver", "audio_server", kTexts, lock_order::kAudioServerControl,
          isCallActive) {}

PlatformAudio::Server::~Server() { release(); }

void PlatformAudio::Server::route(bool on) {
  if (QelDeviceMngr* device = QelDeviceMngr::getInstance()) device->handleRTPServer(on);
}

PlatformAudio::End::Readiness PlatformAudio::Server::prepare(int payloadType) {
  if (initConverter(payloadType)) return Readiness::kReady;
  QEL_ERROR("startServer: Converter Init Failed");
  return Readiness::kFailed;
}

// mStop is set: the thread looks at it after it has published mEventFd, so it cannot miss both.
void PlatformAudio::Server::wake() {
  if (ScopedLock lock(mEndMutex); mEventFd != kNoDescriptor) {
    const int result = eventfd_write(mEventFd, 1);
    QEL_INFO(":Server::finish fd %d s %d", mEventFd.load(), result);
  }
}

bool PlatformAudio::Server::initConverter(int payloadType) {
  mPayloadType = payloadType;
  if (setUpConverter(kPhoneFormat, TMMediaUtil::getStreamConfigFromPayload(payloadType))) {
    return true;
  }
  QEL_ERROR("initConverter : Resampler init Failed");
  return false;
}

void PlatformAudio::Server::serve() {
  if (connectToService()) {
    mEventFd = eventfd(0, EFD_CLOEXEC);
    QEL_INFO("PlatformAudio ::Server::connect Success mLocalSockFd %d , mEventFd: %d",
             mLocalSockFd.load(), mEventFd.load());
    // Without the eventfd nothing could wake the thread.
    bool serving = mEventFd != kNoDescriptor;
    if (!serving) QEL_ERROR("PlatformAudio::Server::eventfd error %s", errorText());
    Frame message;
    while (serving && !mStop) serving = serveOnce(message);

    QEL_INFO("PlatformAudio: Server::Loop Exit");
    disconnect();
    QEL_INFO("PlatformAudio: Server::device closed");
    if (ScopedLock lock(mEndMutex); mEventFd != kNoDescriptor) {
      close(mEventFd.exchange(kNoDescriptor));
    }
    QEL_INFO("PlatformAudio: Server::eventfd closed");
  }
  QEL_INFO("PlatformAudio::Server:: Signalling Done");
}

// Returns whether to go on.
bool PlatformAudio::Server::serveOnce(Frame& message) {
  QEL_INFO("PlatformAudio:Server::Waiting select For Event");
  pollfd watched[] = {{mLocalSockFd, POLLIN, 0}, {mEventFd, POLLIN, 0}};
  const auto& [service, stopRequest] = watched;
  if (poll(watched, std::size(watched), -1) < 0 && errno == EINTR) return true;

  if (service.revents & POLLIN) return readMessage(message);
  if (service.revents != 0) {
    QEL_INFO("PlatformAudio: Server::Error; error_fds set mLocalSockFd=%d", service.fd);
  } else if (stopRequest.revents & POLLIN) {
    eventfd_t count = 0;
    const long result = read(stopRequest.fd, &count, sizeof count);
    QEL_INFO("PlatformAudio: Server::Event on mEventFd=%d, ret:%ld", stopRequest.fd, result);
  } else {
    QEL_INFO("PlatformAudio:Server:: FD_ISSET Unhandled");
  }
  return false;
}

bool PlatformAudio::Server::readMessage(Frame& message) {
  const int length = receive(message);
  if (length >= kMessageHeaderBytes) {
    handleAudioSubSystemEvents(message.data(), length);
    return true;
  }
  if (length == 0) {
    QEL_INFO("PlatformAudio: Server::Error; No Data to read");
  } else if (length < 0) {
    QEL_INFO("PlatformAudio: Server::Error; (nReadLen < 0)");
  } else {
    QEL_INFO("PlatformAudio: Server::Error; nReadLen %d", length);
  }
  return false;
}

bool PlatformAudio::Server::handleMessage(uint32_t id, ByteReader& fields, char* message) {
  switch (id) {
    case PLATFORM_AUDIO_MEDIA_DATA:
      handleMediaData(fields, message);
      return true;
    case PLATFORM_AUDIO_END_STREAM:
      if (mExternalCb) mExternalCb->cb(PLATFORM_AUDIO_END_STREAM, nullptr);
      return true;
    default:
      return false;
  }
}

void PlatformAudio::Server::handleMediaData(ByteReader& fields, char* message) {
  if (mIsCallActive) {
    QEL_ERROR("handleAudioSubSystemEvents : (mIsCallActive == QEL_TRUE)");
    return;
  }
  ScopedLock lock(mMediaDataMutex);
  PlatformAudioMediaData frame;
  frame.format = fields.native<uint32_t>();
  frame.length = fields.native<int32_t>();
  frame.opaque64 = fields.native<uint64_t>();
  frame.opaque32 = fields.native<uint32_t>();
  frame.data = message + fields.position();
  QEL_INFO("PLATFORM_AUDIO_MEDIA_DATA : format[%d] Len[%d] ", frame.format, frame.length);
  if (frame.length < 0 || !fields.take(frame.length)) {
    QEL_ERROR("PLATFORM_AUDIO_MEDIA_DATA Invalid Length %d", frame.length);
    return;
  }
  // A piece of a sample would shift every later one, and swap the channels.
  if (const int rest = frame.length % kPhoneFrameBytes; rest != 0) {
    QEL_WARN("PLATFORM_AUDIO_MEDIA_DATA Dropping the last %d bytes, which are no whole sample",
             rest);
    frame.length -= rest;
    if (frame.length == 0) return;
  }
  if (!convert(frame)) {
    QEL_INFO(" PLATFORM_AUDIO_MEDIA_DATA: Convertion failed");
  } else if (mExternalCb) {
    mExternalCb->cb(PLATFORM_AUDIO_MEDIA_DATA, &frame);
  }
}

// The converter is set up by the start, and both its formats are fixed until the next.
bool PlatformAudio::Server::convert(PlatformAudioMediaData& frame) {
  QEL_INFO("Server:: convert len = %d ", frame.length);
  const QelAudioStreamConfig payload = TMMediaUtil::getStreamConfigFromPayload(mPayloadType);
  if (TMMediaUtil::isStreamConfigSame(kPhoneFormat, payload)) {
    QEL_INFO("Server::convert:: No Resampling Needed");
  } else if (!m_pConverter) {
    QEL_ERROR("Client::convert:: Resampler is NULL");
    return false;
  } else {
    frame.length = m_pConverter->resampleServer(frame.data, frame.length, m_pConvertBuf->data(),
                                                AUDIO_BUFFER_MAX_LEN);
    frame.data = m_pConvertBuf->data();
    if (frame.length < 1) {
      QEL_ERROR("Error in Conversion");
      return false;
    }
  }
  if (payload.isRaw) TMMediaUtil::convertEndianNess(frame.data, frame.length);
  QEL_INFO("Server::convert : Exit len %d", frame.length);
  return true;
}

void PlatformAudio::Server::logFailure(Step step) const {
  if (step == Step::kSocket) {
    QEL_ERROR("PlatformAudio::Server::socket error %d", errno);
  } else if (step == Step::kBind) {
    QEL_ERROR("PlatformAudio::Server::bind error %d %s", errno, errorText());
  } else {
    QEL_ERROR("PlatformAudio::Server::connect error %d %s", errno, errorText());
  }
}
