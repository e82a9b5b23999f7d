#include <gmock/gmock.h>
#include <sys/un.h>

#include <functional>
#include <future>

#include "AudioService.h"

namespace sim {
namespace {

Socket connectToMicrophone() {
  Socket socket(AF_UNIX, SOCK_SEQPACKET);
  socket.connect(sockaddr_un{AF_UNIX, "audio/audio_client"});
  return socket;
}

Bytes nextPacket(Socket& socket) {
  Bytes packet(64);
  const ssize_t size = socket.receive(packet.data(), packet.size());
  check(size, "reading a packet");
  return slice(packet, 0, size);
}

TEST(AudioService, AnswersAStopAndServesTheNextConnection) {
  AudioService service("audio");
  Socket first = connectToMicrophone();
  ASSERT_TRUE(first.send(Bytes(12)));
  EXPECT_EQ(nextPacket(first), Bytes(12));

  Socket second = connectToMicrophone();
  ASSERT_TRUE(second.send({0x34, 0x12}));
  EXPECT_EQ(service.record(1, 8000, 1), Samples{0x1234});
  EXPECT_EQ(nextPacket(second), audio::getData(2, 8000, 1));

  service.dropConnections();
  EXPECT_EQ(nextPacket(second), Bytes{});
  EXPECT_EQ(service.microphone.activity().stopPackets, 1);
}

// A request that the library's end leaves waiting, with its stop packet or by hanging up, ends
// without an answer, and the next one goes to the end's next connection.
TEST(AudioService, EndsTheRequestsThatTheLibraryLeavesAndAsksItsNextConnection) {
  AudioService service("audio");
  const auto ask = [&] {
    return std::async(std::launch::async, [&] { return service.record(1, 8000, 1); });
  };
  const auto stop = [](Socket& library) {
    ASSERT_TRUE(library.send(Bytes(12)));
    ASSERT_TRUE(library.send({0x99, 0x99}));  // the answer that came too late
  };
  const struct {
    const char* end;
    bool answersStop;
    std::function<void(Socket&)> leave;
  } cases[] = {
      {"answered stop", true, stop},
      {"unanswered stop", false, stop},
      {"hang-up", true, [](Socket& library) { library.close(); }},
  };
  for (const auto& c : cases) {
    service.microphone.setAnswersStop(c.answersStop);
    Socket library = connectToMicrophone();
    std::future<Samples> waiting = ask();
    EXPECT_EQ(nextPacket(library), audio::getData(2, 8000, 1)) << c.end;
    c.leave(library);
    EXPECT_EQ(waiting.get(), Samples{}) << c.end;

    waiting = ask();
    Socket next = connectToMicrophone();
    EXPECT_EQ(nextPacket(next), audio::getData(2, 8000, 1)) << c.end;
    ASSERT_TRUE(next.send({0x34, 0x12}));
    EXPECT_EQ(waiting.get(), Samples{0x1234}) << c.end;
  }
}

}  // namespace
}  // namespace sim
