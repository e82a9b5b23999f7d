// Writes the scripts that a fuzzer starts from into the working folder: make_seeds FUZZER

#include <fstream>
#include <map>
#include <string>

#include "AudioService.h"
#include "ClientMessages.h"
#include "RtpEndpoint.h"
#include "Script.h"

namespace {

using namespace sim;
using Scripts = std::vector<Script>;
using Steps = std::vector<Script::Step>;

// Puts three opening steps before `steps`: the handshake, the client's configuration and a first
// small request. The connection fuzzer lets its threads settle after each step, so each is dealt
// with before the next arrives. The settings stay zero unless the caller changes them.
Script session(int32_t pixelEncoding, const Steps& steps) {
  using connection::kNothing;
  ClientDisplay display{{32, 32}};
  display.configuration = ClientDisplay::kOrientationSwitch;
  EventConfiguration events;
  // All bits set, so the client claims every key in these four groups.
  events.knobKeys = events.deviceKeys = events.multimediaKeys = events.keyConfiguration = ~0U;

  Script script;
  script.steps = {
      {kNothing, 0, join({msg::version(8), msg::securityType(), msg::clientInit()})},
      {kNothing, 0,
       join({msg::setEncodings({pixelEncoding, encoding::kMirrorLink, encoding::kContext,
                                encoding::kDesktopSize}),
             msg::displayConfiguration(display), msg::eventConfiguration(events)})},
      // For the scaled size.
      {kNothing, 0, msg::updateRequest(false, {0, 0, 1, 1})},
  };
  script.steps.insert(script.steps.end(), steps.begin(), steps.end());
  return script;
}

// Settings of zero choose the first panel format, landscape and encoding mode 0, with the log off.
// Landscape makes the 18 by 32 panel a frame of 32 by 18, which is what `everything` covers.
Scripts connectionSeeds() {
  using namespace connection;
  // A request that is larger than the frame is answered with nothing but the frame's size.
  const Rect everything{0, 0, 32, 18};
  const Bytes full = msg::updateRequest(false, everything);
  const Bytes changes = msg::updateRequest(true, everything);
  // Ends at 1 + 7 = 8 in both directions, so it fits the frame before and after kTurn.
  const Bytes corner = msg::updateRequest(false, {1, 1, 7, 7});
  // The same steps serve three encodings. They mix full, partial and incremental requests with
  // drawing, an H.264 push of nine bytes and a turn to portrait.
  const Steps updates{{kDraw, 77, full},     {kNothing, 0, corner}, {kEncodeH264, 9, changes},
                      {kDraw, 200, changes}, {kTurn, 1, corner},    {kNothing, 0, corner}};
  AttestationRequest attestation;
  attestation.encryptedKey = Bytes(256, 1);

  // The last two scripts do without session() because their handshake itself differs: they
  // announce versions 3 and 7 instead of 8.
  Scripts scripts{
      session(encoding::kRaw, updates),
      session(encoding::kSrle, updates),
      session(encoding::kH264, updates),
      session(encoding::kRaw,
              {{kNothing, 0, join({msg::key('a', true), msg::key(0x30000008, true)})},
               {kNothing, 0, join({msg::key('a', false), msg::key(0x3000020C, true)})},
               {kNothing, 0, join({msg::pointer(3, 4, 1), msg::pointer(5, 6, 0)})},
               {kNothing, 0, msg::touch({{1, 2, 0, 9}, {7, 8, 1, 0}})},
               {kNothing, 0, join({msg::eventMappingRequest(0x30000200), msg::cutText("text")})},
               {kNothing, 0, msg::virtualKeyboardRequest(1)}}),
      session(encoding::kRaw,
              {{kNothing, 0, msg::deviceStatusRequest(status::on(status::kNightMode))},
               {kLock, 1, full},
               {kInstall, 1, full},
               {kPresent, 1, full},
               {kAskForMicrophone, 3, msg::deviceStatusRequest(status::on(status::kMicrophone))},
               {kSwitchOrientation, 1, msg::deviceStatusRequest(status::on(status::kOrientation))},
               {kSayByeBye, 0, msg::byeBye()}}),
      session(encoding::kRaw,
              {{kChangeApp, 7, full},
               {kDescribeWindows, 1, join({msg::attestationRequest(attestation), full})},
               {kNothing, 0, msg::framebufferBlocking(everything, 7, 1)},
               {kNothing, 0, join({msg::audioBlocking(0, 1), msg::audioBlocking(0, 0)})},
               {kNothing, 0, msg::byeBye()}}),
      {{}, {{kNothing, 0, join({msg::version(3), msg::clientInit(false), full})}}},
      {{}, {{kNothing, 0, join({msg::version(7), msg::securityType(2)})}}},
  };
  // Counts from 0 to 5, and choose() takes it modulo 3, so each of the three panel formats meets
  // two of the six client layouts. The first and the fourth layout, for example, both get kXrgb32.
  uint8_t panelFormat = 0;
  for (const PixelLayout& layout :
       {kXbgr8888, kRgb565, kRgb555.inBigEndian(), kRgb343, kRgb332, kXrgb8888}) {
    // The pixel format goes ahead of the request in the same step, so that it is in force when the
    // request is read.
    const Bytes request = join({msg::setPixelFormat(layout), full});
    scripts.push_back(session(encoding::kSrle, {{kDraw, 50, request}}));
    scripts.back().settings[kPanelFormat] = panelFormat++;
  }
  return scripts;
}

// Each script sends three datagrams and then reads. The kRead steps carry no bytes, so the RTP
// fuzzer asks for value * (0 + 1): 4, 4 and then 30 bytes.
Scripts rtpSeeds() {
  using namespace rtp;
  Scripts scripts;
  for (const uint8_t type : {payload::kMuLaw, payload::kMono48k, payload::kStereo48k}) {
    RtpPacket packet;
    packet.payloadType = type;
    packet.payload = bytesOf(testSignal(8), ByteOrder::kBig);
    // Encoded before the marker and the extension are set, so `plain` has neither. Only the first
    // datagram of the script has both, and the two after it are identical to each other.
    const Bytes plain = packet.encode();
    packet.marker = true;
    packet.extension = {RtpPacket::Extension::kMirrorLink, {1, 2}};
    scripts.push_back({{0, /*MPL 24*/ 3, /*IPL 6*/ 2},
                       {{kDatagram, 0, packet.encode()},
                        {kDatagram, 0, plain},
                        {kDatagram, 0, plain},
                        {kRead, 4},
                        {kRead, 4},
                        {kRead, 30},
                        {kOpenMicrophone, 0}}});
  }
  return scripts;
}

// The 50 on the second step adds 50 * 100 = 5000 bytes of padding when the fuzzer sends it,
// matching the 5000 given to mediaData(). This keeps the seed file small.
Scripts audioServiceSeeds() {
  using namespace audio_service;
  Scripts scripts;
  // Indexes into the audio fuzzer's kPayloadTypes: stereo at 48 kHz, mono at 48 kHz and mu-law,
  // used for playback and microphone alike.
  for (const uint8_t type : {0, 1, 2}) {
    scripts.push_back({{0, type, type},
                       {{kOnPlaybackLine, 0, audio::mediaData(testSignal(16))},
                        {kOnPlaybackLine, 50, audio::mediaData({}, 5000)},
                        {kOnPlaybackLine, 0, audio::message(audio::kEndOfStream)},
                        {kOnMicrophoneLine, 0, audio::message(audio::kMicrophoneOpen)},
                        {kOnMicrophoneLine, 0, audio::getData(56, 48000, 2)},
                        {kOnMicrophoneLine, 0, audio::getData(56, 48000, 1)},
                        {kOnMicrophoneLine, 0, audio::getData(56, 8000, 1)},
                        {kOnMicrophoneLine, 0, audio::message(audio::kMicrophoneClose)}}});
  }
  return scripts;
}

}  // namespace

int main(int argc, char** argv) {
  const std::map<std::string, Scripts (*)()> makers{
      {"audio_service", audioServiceSeeds}, {"connection", connectionSeeds}, {"rtp", rtpSeeds}};
  // An unknown name is turned away here, before at() could throw and before a file is written.
  if (argc != 2 || makers.count(argv[1]) == 0) return EXIT_FAILURE;

  int count = 0;
  for (const Script& script : makers.at(argv[1])()) {
    // encode() ends every step with a separator, the last one too. Script::parse() then finds
    // itself at the end of the input and adds no empty step.
    const Bytes bytes = script.encode();
    std::ofstream file("seed-" + std::to_string(++count), std::ios::binary);
    // The string is built with its length, so zero bytes are written as well. Without the flush, a
    // failed write could go unnoticed until the file is closed, after the check below.
    file << std::string(bytes.begin(), bytes.end()) << std::flush;
    // Stops at the first failure, and the files already written stay.
    if (!file) return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
