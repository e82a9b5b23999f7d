#include "Drive.h"

#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>

#include "AudioService.h"
#include "Files.h"
#include "HeadUnit.h"
#include "Loopback.h"
#include "Phone.h"
#include "RtpEndpoint.h"
#include "Screen.h"

namespace demo {
namespace {

constexpr size_t kRate = 48000;
constexpr size_t kChannels = 2;
constexpr size_t kPacketFrames = 960;  // 20 ms
constexpr uint16_t kMicrophonePort = 10600;

void expect(bool holds, const char* complaint) {
  if (!holds) throw sim::Failure(complaint);
}

// One packet's worth of a tone.
sim::Samples tone(double hertz, size_t packet) {
  sim::Samples samples;
  for (size_t frame = packet * kPacketFrames; frame < (packet + 1) * kPacketFrames; ++frame) {
    const double phase = 2 * M_PI * hertz * static_cast<double>(frame) / kRate;
    samples.insert(samples.end(), kChannels, static_cast<int16_t>(8000 * std::sin(phase)));
  }
  return samples;
}

sim::Host::Options phoneAt(const std::string& address) {
  sim::Host::Options options;
  options.address = address;
  return options;
}

class Drive {
 public:
  void start() {
    mPublicKey = sim::Host::createAttestationKey();
    expect(mHost.init(), "init did not complete");
    expect(mHost.start(), "start did not complete");
    std::cout << "listening on " << mPhoneAddress << ':' << mHost.port();
  }

  void negotiate() {
    const auto phone = mCar.emplace(mHost.port(), mPhoneAddress).negotiate();
    std::cout << '"' << phone.init.name << "\" speaks MirrorLink " << int{phone.display.major}
              << '.' << int{phone.display.minor};
  }

  void showLauncher() {
    mCar->fetchPicture();
    expect(mCar->picture() == sim::Screen::instance().picture(), "the pictures differ");
    std::cout << "the head unit shows the launcher at " << mCar->picture().size();
  }

  void tap() {
    const sim::Rect tile = Launcher::tileArea(Launcher::kMusic, mCar->picture().size());
    mCar->tap(tile.x + tile.width / 2, tile.y + tile.height / 2);
    expect(mPhone.device.pointers.waitUntil([](const auto& inputs) { return inputs.size() == 2; }),
           "the tap did not reach the phone");
    followScreen("launcher.png");
    expect(mPhone.launcher().opened == Launcher::kMusic, "the tap missed its tile");
  }

  void nightMode() {
    mCar->send(sim::msg::deviceStatusRequest(sim::status::on(sim::status::kNightMode)));
    expect(mCar->receive<sim::DeviceStatus>()[sim::status::kNightMode] == sim::status::kOn,
           "the phone refused night mode");
    followScreen("night.png");
    expect(mPhone.launcher().night, "the phone did not hear of night mode");
  }

  void dayByPhone() {
    mPhone.device.change(QEL_FEATURE_NIGHT_MODE, 0);
    expect(mCar->receive<sim::DeviceStatus>()[sim::status::kNightMode] == sim::status::kOff,
           "the head unit did not hear of the day");
    followScreen("day.png");
    expect(!mPhone.launcher().night, "the phone stayed in night mode");
  }

  void attest() {
    const auto attested = mCar->attest(mPublicKey);
    std::cout << "hashes and signature of " << attested.update.bytes.size() << " bytes verified";
  }

  void playTone() {
    sim::RtpEndpoint speakers(mCarAddress);
    mHost.library().setRtpRemoteAddr(sim::hostText(mCarAddress.c_str()));
    mHost.library().setRtpRemotePort(speakers.port());
    mHost.library().startRTPApp(RTP_APP_SERVER);

    sim::Samples heard;
    for (size_t packet = 0; packet < kRate / kPacketFrames; ++packet) {
      const sim::Samples played = tone(440, packet);
      mAudio.play(played);
      expect(speakers.receive().samples() == played, "the car heard something else");
      heard.insert(heard.end(), played.begin(), played.end());
    }
    mAudio.endStream();
    expect(speakers.receive().marker, "the stream's end was not marked");
    writeWav("heard.wav", heard);
    std::cout << "a second of 440 Hz, sample for sample: " << pathOf("heard.wav");
  }

  void speakTone() {
    constexpr size_t kPackets = 10;
    mHost.library().setRtpClientSelfPort(kMicrophonePort);
    // Less than a packet: after a second's silence the library drops what lies below this level,
    // and a busy machine may hold the demo up for that long.
    mHost.library().setRtpIPL(kPacketFrames / 2);
    mHost.library().startRTPApp(RTP_APP_CLIENT);
    mAudio.microphone.awaitConnection();

    sim::RtpEndpoint microphone(mCarAddress);
    microphone.aimAt(kMicrophonePort, mPhoneAddress);
    for (size_t packet = 0; packet < kPackets; ++packet) microphone.sendL16(tone(660, packet));
    for (size_t packet = 0; packet < kPackets; ++packet) {
      expect(mAudio.recordSound(kPacketFrames) == tone(660, packet),
             "the phone heard something else");
    }
    std::cout << "200 ms of 660 Hz, sample for sample";
  }

  void byeBye() {
    mHost.sayByeBye();
    mCar->receive<sim::ByeBye>();
    mCar->close();
    expect(mHost.awaitHeadUnit(false), "the connection was not released");
    std::cout << "the head unit has left";
  }

  void stop() {
    mHost.library().stopRTPApp(RTP_APP_SERVER);
    mHost.library().stopRTPApp(RTP_APP_CLIENT);
    expect(mHost.stop(), "stop did not complete");
    expect(mHost.deinit(), "deinit did not complete");
    std::cout << "the library is off";
  }

 private:
  static std::string pathOf(const char* file) { return std::filesystem::absolute(file); }

  void followScreen(const char* file) {
    mPhone.react();
    mCar->awaitPicture(sim::Screen::instance().picture());
    writePng(file, mCar->picture());
    std::cout << "the picture followed: " << pathOf(file);
  }

  const std::string mPhoneAddress = sim::ownLoopbackAddress(0);
  const std::string mCarAddress = sim::ownLoopbackAddress(1);
  sim::AudioService mAudio{MIRRORLINK_AUDIO_SOCKET_DIR};
  Phone mPhone{phoneAt(mPhoneAddress)};
  sim::Host& mHost = mPhone.host;
  sim::Bytes mPublicKey;
  std::optional<sim::HeadUnit> mCar;
};

constexpr struct {
  const char* name;
  void (Drive::*run)();
} kSteps[] = {
    {"init and start ", &Drive::start},        {"negotiation    ", &Drive::negotiate},
    {"first picture  ", &Drive::showLauncher}, {"tap on Music   ", &Drive::tap},
    {"night mode     ", &Drive::nightMode},    {"day, by phone  ", &Drive::dayByPhone},
    {"attestation    ", &Drive::attest},       {"tone to the car", &Drive::playTone},
    {"tone back      ", &Drive::speakTone},    {"bye-bye        ", &Drive::byeBye},
    {"stop and deinit", &Drive::stop},
};

}  // namespace

void drive() {
  Drive drive;
  for (const auto& step : kSteps) {
    std::cout << step.name << "  " << std::flush;
    (drive.*step.run)();
    std::cout << std::endl;
  }
}

}  // namespace demo
