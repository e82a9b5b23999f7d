#include <gmock/gmock.h>
#include <sys/un.h>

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

}  // namespace
}  // namespace sim
