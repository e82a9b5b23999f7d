#pragma once

#include <functional>
#include <thread>

#include "AudioLine.h"
#include "Socket.h"

// What takes the library's place in a baseline: one thread, blocking calls and nothing else.
namespace bench {

// A TCP connection over loopback, set up as the library and the head unit set theirs up.
class BareServer {
 public:
  using Answer = std::function<const sim::Bytes&()>;

  // Sends an answer for every `requestBytes` that arrive.
  BareServer(size_t requestBytes, Answer answer);
  ~BareServer();

  sim::Socket client{AF_INET, SOCK_STREAM};

 private:
  std::thread mThread;
};

// Sends the last `datagramBytes` of each packet on an audio line as a UDP datagram.
class BareRelay {
 public:
  BareRelay(const sockaddr_in& to, size_t datagramBytes);
  ~BareRelay();

  sim::AudioLine line;

 private:
  sim::Socket mLocal{AF_UNIX, SOCK_SEQPACKET};
  std::thread mThread;
};

}  // namespace bench
