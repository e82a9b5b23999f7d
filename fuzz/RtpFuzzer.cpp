// Datagrams into a microphone session, and requests for audio out of its jitter buffer. Whatever
// comes out must have been in a payload that went in, once and in that order.

#include <optional>

#include "FuzzPlatform.h"
#include "PlatformAudio.h"
#include "PlatformAudioEvents.h"
#include "Rtp.h"
#include "TMMediaMngr.h"
#include "TMMediaSession.h"

namespace {

// In samples. Small ones let a few short packets fill the ring.
constexpr int kLengths[] = {0, 1, 6, 24, 48, 100, 480, 4800};
constexpr size_t kFixedHeaderBytes = 12;

class Microphone {
 public:
  explicit Microphone(const Script& script) {
    mSession.setMediaDir(MEDIA_DIRECTION_CLIENT);
    mSession.setMpl(choose(kLengths, script.settings[rtp::kMpl]));
    mSession.setIpl(choose(kLengths, script.settings[rtp::kIpl]));
    FUZZ_CHECK(mSession.prepareReceiving(MediaParamsTag().payloadType));
  }

  ~Microphone() { PlatformAudio::getInstance()->stopClient(); }

  void perform(const Script::Step& step) {
    switch (step.action % rtp::kActionCount) {
      case rtp::kDatagram:
        return receive(step.bytes);
      case rtp::kRead:
        return read(step.value * (std::min<size_t>(step.bytes.size(), 100) + 1));
      case rtp::kOpenMicrophone:
        mSession.cb(PLATFORM_AUDIO_MIC_OPEN, nullptr);
        mUndelivered = mReceived.size();
    }
  }

 private:
  void receive(const sim::Bytes& datagram) {
    if (!mSession.receivePacket(datagram.data(), datagram.size())) return;
    // The session's own parse took it, and so must this one.
    const std::optional<Rtp::RtpPacketView> packet =
        mParser.RtpRecv(datagram.data(), datagram.size());
    FUZZ_CHECK(packet);
    const uint8_t* const end = datagram.data() + datagram.size();
    FUZZ_CHECK(packet->payload >= datagram.data() + kFixedHeaderBytes && packet->payload <= end);
    FUZZ_CHECK(packet->payloadLength <= static_cast<size_t>(end - packet->payload));
    mReceived.insert(mReceived.end(), packet->payload, packet->payload + packet->payloadLength);
    // The ring's type from now on, which a client end would follow.
    mPayloadType = packet->header.payloadType;
  }

  void read(size_t length) {
    const std::atomic<bool> doNotWait = true;
    std::vector<char> audio(length);
    PlatformAudioGetData request{nullptr, static_cast<int>(length), audio.data(), 0, &doNotWait};
    request.payloadType = mPayloadType;
    mSession.cb(PLATFORM_AUDIO_GET_DATA, &request);

    FUZZ_CHECK(request.delivered >= 0 && request.delivered <= request.length);
    audio.resize(request.delivered);
    for (const uint8_t byte : audio) {
      const auto source = std::find(mReceived.begin() + mUndelivered, mReceived.end(), byte);
      FUZZ_CHECK(source != mReceived.end());
      mUndelivered = source - mReceived.begin() + 1;
    }
  }

  // Hands the session its datagrams in the poller's place.
  const TMMediaMngr::PollerThreadStandIn mStandIn;
  TMMediaSession mSession{MEDIA_DIRECTION_CLIENT};
  Rtp mParser{MEDIA_DIRECTION_CLIENT};
  sim::Bytes mReceived;     // the payloads
  size_t mUndelivered = 0;  // the first byte of mReceived that may still come out
  int mPayloadType = MediaParamsTag().payloadType;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform();
  // During a call, a change of payload type starts no thread to look for the audio service.
  PlatformAudio::createInstance()->setCallActive(QEL_TRUE);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Script script = Script::parse(data, size);
  const ScriptLog log(script);
  Microphone microphone(script);
  for (const Script::Step& step : script.steps) microphone.perform(step);
  return 0;
}
