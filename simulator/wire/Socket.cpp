/*
 * Wraps the blocking socket calls so that they retry after a signal and give up after a time-out.
 * Most failures become a Failure through check(), which reads errno and so must come right after
 * the call. send() and receive() leave the result to their caller instead.
 */
#include "Socket.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "Monitor.h"

namespace sim {
namespace {

// A socket with a time-out is not restarted after a signal, whatever its handler asked for.
template <class Call>
auto uninterrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

}  // namespace

sockaddr_in ipAddress(const std::string& address, uint16_t port) {
  sockaddr_in result{};
  result.sin_family = AF_INET;
  result.sin_port = htons(port);
  // inet_pton() returns 0 for malformed text without setting errno, so check() would not do here.
  if (inet_pton(AF_INET, address.c_str(), &result.sin_addr) != 1) {
    fail("\"", address, "\" is no IPv4 address");
  }
  return result;
}

void check(long result, const char* doing) {
  if (result >= 0) return;
  // This is the error that a blocking socket gives when its send or receive time-out expires.
  if (errno == EAGAIN) fail("timed out ", doing);
  fail(doing, " failed: ", std::generic_category().message(errno));
}

Socket::Socket(int family, int type) : Socket(::socket(family, type | SOCK_CLOEXEC, 0)) {}

Socket::Socket(int descriptor) : mDescriptor(descriptor) {
  check(descriptor, "opening a socket");
  setPatience(kPatience);
}

Socket& Socket::operator=(Socket&& other) noexcept {
  // The old descriptor moves into the other socket, whose destructor closes it.
  std::swap(mDescriptor, other.mDescriptor);
  return *this;
}

uint16_t Socket::port() const {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  check(getsockname(mDescriptor, reinterpret_cast<sockaddr*>(&address), &size), "reading a port");
  return ntohs(address.sin_port);
}

void Socket::setPatience(std::chrono::milliseconds patience) {
  // Split into seconds and microseconds: 1500 ms become 1 s and 500000 us.
  const timeval limit{patience.count() / 1000, patience.count() % 1000 * 1000};
  setOption(SOL_SOCKET, SO_RCVTIMEO, limit);
  setOption(SOL_SOCKET, SO_SNDTIMEO, limit);
}

Socket Socket::accept() {
  // A failed accept gives -1, which the constructor rejects.
  return Socket(
      uninterrupted([&] { return ::accept4(mDescriptor, nullptr, nullptr, SOCK_CLOEXEC); }));
}

void Socket::close() {
  // The descriptor becomes -1, so a second close, or one after a move, does nothing.
  if (mDescriptor >= 0) ::close(std::exchange(mDescriptor, -1));
}

bool Socket::send(const Bytes& bytes) {
  size_t done = 0;
  do {
    const ssize_t sent = uninterrupted([&] {
      // MSG_NOSIGNAL makes a closed peer an error instead of a SIGPIPE, which would end the
      // process by default.
      return ::send(mDescriptor, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    });
    // Part of the bytes may have gone out by then.
    if (sent < 0) return false;
    done += static_cast<size_t>(sent);
  } while (done < bytes.size());
  return true;
}

void Socket::sendTo(const Bytes& datagram, const sockaddr_in& address) {
  const ssize_t sent = uninterrupted([&] {
    return ::sendto(mDescriptor, datagram.data(), datagram.size(), 0, generic(address),
                    sizeof address);
  });
  check(sent, "sending a datagram");
}

ssize_t Socket::receive(uint8_t* out, size_t size, int flags) {
  return uninterrupted([&] { return ::recv(mDescriptor, out, size, flags); });
}

void Socket::receiveExactly(uint8_t* out, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t received = receive(out + done, size - done);
    check(received, "reading from the phone");
    // Zero means an orderly close by the peer; without this test the loop would never end.
    if (received == 0) fail("the phone closed the connection");
    done += static_cast<size_t>(received);
  }
}

}  // namespace sim
