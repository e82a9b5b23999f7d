#include "BarePeer.h"

#include <netinet/tcp.h>
#include <sys/un.h>

namespace bench {
namespace {

constexpr int kSendBufferBytes = 5 << 20;
constexpr size_t kMaxPacketBytes = 65536;
constexpr sockaddr_un kRelayAddress{AF_UNIX, "bare_relay"};

}  // namespace

BareServer::BareServer(size_t requestBytes, Answer answer) {
  sim::Socket listener(AF_INET, SOCK_STREAM);
  listener.bind(sim::ipAddress(sim::kLoopback, 0));
  sim::check(::listen(listener.descriptor(), 1), "listening");
  client.setOption(IPPROTO_TCP, TCP_NODELAY, 1);
  client.connect(sim::ipAddress(sim::kLoopback, listener.port()));

  sim::Socket server = listener.accept();
  server.setOption(IPPROTO_TCP, TCP_NODELAY, 1);
  server.setOption(SOL_SOCKET, SO_SNDBUF, kSendBufferBytes);
  mThread = std::thread([=, server = std::move(server)]() mutable {
    sim::Bytes request(requestBytes);
    while (server.receive(request.data(), request.size(), MSG_WAITALL) > 0) {
      if (!server.send(answer())) return;
    }
  });
}

BareServer::~BareServer() {
  client.close();
  mThread.join();
}

BareRelay::BareRelay(const sockaddr_in& to, size_t datagramBytes) : line(kRelayAddress.sun_path) {
  mLocal.connect(kRelayAddress);
  mThread = std::thread([this, to, datagramBytes] {
    sim::Socket udp(AF_INET, SOCK_DGRAM);
    udp.connect(to);
    sim::Bytes packet(kMaxPacketBytes);
    for (ssize_t size; (size = mLocal.receive(packet.data(), packet.size())) > 0;) {
      ::send(udp.descriptor(), packet.data() + size - datagramBytes, datagramBytes, 0);
    }
  });
}

BareRelay::~BareRelay() {
  ::shutdown(mLocal.descriptor(), SHUT_RDWR);
  mThread.join();
}

}  // namespace bench
