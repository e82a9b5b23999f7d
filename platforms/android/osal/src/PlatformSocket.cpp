#include "PlatformSocket.h"

#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "ErrorText.h"
#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_PLATFORM);

namespace {

constexpr int kMaxSendRetries = 3;
constexpr useconds_t kSendRetryPauseUs = 10'000;

// The kernel lets nobody read a socket while it copies what one send() was given, and a sender that
// comes straight back gets in first again. A touch would wait for a whole frame, so long messages
// go in slices, and give way between them. Each fits one of the kernel's 64 KiB packets: a slice
// that spills over costs a fifth of the throughput.
constexpr int kSendSliceBytes = 60 * 1024;

// The host's signal handlers may interrupt any of the library's threads.
template <class Call>
auto uninterrupted(Call call) {
  auto result = call();
  while (result < 0 && errno == EINTR) result = call();
  return result;
}

// Room for the IPv4 address that a system call returns.
struct ReturnedAddress {
  sockaddr address{};
  socklen_t length = sizeof address;
};

}  // namespace

void SocketCloser::operator()(PlatformSocket* socket) const {
  socket->closeSocket();
  delete socket;
}

bool PlatformSocket::openSocket(int domain, int type, int protocol) {
  if (isOpen()) {
    QEL_ERROR("PlatformSocket::openSocket failed - socket is already created");
    return false;
  }
  // A program that the host starts must not inherit the library's ports.
  mDescriptor = ::socket(domain, type | SOCK_CLOEXEC, protocol);
  if (!isOpen()) {
    QEL_ERROR("PlatformSocket::openSocket failed: %s", errorText());
    return false;
  }
  QEL_INFO("PlatformSocket::openSocket success: %d", getSockFd());
  return true;
}

bool PlatformSocket::closeSocket() {
  ScopedLock lock(mMutex);
  const int descriptor = mDescriptor.exchange(kNoDescriptor);
  if (descriptor == kNoDescriptor) return false;
  QEL_INFO("PlatformSocket::closeSocket success: %d", descriptor);
  if (::close(descriptor) != 0) QEL_ERROR("PlatformSocket::close failed");
  return true;
}

bool PlatformSocket::bind(const PlatformSocketAddr& address) {
  if (!isOpen()) return false;
  if (::bind(mDescriptor, address.getSocketAddr(), address.getSockAddrLength()) != 0) {
    QEL_ERROR("PlatformSocket::bind failed %s", errorText());
    return false;
  }
  QEL_INFO("PlatformSocket::bind success: %d", getSockFd());
  return true;
}

bool PlatformSocket::listen(int backlog) {
  if (!isOpen()) return false;
  if (::listen(mDescriptor, backlog) != 0) {
    QEL_ERROR("PlatformSocket::listen failed %s", errorText());
    return false;
  }
  QEL_INFO("PlatformSocket::listen success: %d", getSockFd());
  return true;
}

bool PlatformSocket::connect(const PlatformSocketAddr& address) {
  if (!isOpen()) return false;
  if (::connect(mDescriptor, address.getSocketAddr(), address.getSockAddrLength()) != 0) {
    QEL_ERROR("PlatformSocket::connect failed %s", errorText());
    return false;
  }
  QEL_INFO("PlatformSocket::connect success for sockfd %d", getSockFd());
  return true;
}

OwnedSocket PlatformSocket::accept(PlatformSocketAddr& peer) {
  int listening = 0;
  socklen_t size = sizeof listening;
  if (getsockopt(mDescriptor, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0) return nullptr;
  if (!listening) {
    errno = EINVAL;
    return nullptr;
  }

  ReturnedAddress from;
  const int descriptor = uninterrupted(
      [&] { return ::accept4(mDescriptor, &from.address, &from.length, SOCK_CLOEXEC); });
  if (descriptor < 0) {
    QEL_ERROR("PlatformSocket::accept new connection failed: %s", errorText());
    return nullptr;
  }
  QEL_INFO("PlatformSocket::accept success:new fd %d", descriptor);
  peer.init(from.address);
  return OwnedSocket(new PlatformSocket(descriptor));
}

bool PlatformSocket::sendStream(const void* buffer, int length, int flags, int* sent) {
  QEL_INFO("Enter PlatformSocket::sendStream: sockfd: %d", getSockFd());
  int ownCount = 0;
  int& done = sent ? *sent : ownCount;
  done = 0;
  if (!isOpen() || length < 0) return false;

  const auto* bytes = static_cast<const char*>(buffer);
  int retries = 0;
  while (done < length) {
    if (done > 0) giveWayToQuickRead();
    const int slice = std::min(length - done, kSendSliceBytes);
    const auto count = static_cast<int>(uninterrupted(
        [&] { return ::send(mDescriptor, bytes + done, slice, flags | MSG_NOSIGNAL); }));
    if (count >= 0) {
      done += count;
      if (count < slice) {
        QEL_INFO("sent partial! will send the rest! send ret: %d << i32_msgLen:%d", count, length);
      }
      continue;
    }
    QEL_ERROR("PlatformSocket::sendStream failed: %s", errorText());
    if (errno != EAGAIN || retries == kMaxSendRetries) return false;
    QEL_ERROR("PlatformSocket::sendStream failed: so retrying %d", retries);
    ++retries;
    usleep(kSendRetryPauseUs);
  }
  QEL_INFO("PlatformSocket::sendStream success for sockfd %d", getSockFd());
  return true;
}

void PlatformSocket::giveWayToQuickRead() { ScopedLock lock(mQuickReadMutex); }

int PlatformSocket::sendWhatFits(const void* buffer, int length, int flags) {
  if (!isOpen() || length < 0) return -1;
  const int slice = std::min(length, kSendSliceBytes);
  const auto count = static_cast<int>(uninterrupted(
      [&] { return ::send(mDescriptor, buffer, slice, flags | MSG_DONTWAIT | MSG_NOSIGNAL); }));
  if (count >= 0) return count;
  if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
  QEL_ERROR("PlatformSocket::sendStream failed: %s", errorText());
  return -1;
}

int PlatformSocket::recvStream(void* buffer, int length, int flags) {
  ScopedLock lock(mMutex);
  if (!isOpen()) {
    errno = EBADF;
    return -1;
  }
  std::optional<ScopedLock> quickRead;
  if (flags & MSG_DONTWAIT) quickRead.emplace(mQuickReadMutex);
  const ssize_t count = uninterrupted([&] { return ::recv(mDescriptor, buffer, length, flags); });
  if (count < 0) {
    QEL_ERROR("PlatformSocket::recvStream failed %s", errorText());
  } else {
    QEL_INFO("PlatformSocket::recvStream success for sockfd %d", getSockFd());
  }
  return static_cast<int>(count);
}

bool PlatformSocket::sendDgram(const void* buffer, int length, unsigned flags,
                               const PlatformSocketAddr& to) {
  if (!isOpen()) return false;
  const ssize_t count = uninterrupted([&] {
    return ::sendto(mDescriptor, buffer, length, static_cast<int>(flags) | MSG_NOSIGNAL,
                    to.getSocketAddr(), to.getSockAddrLength());
  });
  if (count != length) {
    QEL_WARN("PlatformSocket::sendDgram failed %s", errorText());
    return false;
  }
  QEL_INFO("PlatformSocket::sendDgram success for sockfd %d ip %s port %d len %d", getSockFd(),
           to.getIP() ? to.getIP() : "", to.getPort(), length);
  return true;
}

int PlatformSocket::recvDgram(void* buffer, int length, unsigned flags, PlatformSocketAddr& from) {
  if (!isOpen()) return -1;
  ReturnedAddress sender;
  const ssize_t count = uninterrupted([&] {
    return ::recvfrom(mDescriptor, buffer, length, static_cast<int>(flags), &sender.address,
                      &sender.length);
  });
  from.init(sender.address);
  return static_cast<int>(count);
}

bool PlatformSocket::shutdownSend() { return isOpen() && ::shutdown(mDescriptor, SHUT_WR) == 0; }

bool PlatformSocket::shutdownRecv() { return isOpen() && ::shutdown(mDescriptor, SHUT_RD) == 0; }

bool PlatformSocket::shutdown() { return isOpen() && ::shutdown(mDescriptor, SHUT_RDWR) == 0; }

bool PlatformSocket::setOptionReuseAddr(int on) {
  const int value = on != 0;
  if (setsockopt(mDescriptor, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) != 0) {
    QEL_ERROR("PlatformSocket::setOptionReuseAddr failed %s", errorText());
    return false;
  }
  QEL_INFO("PlatformSocket::setOptionReuseAddr: Success");
  return true;
}

bool PlatformSocket::setOptionBufSize(unsigned bytes) {
  QEL_INFO("PlatformSocket::setOptionBufSize: Buffer Value: %d", bytes);
  if (setsockopt(mDescriptor, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) != 0) {
    QEL_ERROR("PlatformSocket::setOptionBufSize failed %s", errorText());
    return false;
  }
  QEL_INFO("PlatformSocket::setOptionBufSize: Success");
  return true;
}

bool PlatformSocket::setSockOption(int level, int name, const void* value, unsigned length) {
  QEL_INFO("PlatformSocket::setSockOption: %d", name);
  return applyOption(level, name, value, length);
}

bool PlatformSocket::setSockTimeOut(int option, unsigned milliseconds) {
  QEL_INFO("PlatformSocket::setSockTimeOut: %d", option);
  const timeval timeout{milliseconds / 1000, suseconds_t{milliseconds % 1000} * 1000};
  return applyOption(SOL_SOCKET, option, &timeout, sizeof timeout);
}

bool PlatformSocket::applyOption(int level, int name, const void* value, unsigned length) {
  if (setsockopt(mDescriptor, level, name, value, length) != 0) {
    QEL_ERROR("PlatformSocket::setSockOption failed %s", errorText());
    return false;
  }
  QEL_INFO("PlatformSocket::setSockOption: Success");
  return true;
}

bool PlatformSocket::getPeerName(PlatformSocketAddr& peer) const {
  ReturnedAddress name;
  if (getpeername(mDescriptor, &name.address, &name.length) != 0) return false;
  peer.init(name.address);
  return true;
}

bool PlatformSocket::getHostName(char* name) const {
  if (!name || !isOpen() || gethostname(name, kHostNameBytes) != 0) return false;
  name[kHostNameBytes - 1] = '\0';
  return true;
}

std::optional<PlatformSocketAddr> PlatformSocket::getSockName() const {
  if (!isOpen()) {
    QEL_ERROR("PlatformSocket::getSockName failed INVALID FD");
    return std::nullopt;
  }
  ReturnedAddress name;
  if (getsockname(mDescriptor, &name.address, &name.length) != 0) {
    QEL_ERROR("PlatformSocket::getSockName failed %s", errorText());
    return std::nullopt;
  }
  const PlatformSocketAddr local(name.address);
  QEL_INFO("PlatformSocket::getSockName  %s:%d", local.getIP(), local.getPort());
  return local;
}
