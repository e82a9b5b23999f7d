#include "PlatformNwkPoller.h"

#include <algorithm>
#include <string_view>

#include "BuildSettings.h"
#include "EventData.h"
#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_PLATFORM);

namespace {

constexpr char kWakeIp[] = "127.0.0.1";
constexpr std::string_view kWakeText = "DummyInfo";
constexpr int kMaxWakeBytes = 31;
// Bounds the wait for a wake datagram, whose loss would only delay the freeing of a port.
constexpr std::chrono::seconds kWakePatience{1};

bool fitsDescriptorSet(int descriptor) { return descriptor >= 0 && descriptor < FD_SETSIZE; }

// Set for the whole of the poller thread's run().
thread_local bool tOnPollerThread = false;

}  // namespace

PlatformNwkPoller* PlatformNwkPoller::createInstance() { return Instance::acquire(); }

PlatformNwkPoller* PlatformNwkPoller::getInstance() { return Instance::get(); }

void PlatformNwkPoller::releaseInstance() { Instance::release(); }

PlatformNwkPoller::PlatformNwkPoller() : PlatformThread("NWKPOLLER") {}

bool PlatformNwkPoller::openWakeSocket() {
  QEL_TRACE();
  return bindWakeSocket() && addEvtHandler(&mWakeSocket, this) == QEL_SUCCESS;
}

bool PlatformNwkPoller::start() {
  QEL_TRACE();
  ScopedLock lock(mMutex);
  mStop = !mWakeSocket.isOpen() || createThread(*this) != QEL_SUCCESS;
  return !mStop;
}

bool PlatformNwkPoller::bindWakeSocket() {
  QEL_INFO("Dummy Socket IP: %s", kWakeIp);
  if (!mWakeSocket.openSocket(AF_INET, SOCK_DGRAM, 0)) return false;
  // Without address reuse no other socket can bind the port, so none can take the wake datagrams
  // or send its own from there.
  if (!mWakeSocket.setOptionReuseAddr(false))
    QEL_ERROR("Dummy Socket setOptionReuseAddr is failed");
  if (!mWakeSocket.bind(PlatformSocketAddr(kWakeIp, settings::kWakePort))) return false;
  const std::optional<PlatformSocketAddr> bound = mWakeSocket.getSockName();
  if (!bound) return false;
  mWakeAddress = *bound;
  QEL_INFO("Dummy Socket Port: %d", mWakeAddress.getPort());
  // Connected to itself, the socket takes no datagram from any other port.
  if (!mWakeSocket.connect(mWakeAddress)) {
    QEL_ERROR("Dummy Socket connect is failed");
    return false;
  }
  return true;
}

void PlatformNwkPoller::stop() {
  QEL_DEBUG("stop");
  const bool running = isJoinable();
  {
    ScopedLock lock(mMutex);
    mStop = true;
    if (running) breakSelect();
  }
  if (running) {
    // The datagram can go astray; a socket that is shut down is readable for certain.
    mWakeSocket.shutdownRecv();
    joinThread(nullptr);
  }
  removeEvtHandler(&mWakeSocket, this);
  // Under the lock, so that no registration wakes the thread through a descriptor that is closed,
  // and may already be another socket's.
  ScopedLock lock(mMutex);
  if (!mWakeSocket.closeSocket()) QEL_ERROR("PlatformNwkPoller:: stop closeSocket failed");
  mWakeAddress = PlatformSocketAddr();
  QEL_DEBUG("stop exit");
}

bool PlatformNwkPoller::isRunning() const {
  ScopedLock lock(mMutex);
  return !mStop;
}

bool PlatformNwkPoller::isPollerThread() { return tOnPollerThread; }

int PlatformNwkPoller::addEvtHandler(PlatformSocket* socket, Listener* listener) {
  const int descriptor = socket->getSockFd();
  QEL_INFO("current Socket Fd: %d", descriptor);
  if (descriptor == PlatformSocket::kNoDescriptor) return QEL_FAILURE;
  if (!fitsDescriptorSet(descriptor)) {
    QEL_ERROR("PlatformNwkPoller::addEvtHandler descriptor %d is too high", descriptor);
    return QEL_FAILURE;
  }
  ScopedLock lock(mMutex);
  // Without its wake socket the poller has stopped, or never started, and would not watch it.
  if (!mWakeSocket.isOpen()) {
    QEL_ERROR("PlatformNwkPoller::addEvtHandler the poller is not running");
    return QEL_FAILURE;
  }
  if (addEventListener(descriptor, listener) != QEL_SUCCESS) {
    QEL_ERROR("PlatformNwkPoller::addEvtHandler addEventListener failed");
    return QEL_FAILURE;
  }
  m_i32MaxFds = std::max(m_i32MaxFds, descriptor);
  QEL_INFO("m_i32MaxFds: %d", m_i32MaxFds);
  FD_SET(descriptor, &mReadSet);
  mRegistrations.push_back({descriptor, mNextSerial++});
  breakSelect();
  return QEL_SUCCESS;
}

void PlatformNwkPoller::removeEvtHandler(PlatformSocket* socket, Listener* /*listener*/) {
  const int descriptor = socket->getSockFd();
  if (!fitsDescriptorSet(descriptor)) return;

  ScopedLock lock(mMutex);
  FD_CLR(descriptor, &mReadSet);
  const auto matches = [&](const Registration& entry) { return entry.descriptor == descriptor; };
  mRegistrations.erase(std::remove_if(mRegistrations.begin(), mRegistrations.end(), matches),
                       mRegistrations.end());
  if (removeEventListener(descriptor) != QEL_SUCCESS) {
    QEL_ERROR("PlatformNwkPoller::removeEvtHandler removeEventListener failed");
  }
  if (mPollerThread && !pthread_equal(*mPollerThread, pthread_self())) {
    waitUntilUnused(descriptor, breakSelect());
  }
}

void PlatformNwkPoller::waitUntilUnused(int descriptor, bool wakeSent) {
  // A select() keeps its sockets alive, so until it returns, closing one would not free its port.
  const timespec deadline = PlatformMutex::deadlineAfter(kWakePatience);
  bool patient = wakeSent;
  while (patient && FD_ISSET(descriptor, &mSelecting)) patient = mMutex.condTimedWait(&deadline);
  while (mDelivering == descriptor) mMutex.condWait();
}

bool PlatformNwkPoller::breakSelect() {
  QEL_INFO("PlatformNwkPoller::breakSelect: Sending Dummy Msg");
  const bool sent =
      mWakeSocket.sendDgram(kWakeText.data(), kWakeText.size(), MSG_DONTWAIT, mWakeAddress);
  if (!sent) QEL_ERROR("PlatformNwkPoller::breakSelect: sendDgram failed");
  return sent;
}

void PlatformNwkPoller::handleEvents(int /*eventId*/, void* data) {
  if (fromEventData(data) != EVT_READ) {
    QEL_ERROR("Unhandled message received");
    return;
  }
  char text[kMaxWakeBytes + 1] = {};
  PlatformSocketAddr sender;
  if (mWakeSocket.recvDgram(text, kMaxWakeBytes, MSG_DONTWAIT, sender) > 0) {
    QEL_INFO("PlatformNwkPoller::handleEvents: Msg Rxed: %s", text);
  } else if (isRunning()) {
    QEL_ERROR("PlatformNwkPoller::handleEvents: Msg Rx failed");
  }
}

void PlatformNwkPoller::run() {
  QEL_TRACE();
  tOnPollerThread = true;
  {
    ScopedLock lock(mMutex);
    mPollerThread = pthread_self();
  }
  std::vector<Registration> readable;
  while (waitForReadable(readable)) {
    for (const Registration& registration : readable) deliver(registration);
  }
  ScopedLock lock(mMutex);
  mPollerThread.reset();
  tOnPollerThread = false;
}

// Returns false when the poller is stopping.
bool PlatformNwkPoller::waitForReadable(std::vector<Registration>& readable) {
  fd_set set;
  int maxDescriptor;
  uint64_t firstUnwatchedSerial;
  {
    ScopedLock lock(mMutex);
    if (mStop) return false;
    set = mSelecting = mReadSet;
    maxDescriptor = m_i32MaxFds;
    firstUnwatchedSerial = mNextSerial;
  }

  QEL_INFO("PlatformNwkPoller::run: m_i32MaxFds: %d", maxDescriptor);
  const int count = select(maxDescriptor + 1, &set, nullptr, nullptr, nullptr);

  ScopedLock lock(mMutex);
  FD_ZERO(&mSelecting);
  mMutex.condBroadcast();
  readable.clear();
  if (count < 0) return true;
  QEL_INFO("PlatformNwkPoller::run: select happened successfully");
  for (const Registration& registration : mRegistrations) {
    if (registration.serial < firstUnwatchedSerial && FD_ISSET(registration.descriptor, &set)) {
      QEL_INFO("PlatformNwkPoller::run: Enter Read");
      readable.push_back(registration);
    }
  }
  return true;
}

void PlatformNwkPoller::deliver(const Registration& registration) {
  QEL_INFO("PlatformNwkPoller::run: Read Notification fd = %d", registration.descriptor);
  Listener* listener = beginDelivery(registration);
  if (!listener) {
    QEL_ERROR("PlatformNwkPoller::run: notifyListeners failed");
    return;
  }
  listener->handleEvents(registration.descriptor, toEventData(EVT_READ));

  ScopedLock lock(mMutex);
  mDelivering = PlatformSocket::kNoDescriptor;
  mMutex.condBroadcast();
}

// Null when the socket has been removed since it was seen readable.
Listener* PlatformNwkPoller::beginDelivery(const Registration& registration) {
  ScopedLock lock(mMutex);
  const auto same = [&](const Registration& entry) { return entry.serial == registration.serial; };
  if (std::none_of(mRegistrations.begin(), mRegistrations.end(), same)) return nullptr;
  Listener* listener = findListener(registration.descriptor);
  if (listener) mDelivering = registration.descriptor;
  return listener;
}
