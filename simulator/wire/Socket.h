#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <utility>

#include "Wire.h"

namespace sim {

inline constexpr char kLoopback[] = "127.0.0.1";

sockaddr_in ipAddress(const std::string& address, uint16_t port);

// Fails with the reason in errno when a system call's result is negative.
void check(long result, const char* doing);

// Owns a blocking socket on which no call waits longer than its patience (kPatience at first) or
// raises a signal.
class Socket {
 public:
  Socket(int family, int type);
  Socket(Socket&& other) noexcept : mDescriptor(std::exchange(other.mDescriptor, -1)) {}
  Socket& operator=(Socket&& other) noexcept;
  ~Socket() { close(); }

  int descriptor() const { return mDescriptor; }
  uint16_t port() const;
  void setPatience(std::chrono::milliseconds patience);

  template <class Value>
  void setOption(int level, int name, const Value& value) {
    check(::setsockopt(mDescriptor, level, name, &value, sizeof value), "setting a socket option");
  }

  template <class Address>
  void bind(const Address& address) {
    check(::bind(mDescriptor, generic(address), sizeof address), "binding");
  }

  template <class Address>
  void connect(const Address& address) {
    check(::connect(mDescriptor, generic(address), sizeof address), "connecting");
  }

  Socket accept();
  void close();

  // False, with errno set, unless all of them went out.
  [[nodiscard]] bool send(const Bytes& bytes);
  void sendTo(const Bytes& datagram, const sockaddr_in& address);

  // As recv().
  ssize_t receive(uint8_t* out, size_t size, int flags = 0);
  void receiveExactly(uint8_t* out, size_t size);

 private:
  explicit Socket(int descriptor);

  template <class Address>
  static const sockaddr* generic(const Address& address) {
    return reinterpret_cast<const sockaddr*>(&address);
  }

  int mDescriptor;
};

}  // namespace sim
