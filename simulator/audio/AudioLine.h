#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "Monitor.h"
#include "Socket.h"

namespace sim {

// One of the audio service's two listening sockets, and the library's newest connection to it.
// Thread-safe; a thread of its own accepts and reads.
class AudioLine {
 public:
  struct Activity {
    bool connected = false;
    int connections = 0;  // accepted so far
    int stopPackets = 0;
  };

  explicit AudioLine(std::string path);
  ~AudioLine();

  // Sends one packet. Waits for a connection, or for the next one if the library has left this one.
  void send(const Bytes& packet) { (void)sendNumbered(packet); }
  // Sends on the connection that there is; false without one.
  bool trySend(const Bytes& packet) { return sendOnCurrent(packet) != 0; }
  // Sends a request, and waits for the library's next packet on the connection that took it.
  // Nothing when the library sends its stop packet there or leaves the connection first, since its
  // end then answers none of the requests that it has not answered yet.
  std::optional<Bytes> ask(const Bytes& request);

  // Waits until the library has made `count` connections in all, and is connected.
  void awaitConnection(int count = 1) const;
  void awaitDisconnection() const;
  // Hangs up, and goes on listening.
  void drop();
  // At first a stop packet is sent back, which ends the library's side at once.
  void setAnswersStop(bool answers) { mAnswersStop = answers; }

  Activity activity() const;

  // All that the library sent on each connection before its stop packet: 12 bytes of silence count
  // as one of those. What follows the stop packet answers nothing, and is dropped.
  Recorder<Bytes> packets;

 private:
  using Connection = std::shared_ptr<Socket>;
  // Connections are numbered from 1 as they are accepted.
  struct Numbered {
    Connection connection;
    int number = 0;
  };

  struct State {
    Connection connection;
    int connections = 0;
    int stopPackets = 0;
  };

  // The number of the connection that took the packet.
  int sendNumbered(const Bytes& packet);
  // 0 when there is no connection, or it did not take the packet.
  int sendOnCurrent(const Bytes& packet);

  void run();
  // False when the connection has ended.
  bool readFrom(const Numbered& reading, bool hungUp);
  bool stop(const Numbered& reading);
  void endRequests(int number);
  Numbered current() const;
  void retire(const Connection& connection);

  const std::string mPath;
  Socket mListener;
  Monitor<State> mState;
  std::atomic<bool> mAnswersStop{true};
  // The newest connection on which no request will be answered any more. It only grows, since the
  // thread reads one connection at a time, in the order in which it accepts them.
  std::atomic<int> mLastEnded{0};
  std::thread mThread;
};

}  // namespace sim
