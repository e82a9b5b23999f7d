// The phone's audio on its way to the head unit.

#include <algorithm>
#include <map>

#include "MediaFixture.h"
#include "PlatformAudioEvents.h"
#include "Repeater.h"

namespace {

using sim::RtpPacket;
using sim::Samples;
using sim::testSignal;
using testing::ElementsAre;

class Playback : public MediaFixture {
 protected:
  void startServer(uint8_t payloadType = 99, const char* remoteIp = kHeadUnitIp) {
    start(paramsFor(MEDIA_DIRECTION_SERVER, payloadType, remoteIp));
  }

  // Plays a short frame, which must be the next thing that `speakers` receive.
  RtpPacket expectHeard(sim::RtpEndpoint& speakers) {
    const Samples frame = testSignal(8, ++mSeed);
    phone.play(frame);
    const RtpPacket packet = speakers.receive();
    EXPECT_EQ(packet.samples(), frame);
    EXPECT_FALSE(packet.marker);
    return packet;
  }

  RtpPacket expectHeard() { return expectHeard(headUnit); }

  void expectEndMarkerAfter(const RtpPacket& last) {
    const RtpPacket marker = headUnit.receive();
    EXPECT_TRUE(marker.marker);
    EXPECT_EQ(marker.payload, sim::Bytes());
    EXPECT_EQ(marker.sequence, last.sequence + 1);
    EXPECT_EQ(marker.timestamp, last.timestamp + 10);
    EXPECT_EQ(marker.extension.value().words, last.extension.value().words);
  }

  void setContext(unsigned appId, int category) {
    service->setAudioCtxtInfo(QEL_TRUE, &category, appId, 1, 0);
  }

 private:
  unsigned mSeed = 0;
};

TEST_F(Playback, ArrivesSampleForSampleInNumberedPackets) {
  for (const int channels : {2, 1}) {
    const uint8_t payloadType = channels == 2 ? 99 : 98;
    startServer(payloadType);
    Samples played, heard;
    std::optional<RtpPacket> last;
    size_t pauses = 0;
    for (const size_t frames : {960, 2400, 7, 4000, 1}) {
      const Samples frame = testSignal(2 * frames, frames);
      for (size_t i = 0; i < frame.size(); i += 2 / channels) played.push_back(frame[i]);
      phone.playback.send(sim::audio::mediaData(frame));
      while (heard.size() < played.size()) {
        const RtpPacket packet = headUnit.receive();
        EXPECT_EQ(packet.payloadType, payloadType);
        EXPECT_EQ(packet.ssrc, 0U);
        EXPECT_FALSE(packet.marker);
        EXPECT_EQ(packet.extension.value().profile, 0x388C);
        EXPECT_THAT(packet.extension->words, ElementsAre(0, 0));
        EXPECT_EQ(packet.sequence, last ? last->sequence + 1 : 0);
        EXPECT_EQ(packet.payload.size(),
                  std::min<size_t>(2 * (played.size() - heard.size()), 3840));
        // The first frame follows a pause, and so may another on a machine that stalls.
        const bool paused = std::exchange(pauses, log.count(" DELAY")) != log.count(" DELAY");
        if (last && !paused) {
          EXPECT_EQ(packet.timestamp - last->timestamp, last->samples().size() / channels);
        }
        for (const int16_t sample : packet.samples()) heard.push_back(sample);
        last = packet;
      }
    }
    EXPECT_EQ(heard, played);
    EXPECT_EQ(stopAndDestroy(), MEDIA_SESSION_STOP_SUCCESS);
    EXPECT_TRUE(headUnit.receive().marker);
  }
}

TEST_F(Playback, SendsTheWholeSamplesOfAFrameAndDropsTheRest) {
  for (const int channels : {2, 1}) {
    startServer(channels == 2 ? 99 : 98);
    // The last frame is whole, and must follow in place.
    for (const int32_t bytes : {5, 3, 6, 15, 16}) {
      const Samples frame = testSignal(8, bytes);
      phone.playback.send(sim::audio::mediaData(frame, bytes));
      const Samples whole(frame.begin(), frame.begin() + bytes / 4 * 2);
      if (whole.empty()) continue;
      Samples heard;
      for (size_t i = 0; i < whole.size(); i += 2 / channels) heard.push_back(whole[i]);
      EXPECT_EQ(headUnit.receive().samples(), heard) << bytes;
    }
    EXPECT_EQ(log.count("no whole sample"), 4U);
    stopAndDestroy();
    EXPECT_TRUE(headUnit.receive().marker);
  }
}

TEST_F(Playback, CarriesTheFirst29ContextEntries) {
  startServer();
  for (unsigned app = 1; app <= 31; ++app) {
    setContext(app, 0x100 + app);
    // The newest entry comes first.
    std::vector<uint32_t> words;
    for (unsigned id = app; id > 0 && words.size() < 2 * 29; --id) {
      words.insert(words.end(), {id, 0x100 + id});
    }
    EXPECT_EQ(expectHeard().extension.value().words, words);
  }

  char samples[4] = {};
  PlatformAudioMediaData frame{0, sizeof samples, 0, 0, samples};
  sessionObject().cb(PLATFORM_AUDIO_MEDIA_DATA_FIXED_CONTEXT, &frame);
  EXPECT_THAT(headUnit.receive().extension.value().words, ElementsAre(0, 0xF0000020));
}

TEST_F(Playback, EndsWithOneMarkerUnlessSilenceIsPlaying) {
  startServer();
  setContext(5, 6);
  const RtpPacket last = expectHeard();
  phone.endStream();
  phone.endStream();
  expectEndMarkerAfter(last);

  expectHeard();
  service->setSilentPacketStatus(QEL_TRUE);
  phone.endStream();
  const RtpPacket beforeStop = expectHeard();
  stopAndDestroy();
  expectEndMarkerAfter(beforeStop);
}

TEST_F(Playback, IsBlockedOnlyWithoutContextInformation) {
  startServer();
  const RtpPacket last = expectHeard();
  manager->setBlockAudio(session, QEL_TRUE);
  manager->setBlockAudio(session, QEL_TRUE);
  expectEndMarkerAfter(last);
  sendAndAwait("Audio is Blocked", [&] { phone.play(testSignal(100)); });
  manager->setBlockAudio(session, QEL_FALSE);
  EXPECT_EQ(expectHeard().sequence, last.sequence + 2);

  setContext(5, 6);
  manager->setBlockAudio(session, QEL_TRUE);
  EXPECT_THAT(expectHeard().extension.value().words, ElementsAre(5, 6));
}

TEST_F(Playback, SendsNothingAfterTheEndMarkerOfABlock) {
  startServer();
  // Plays short frames without a pause.
  const sim::Repeater player([&] { phone.playback.send(sim::audio::mediaData(testSignal(8))); });
  uint16_t first = 0;  // the sequence number of the cycle's first packet
  for (int cycle = 0; cycle < 2000 && !HasFailure(); ++cycle) {
    // By their place in the cycle, which is their order of sending, whatever that of arrival.
    std::map<uint16_t, RtpPacket> heard;
    const auto hear = [&] {
      const RtpPacket packet = headUnit.receive();
      const auto place = static_cast<uint16_t>(packet.sequence - first);
      heard.emplace(place, packet);
      return std::pair{place, packet};
    };
    manager->setBlockAudio(session, QEL_FALSE);
    log.lines.take();
    EXPECT_FALSE(hear().second.marker);
    manager->setBlockAudio(session, QEL_TRUE);
    // A frame that was being sent when the block came is out before a later frame is dropped.
    ASSERT_TRUE(log.waitFor("Audio is Blocked"));
    // The last packet of the cycle, and the only one with neither payload nor marker.
    sessionObject().setEmptyPacket();
    std::optional<uint16_t> fence;
    while (!fence || heard.size() <= *fence) {
      const auto [place, packet] = hear();
      if (!packet.marker && packet.payload.empty()) fence = place;
    }

    std::vector<bool> markers;
    for (const auto& [place, packet] : heard) {
      if (place != *fence) markers.push_back(packet.marker);
    }
    EXPECT_EQ(std::count(markers.begin(), markers.end(), true), 1) << cycle;
    EXPECT_TRUE(markers.back()) << cycle;
    first += heard.size();
  }
}

TEST_F(Playback, SendsNothingToAHeadUnitThatNeverNamedItself) {
  sim::RtpEndpoint local;
  MediaParamsTag params = paramsFor(MEDIA_DIRECTION_SERVER, 99, kUnknownIp);
  params.targetAddr.init(kUnknownIp, local.port());
  start(params);
  sessionObject().cb(TMMEDIA_SESSION_SEND_END_MARKER, nullptr);
  sessionObject().setEmptyPacket();
  EXPECT_EQ(stopAndDestroy(), MEDIA_SESSION_STOP_SUCCESS);
  EXPECT_FALSE(local.tryReceive());
}

TEST_F(Playback, GoesToWhoeverSendsOneByteFirstAndStaysWithThatMachine) {
  startServer(99, kUnknownIp);
  sim::RtpEndpoint stranger = otherEndpoint(kStrangerIp);
  sendAndAwait("is not 1 byte len=2", [&] { stranger.sendDatagram({0, 0}); });
  runOn(task());
  EXPECT_FALSE(platform.device.state.get().rtpServer);

  headUnit.probe();
  expectHeard();
  sendAndAwait("not the head unit", [&] { stranger.probe(); });
  expectHeard();

  sim::RtpEndpoint newPort = otherEndpoint(kHeadUnitIp);
  sendAndAwait("Remote Ip set already", [&] { newPort.probe(); });
  expectHeard(newPort);
  EXPECT_FALSE(stranger.tryReceive());
}

TEST_F(Playback, CannotBeRedirectedFromANamedHeadUnit) {
  startServer();
  for (const char* ip : {kStrangerIp, kUnknownIp}) {
    sendAndAwait("not the head unit", [&] { otherEndpoint(ip).probe(); });
    expectHeard();
  }
}

TEST_F(Playback, StartsOnceForAHeadUnitOnLoopback) {
  startServer(99, kUnknownIp);
  sim::RtpEndpoint local = otherEndpoint(sim::kLoopback);
  for (int i = 0; i < 50; ++i) local.probe();
  ASSERT_TRUE(log.waitFor("Remote Ip set already", 49));
  runOn(task());
  expectHeard(local);
  EXPECT_EQ(log.count("startServer PayloadType"), 1U);
}

TEST_F(Playback, IsNotStartedByAByteThatRacesTheStop) {
  startServer(99, kUnknownIp);
  runOn(task(), [&] {
    manager->stopSession(session);
    sendAndAwait("RTP 1 byte info received", [&] { headUnit.probe(); });
  });
  EXPECT_EQ(reports.next(), MEDIA_SESSION_STOP_SUCCESS);
  runOn(task());
  EXPECT_FALSE(log.contains("startServer PayloadType"));

  const RtpPacket marker = headUnit.receive();
  EXPECT_TRUE(marker.marker);
  EXPECT_FALSE(marker.extension);
}

}  // namespace
