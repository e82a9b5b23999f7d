#pragma once

#include <atomic>
#include <memory>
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
  void send(const Bytes& packet);
  // Sends on the connection that there is; false without one.
  bool trySend(const Bytes& packet);

  // Waits until the library has made `count` connections in all, and is connected.
  void awaitConnection(int count = 1) const;
  void awaitDisconnection() const;
  // Hangs up, and goes on listening.
  void drop();
  // At first a stop packet is sent back, which ends the library's side at once.
  void setAnswersStop(bool answers) { mAnswersStop = answers; }

  Activity activity() const;

  // All that the library sent, but for stop packets: 12 bytes of silence count as one of those.
  Recorder<Bytes> packets;

 private:
  using Connection = std::shared_ptr<Socket>;

  struct State {
    Connection connection;
    int connections = 0;
    int stopPackets = 0;
  };

  void run();
  // False when the connection has ended.
  bool readFrom(const Connection& connection, bool hungUp);
  Connection current() const;
  void retire(const Connection& connection);

  const std::string mPath;
  Socket mListener;
  Monitor<State> mState;
  std::atomic<bool> mAnswersStop{true};
  std::thread mThread;
};

}  // namespace sim
