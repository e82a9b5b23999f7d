#include "PlatformAudioEnd.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>

#include "BuildSettings.h"
#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_DAL);

namespace {

static_assert(sizeof settings::kAudioSocketDir + sizeof "appaudioserver" <=
                  sizeof sockaddr_un::sun_path,
              "The audio service's folder is too long for a socket address");

std::string socketPath(const char* name) {
  return std::string(settings::kAudioSocketDir) + '/' + name;
}

// `call` is bind() or connect().
template <class Call>
bool withAddress(Call call, int descriptor, const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  return call(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

PlatformAudio::End::End(const char* threadName, const char* ownSocket, const char* serviceSocket,
                        const Texts& texts, LockRank controlRank,
                        const std::atomic<bool>& isCallActive)
    : PlatformThread(threadName),
      mIsCallActive(isCallActive),
      mControlMutex(controlRank),
      mTexts(texts),
      mOwnPath(socketPath(ownSocket)),
      mServicePath(socketPath(serviceSocket)) {}

int PlatformAudio::End::start(Callback* cb, int payloadType) {
  ScopedLock lock(mControlMutex);
  return startLocked(cb, payloadType);
}

void PlatformAudio::End::stop() {
  ScopedLock lock(mControlMutex);
  route(false);
  finishLocked();
  mExternalCb = nullptr;
}

void PlatformAudio::End::release() {
  ScopedLock lock(mControlMutex);
  finishLocked();
  mExternalCb = nullptr;
}

int PlatformAudio::End::startLocked(Callback* cb, int payloadType) {
  QEL_INFO(" %s PayloadType  =%d", mTexts.startName, payloadType);
  route(true);
  if (isJoinable()) finishLocked();
  mExternalCb = cb;
  switch (prepare(payloadType)) {
    case Readiness::kFailed:
      return QEL_FAILURE;
    case Readiness::kWithoutThread:
      return QEL_SUCCESS;
    case Readiness::kReady:
      break;
  }
  return startThread();
}

void PlatformAudio::End::finishLocked() {
  mStop = true;
  wake();
  QEL_INFO("%s", mThreadEnded ? mTexts.notWaiting : mTexts.waiting);
  joinEnd();
  QEL_INFO("%s", mTexts.stopped);
}

int PlatformAudio::End::startThread() {
  mThreadEnded = false;
  if (createThread(*this) == QEL_SUCCESS) return QEL_SUCCESS;
  mThreadEnded = true;
  return QEL_FAILURE;
}

void PlatformAudio::End::joinEnd() {
  if (isJoinable()) joinThread(nullptr);
  mStop = false;
}

void PlatformAudio::End::run() {
  serve();
  mThreadEnded = true;
}

bool PlatformAudio::End::connectToService() {
  unlink(mOwnPath.c_str());
  const int descriptor = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (descriptor < 0) {
    logFailure(Step::kSocket);
    return false;
  }
  if (!withAddress(bind, descriptor, mOwnPath)) {
    logFailure(Step::kBind);
  } else if (!connectSocket(descriptor)) {
    logFailure(Step::kConnect);
  } else {
    ScopedLock lock(mEndMutex);
    mLocalSockFd = descriptor;
    return true;
  }
  close(descriptor);
  unlink(mOwnPath.c_str());
  return false;
}

bool PlatformAudio::End::connectSocket(int descriptor) {
  // A connect waits for as long as the service's backlog is full; this cuts that into periods.
  const timeval period{kStopPollPeriod.count(), 0};
  if (setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &period, sizeof period) != 0) return false;
  while (!withAddress(connect, descriptor, mServicePath)) {
    if (mStop || (errno != EAGAIN && errno != EINTR)) return false;
  }
  return true;
}

void PlatformAudio::End::disconnect() {
  ScopedLock lock(mEndMutex);
  close(mLocalSockFd.exchange(kNoDescriptor));
  unlink(mOwnPath.c_str());
}

int PlatformAudio::End::receive(Frame& message) const {
  return static_cast<int>(recv(mLocalSockFd, message.data(), message.size(), MSG_DONTWAIT));
}

void PlatformAudio::End::handleAudioSubSystemEvents(char* message, int length) {
  QEL_INFO("handleAudioSubSystemEvents : Enter len=%d", length);
  if (length < kMessageHeaderBytes) {
    QEL_ERROR("handleAudioSubSystemEvents : Invalid Length %d", length);
    return;
  }
  ByteReader fields(message, length);
  const auto id = fields.native<uint32_t>();
  fields.skip(kMessageHeaderBytes - sizeof id);
  if (!handleMessage(id, fields, message)) QEL_INFO("handleAudioSubSystemEvents UNHANDLED ");
}

bool PlatformAudio::End::setUpConverter(const QelAudioStreamConfig& in,
                                        const QelAudioStreamConfig& out) {
  if (!m_pConverter) m_pConverter = std::make_unique<TMMediaConverter>();
  if (!m_pConvertBuf) m_pConvertBuf = std::make_unique<Frame>();
  m_pConverter->deInit();
  if (m_pConverter->init(in, out) == QEL_SUCCESS) return true;
  m_pConverter.reset();
  m_pConvertBuf.reset();
  return false;
}

bool PlatformAudio::End::isConverterFor(const QelAudioStreamConfig& in,
                                        const QelAudioStreamConfig& out) const {
  return m_pConverter &&
         TMMediaUtil::isStreamConfigSame(m_pConverter->getInputStreamConfig(), in) &&
         TMMediaUtil::isStreamConfigSame(m_pConverter->getOutputStreamConfig(), out);
}
