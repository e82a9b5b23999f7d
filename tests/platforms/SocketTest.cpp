#include <gmock/gmock.h>

#include <csignal>
#include <future>

#include "PlatformSocket.h"
#include "TestLog.h"

namespace {

TEST(SocketAddr, TakesNumericTextOnly) {
  const struct {
    PlatformSocketAddr address;
    const char* ip;
    int port, family, length;
  } cases[] = {
      {{"192.0.2.1", 5900}, "192.0.2.1", 5900, AF_INET, 16},
      {{"0::1", "80"}, "::1", 80, AF_INET6, 28},
      {PlatformSocketAddr("[::1]:443"), "::1", 443, AF_INET6, 28},
      {{"127.0.0.1", "81", SOCK_STREAM}, "127.0.0.1", 81, AF_INET, 16},
      {{"10.1", 80}, nullptr, 0, 0, 0},
      {{"localhost", 80}, nullptr, 0, 0, 0},
      {PlatformSocketAddr("[::1]443"), nullptr, 0, 0, 0},
      {PlatformSocketAddr(""), nullptr, 0, 0, 0},
  };
  for (const auto& c : cases) {
    PlatformSocketAddr copy("198.51.100.1", 1);
    copy = c.address;
    EXPECT_STREQ(copy.getIP(), c.ip);
    EXPECT_EQ(copy.getPort(), c.port);
    EXPECT_EQ(copy.getAddrFamily(), c.family);
    EXPECT_EQ(copy.getSockAddrLength(), c.length);
  }
}

class StreamSocket : public testing::Test {
 protected:
  void SetUp() override {
    const OwnedSocket listener(new PlatformSocket);
    ASSERT_TRUE(listener->openSocket(AF_INET, SOCK_STREAM, 0));
    ASSERT_TRUE(listener->bind({"127.0.0.1", uint16_t{0}}));
    ASSERT_EQ(listener->accept(peerAddress), nullptr) << "not listening yet";
    ASSERT_TRUE(listener->listen(1));
    ASSERT_TRUE(peer->openSocket(AF_INET, SOCK_STREAM, 0));
    ASSERT_TRUE(peer->connect(*listener->getSockName()));
    socket = listener->accept(peerAddress);
    ASSERT_NE(socket, nullptr);
    ASSERT_TRUE(socket->setOptionBufSize(4096));
  }

  // More than the system buffers for a peer that does not read.
  const std::vector<char> flood = std::vector<char>(8 << 20);
  const int floodSize = static_cast<int>(flood.size());
  OwnedSocket peer{new PlatformSocket};
  PlatformSocketAddr peerAddress;
  OwnedSocket socket;
};

TEST_F(StreamSocket, CarriesBytesUntilClosed) {
  EXPECT_EQ(peerAddress.getPort(), peer->getSockName()->getPort());
  EXPECT_FALSE(peer->openSocket(AF_INET, SOCK_STREAM, 0));
  EXPECT_TRUE(peer->sendStream("hello", 5, 0));
  EXPECT_TRUE(peer->closeSocket());
  EXPECT_FALSE(peer->closeSocket());
  EXPECT_FALSE(peer->sendStream("hello", 5, 0));

  char text[8] = {};
  EXPECT_EQ(socket->recvStream(text, sizeof text, MSG_WAITALL), 5);
  EXPECT_STREQ(text, "hello");
  EXPECT_EQ(socket->recvStream(text, sizeof text, 0), 0);
}

TEST_F(StreamSocket, SendToAClosedPeerFailsWithoutASignal) {
  std::signal(SIGPIPE, SIG_DFL);
  peer->closeSocket();
  // The first failure is the peer's reset; only the next would raise the signal.
  EXPECT_FALSE(socket->sendStream(flood.data(), floodSize, 0));
  EXPECT_FALSE(socket->sendStream(flood.data(), floodSize, 0));
}

TEST_F(StreamSocket, SendToAStalledPeerGivesUpAndTellsWhatWentOut) {
  const TestLog log;
  ASSERT_TRUE(socket->setSockTimeOut(SO_SNDTIMEO, 10));
  int sent = 0;
  EXPECT_FALSE(socket->sendStream(flood.data(), floodSize, 0, &sent));
  EXPECT_EQ(log.count("so retrying"), 3U);

  socket->shutdownSend();
  std::vector<char> received(flood.size());
  EXPECT_GT(sent, 0);
  EXPECT_EQ(peer->recvStream(received.data(), floodSize, MSG_WAITALL), sent);
}

TEST_F(StreamSocket, SendGoesOnAfterASignal) {
  static std::atomic<int> signals = 0;
  struct sigaction action {};
  action.sa_handler = [](int) { ++signals; };
  ASSERT_EQ(sigaction(SIGUSR1, &action, nullptr), 0);

  std::atomic<bool> done = false;
  bool succeeded = false;
  std::thread sender([&] {
    succeeded = socket->sendStream(flood.data(), floodSize, 0);
    socket->shutdownSend();
    done = true;
  });
  while (signals < 200 && !done) {
    pthread_kill(sender.native_handle(), SIGUSR1);
    std::this_thread::yield();
  }
  socket->setOptionBufSize(1 << 20);
  std::vector<char> received(flood.size());
  EXPECT_EQ(peer->recvStream(received.data(), floodSize, MSG_WAITALL), floodSize);
  sender.join();
  EXPECT_TRUE(succeeded);
}

}  // namespace
