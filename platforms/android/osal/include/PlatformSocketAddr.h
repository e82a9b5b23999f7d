#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <variant>

#include "PlatformMutex.h"

// What PlatformSocketAddr needs from an address of one family.
class PlatformSocketAddrImpl {
 public:
  virtual ~PlatformSocketAddrImpl() = default;
  virtual const char* getIP() const = 0;
  virtual uint16_t getPort() const = 0;
  virtual int getSockAddrLength() const = 0;
  virtual int getAddrFamily() const = 0;
  virtual const sockaddr* getSocketAddr() const = 0;
};

class IPV4SocketAddrImpl final : public PlatformSocketAddrImpl {
 public:
  explicit IPV4SocketAddrImpl(const sockaddr_in& address);
  const char* getIP() const override { return mText; }
  uint16_t getPort() const override { return ntohs(mAddress.sin_port); }
  int getSockAddrLength() const override { return sizeof mAddress; }
  int getAddrFamily() const override { return AF_INET; }
  const sockaddr* getSocketAddr() const override;

 private:
  sockaddr_in mAddress;
  char mText[INET_ADDRSTRLEN] = {};
};

class IPV6SocketAddrImpl final : public PlatformSocketAddrImpl {
 public:
  explicit IPV6SocketAddrImpl(const sockaddr_in6& address);
  const char* getIP() const override { return mText; }
  uint16_t getPort() const override { return ntohs(mAddress.sin6_port); }
  int getSockAddrLength() const override { return sizeof mAddress; }
  int getAddrFamily() const override { return AF_INET6; }
  const sockaddr* getSocketAddr() const override;

 private:
  sockaddr_in6 mAddress;
  char mText[INET6_ADDRSTRLEN] = {};
};

// An IPv4 or IPv6 address with a port, or empty: then every getter yields null or 0. A value that
// never allocates.
//
// Each call is atomic, but the pointers that the getters return are valid only until the address
// changes: a thread that shares an address with a writer works on a copy.
class PlatformSocketAddr {
 public:
  PlatformSocketAddr() = default;
  // `ip` is numeric text. Anything else leaves the address empty.
  PlatformSocketAddr(const char* ip, uint16_t port);
  PlatformSocketAddr(const char* ip, const char* port);
  // From "[address]:port".
  explicit PlatformSocketAddr(const char* text);
  // Looks the IPv4 address of `node` and `service` up, which may block.
  PlatformSocketAddr(const char* node, const char* service, int socketType);
  // Takes `address` as IPv4, whatever its family.
  explicit PlatformSocketAddr(const sockaddr& address);

  PlatformSocketAddr(const PlatformSocketAddr& other) : mImpl(other.snapshot()) {}
  PlatformSocketAddr& operator=(const PlatformSocketAddr& other) REQUIRES(!mMutex, !other.mMutex);

  int init(const char* ip, uint16_t port) REQUIRES(!mMutex);
  int init(const sockaddr& address) REQUIRES(!mMutex);

  const char* getIP() const REQUIRES(!mMutex);
  uint16_t getPort() const REQUIRES(!mMutex);
  int getSockAddrLength() const REQUIRES(!mMutex);
  int getAddrFamily() const REQUIRES(!mMutex);
  const sockaddr* getSocketAddr() const REQUIRES(!mMutex);

 private:
  using Impl = std::variant<std::monostate, IPV4SocketAddrImpl, IPV6SocketAddrImpl>;

  static Impl parse(const char* ip, uint16_t port);
  Impl snapshot() const REQUIRES(!mMutex);
  void store(const Impl& impl) REQUIRES(!mMutex);
  template <class Result>
  Result ask(Result (PlatformSocketAddrImpl::*getter)() const) const REQUIRES(!mMutex);

  mutable PlatformMutex mMutex{lock_order::kSocketAddress};
  Impl mImpl GUARDED_BY(mMutex);
};
