// Packets from the audio service on both of its sockets: playback through conversion and a session
// to RTP, and requests for microphone audio through conversion to their answers.

#include "AudioService.h"
#include "BuildSettings.h"
#include "FuzzPlatform.h"
#include "PlatformAudio.h"
#include "PlatformAudioEvents.h"
#include "RtpEndpoint.h"
#include "TMMediaMngr.h"

namespace {

using namespace sim::payload;

constexpr uint8_t kPayloadTypes[] = {kStereo48k, kMono48k, kMuLaw, kStereo44k, kMono44k};
constexpr char kCarAddress[] = "127.0.0.2";
constexpr size_t kPaddingUnit = 100;
// A packet of this length ends either end of the bridge, after all that came before it.
constexpr size_t kLastPacketBytes = 12;

// Stands in for a microphone session whose jitter buffer never makes the bridge wait.
void answerRequest(int evt, void* data) {
  if (evt != PLATFORM_AUDIO_GET_DATA) return;
  auto& request = *static_cast<PlatformAudioGetData*>(data);
  FUZZ_CHECK(request.length >= 0);
  for (int i = 0; i < request.length; ++i) request.buffer[i] = static_cast<char>(i * 37);
  // A jitter buffer may have less than is asked for, or nothing.
  request.delivered = request.length - request.length % 7;
}

class Bridge {
 public:
  Bridge() {
    platform();
    PlatformAudio::createInstance();
    FUZZ_CHECK(TMMediaMngr::createInstance());
  }

  void run(const Script& script) {
    start(script);
    size_t played = 0;
    for (const Script::Step& step : script.steps) played += send(step);
    stop();

    // Conversion only ever drops samples, so more than was played must come from another packet.
    size_t heard = 0;
    while (const auto packet = mSpeakers.tryReceive()) heard += packet->payload.size();
    FUZZ_CHECK(heard <= played);
    mService.microphone.packets.take();
  }

 private:
  void start(const Script& script) {
    MediaParamsTag params;
    params.payloadType = choose(kPayloadTypes, script.settings[audio_service::kPlaybackType]);
    params.direction = MEDIA_DIRECTION_SERVER;
    params.hostAddr = PlatformSocketAddr(sim::kLoopback, uint16_t{0});
    params.targetAddr = PlatformSocketAddr(kCarAddress, mSpeakers.port());
    TMMediaMngr& manager = *TMMediaMngr::getInstance();
    FUZZ_CHECK(manager.createSession(params.direction, &mPlayback) == QEL_SUCCESS);
    FUZZ_CHECK(manager.startSession(mPlayback, mIgnoreOutcome, params) == QEL_SUCCESS);

    const int type = choose(kPayloadTypes, script.settings[audio_service::kMicrophoneType]);
    FUZZ_CHECK(PlatformAudio::getInstance()->startClient(&mMicrophone, type) == QEL_SUCCESS);

    ++mRuns;
    mService.playback.awaitConnection(mRuns);
    mService.microphone.awaitConnection(mRuns);
  }

  // Returns the bytes that went to the playback socket.
  size_t send(const Script::Step& step) {
    sim::Bytes packet = step.bytes;
    packet.resize(packet.size() + step.value * kPaddingUnit);
    if (step.action % audio_service::kActionCount == audio_service::kOnPlaybackLine) {
      return mService.playback.trySend(packet) ? packet.size() : 0;
    }
    // An empty packet reads as a hang-up, after which the bridge sleeps before it reconnects.
    if (!packet.empty()) mService.microphone.trySend(packet);
    return 0;
  }

  void stop() {
    for (sim::AudioLine* line : {&mService.playback, &mService.microphone}) {
      line->trySend(sim::Bytes(kLastPacketBytes));
      line->awaitDisconnection();
    }
    PlatformAudio::getInstance()->stopClient();
    FUZZ_CHECK(TMMediaMngr::getInstance()->destroySession(&mPlayback) == QEL_SUCCESS);
  }

  sim::AudioService mService{settings::kAudioSocketDir};
  sim::RtpEndpoint mSpeakers{kCarAddress};
  FunctionCallback mMicrophone{answerRequest};
  FunctionCallback mIgnoreOutcome{[](int, void*) {}};
  MediaSessionHandle mPlayback = nullptr;
  int mRuns = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Bridge* const bridge = new Bridge;
  const Script script = Script::parse(data, size);
  const ScriptLog log(script);
  bridge->run(script);
  return 0;
}
