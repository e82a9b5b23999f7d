#include "AudioService.h"

#include <algorithm>
#include <filesystem>
#include <random>

namespace sim {
namespace {

constexpr uint32_t kPcm16 = 1;
constexpr size_t kSamplesPerMessage = 960 * 2;
// A service asks at the pace of its clock. This keeps a wait for sound from spinning.
constexpr std::chrono::milliseconds kAskingInterval{1};

Writer header(uint32_t id) { return Writer(ByteOrder::kLittle).u32(id).padding(12); }

std::string socketIn(const std::string& folder, const char* name) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) fail("cannot create ", folder, ": ", error.message());
  return folder + "/" + name;
}

}  // namespace

Bytes audio::message(uint32_t id) { return header(id).done(); }

Bytes audio::mediaData(const Samples& samples, std::optional<int32_t> claimedBytes) {
  const Bytes pcm = bytesOf(samples, ByteOrder::kLittle);
  const int32_t length = claimedBytes.value_or(pcm.size());
  return header(kMediaData).u32(kPcm16).u32(length).padding(12).bytes(pcm).done();
}

Bytes audio::getData(int32_t bytes, uint32_t rate, uint32_t channels) {
  return header(kGetData).u32(kPcm16).u32(bytes).u32(rate).u32(channels).done();
}

Samples testSignal(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  Samples samples(count);
  for (int16_t& sample : samples) sample = static_cast<int16_t>(random() % 0xFFFF + 1);
  return samples;
}

AudioService::AudioService(const std::string& folder)
    : playback(socketIn(folder, "audio_server")), microphone(socketIn(folder, "audio_client")) {}

void AudioService::play(const Samples& samples) {
  for (size_t begin = 0; begin < samples.size(); begin += kSamplesPerMessage) {
    const size_t end = std::min(begin + kSamplesPerMessage, samples.size());
    playback.send(audio::mediaData({samples.data() + begin, samples.data() + end}));
  }
}

Samples AudioService::record(size_t frames, uint32_t rate, uint32_t channels) {
  const auto bytes = static_cast<int32_t>(frames * channels * sizeof(int16_t));
  const std::optional<Bytes> answer = microphone.ask(audio::getData(bytes, rate, channels));
  return answer ? samplesOf(*answer, ByteOrder::kLittle) : Samples{};
}

Samples AudioService::recordSound(size_t frames, uint32_t rate, uint32_t channels) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    Samples samples = record(frames, rate, channels);
    if (samples != Samples(samples.size())) return samples;
    std::this_thread::sleep_for(kAskingInterval);
  }
  fail("the microphone stays silent");
}

void AudioService::dropConnections() {
  playback.drop();
  microphone.drop();
}

}  // namespace sim
