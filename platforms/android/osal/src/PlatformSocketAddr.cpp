#include "PlatformSocketAddr.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_PLATFORM);

namespace {

uint16_t decimalPort(const char* text) {
  return text ? static_cast<uint16_t>(std::strtoul(text, nullptr, 10)) : 0;
}

}  // namespace

IPV4SocketAddrImpl::IPV4SocketAddrImpl(const sockaddr_in& address) : mAddress(address) {
  mAddress.sin_family = AF_INET;
  inet_ntop(AF_INET, &mAddress.sin_addr, mText, sizeof mText);
}

const sockaddr* IPV4SocketAddrImpl::getSocketAddr() const {
  return reinterpret_cast<const sockaddr*>(&mAddress);
}

IPV6SocketAddrImpl::IPV6SocketAddrImpl(const sockaddr_in6& address) : mAddress(address) {
  mAddress.sin6_family = AF_INET6;
  inet_ntop(AF_INET6, &mAddress.sin6_addr, mText, sizeof mText);
}

const sockaddr* IPV6SocketAddrImpl::getSocketAddr() const {
  return reinterpret_cast<const sockaddr*>(&mAddress);
}

PlatformSocketAddr::PlatformSocketAddr(const char* ip, uint16_t port) {
  if (init(ip, port) != QEL_SUCCESS) {
    QEL_ERROR("PlatformSocketAddr::PlatformSocketAddr init failed");
  }
}

PlatformSocketAddr::PlatformSocketAddr(const char* ip, const char* port)
    : PlatformSocketAddr(ip, decimalPort(port)) {}

PlatformSocketAddr::PlatformSocketAddr(const char* text) {
  const char* end = text && text[0] == '[' ? std::strstr(text, "]:") : nullptr;
  if (!end || init(std::string(text + 1, end).c_str(), decimalPort(end + 2)) != QEL_SUCCESS) {
    QEL_ERROR("PlatformSocketAddr::PlatformSocketAddr = init failed");
  }
}

PlatformSocketAddr::PlatformSocketAddr(const char* node, const char* service, int socketType) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = socketType;
  addrinfo* results = nullptr;
  if (getaddrinfo(node, service, &hints, &results) != 0) return;
  init(*results->ai_addr);
  freeaddrinfo(results);
}

PlatformSocketAddr::PlatformSocketAddr(const sockaddr& address) { init(address); }

PlatformSocketAddr& PlatformSocketAddr::operator=(const PlatformSocketAddr& other) {
  QEL_TRACE();
  // One lock at a time, so that two assignments in opposite directions cannot deadlock.
  if (this != &other) store(other.snapshot());
  return *this;
}

int PlatformSocketAddr::init(const char* ip, uint16_t port) {
  const Impl impl = parse(ip, port);
  store(impl);
  return std::holds_alternative<std::monostate>(impl) ? QEL_FAILURE : QEL_SUCCESS;
}

int PlatformSocketAddr::init(const sockaddr& address) {
  sockaddr_in v4;
  static_assert(sizeof v4 == sizeof address);
  std::memcpy(&v4, &address, sizeof v4);
  store(IPV4SocketAddrImpl(v4));
  return QEL_SUCCESS;
}

PlatformSocketAddr::Impl PlatformSocketAddr::parse(const char* ip, uint16_t port) {
  if (!ip) return {};
  if (sockaddr_in v4{}; inet_pton(AF_INET, ip, &v4.sin_addr) == 1) {
    v4.sin_port = htons(port);
    return IPV4SocketAddrImpl(v4);
  }
  if (sockaddr_in6 v6{}; inet_pton(AF_INET6, ip, &v6.sin6_addr) == 1) {
    v6.sin6_port = htons(port);
    return IPV6SocketAddrImpl(v6);
  }
  return {};
}

PlatformSocketAddr::Impl PlatformSocketAddr::snapshot() const {
  ScopedLock lock(mMutex);
  return mImpl;
}

void PlatformSocketAddr::store(const Impl& impl) {
  ScopedLock lock(mMutex);
  mImpl = impl;
}

template <class Result>
Result PlatformSocketAddr::ask(Result (PlatformSocketAddrImpl::*getter)() const) const {
  ScopedLock lock(mMutex);
  const PlatformSocketAddrImpl* impl = std::get_if<IPV4SocketAddrImpl>(&mImpl);
  if (!impl) impl = std::get_if<IPV6SocketAddrImpl>(&mImpl);
  return impl ? (impl->*getter)() : Result{};
}

const char* PlatformSocketAddr::getIP() const {
  QEL_TRACE();
  return ask(&PlatformSocketAddrImpl::getIP);
}

uint16_t PlatformSocketAddr::getPort() const {
  QEL_TRACE();
  return ask(&PlatformSocketAddrImpl::getPort);
}

int PlatformSocketAddr::getSockAddrLength() const {
  return ask(&PlatformSocketAddrImpl::getSockAddrLength);
}

int PlatformSocketAddr::getAddrFamily() const {
  return ask(&PlatformSocketAddrImpl::getAddrFamily);
}

const sockaddr* PlatformSocketAddr::getSocketAddr() const {
  return ask(&PlatformSocketAddrImpl::getSocketAddr);
}
