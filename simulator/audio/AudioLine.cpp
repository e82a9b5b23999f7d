#include "AudioLine.h"

#include <poll.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>

namespace sim {
namespace {

constexpr size_t kStopPacketBytes = 12;
constexpr size_t kMaxPacketBytes = 65536;

sockaddr_un localAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) fail(path, " is too long for a socket's path");
  path.copy(address.sun_path, path.size());
  return address;
}

}  // namespace

AudioLine::AudioLine(std::string path)
    : mPath(std::move(path)), mListener(AF_UNIX, SOCK_SEQPACKET) {
  ::unlink(mPath.c_str());
  mListener.bind(localAddress(mPath));
  check(::listen(mListener.descriptor(), SOMAXCONN), "listening");
  mThread = std::thread([this] { run(); });
}

AudioLine::~AudioLine() {
  ::unlink(mPath.c_str());
  ::shutdown(mListener.descriptor(), SHUT_RDWR);  // wakes the thread
  mThread.join();
}

void AudioLine::send(const Bytes& packet) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  do {
    awaitConnection();
    if (trySend(packet)) return;
  } while (std::chrono::steady_clock::now() < deadline);
  fail("the library takes no packet on ", mPath);
}

bool AudioLine::trySend(const Bytes& packet) {
  const Connection connection = current();
  if (!connection) return false;
  if (connection->send(packet)) return true;
  if (errno != EAGAIN) retire(connection);
  return false;
}

void AudioLine::awaitConnection(int count) const {
  const bool connected = mState.waitUntil(
      [&](const State& state) { return state.connection && state.connections >= count; });
  if (!connected) fail("the library did not connect to ", mPath);
}

void AudioLine::awaitDisconnection() const {
  if (!mState.waitUntil([](const State& state) { return !state.connection; })) {
    fail("the library stays connected to ", mPath);
  }
}

void AudioLine::drop() {
  if (const Connection connection = current()) {
    retire(connection);
    ::shutdown(connection->descriptor(), SHUT_RDWR);
  }
}

AudioLine::Activity AudioLine::activity() const {
  return mState.read([](const State& state) {
    return Activity{state.connection != nullptr, state.connections, state.stopPackets};
  });
}

void AudioLine::run() {
  Connection connection;
  for (;;) {
    pollfd watched[] = {{mListener.descriptor(), POLLIN, 0},
                        {connection ? connection->descriptor() : -1, POLLIN, 0}};
    if (::poll(watched, std::size(watched), -1) < 0) continue;
    if (watched[0].revents & POLLHUP) return;
    // A connection is read to its end before the one that follows it is accepted.
    if (watched[1].revents != 0) {
      if (!readFrom(connection, watched[1].revents & POLLHUP)) {
        retire(std::exchange(connection, {}));
      }
    } else {
      connection = std::make_shared<Socket>(mListener.accept());
      mState.update([&](State& state) {
        state.connection = connection;
        ++state.connections;
      });
    }
  }
}

bool AudioLine::readFrom(const Connection& connection, bool hungUp) {
  uint8_t buffer[kMaxPacketBytes];
  const ssize_t size = connection->receive(buffer, sizeof buffer);
  if (size < 0 || (size == 0 && hungUp)) return false;

  Bytes packet(buffer, buffer + size);
  if (packet != Bytes(kStopPacketBytes)) {
    packets.add(std::move(packet));
    return true;
  }
  mState.update([](State& state) { ++state.stopPackets; });
  if (!mAnswersStop) return true;
  retire(connection);
  return connection->send(packet);
}

AudioLine::Connection AudioLine::current() const {
  return mState.read([](const State& state) { return state.connection; });
}

void AudioLine::retire(const Connection& connection) {
  mState.update([&](State& state) {
    if (state.connection == connection) state.connection.reset();
  });
}

}  // namespace sim
