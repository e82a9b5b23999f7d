// A program of its own, because it replaces the allocator.

#include <cstdlib>

#include "MediaFixture.h"
#include "PlatformAudioClient.h"
#include "PlatformAudioServer.h"

namespace {

thread_local int gAllocations = 0;

}  // namespace

// Where these are inlined, the compiler sees malloc() and free() meet new and delete, and warns.

[[gnu::noinline]] void* operator new(size_t size, const std::nothrow_t&) noexcept {
  ++gAllocations;
  return std::malloc(size);
}

[[gnu::noinline]] void* operator new(size_t size) {
  void* memory = operator new(size, std::nothrow);
  if (!memory) throw std::bad_alloc();
  return memory;
}

[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, size_t) noexcept { std::free(memory); }

namespace {

// Plays the audio threads' and the poller's part on the test's own thread, where the allocations
// are counted.
class AudioPath : public MediaFixture {
 protected:
  // Of the last of three runs, when every buffer has its size.
  template <class Work>
  int allocationsOf(Work work) {
    QelLog::disableModuleLog(TestLog::kAll);
    work();
    work();
    const int before = gAllocations;
    work();
    return gAllocations - before;
  }

  static void deliver(PlatformAudio::End& end, sim::Bytes& message) {
    end.handleAudioSubSystemEvents(reinterpret_cast<char*>(message.data()), message.size());
  }

  const std::atomic<bool> noCall = false;
  const TMMediaMngr::PollerThreadStandIn standIn;
};

TEST_F(AudioPath, PlaybackAllocatesOnlyTheContextList) {
  start(paramsFor(MEDIA_DIRECTION_SERVER, 98, kUnknownIp));
  PlatformAudio::Server end(noCall);
  end.start(&sessionObject(), 98);
  sim::Bytes frame = sim::audio::mediaData(sim::testSignal(8000));
  EXPECT_EQ(allocationsOf([&] { deliver(end, frame); }), 0);

  int category = 1;
  service->setAudioCtxtInfo(QEL_TRUE, &category, 2, 1, 0);
  EXPECT_EQ(allocationsOf([&] { deliver(end, frame); }), 1);
}

TEST_F(AudioPath, TheMicrophoneAllocatesOnlyTheParsedPacket) {
  PlatformAudio::getInstance()->setCallActive(QEL_TRUE);
  start(paramsFor(MEDIA_DIRECTION_CLIENT, sim::payload::kMuLaw));
  PlatformAudio::Client end(noCall);
  end.start(&sessionObject(), sim::payload::kMuLaw);
  phone.record(1);

  sim::RtpPacket packet{sim::payload::kMuLaw};
  packet.payload = sim::Bytes(160, 1);
  sim::Bytes datagram = packet.encode();
  sim::Bytes request = sim::audio::getData(640, 8000, 2);
  const auto speakAndRecord = [&] {
    sessionObject().receivePacket(datagram.data(), datagram.size());
    deliver(end, request);
  };
  EXPECT_EQ(allocationsOf(speakAndRecord), 1);
  EXPECT_NE(phone.microphone.packets.take(3).back(), sim::Bytes(640));

  // An extension adds its record and its words, however many they are.
  packet.extension = {0x388C, std::vector<uint32_t>(58)};
  datagram = packet.encode();
  EXPECT_EQ(allocationsOf(speakAndRecord), 3);
}

}  // namespace
