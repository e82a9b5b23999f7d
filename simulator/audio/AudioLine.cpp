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

int AudioLine::sendNumbered(const Bytes& packet) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  do {
    awaitConnection();
    if (const int number = sendOnCurrent(packet)) return number;
  } while (std::chrono::steady_clock::now() < deadline);
  fail("the library takes no packet on ", mPath);
}

int AudioLine::sendOnCurrent(const Bytes& packet) {
  const auto [connection, number] = current();
  if (!connection) return 0;
  if (connection->send(packet)) return number;
  if (errno != EAGAIN) retire(connection);
  return 0;
}

std::optional<Bytes> AudioLine::ask(const Bytes& request) {
  const int number = sendNumbered(request);
  const auto ended = [&] { return mLastEnded >= number; };
  std::optional<Bytes> answer = packets.next(ended);
  if (!answer && !ended()) fail("the library did not answer a request on ", mPath);
  return answer;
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
  if (const Connection connection = current().connection) {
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
  Numbered reading;
  for (;;) {
    pollfd watched[] = {{mListener.descriptor(), POLLIN, 0},
                        {reading.connection ? reading.connection->descriptor() : -1, POLLIN, 0}};
    if (::poll(watched, std::size(watched), -1) < 0) continue;
    if (watched[0].revents & POLLHUP) return;
    // A connection is read to its end before the one that follows it is accepted.
    if (watched[1].revents != 0) {
      if (!readFrom(reading, watched[1].revents & POLLHUP)) {
        retire(reading.connection);
        endRequests(std::exchange(reading, {}).number);
      }
    } else {
      reading.connection = std::make_shared<Socket>(mListener.accept());
      reading.number = mState.update([&](State& state) {
        state.connection = reading.connection;
        return ++state.connections;
      });
    }
  }
}

bool AudioLine::readFrom(const Numbered& reading, bool hungUp) {
  uint8_t buffer[kMaxPacketBytes];
  const ssize_t size = reading.connection->receive(buffer, sizeof buffer);
  if (size < 0 || (size == 0 && hungUp)) return false;

  Bytes packet(buffer, buffer + size);
  if (packet == Bytes(kStopPacketBytes)) return stop(reading);
  // The answer to a request that the stop has ended may still come.
  if (mLastEnded < reading.number) packets.add(std::move(packet));
  return true;
}

// The library's end stops: it may leave the newest requests unread, and what it still sends before
// it leaves answers none of them. So they end, and new ones wait for its next connection, even
// while this one stays.
bool AudioLine::stop(const Numbered& reading) {
  mState.update([](State& state) { ++state.stopPackets; });
  retire(reading.connection);
  endRequests(reading.number);
  return !mAnswersStop || reading.connection->send(Bytes(kStopPacketBytes));
}

void AudioLine::endRequests(int number) {
  mLastEnded = number;
  packets.update([](std::vector<Bytes>&) {});  // wakes a request that waits for an answer
}

AudioLine::Numbered AudioLine::current() const {
  return mState.read([](const State& state) {
    return Numbered{state.connection, state.connection ? state.connections : 0};
  });
}

void AudioLine::retire(const Connection& connection) {
  mState.update([&](State& state) {
    if (state.connection == connection) state.connection.reset();
  });
}

}  // namespace sim
