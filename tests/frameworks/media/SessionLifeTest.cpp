// Starting, stopping and destroying sessions.

#include <future>

#include "Loopback.h"
#include "MediaFixture.h"
#include "ProcessResources.h"

namespace {

using SessionLife = MediaFixture;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr MediaDirectionE kDirections[] = {MEDIA_DIRECTION_SERVER, MEDIA_DIRECTION_CLIENT};

TEST_F(SessionLife, ReportsAStartThatCannotWork) {
  const auto client = [&](uint32_t mpl, uint32_t ipl) {
    MediaParamsTag params = paramsFor(MEDIA_DIRECTION_CLIENT);
    params.mpl = mpl;
    params.ipl = ipl;
    return params;
  };
  const auto boundTo = [&](const char* ip, uint16_t localPort) {
    MediaParamsTag params = paramsFor(MEDIA_DIRECTION_SERVER);
    params.hostAddr.init(ip, localPort);
    return params;
  };
  const struct {
    const char* what;
    MediaParamsTag params;
    bool opensSocket;
  } cases[] = {
      {"payload type", paramsFor(MEDIA_DIRECTION_CLIENT, 8), false},
      {"direction", paramsFor(MEDIA_DIRECTION_NONE), false},
      {"remote text", paramsFor(MEDIA_DIRECTION_SERVER, 99, "car"), false},
      {"remote family", paramsFor(MEDIA_DIRECTION_SERVER, 99, "::1"), false},
      {"MPL past an int", client(UINT32_MAX, 4800), false},
      {"MPL past memory", client(100'000'000, 4800), false},
      {"IPL past an int", client(960, INT32_MAX), false},
      {"IPL past memory", client(1, 400'000'000), false},
      {"local text", boundTo("phone", 0), true},
      {"port in use", boundTo(kHeadUnitIp, headUnit.port()), true},
  };
  for (const auto& c : cases) {
    requestStart(c.params);
    EXPECT_EQ(reports.next(), MEDIA_SESSION_START_FAILED) << c.what;
    EXPECT_EQ(stopAndDestroy(),
              c.opensSocket ? MEDIA_SESSION_STOP_SUCCESS : MEDIA_SESSION_STOP_FAILED)
        << c.what;
  }
}

TEST_F(SessionLife, HoldsItsPortAgainstEveryOtherSocket) {
  // A fixed port, as a device has them, on an address of this process's own.
  const std::string ip = sim::ownLoopbackAddress();
  constexpr uint16_t kPort = 10700;
  // What another app on the phone may ask for.
  const struct {
    const char* what;
    int reuseAddress, reusePort;
  } others[] = {{"no reuse", 0, 0}, {"SO_REUSEADDR", 1, 0}, {"SO_REUSEPORT", 0, 1}, {"both", 1, 1}};
  const auto otherSocket = [](int reuseAddress, int reusePort) {
    sim::Socket socket(AF_INET, SOCK_DGRAM);
    socket.setOption(SOL_SOCKET, SO_REUSEADDR, reuseAddress);
    socket.setOption(SOL_SOCKET, SO_REUSEPORT, reusePort);
    return socket;
  };
  const auto binds = [&](const sim::Socket& socket, const std::string& at) {
    const sockaddr_in address = sim::ipAddress(at, kPort);
    return bind(socket.descriptor(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
           0;
  };
  for (const MediaDirectionE direction : kDirections) {
    MediaParamsTag params = paramsFor(direction);
    params.hostAddr.init(ip.c_str(), kPort);
    start(params);
    for (const auto& other : others) {
      for (const std::string& at : {ip, std::string("0.0.0.0")}) {
        EXPECT_FALSE(binds(otherSocket(other.reuseAddress, other.reusePort), at))
            << direction << ", " << other.what << ", at " << at;
      }
    }
    stopAndDestroy();
    if (direction == MEDIA_DIRECTION_CLIENT) phone.microphone.awaitDisconnection();

    for (const auto& other : others) {
      const sim::Socket holder = otherSocket(other.reuseAddress, other.reusePort);
      ASSERT_TRUE(binds(holder, ip));
      log.lines.take();
      requestStart(params);
      EXPECT_EQ(reports.next(), MEDIA_SESSION_START_FAILED) << direction << ", " << other.what;
      EXPECT_TRUE(log.contains("Media socket bind failed.."));
      stopAndDestroy();
    }
  }
}

TEST_F(SessionLife, CannotStartWithoutThePollerOrTheBridge) {
  const auto expectFailedStarts = [&] {
    for (const MediaDirectionE direction : kDirections) {
      requestStart(paramsFor(direction));
      EXPECT_EQ(reports.next(), MEDIA_SESSION_START_FAILED);
      manager->setBlockAudio(session, QEL_TRUE);
      stopAndDestroy();
    }
  };
  PlatformAudio::releaseInstance();
  expectFailedStarts();

  PlatformAudio::createInstance();
  PlatformNwkPoller::getInstance()->stop();
  expectFailedStarts();
}

TEST_F(SessionLife, ASecondStopLeavesTheNextSessionAlone) {
  start(paramsFor(MEDIA_DIRECTION_SERVER));
  manager->stopSession(session);
  EXPECT_EQ(reports.next(), MEDIA_SESSION_STOP_SUCCESS);
  EXPECT_TRUE(headUnit.receive().marker);
  MediaSessionHandle stopped = session;

  start(paramsFor(MEDIA_DIRECTION_SERVER));
  phone.playback.awaitConnection();
  manager->stopSession(stopped);
  EXPECT_EQ(reports.next(), MEDIA_SESSION_STOP_FAILED);
  manager->destroySession(&stopped);
  EXPECT_TRUE(platform.device.state.get().rtpServer);
  phone.play(sim::testSignal(8));
  EXPECT_EQ(headUnit.receive().samples(), sim::testSignal(8));
}

TEST_F(SessionLife, TheListsTellSessionsOfOneIdApart) {
  MediaSessionHandle first = nullptr;
  MediaSessionHandle second = nullptr;
  manager->createSession(MEDIA_DIRECTION_CLIENT, &first);
  manager->createSession(MEDIA_DIRECTION_CLIENT, &second);
  manager->destroySession(&first);
  start(paramsFor(MEDIA_DIRECTION_SERVER));
  manager->printSessionList();
  EXPECT_EQ(log.count("sessionList: 1"), 2U);

  manager->stopSession(second);
  manager->destroySession(&second);
  log.lines.take();
  manager->printSessionList();
  manager->printActiveSessionList();
  EXPECT_EQ(log.count("sessionList: 1"), 2U);

  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(manager->destroySession(&second), QEL_FAILURE);
  EXPECT_EQ(manager->initSession(nullptr), QEL_FAILURE);
  EXPECT_EQ(manager->setBlockAudio(nullptr, QEL_TRUE), QEL_SUCCESS);
}

TEST_F(SessionLife, LeavesNothingBehindInWhateverStateItIsDestroyed) {
  const std::function<void(const MediaParamsTag&)> states[] = {
      [&](const auto& params) { requestStart(params); },
      [&](const auto& params) { start(params); },
      [&](const auto& params) {
        start(params);
        manager->stopSession(session);
      },
      [&](const auto& params) {
        start(params);
        manager->stopSession(session);
        EXPECT_EQ(reports.next(), MEDIA_SESSION_STOP_SUCCESS);
      },
  };
  const ProcessResources before = ProcessResources::now();
  for (int round = 0; round < 8; ++round) {
    for (const auto& reach : states) {
      for (const MediaDirectionE direction : kDirections) {
        reach(paramsFor(direction));
        EXPECT_EQ(manager->deinitSession(session), QEL_SUCCESS);
        reports.take();
        const sim::Device::State device = platform.device.state.get();
        EXPECT_FALSE(device.rtpServer || device.rtpClient);
        EXPECT_EQ(manager->destroySession(&session), QEL_SUCCESS);
        runOn(task());
        EXPECT_THAT(reports.take(), IsEmpty());
      }
    }
  }
  EXPECT_EQ(ProcessResources::settledAt(before), before);
}

TEST_F(SessionLife, TheHostMayDriveAudioFromItsServiceCallback) {
  start(paramsFor(MEDIA_DIRECTION_SERVER));
  MediaSessionHandle server = session;
  start(paramsFor(MEDIA_DIRECTION_CLIENT));
  MediaSessionHandle client = session;
  phone.microphone.awaitConnection();

  FunctionCallback host([&](int, void*) {
    // "AudioServer" comes to wait for the service's mutex, and the stop for that thread.
    sendAndAwait("getBlockAudio", [&] { phone.play(sim::testSignal(8)); });
    sendAndAwait(":Server::finish Wait Stopping thread", [&] { manager->stopSession(server); });
    PlatformAudio::getInstance()->pauseClient();
    PlatformAudio::getInstance()->resumeClient();
    manager->stopSession(client);
    requestStart(paramsFor(MEDIA_DIRECTION_SERVER));
  });
  service->registerCb(&host);
  service->setDriveMode(QEL_TRUE);
  EXPECT_THAT(reports.take(3), ElementsAre(MEDIA_SESSION_STOP_SUCCESS, MEDIA_SESSION_STOP_SUCCESS,
                                           MEDIA_SESSION_START_SUCCESS));
  manager->destroySession(&server);
  manager->destroySession(&client);
}

TEST_F(SessionLife, TheHostsCallsMayRaceAStopAndTheRelease) {
  PlatformAudio* bridge = PlatformAudio::getInstance();
  sim::Monitor<int> passes;
  std::atomic<bool> done = false;
  auto host = std::async(std::launch::async, [&] {
    while (!done) {
      bridge->setCallActive(QEL_FALSE);
      bridge->pauseClient();
      bridge->resumeClient();
      passes.update([](int& count) { ++count; });
      std::this_thread::sleep_for(std::chrono::microseconds(100));  // the mutexes are not fair
    }
  });
  const auto letHostCall = [&] {
    const int seen = passes.get();
    EXPECT_TRUE(passes.waitUntil([&](int count) { return count > seen + 1; }));
  };
  for (int round = 0; round < 10; ++round) {
    start(paramsFor(MEDIA_DIRECTION_CLIENT));
    letHostCall();
    EXPECT_EQ(stopAndDestroy(), MEDIA_SESSION_STOP_SUCCESS);
    PlatformAudio::releaseInstance();
    letHostCall();
    EXPECT_FALSE(platform.device.state.get().rtpClient);
    PlatformAudio::createInstance();
  }
  done = true;
}

}  // namespace
