/*
 * Gives each test a phone with a small one-coloured screen, a host holding the library, and the
 * car's side of the connection on a second loopback address. Sound for the car goes from the audio
 * service through the library to carAudio, and the microphone's goes the other way. A test calls
 * initAndStart() before connect(), and starts a stream before expecting sound from it.
 */
#pragma once

#include <gmock/gmock.h>

#include "AudioService.h"
#include "HeadUnit.h"
#include "Host.h"
#include "Loopback.h"
#include "RtpEndpoint.h"
#include "Screen.h"
#include "TestLog.h"

// A host on a small simulated phone, not yet initialised, and what a test needs to play the car.
class SystemTest : public testing::Test {
 protected:
  static constexpr uint16_t kMicrophonePort = 10600;
  static constexpr size_t kPacketFrames = 480;

  SystemTest() {
    sim::Screen::instance().reset({{72, 128}});
    sim::Screen::instance().draw([](sim::Picture& picture) { picture.fill(0x336699); });
  }

  void initAndStart() {
    ASSERT_TRUE(host.init());
    ASSERT_TRUE(host.start());
  }

  // A head unit that has negotiated and shows the phone's picture.
  sim::HeadUnit connect() {
    sim::HeadUnit car(host.port(), phoneAddress);
    car.negotiate();
    car.fetchPicture();
    // EXPECT, since an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(car.picture(), sim::Screen::instance().picture());
    return car;
  }

  void startPlayback() {
    library.setRtpRemoteAddr(sim::hostText(carAddress.c_str()));
    library.setRtpRemotePort(carAudio.port());
    library.startRTPApp(RTP_APP_SERVER);
  }

  void startMicrophone() {
    // Counted before the start, since an earlier stream may have connected already; waiting for
    // one more cannot be satisfied by that one.
    const int connections = audio.microphone.activity().connections;
    library.setRtpIPL(kPacketFrames / 2);
    library.startRTPApp(RTP_APP_CLIENT);
    audio.microphone.awaitConnection(connections + 1);
    carAudio.aimAt(kMicrophonePort, phoneAddress);
  }

  void expectPlayback() {
    const sim::Samples signal = nextSignal();
    audio.play(signal);
    sim::RtpPacket packet = carAudio.receive();
    while (packet.marker) packet = carAudio.receive();  // the end of an earlier stream
    EXPECT_EQ(packet.samples(), signal);
  }

  void expectMicrophone() {
    const sim::Samples signal = nextSignal();
    carAudio.sendL16(signal);
    EXPECT_EQ(audio.recordSound(kPacketFrames), signal);
  }

  int countOf(int hostEvent) const { return host.events.get()[hostEvent]; }

  const std::string phoneAddress = sim::ownLoopbackAddress(0);
  const std::string carAddress = sim::ownLoopbackAddress(1);
  // Set these before init.
  sim::Host::Handler onEvent = [](int, void*) {};
  sim::Host::Handler onServiceEvent = [](int, void*) {};
  std::function<void()> onTimerCall = [] {};

  // The order of the members matters: hostOptions() reads phoneAddress, and the host, destroyed
  // before the handlers, the log, the audio and the device, can still use them while it ends.
  TestLog log{QEL_LOG_INFO | QEL_LOG_WARN | QEL_LOG_ERROR};
  sim::AudioService audio{MIRRORLINK_AUDIO_SOCKET_DIR};
  sim::RtpEndpoint carAudio{carAddress};
  sim::Device device;
  sim::Host host{device, hostOptions()};
  ITmsInterface& library = host.library();

 private:
  sim::Host::Options hostOptions() {
    sim::Host::Options options;
    options.address = phoneAddress;
    // The handler is looked up at each call, so one that a test assigns after construction is
    // still used.
    options.onEvent = [this](int evt, void* data) { onEvent(evt, data); };
    options.onServiceEvent = [this](int evt, void* data) { onServiceEvent(evt, data); };
    options.onTimerCall = [this] { onTimerCall(); };
    return options;
  }

  // A new number each time gives a new signal, so sound left from an earlier check is not taken
  // for this one.
  sim::Samples nextSignal() { return sim::testSignal(2 * kPacketFrames, ++mSignals); }

  unsigned mSignals = 0;
};
