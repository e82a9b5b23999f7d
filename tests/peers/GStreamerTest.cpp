#include <atomic>
#include <chrono>
#include <fstream>
#include <numeric>
#include <thread>

#include "Command.h"
#include "SystemFixture.h"

namespace {

sim::Bytes readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const char* path, const sim::Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// GStreamer converts to and from the byte order of the wire itself: the files are little-endian.
class GStreamer : public SystemTest {
 protected:
  static constexpr size_t kPackets = 10;  // few enough for the smallest socket buffer
  static constexpr size_t kFrames = kPackets * 960;

  GStreamer() { initAndStart(); }

  // What GStreamer makes of the phone's packets, the one that ends the stream included.
  sim::Samples hear(const sim::Samples& played, int payloadType, int channels) {
    Command receiver(
        "gst-launch-1.0 -v udpsrc port=0 address=" + carAddress +
        " num-buffers=" + std::to_string(kPackets + 1) +
        " caps=application/x-rtp,media=audio,encoding-name=L16,clock-rate=48000,payload=" +
        std::to_string(payloadType) + ",channels=" + std::to_string(channels) +
        " ! rtpL16depay ! audioconvert dithering=none ! audio/x-raw,format=S16LE"
        " ! filesink location=heard.pcm");
    library.setRtpRemoteAddr(sim::hostText(carAddress.c_str()));
    library.setRtpRemotePort(std::stoi(receiver.readAfter("port = ")));
    library.setRtpServerPayload(payloadType);
    library.startRTPApp(RTP_APP_SERVER);
    audio.play(played);
    audio.endStream();
    receiver.finish();
    return sim::samplesOf(readFile("heard.pcm"), sim::ByteOrder::kLittle);
  }

  // Has GStreamer send the file through `pipeline` to the phone's microphone.
  void send(const sim::Bytes& spoken, const std::string& pipeline, uint32_t rate, uint32_t channels,
            const std::string& sink = "") {
    writeFile("spoken.raw", spoken);
    Command("gst-launch-1.0 -q filesrc location=spoken.raw ! rawaudioparse sample-rate=" +
            std::to_string(rate) + " num-channels=" + std::to_string(channels) + " " + pipeline +
            " ! udpsink bind-address=" + carAddress + " host=" + phoneAddress +
            " port=" + std::to_string(kMicrophonePort) + " " + sink)
        .finish();
  }

  // Has GStreamer send `spoken` through `pipeline`; returns what the audio service is then given.
  sim::Samples speak(const sim::Bytes& spoken, const std::string& pipeline, size_t frames,
                     uint32_t rate, uint32_t channels) {
    startMicrophone();
    send(spoken, pipeline, rate, channels);

    sim::Samples recorded;
    while (recorded.size() < frames * channels) {
      const size_t missing = frames - recorded.size() / channels;
      const sim::Samples more = audio.recordSound(std::min(missing, kPacketFrames), rate, channels);
      recorded.insert(recorded.end(), more.begin(), more.end());
    }
    return recorded;
  }
};

TEST_F(GStreamer, HearsThePhoneInStereo) {
  const sim::Samples signal = sim::testSignal(2 * kFrames);
  EXPECT_EQ(hear(signal, sim::payload::kStereo48k, 2), signal);
}

TEST_F(GStreamer, HearsTheLeftChannelInMono) {
  const sim::Samples signal = sim::testSignal(2 * kFrames);
  sim::Samples left;
  for (size_t i = 0; i < signal.size(); i += 2) left.push_back(signal[i]);
  EXPECT_EQ(hear(signal, sim::payload::kMono48k, 1), left);
}

TEST_F(GStreamer, SpeaksL16ToThePhone) {
  const sim::Samples signal = sim::testSignal(2 * kFrames);
  EXPECT_EQ(
      speak(sim::bytesOf(signal, sim::ByteOrder::kLittle),
            "pcm-format=s16le ! audioconvert dithering=none ! rtpL16pay pt=99", kFrames, 48000, 2),
      signal);
}

TEST_F(GStreamer, SpeaksMuLawToThePhoneAndDecodesItAlike) {
  sim::Bytes codes(4 * 256);
  std::iota(codes.begin(), codes.end(), 0);
  // The microphone starts in stereo L16, and follows the first packet of another type.
  const sim::Samples recorded =
      speak(codes,
            "format=mulaw ! tee name=codes ! queue ! mulawdec ! filesink location=decoded.pcm"
            " codes. ! queue ! rtppcmupay max-ptime=20000000",
            codes.size(), 8000, 1);
  EXPECT_EQ(recorded, sim::samplesOf(readFile("decoded.pcm"), sim::ByteOrder::kLittle));
}

TEST_F(GStreamer, IsHeardAtItsOwnPaceFromTheStartOfEachTalkSpurtInEachPayloadType) {
  // At the default levels, in payloads of about half the MPL; GStreamer marks the first packet of
  // each spurt. The audio service asks for 20 ms every 20 ms, and its requests wait while too
  // little is there. A spurt of another payload type restarts the microphone's end, which may leave
  // a request of the service without an answer.
  constexpr size_t kSpurtFrames = 24000, kRequestFrames = 960;
  const struct {
    int payloadType, channels, mtu;
  } spurts[] = {{99, 2, 20012}, {99, 2, 20012}, {98, 1, 10012}, {99, 2, 20012}, {98, 1, 10012}};
  library.startRTPApp(RTP_APP_CLIENT);
  audio.microphone.awaitConnection();
  std::atomic<bool> spoken = false;
  std::vector<sim::Samples> answers;
  std::thread service([&] {
    try {
      auto next = std::chrono::steady_clock::now();
      while (!spoken) {
        std::this_thread::sleep_until(next += std::chrono::milliseconds(20));
        answers.push_back(audio.record(kRequestFrames));
      }
    } catch (const sim::Failure& failure) {
      ADD_FAILURE() << failure.what();
    }
  });
  std::vector<sim::Samples> expected;
  for (const auto& spurt : spurts) {
    // The head unit's pause, long enough for the service to have drained the last spurt.
    if (!expected.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const sim::Samples signal = sim::testSignal(spurt.channels * kSpurtFrames, expected.size() + 1);
    // The service asks for stereo, and hears mono in both channels.
    expected.emplace_back();
    for (const int16_t sample : signal) {
      expected.back().insert(expected.back().end(), 2 / spurt.channels, sample);
    }
    const size_t waits = log.count("Enough Bytes sizeInBytes");
    send(sim::bytesOf(signal, sim::ByteOrder::kLittle),
         "pcm-format=s16le ! audioconvert dithering=none ! rtpL16pay pt=" +
             std::to_string(spurt.payloadType) + " mtu=" + std::to_string(spurt.mtu),
         48000, spurt.channels, "sync=true");
    EXPECT_TRUE(log.waitFor("Enough Bytes sizeInBytes", waits + 1));
  }
  // Ends the request that waits after the last spurt, in the last spurt's type.
  spoken = true;
  carAudio.aimAt(kMicrophonePort, phoneAddress);
  carAudio.sendL16(sim::testSignal(2), spurts[std::size(spurts) - 1].payloadType, /*marker=*/true);
  service.join();

  // Silence comes between the spurts only. What is left of one after its last whole request, less
  // than a request, goes with the emptying that the next marker brings.
  std::vector<sim::Samples> heard;
  bool speaking = false;
  for (const sim::Samples& answer : answers) {
    const bool silent = answer == sim::Samples(answer.size());
    if (!silent && !speaking) heard.emplace_back();
    if (!silent) heard.back().insert(heard.back().end(), answer.begin(), answer.end());
    speaking = !silent;
  }
  ASSERT_EQ(heard.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_LE(heard[i].size(), expected[i].size()) << i;
    EXPECT_GT(heard[i].size() + 2 * kRequestFrames, expected[i].size()) << i;
    EXPECT_TRUE(std::equal(heard[i].begin(), heard[i].end(), expected[i].begin()))
        << "spurt " << i << " is not heard whole and in order from its start";
  }
}

}  // namespace
