// The head unit's microphone on its way to the phone.

#include <algorithm>
#include <chrono>
#include <numeric>
#include <thread>

#include "MediaFixture.h"

namespace {

using sim::Bytes;
using sim::Samples;
using sim::testSignal;

// A packet's worth at the fixture's MPL, and more than its playout level.
constexpr size_t kFrames = 960;
constexpr char kStored[] = "updateTotalBytesInQueue :: WRITE";
constexpr char kRestarting[] = "restarting the client end";

class Microphone : public MediaFixture {
 protected:
  void startClient(uint8_t payloadType = 99, const char* remoteIp = kHeadUnitIp) {
    start(paramsFor(MEDIA_DIRECTION_CLIENT, payloadType, remoteIp));
  }

  Samples speak(size_t frames = kFrames, bool marker = false) {
    const Samples speech = testSignal(2 * frames, ++mSeed);
    sendAndAwait(kStored, [&] { headUnit.sendL16(speech, 99, marker); });
    return speech;
  }

  // What is spoken now must be the next sound that the phone records.
  void expectSpeechArrives() {
    const Samples speech = speak();
    EXPECT_EQ(phone.recordSound(kFrames), speech);
  }

  // Leaves a request of the audio service waiting for a head unit that has fallen silent.
  void starve() {
    expectSpeechArrives();
    sendAndAwait("Enough Bytes sizeInBytes",
                 [&] { phone.microphone.send(sim::audio::getData(400, 48000, 2)); });
  }

  // In requests of the length that the audio service asks for.
  Samples recordInRequests(size_t frames) {
    Samples recorded;
    while (recorded.size() < 2 * frames) {
      const Samples more = phone.record(std::min(kFrames, frames - recorded.size() / 2));
      recorded.insert(recorded.end(), more.begin(), more.end());
    }
    return recorded;
  }

  static PlatformAudio& bridge() { return *PlatformAudio::getInstance(); }

 private:
  unsigned mSeed = 0;
};

TEST_F(Microphone, ArrivesSampleForSampleOnceThePlayoutLevelIsReached) {
  // Five nodes that hold exactly the level, and full-size packets.
  MediaParamsTag params = paramsFor(MEDIA_DIRECTION_CLIENT);
  params.ipl = 5 * kFrames;
  start(params);
  Samples spoken, recorded;
  const auto append = [](Samples& all, const Samples& more) {
    all.insert(all.end(), more.begin(), more.end());
  };
  for (int packet = 0; packet < 4; ++packet) {
    append(spoken, speak());
    EXPECT_EQ(phone.record(100), Samples(200));
  }
  append(spoken, speak());
  for (int packet = 0; packet < 10; ++packet) {
    append(recorded, phone.record(700));
    append(recorded, phone.record(260));
    append(spoken, speak());
  }
  for (int i = 0; i < 2; ++i) append(recorded, phone.record(2400));
  EXPECT_EQ(recorded, spoken);
}

TEST_F(Microphone, LosesNoPacketOfAPacedStreamWhenPlayingStarts) {
  // The level is passed by the sixth packet, or reached by a ring that it fills.
  const struct { uint32_t mpl, ipl; } cases[] = {{9600, 4800}, {960, 4800}, {960, 1920}};
  for (const auto& c : cases) {
    MediaParamsTag params = paramsFor(MEDIA_DIRECTION_CLIENT);
    params.mpl = c.mpl;
    params.ipl = c.ipl;
    start(params);
    Samples spoken, recorded;
    const auto recordPacket = [&] {
      const Samples answer = phone.record(kFrames);
      if (answer != Samples(answer.size()))
        recorded.insert(recorded.end(), answer.begin(), answer.end());
    };
    for (int packet = 0; packet < 10; ++packet) {
      const Samples speech = speak();
      spoken.insert(spoken.end(), speech.begin(), speech.end());
      recordPacket();
    }
    while (recorded.size() < spoken.size()) recordPacket();
    EXPECT_EQ(recorded, spoken) << c.mpl << " " << c.ipl;
    stopAndDestroy();
    phone.microphone.awaitDisconnection();
  }
}

TEST_F(Microphone, HearsEverySampleOfAPacedStreamOnceAndInOrder) {
  // As a head unit and an audio service at the default levels meet it: 365 frames every 7.6 ms,
  // 960 every 20 ms, and the no-data timer's expiry while the stream plays. The events come in the
  // order of one 48 kHz clock, at its pace, each handled before the next.
  MediaParamsTag params = paramsFor(MEDIA_DIRECTION_CLIENT);
  params.mpl = 9600;
  params.ipl = 4800;
  start(params);
  constexpr size_t kRate = 48000, kPacketFrames = 365, kRequestFrames = 960, kPackets = 200;
  enum Event { kPacket, kRequest, kNoDataExpiry };
  std::vector<std::pair<size_t, Event>> events{{kRate, kNoDataExpiry}};
  for (size_t packet = 0; packet < kPackets; ++packet) {
    events.emplace_back(packet * kPacketFrames, kPacket);
  }
  for (size_t frame = 0; frame < kPackets * kPacketFrames; frame += kRequestFrames) {
    events.emplace_back(frame, kRequest);
  }
  std::sort(events.begin(), events.end());

  const Samples spoken = testSignal(2 * kPacketFrames * kPackets);
  Samples heard;
  size_t silencesInside = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (const auto& [frame, event] : events) {
    std::this_thread::sleep_until(begin + std::chrono::microseconds(frame * 1'000'000 / kRate));
    if (event == kPacket) {
      const auto first = spoken.begin() + static_cast<ptrdiff_t>(2 * frame);
      const Samples speech(first, first + 2 * kPacketFrames);
      sendAndAwait(kStored, [&] { headUnit.sendL16(speech); });
    } else if (event == kRequest) {
      const Samples answer = phone.record(kRequestFrames);
      if (answer != Samples(answer.size())) {
        heard.insert(heard.end(), answer.begin(), answer.end());
      } else if (!heard.empty()) {
        ++silencesInside;
      }
    } else {
      sendAndAwait("checkIplArrivedAndClear", [&] { EXPECT_EQ(platform.timer.fire(), 1000); });
    }
  }
  EXPECT_EQ(silencesInside, 0U);
  ASSERT_EQ(heard, Samples(spoken.begin(), spoken.begin() + static_cast<ptrdiff_t>(heard.size())));
  while (heard.size() < spoken.size()) {
    const Samples rest = phone.record(std::min(kRequestFrames, (spoken.size() - heard.size()) / 2));
    heard.insert(heard.end(), rest.begin(), rest.end());
  }
  EXPECT_EQ(heard, spoken);
}

TEST_F(Microphone, KeepsTheWholeSamplesOfAPayloadAndDropsTheRest) {
  startClient();
  const struct { size_t bytes, padding; } cases[] = {{5, 0}, {321, 0}, {322, 0}, {3, 4}, {7, 4}};
  Bytes kept;
  for (const auto& c : cases) {
    sim::RtpPacket packet;
    packet.payload = sim::bytesOf(testSignal(c.bytes), sim::ByteOrder::kBig);
    packet.payload.resize(c.bytes + c.padding);
    Bytes datagram = packet.encode();
    if (c.padding > 0) {
      datagram.front() |= 0x20;
      datagram.back() = c.padding;
    }
    sendAndAwait("no whole sample", [&] { headUnit.sendDatagram(datagram); });
    const Bytes whole = sim::slice(packet.payload, 0, c.bytes / 4 * 4);
    kept.insert(kept.end(), whole.begin(), whole.end());
  }
  const Samples speech = speak();
  Samples expected = sim::samplesOf(kept, sim::ByteOrder::kBig);
  expected.insert(expected.end(), speech.begin(), speech.end());
  EXPECT_EQ(phone.recordSound(expected.size() / 2), expected);
}

TEST_F(Microphone, AnswersARequestForPartOfAFrameInWholeFrames) {
  startClient();
  // For 960.5 frames, and for half of one.
  for (const int32_t bytes : {3842, 2}) {
    Samples spoken = speak();
    const Samples more = speak();
    spoken.insert(spoken.end(), more.begin(), more.end());
    phone.microphone.send(sim::audio::getData(bytes, 48000, 2));
    const std::optional<Bytes> answer = phone.microphone.packets.next();
    ASSERT_TRUE(answer);
    Samples heard = sim::samplesOf(*answer, sim::ByteOrder::kLittle);
    EXPECT_EQ(heard.size(), bytes / 4 * 2U);
    const Samples rest = phone.record((spoken.size() - heard.size()) / 2);
    heard.insert(heard.end(), rest.begin(), rest.end());
    EXPECT_EQ(heard, spoken) << bytes;
  }
}

TEST_F(Microphone, HearsThePacketThatChangesThePayloadTypeAndFollowsTheLatest) {
  startClient(sim::payload::kMuLaw);
  Bytes codes(160);
  std::iota(codes.begin(), codes.end(), 40);
  // The packet is stored at once, and the audio follows on the task.
  const auto change = [&](const std::function<void()>& send) {
    sendAndAwait(kRestarting, send);
    runOn(task());
  };
  for (int round = 0; round < 2; ++round) {
    const auto sendCodes = [&] { headUnit.sendMuLaw(codes); };
    if (round == 0) {
      sendAndAwait(kStored, sendCodes);
    } else {
      change(sendCodes);
    }
    EXPECT_EQ(phone.recordSound(160, 8000, 1), sim::decodeMuLaw(codes));

    // Far longer than a mu-law packet may be.
    const Samples mono = testSignal(kFrames, round);
    change([&] { headUnit.sendL16(mono, sim::payload::kMono48k); });
    sendAndAwait("Not Supported payload", [&] { headUnit.sendL16(testSignal(8), 42); });
    Samples stereo;
    for (const int16_t sample : mono) stereo.insert(stereo.end(), 2, sample);
    EXPECT_EQ(phone.recordSound(kFrames), stereo);
  }
  EXPECT_EQ(phone.microphone.activity().connections, 4);
}

TEST_F(Microphone, StoresANewPayloadTypeWhileTheTaskIsBusyAndHearsItOnlyInItsFormat) {
  startClient();
  phone.microphone.awaitConnection();
  Samples stereo;
  runOn(task(), [&] {
    for (unsigned packet = 0; packet < 3; ++packet) {
      const Samples mono = testSignal(kFrames / 4, packet);
      sendAndAwait(kStored, [&] { headUnit.sendL16(mono, sim::payload::kMono48k); });
      for (const int16_t sample : mono) stereo.insert(stereo.end(), 2, sample);
    }
    EXPECT_EQ(phone.record(kFrames / 4), Samples(kFrames / 2)) << "mono heard as stereo";
    EXPECT_EQ(log.count(kRestarting), 0U);
  });
  runOn(task());
  EXPECT_EQ(log.count(kRestarting), 1U);
  EXPECT_EQ(phone.recordSound(stereo.size() / 2), stereo);
}

TEST_F(Microphone, HearsNoPacketInTheFormatOfAnotherPayloadType) {
  startClient();
  phone.microphone.awaitConnection();
  // The restart for mono audio waits for an end that the audio service does not let go at once.
  phone.microphone.setAnswersStop(false);
  sendAndAwait("Client::finish: Wait Stopping thread",
               [&] { headUnit.sendL16(testSignal(kFrames), sim::payload::kMono48k); });
  Samples stereo;
  for (unsigned packet = 0; packet < 10; ++packet) {
    const Samples speech = testSignal(2 * kFrames, packet);
    sendAndAwait(kStored, [&] { headUnit.sendL16(speech); });
    stereo.insert(stereo.end(), speech.begin(), speech.end());
  }
  phone.microphone.setAnswersStop(true);
  runOn(task(), [&] {
    phone.microphone.awaitConnection(2);
    EXPECT_EQ(phone.record(kFrames), Samples(2 * kFrames)) << "stereo heard as mono";
  });
  // The stereo packets came last, and win.
  ASSERT_TRUE(log.waitFor(kRestarting, 2));
  runOn(task());
  phone.microphone.awaitConnection(3);
  EXPECT_EQ(recordInRequests(10 * kFrames), stereo);
}

TEST_F(Microphone, AsksForItsEndAgainWithTheNextPacketAfterARestartThatFailed) {
  startClient();
  phone.microphone.awaitConnection();
  // Without the audio bridge the end cannot start for mono audio.
  PlatformAudio::releaseInstance();
  phone.microphone.awaitDisconnection();
  const Samples mono = testSignal(kFrames);
  sendAndAwait("PlatformAudio startClient Error",
               [&] { headUnit.sendL16(mono, sim::payload::kMono48k); });
  PlatformAudio::createInstance();
  for (int packet = 0; packet < 2; ++packet) {
    // Once the second is stored, the first has asked the task, if it did.
    sendAndAwait(kStored, [&] { headUnit.sendL16(testSignal(8), sim::payload::kMono48k); });
  }
  runOn(task());
  ASSERT_EQ(log.count(kRestarting), 2U);
  Samples stereo;
  for (const int16_t sample : mono) stereo.insert(stereo.end(), 2, sample);
  EXPECT_EQ(phone.recordSound(kFrames), stereo);
}

TEST_F(Microphone, HearsANewPayloadTypeFromItsFirstPacketThoughARequestCrossesTheRestart) {
  startClient();
  phone.microphone.awaitConnection();
  // The old end waits for its next look at the stop flag, so the request crosses its stop packet.
  phone.microphone.setAnswersStop(false);
  const Samples mono = testSignal(kFrames);
  sendAndAwait("Client::finish: Wait Stopping thread",
               [&] { headUnit.sendL16(mono, sim::payload::kMono48k); });
  Samples stereo;
  for (const int16_t sample : mono) stereo.insert(stereo.end(), 2, sample);
  EXPECT_EQ(phone.recordSound(kFrames), stereo);
  phone.microphone.setAnswersStop(true);
}

TEST_F(Microphone, KeepsItsAudioAcrossAPauseAndAReconnection) {
  startClient();
  expectSpeechArrives();
  bridge().pauseClient();
  phone.microphone.awaitDisconnection();
  Samples speech = speak();
  bridge().resumeClient();
  EXPECT_EQ(phone.record(kFrames), speech);

  phone.microphone.drop();
  speech = speak();
  EXPECT_EQ(phone.record(kFrames), speech);
  EXPECT_EQ(phone.microphone.activity().connections, 3);
}

TEST_F(Microphone, IsEmptiedByAMarkerByOpeningByClosingAndByTheTimer) {
  startClient();
  speak(100);
  sendAndAwait("clearAllBuffs", [&] { EXPECT_EQ(platform.timer.fire(), 1000); });
  expectSpeechArrives();

  speak();
  const Samples restart = speak(kFrames, /*marker=*/true);
  EXPECT_EQ(phone.recordSound(kFrames), restart);

  for (const auto message : {sim::audio::kMicrophoneOpen, sim::audio::kMicrophoneClose}) {
    speak();
    phone.microphone.send(sim::audio::message(message));
    EXPECT_EQ(phone.record(10), Samples(20));
    expectSpeechArrives();
  }
}

TEST_F(Microphone, PlaysEachTalkSpurtFromItsStartOnceItPassesThePlayoutLevel) {
  startClient();
  for (int spurt = 0; spurt < 5; ++spurt) {
    // The first packet after a pause has the marker, and is below the level.
    starve();
    Samples spoken = speak(kFrames / 4, /*marker=*/true);
    const std::optional<Bytes> answer = phone.microphone.packets.next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, Bytes(400)) << "the waiting request took the spurt's first packet";
    for (int packet = 0; packet < 2; ++packet) {
      const Samples more = speak(kFrames / 4);
      spoken.insert(spoken.end(), more.begin(), more.end());
    }
    EXPECT_EQ(phone.recordSound(spoken.size() / 2), spoken) << spurt;
  }
}

TEST_F(Microphone, KeepsTheFramesOfAPayloadThatFitTheMplAndDropsTheRest) {
  // An MPL of 0 stands for 9600 bytes. The MPL counts the payload, not the long header.
  const struct {
    uint32_t mpl, ipl;
    size_t frames, padding, kept;
  } cases[] = {
      {480, 960, 960, 0, 480},      {0, 480, 2432, 0, 2400},
      {480, 960, 480, 8, 480},      // the padding lies beyond
      {9600, 4800, 5000, 0, 5000},  // 20,000 bytes, as RTP stacks send them by default
      {9600, 4800, 10000, 0, 9600},
  };
  for (const auto& c : cases) {
    MediaParamsTag params = paramsFor(MEDIA_DIRECTION_CLIENT);
    params.mpl = c.mpl;
    params.ipl = c.ipl;
    start(params);
    sim::RtpPacket packet;
    packet.extension = {0x388C, std::vector<uint32_t>(58)};
    const Samples speech = testSignal(2 * c.frames);
    packet.payload = sim::bytesOf(speech, sim::ByteOrder::kBig);
    packet.payload.resize(packet.payload.size() + c.padding);
    Bytes datagram = packet.encode();
    if (c.padding > 0) {
      datagram.front() |= 0x20;
      datagram.back() = c.padding;
    }
    // Stored, not merely parsed: else the next packet's wait could be met by this one's store.
    sendAndAwait(kStored, [&] { headUnit.sendDatagram(datagram); });

    Samples expected(speech.begin(), speech.begin() + static_cast<ptrdiff_t>(2 * c.kept));
    const Samples next = speak(8);
    expected.insert(expected.end(), next.begin(), next.end());
    EXPECT_EQ(recordInRequests(c.kept + 8), expected) << c.mpl << " " << c.frames;
    EXPECT_EQ(log.count("beyond the MPL"), c.frames > c.kept ? 1U : 0U);
    stopAndDestroy();
    phone.microphone.awaitDisconnection();
  }
}

TEST_F(Microphone, HearsOneMachineOnly) {
  for (const char* remoteIp : {kHeadUnitIp, kUnknownIp, "not an address"}) {
    SCOPED_TRACE(remoteIp);
    startClient(99, remoteIp);
    sim::RtpEndpoint stranger = otherEndpoint(kStrangerIp);
    if (remoteIp != kHeadUnitIp) {
      // Neither of these makes the stranger the head unit.
      stranger.probe();
      sendAndAwait("Not Supported payload", [&] { stranger.sendL16(testSignal(8), 42); });
      expectSpeechArrives();
    }
    sendAndAwait("not the head unit", [&] { stranger.sendL16(testSignal(2 * kFrames, 99)); });
    headUnit = otherEndpoint(kHeadUnitIp);
    expectSpeechArrives();
    stopAndDestroy();
    phone.microphone.awaitDisconnection();
  }
}

TEST_F(Microphone, AWaitingRequestHoldsUpNoPauseStopOrRelease) {
  startClient();
  starve();
  bridge().pauseClient();
  phone.microphone.awaitDisconnection();
  bridge().resumeClient();
  phone.microphone.awaitConnection(2);
  phone.microphone.packets.take();

  starve();
  EXPECT_EQ(stopAndDestroy(), MEDIA_SESSION_STOP_SUCCESS);
  startClient();
  phone.microphone.awaitConnection(3);
  phone.microphone.packets.take();

  starve();
  PlatformAudio::releaseInstance();
  phone.microphone.awaitDisconnection();
}

TEST_F(Microphone, PayloadChangesCannotOutliveTheStop) {
  for (int round = 0; round < 10; ++round) {
    startClient();
    sendAndAwait("streamPayloadtypeChanged: Payload", [&] {
      for (int i = 0; i < 50; ++i) headUnit.sendL16(testSignal(8), 98 + i % 2);
    });
    EXPECT_EQ(stopAndDestroy(), MEDIA_SESSION_STOP_SUCCESS);
    EXPECT_FALSE(platform.device.state.get().rtpClient);
  }
}

}  // namespace
