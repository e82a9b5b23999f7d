#include <gmock/gmock.h>
#include <sys/un.h>

#include <cstring>
#include <filesystem>

#include "AudioService.h"
#include "BuildSettings.h"
#include "PlatformAudioClient.h"
#include "PlatformAudioEvents.h"
#include "ProcessResources.h"
#include "TestLog.h"
#include "TestPlatform.h"

namespace {

using sim::Bytes;
using sim::Samples;
using testing::ElementsAre;
using testing::IsEmpty;
namespace audio = sim::audio;

const std::string kFolder = settings::kAudioSocketDir;

// The bridge with a stand-in for the media sessions.
class AudioBridge : public testing::Test {
 protected:
  ~AudioBridge() override { PlatformAudio::releaseInstance(); }

  void onEvent(int evt, void* data) {
    if (evt == PLATFORM_AUDIO_MEDIA_DATA) {
      const auto& frame = *static_cast<PlatformAudioMediaData*>(data);
      frames.add({frame.data, frame.data + frame.length});
    } else if (evt == PLATFORM_AUDIO_GET_DATA) {
      auto& request = *static_cast<PlatformAudioGetData*>(data);
      if (hasAudio) {
        std::memset(request.buffer, 1, request.length);
        request.delivered = request.length;
      }
      requests.add(request.length);
    }
  }

  // A listener on one of the service's sockets that reads nothing, and accepts only when told to.
  sim::Socket listenAs(const char* name, int backlog) {
    phone.reset();
    sockaddr_un address{AF_UNIX, {}};
    (kFolder + "/" + name).copy(address.sun_path, sizeof address.sun_path - 1);
    sim::Socket listener(AF_UNIX, SOCK_SEQPACKET);
    listener.bind(address);
    sim::check(listen(listener.descriptor(), backlog), "listening");
    return listener;
  }

  TestLog log{QEL_LOG_INFO | QEL_LOG_ERROR};
  TestPlatform platform;
  std::optional<sim::AudioService> phone{kFolder};
  PlatformAudio& bridge = *PlatformAudio::createInstance();

  sim::Recorder<Bytes> frames;
  sim::Recorder<int> requests;
  std::atomic<bool> hasAudio = false;
  FunctionCallback session{[this](int evt, void* data) { onEvent(evt, data); }};
};

TEST_F(AudioBridge, DropsMalformedAndMisdirectedPlayback) {
  bridge.startServer(&session, 99);
  const Bytes messages[] = {
      sim::slice(audio::mediaData({}), 0, 35),
      audio::mediaData({1, 2}, 5),
      audio::mediaData({1, 2}, -4),
      audio::mediaData(Samples(10000)),  // cut by the read
      audio::message(4097),
      audio::getData(4, 48000, 2),
      audio::mediaData({0x0102, 0x0304, 7, 7}, 4),
  };
  for (const Bytes& message : messages) phone->playback.send(message);
  EXPECT_EQ(frames.next(), (Bytes{1, 2, 3, 4}));
  EXPECT_THAT(requests.take(), IsEmpty());

  phone->playback.send(Bytes(15));
  phone->playback.awaitDisconnection();
}

TEST_F(AudioBridge, LeavesMalformedAndMisdirectedRequestsUnanswered) {
  bridge.startClient(&session, 99);
  const Bytes messages[] = {
      Bytes(15, 1),
      sim::slice(audio::getData(4, 48000, 2), 0, 31),
      audio::getData(-4, 48000, 2),
      // Of no length, or they would be refused as endlessly long.
      audio::getData(0, 0, 2),
      audio::getData(0, 48000, 0),
      audio::getData(19200, 96000, 2),
      audio::getData(9600, 48000, 1),  // twice as long in the payload format
      audio::getData(INT32_MAX, 1, 1),
      audio::message(4101),
      audio::mediaData({1, 2}),
  };
  for (const Bytes& message : messages) phone->microphone.send(message);
  EXPECT_EQ(phone->record(4799), Samples(2 * 4799));
  EXPECT_THAT(requests.take(), ElementsAre(19196));
  EXPECT_THAT(frames.take(), IsEmpty());
}

TEST_F(AudioBridge, AsksTheSessionForTheSameDuration) {
  const struct {
    int payloadType, bytes;
    uint32_t rate, channels;
    int payloadBytes;
  } cases[] = {
      {99, 3840, 48000, 2, 3840}, {0, 3840, 48000, 2, 160}, {99, 1920, 16000, 1, 11520},
      {11, 400, 48000, 2, 182},   {0, 36, 48000, 2, 1},     {0, 40, 48000, 2, 2},
      {99, 3840, 44100, 2, 4176},  // whole frames, though the rates differ
  };
  int connections = 0;
  for (const auto& c : cases) {
    bridge.startClient(&session, c.payloadType);
    phone->microphone.awaitConnection(++connections);
    EXPECT_EQ(phone->record(c.bytes / 2 / c.channels, c.rate, c.channels), Samples(c.bytes / 2));
    EXPECT_EQ(requests.next(), c.payloadBytes) << connections;
  }
}

TEST_F(AudioBridge, RoundsNoSampleAwayAtTheSameRate) {
  QelLog::disableModuleLog(TestLog::kAll);
  const std::atomic<bool> inCall = true;
  PlatformAudio::Client end(inCall);
  for (const auto& [payloadType, rate] : {std::pair{10, 44100}, {99, 48000}}) {
    end.start(&session, payloadType);
    for (int bytes = 4; bytes < AUDIO_BUFFER_MAX_LEN; bytes += 4) {
      Bytes request = audio::getData(bytes, rate, 2);
      end.handleAudioSubSystemEvents(reinterpret_cast<char*>(request.data()), request.size());
      ASSERT_EQ(requests.next(), bytes) << rate;
    }
  }
}

TEST_F(AudioBridge, CarriesNoAudioBetweenDifferentRates) {
  hasAudio = true;
  bridge.startServer(&session, 0);
  phone->play(sim::testSignal(960));
  EXPECT_TRUE(log.waitFor(" PLATFORM_AUDIO_MEDIA_DATA: Convertion failed"));
  EXPECT_THAT(frames.take(), IsEmpty());

  bridge.startClient(&session, 99);
  phone->microphone.send(audio::getData(320, 16000, 1));
  EXPECT_EQ(phone->record(2, 48000, 1), (Samples{0x0101, 0x0101}));
}

TEST_F(AudioBridge, StaysQuietDuringACall) {
  bridge.startServer(&session, 99);
  bridge.setCallActive(QEL_TRUE);
  phone->play({1, 1});
  ASSERT_TRUE(log.waitFor("(mIsCallActive == QEL_TRUE)"));
  EXPECT_EQ(bridge.startClient(&session, 98), QEL_SUCCESS);
  EXPECT_TRUE(platform.device.state.get().rtpClient);
  bridge.resumeClient();
  bridge.pauseClient();
  EXPECT_TRUE(log.contains("Cannot Pause"));

  bridge.setCallActive(QEL_FALSE);
  phone->play({2, 2});
  EXPECT_EQ(frames.next(), (Bytes{0, 2, 0, 2}));
  bridge.resumeClient();
  phone->record(10);
  EXPECT_EQ(requests.next(), 20);
  bridge.resumeClient();
  EXPECT_TRUE(log.contains("Cannot Resume as already running"));
  EXPECT_EQ(phone->microphone.activity().connections, 1);
}

TEST_F(AudioBridge, SendsUnasked) {
  bridge.startClient(&session, 99);
  phone->record(1);
  const auto mono = QelAudioStreamConfig::pcm(48000, 1);
  bridge.clientSendData(Bytes{1, 2, 3, 4}.data(), 4, &mono);
  bridge.clientSendData(Bytes{1, 2, 3, 4}.data(), 4, 98, &mono);
  bridge.clientSendData(Bytes{1, 2, 3, 4}.data(), 4, 98, &mono);
  bridge.clientSendSilence(20000);
  EXPECT_THAT(phone->microphone.packets.take(4),
              ElementsAre(Bytes{2, 1}, Bytes(4), Bytes{2, 1, 4, 3}, Bytes(19200)));
}

TEST_F(AudioBridge, EndsThatTheServiceEndsAreJoinedAndCanStartAgain) {
  const ProcessResources before = ProcessResources::now();
  for (int round = 1; round <= 10; ++round) {
    bridge.startServer(&session, 99);
    bridge.startClient(&session, 99);
    phone->playback.awaitConnection(round);
    phone->microphone.awaitConnection(round);
    phone->playback.drop();
    phone->microphone.send(Bytes(12, 7));
    ASSERT_TRUE(log.waitFor("Signalling Done", 2 * round));
  }
  EXPECT_EQ(ProcessResources::settledAt(before), before);
  EXPECT_EQ(log.count("thread started with name =  Audio"), 20U);
  EXPECT_FALSE(std::filesystem::exists(kFolder + "/appaudioserver"));
  EXPECT_FALSE(std::filesystem::exists(kFolder + "/appaudioclient"));
}

TEST_F(AudioBridge, TheReleaseStopsBothEndsWithoutTheirRouting) {
  bridge.startServer(&session, 99);
  bridge.startClient(&session, 99);
  phone->playback.awaitConnection();
  phone->record(1);
  phone->microphone.setAnswersStop(false);
  PlatformAudio::releaseInstance();
  EXPECT_EQ(log.count("Signalling Done"), 2U);
  EXPECT_TRUE(platform.device.state.get().rtpServer && platform.device.state.get().rtpClient);

  EXPECT_EQ(PlatformAudio::getInstance(), nullptr);
  bridge.resumeClient();
  EXPECT_EQ(bridge.startClient(&session, 99), QEL_FAILURE);
}

TEST_F(AudioBridge, GivesUpOnAServiceThatHasVanished) {
  bridge.startClient(&session, 99);
  phone->record(1);
  phone.reset();
  bridge.startServer(&session, 99);
  ASSERT_TRUE(log.waitFor("Signalling Done", 2));
  EXPECT_EQ(log.count("connect error"), 2U);
}

TEST_F(AudioBridge, OutlastsAServiceThatStopsReading) {
  sim::Socket listener = listenAs("audio_client", 1);
  hasAudio = true;
  bridge.startClient(&session, 99);
  sim::Socket connection = listener.accept();
  const auto request = [&] {
    ASSERT_TRUE(connection.send(audio::getData(19196, 48000, 2)));
    ASSERT_TRUE(requests.next());
  };
  while (!log.contains("sendData::ret Error") && !HasFailure()) request();

  // Writing now fails with EPIPE, for which a system may raise SIGPIPE.
  shutdown(connection.descriptor(), SHUT_RD);
  request();
  bridge.stopClient();
}

TEST_F(AudioBridge, StopsWhileTheServiceAcceptsNothing) {
  const sim::Socket listener = listenAs("audio_server", 0);
  // The first connection fills the backlog.
  for (int i = 0; i < 2; ++i) {
    bridge.startServer(&session, 99);
    ASSERT_TRUE(log.waitFor("connect Success"));
    bridge.stopServer();
  }
  EXPECT_EQ(log.count("Signalling Done"), 2U);
}

}  // namespace
