#include "Mischief.h"

#include <thread>

#include "PlatformAudio.h"
#include "Screen.h"

namespace msg = sim::msg;
namespace encoding = sim::encoding;

sim::Bytes Dice::bytes(int count) {
  sim::Bytes result(count);
  for (uint8_t& byte : result) byte = static_cast<uint8_t>(below(256));
  return result;
}

namespace {

sim::Rect anyArea(Dice& dice) {
  if (dice.oneIn(2)) return {0, 0, 128, 72};
  return {dice.below(140), dice.below(80), dice.below(140), dice.below(80)};
}

sim::Bytes anyEncodings(Dice& dice) {
  std::vector<int32_t> list{dice.among({encoding::kRaw, encoding::kSrle, encoding::kH264}),
                            encoding::kMirrorLink};
  if (dice.oneIn(2)) list.push_back(encoding::kContext);
  if (!dice.oneIn(4)) list.push_back(encoding::kDesktopSize);
  return msg::setEncodings(list);
}

sim::Bytes anyDisplay(Dice& dice) {
  sim::ClientDisplay display;
  display.pixels = dice.among<sim::Size>({{800, 480}, {96, 54}, {64, 64}, {0, 480}, {8, 8}});
  return msg::displayConfiguration(display);
}

sim::Bytes anyAttestation(Dice& dice, const sim::Bytes& publicKey) {
  sim::AttestationRequest request;
  if (dice.oneIn(40)) request.encryptedKey = sim::encryptSessionKey({}, publicKey);
  return msg::attestationRequest(request);
}

sim::Bytes anyMessage(Dice& dice, const sim::Bytes& publicKey) {
  constexpr uint32_t kDeviceKeys = 0x30000200;
  switch (dice.below(16)) {
    case 0:
      return anyEncodings(dice);
    case 1:
      return anyDisplay(dice);
    case 2:
      return msg::setPixelFormat(
          dice.among({sim::kXrgb8888, sim::kRgb565, sim::kRgb888, sim::kRgb332}));
    case 3:
      return msg::key(kDeviceKeys + dice.below(20), dice.oneIn(2));
    case 4:
      return msg::pointer(dice.below(200), dice.below(200), dice.below(2));
    case 5:
      return msg::touch({{dice.below(200), dice.below(200), 0, 255}});
    case 6:
      return msg::deviceStatusRequest(dice.below(1 << 18));
    case 7:
      return msg::framebufferBlocking(anyArea(dice), 1, dice.among({0x1, 0x200, 0x400}));
    case 8:
      return msg::audioBlocking(0, dice.below(2));
    case 9:
      return msg::eventMappingRequest(kDeviceKeys + dice.below(16), kDeviceKeys + dice.below(16));
    case 10:
      return anyAttestation(dice, publicKey);
    default:
      return msg::updateRequest(dice.oneIn(2), anyArea(dice));
  }
}

sim::Bytes conversation(Dice& dice, const sim::Bytes& publicKey, int messages) {
  sim::Writer out;
  out.bytes(msg::version(8)).bytes(msg::securityType()).bytes(msg::clientInit(!dice.oneIn(8)));
  out.bytes(anyEncodings(dice)).bytes(anyDisplay(dice));
  for (int i = 0; i < messages; ++i) out.bytes(anyMessage(dice, publicKey));
  return out.done();
}

// Reads up to `limit` bytes, for as long as they keep coming.
void readSome(sim::HeadUnit& car, int limit) {
  uint8_t buffer[4096];
  for (ssize_t count = 1; limit > 0 && count > 0; limit -= static_cast<int>(count)) {
    count = car.socket().receive(buffer, sizeof buffer);
  }
}

void changeContext(Dice& dice, sim::Host& host) {
  CommonAPIService& service = sim::Host::service();
  TmCtxInfo app{};
  app.appId = dice.below(4);
  app.orientation = dice.oneIn(10);
  host.setForegroundApp(app);
  for (int remaining = dice.below(4); remaining >= 0; --remaining) {
    CommonAPIService::FbCntxtInfo_Tag rectangle{};
    rectangle.appCategory = dice.below(8);
    service.setFbCtxtInfo(rectangle, remaining, dice.oneIn(2));
  }
  int category = dice.below(3);
  service.setAudioCtxtInfo(dice.among({QEL_FALSE, QEL_TRUE}), &category, app.appId, 1, 9);
}

void pauseOrResumeAudio(Dice& dice) {
  PlatformAudio* bridge = PlatformAudio::getInstance();
  if (!bridge) return;
  bridge->setCallActive(dice.oneIn(8) ? QEL_TRUE : QEL_FALSE);
  dice.oneIn(3) ? bridge->pauseClient() : bridge->resumeClient();
}

}  // namespace

void misbehaveAsHeadUnit(Dice& dice, sim::HeadUnit& car, const sim::Bytes& publicKey) {
  sim::Bytes bytes = conversation(dice, publicKey, dice.below(40));
  switch (dice.below(8)) {
    case 0:  // breaks off anywhere
      car.send(sim::slice(bytes, 0, dice.below(static_cast<int>(bytes.size()))));
      break;
    case 1:  // is garbled
      bytes[dice.below(static_cast<int>(bytes.size()))] ^= 0x81;
      car.send(sim::join({bytes, dice.bytes(dice.below(100))}));
      break;
    case 2:  // floods
      car.send(conversation(dice, publicKey, 3000));
      break;
    case 3:  // stalls, while it asks for more than the system will buffer
      car.stopReading();
      car.send(bytes);
      for (int i = dice.below(600); i > 0; --i) {
        car.send(msg::updateRequest(false, {0, 0, 128, 72}));
        std::this_thread::yield();
      }
      break;
    case 4:
      car.send(sim::join({bytes, msg::byeBye()}));
      readSome(car, 1 << 20);
      break;
    default:  // leaves in the middle of an update
      car.send(bytes);
      readSome(car, dice.below(100'000));
  }
  if (dice.oneIn(2)) car.reset();
}

void meddleAsHost(Dice& dice, sim::Host& host, sim::Device& device) {
  switch (dice.below(8)) {
    case 0:
      return changeContext(dice, host);
    case 1:
      sim::Host::service().enableMicOnClient(dice.below(2), dice.below(2));
      sim::Host::service().getEventMapping();
      sim::Host::service().setDisplaySurface(&host);
      return;
    case 2:
      return pauseOrResumeAudio(dice);
    case 3:
      return device.change(
          dice.among({QEL_FEATURE_DEVICE_LOCK, QEL_FEATURE_NIGHT_MODE, QEL_FEATURE_FB_ORIENTATION}),
          dice.oneIn(4));
    case 4:
      return device.change(QEL_FEATURE_INSTALLING, dice.oneIn(4) ? dice.below(3) : 0);
    case 5:
      if (dice.oneIn(20)) host.sayByeBye();
      return;
    default:
      sim::Screen::instance().draw(
          [&](sim::Picture& picture) { picture.fill(anyArea(dice), dice.below(1 << 24)); });
  }
}

void commandAsHost(Dice& dice, ITmsInterface& library, Callback& hostCb) {
  switch (dice.below(10)) {
    case 0:
      return library.init(&hostCb);
    case 1:
    case 2:
      return library.start(dice.oneIn(4) ? TMS_START_WITHOUT_VNC : TMS_START_NORMAL);
    case 3:
      return library.stop();
    case 4:
    case 5:
      return library.deinit();
    case 6:
      return library.startRTPApp(dice.below(2));
    case 7:
      return library.stopRTPApp(dice.below(2));
    case 8:
      return library.setVncEnable(dice.oneIn(2) ? QEL_TRUE : QEL_FALSE);
    default:
      library.getVncServerPort();
      library.getState();
  }
}

void misbehaveAsAudioPeers(Dice& dice, sim::AudioService& service, sim::RtpEndpoint& microphone) {
  const sim::Samples samples = sim::testSignal(2 * (1 + dice.below(960)));
  switch (dice.below(8)) {
    case 0:
      if (dice.oneIn(10)) service.dropConnections();
      return;
    case 1:
      service.playback.trySend(sim::audio::message(sim::audio::kEndOfStream));
      return;
    case 2:
      service.microphone.trySend(sim::audio::getData(4 * dice.below(960), 48000, 2));
      return;
    case 3:
      return microphone.sendDatagram(dice.bytes(dice.below(64)));
    case 4:
    case 5:
      return microphone.sendL16(samples,
                                dice.oneIn(20) ? sim::payload::kMono48k : sim::payload::kStereo48k,
                                dice.oneIn(20));
    default:
      service.playback.trySend(sim::audio::mediaData(samples));
  }
}
