#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "ProcessResources.h"
#include "TmDesktopHostEvents.h"
#include "VncFixture.h"

// The linker sends every accept4() here. Really running out would starve the sanitizers too.
static std::atomic<bool> gOutOfDescriptors = false;
extern "C" decltype(accept4) __real_accept4;
extern "C" int __wrap_accept4(int socket, sockaddr* peer, socklen_t* length, int flags) {
  if (!gOutOfDescriptors) return __real_accept4(socket, peer, length, flags);
  errno = EMFILE;
  return -1;
}

namespace {

using sim::Bytes;
using sim::HeadUnit;

// Occupies every free descriptor below `limit`.
class DescriptorHog {
 public:
  explicit DescriptorHog(int limit) {
    do {
      mTaken.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    } while (mTaken.back() >= 0 && mTaken.back() < limit - 1);
  }

  ~DescriptorHog() {
    for (const int descriptor : mTaken) ::close(descriptor);
  }

 private:
  std::vector<int> mTaken;
};

bool allowDescriptors(rlim_t count) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = std::max(limit.rlim_cur, count);
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

TEST(VncManager, ItsTasksLiveAsLongAsAReference) {
  for (int cycle = 0; cycle < 2; ++cycle) {
    TMVNCManager* manager = TMVNCManager::createInstance();
    EXPECT_EQ(TMVNCManager::createInstance(), manager);
    TMVNCManager::releaseInstance();
    ASSERT_EQ(TMVNCManager::getInstance(), manager);
    runOn(*TMVNCManager::getVNCCoreTask());
    runOn(*TMVNCManager::getVNCFBTask());

    TMVNCManager::releaseInstance();
    EXPECT_EQ(TMVNCManager::getInstance(), nullptr);
    EXPECT_EQ(TMVNCManager::getVNCCoreTask(), nullptr);
    EXPECT_EQ(TMVNCManager::getVNCFBTask(), nullptr);
  }
}

TEST(VncManager, AReleaseTooManyLeavesTheNextCycleWhole) {
  ASSERT_NE(TMVNCManager::createInstance(), nullptr);
  TMVNCManager::releaseInstance();
  TMVNCManager::releaseInstance();

  ASSERT_NE(TMVNCManager::createInstance(), nullptr);
  TMVNCManager::releaseInstance();
  EXPECT_EQ(TMVNCManager::getInstance(), nullptr);
  EXPECT_EQ(TMVNCManager::getVNCCoreTask(), nullptr);
  EXPECT_EQ(TMVNCManager::getVNCFBTask(), nullptr);
}

TEST(VncManager, TellsWhetherTheCallerActsForTheCoreTask) {
  EXPECT_FALSE(TMVNCManager::isForCoreTask()) << "without a manager, only a named stand-in is";
  {
    const TMVNCManager::CoreTaskStandIn standIn;
    EXPECT_TRUE(TMVNCManager::isForCoreTask()) << "a part built alone";
    EXPECT_FALSE(std::async(std::launch::async, TMVNCManager::isForCoreTask).get());
  }
  EXPECT_FALSE(TMVNCManager::isForCoreTask());
  const CountedRef<TMVNCManager> manager = CountedRef<TMVNCManager>::take();
  EXPECT_FALSE(TMVNCManager::isForCoreTask());
  bool onCore = false;
  runOn(*TMVNCManager::getVNCCoreTask(), [&] { onCore = TMVNCManager::isForCoreTask(); });
  EXPECT_TRUE(onCore);
  bool onUpdates = true;
  runOn(*TMVNCManager::getVNCFBTask(), [&] { onUpdates = TMVNCManager::isForCoreTask(); });
  EXPECT_FALSE(onUpdates);
}

class UnstartedServer : public VncFixture {
 protected:
  UnstartedServer() : VncFixture(unstarted()) {}

  static Options unstarted() {
    Options options;
    options.started = false;
    return options;
  }
};

TEST_F(UnstartedServer, ANullHandleIsRefused) {
  FunctionCallback engine([](int, void*) { ADD_FAILURE(); });
  EXPECT_EQ(manager->createVNCServer(nullptr), QEL_FAILURE);
  EXPECT_EQ(manager->initVNCServer(nullptr, engine, nullptr), QEL_FAILURE);
  EXPECT_EQ(manager->startVNCServer(nullptr, {}, {}), QEL_FAILURE);
  EXPECT_EQ(manager->stopVNCServer(nullptr), QEL_FAILURE);
  EXPECT_EQ(manager->deinitVNCServer(nullptr), QEL_FAILURE);
  EXPECT_EQ(manager->destroyVNCServer(nullptr), QEL_FAILURE);
  EXPECT_EQ(manager->getServerPort(nullptr), 0);
  manager->setVncEnable(nullptr, QEL_TRUE);
  EXPECT_EQ(log.count("Invalid Input arguments"), 6U);
}

TEST_F(UnstartedServer, TurnsThePhoneAndAdmitsNobodyUntilEnabled) {
  EXPECT_EQ(port(), 0);
  ASSERT_EQ(startServer(), VNC_SRV_START_SUCCESS);
  EXPECT_EQ(platform.device.feature(QEL_FEATURE_FB_ORIENTATION), QEL_FB_ORIENTATION_LANDSCAPE);

  EXPECT_EQ(HeadUnit(port()).awaitClose(), Bytes{});
  EXPECT_TRUE(log.contains("Connection Closed from 127.0.0.1"));
  manager->setVncEnable(server, QEL_TRUE);
  EXPECT_EQ(HeadUnit(port()).handshake().name, "TMDesktop");
}

TEST_F(UnstartedServer, AStartOnATakenPortFailsAndCanBeRepeated) {
  sim::Socket squatter(AF_INET, SOCK_STREAM);
  squatter.bind(sim::ipAddress(sim::kLoopback, 0));
  ASSERT_EQ(::listen(squatter.descriptor(), 1), 0);

  EXPECT_EQ(stopServer(), VNC_SRV_STOP_FAILED);
  EXPECT_EQ(startServer(squatter.port()), VNC_SRV_START_FAILED);
  EXPECT_EQ(stopServer(), VNC_SRV_STOP_SUCCESS);
  EXPECT_EQ(stopServer(), VNC_SRV_STOP_FAILED);

  EXPECT_EQ(startServer(squatter.port()), VNC_SRV_START_FAILED);
  EXPECT_EQ(startServer(), VNC_SRV_START_SUCCESS);
}

TEST_F(UnstartedServer, MessagesQueuedForADestroyedServerLeaveNothingOpen) {
  const ProcessResources before = ProcessResources::now();
  ASSERT_EQ(startServer(), VNC_SRV_START_SUCCESS);
  manager->setVncEnable(server, QEL_TRUE);
  {
    std::optional<TaskHold> hold(coreTask());
    HeadUnit car(port());
    // Its descriptor and the accepted one, beside the listening one.
    ProcessResources accepted = before;
    accepted.descriptors += 3;
    ASSERT_EQ(ProcessResources::settledAt(accepted), accepted);
    manager->startVNCServer(server, PlatformSocketAddr(sim::kLoopback, uint16_t{0}), {});
    destroyServer();
    hold.reset();
    EXPECT_EQ(car.awaitClose(), Bytes{});
  }
  runOn(coreTask());
  EXPECT_EQ(ProcessResources::now(), before);
}

using Switch = VncFixture;

TEST_F(Switch, OffLetsInNoHeadUnitThatHasConnectedAndNotFinishedItsHandshake) {
  for (int round = 0; round < 300; ++round) {
    manager->setVncEnable(server, QEL_TRUE);
    HeadUnit car(port());
    // From 0 to 2 ms after the connect, across the building of the connection.
    const auto switchOff =
        std::chrono::steady_clock::now() + std::chrono::microseconds(round % 21 * 100);
    while (std::chrono::steady_clock::now() < switchOff) std::this_thread::yield();
    manager->setVncEnable(server, QEL_FALSE);

    bool admitted = true;
    try {
      car.handshake();
    } catch (const sim::Failure&) {
      admitted = false;
    }
    ASSERT_FALSE(admitted) << "round " << round;
    EXPECT_NO_THROW(car.awaitClose());
    // The connection, if one was built, is gone, and the next head unit can be admitted.
    runOn(coreTask());
  }
}

class Server : public VncFixture {
 protected:
  Server() : VncFixture(withDetailedLog()) {}

  // Both have passed the poller's check before the core task sees either.
  std::pair<HeadUnit, HeadUnit> arriveTogether() {
    const TaskHold hold(coreTask());
    log.lines.take();
    std::pair<HeadUnit, HeadUnit> cars{HeadUnit(port()), HeadUnit(port())};
    EXPECT_TRUE(log.waitFor("VNCManager Task::postMsg", 2));
    return cars;
  }
};

TEST_F(Server, ServesOneHeadUnitAtATime) {
  HeadUnit first(port());
  first.negotiate();
  EXPECT_EQ(HeadUnit(port()).awaitClose(), Bytes{});
  first.fetchPicture();

  first.close();
  ASSERT_TRUE(awaitRelease());
  HeadUnit next(port());
  next.negotiate();
  next.fetchPicture();
}

TEST_F(Server, ClosesTheLaterOfTwoThatArriveTogether) {
  auto [first, second] = arriveTogether();
  EXPECT_EQ(second.awaitClose(), Bytes{});
  first.negotiate();
  EXPECT_EQ(offers.get(), 1);
}

TEST_F(Server, AConnectionEndedWhileBeingBuiltIsGoneBeforeTheNextIsBuilt) {
  sim::Recorder<int> goneAtOffer;
  onOffer.set([&] {
    goneAtOffer.add(withdrawals.get());
    if (offers.get() == 0) tellDesktop(NATIVE_TERMINATE_VNC);
  });

  auto [first, second] = arriveTogether();
  EXPECT_EQ(first.awaitClose(), Bytes{});
  second.negotiate();
  EXPECT_EQ(goneAtOffer.take(2), (std::vector{0, 1}));
  EXPECT_EQ(service().enableMicOnClient(1, 0), 1) << "the service has lost the live desktop";
}

TEST_F(Server, AStopClosesThePortButKeepsTheHeadUnit) {
  HeadUnit car(port());
  car.negotiate();
  EXPECT_EQ(stopServer(), VNC_SRV_STOP_SUCCESS);
  EXPECT_THROW(HeadUnit{port()}, sim::Failure);
  car.fetchPicture();
}

TEST_F(Server, DeinitEndsEverythingBeforeItReturns) {
  ProcessResources expected = ProcessResources::now();
  const uint16_t formerPort = port();
  HeadUnit car(port());
  car.negotiate();
  car.fetchPicture();
  car.requestUpdate(true);

  destroyServer();
  EXPECT_EQ(withdrawals.get(), 1);
  EXPECT_EQ(service().getEstbRemoteDisplayConn(), QEL_FALSE);
  EXPECT_EQ(platform.device.state.get().orientationResets, 1);
  EXPECT_THROW(HeadUnit{formerPort}, sim::Failure);
  car.awaitClose();
  car.close();
  --expected.descriptors;  // the listening socket
  EXPECT_EQ(ProcessResources::settledAt(expected), expected);
}

TEST_F(Server, WaitsForAFreeDescriptorWithoutSpinning) {
  gOutOfDescriptors = true;
  HeadUnit car(port());
  for (size_t tries = 1; tries <= 2; ++tries) {
    ASSERT_TRUE(platform.timer.waitUntilArmed());
    EXPECT_EQ(log.count("accept new connection failed"), tries);
    gOutOfDescriptors = tries < 2;
    platform.timer.fire();
  }
  car.negotiate();
}

TEST_F(Server, ASocketThatThePollerRefusesEndsItsConnectionOrFailsTheStart) {
  if (!allowDescriptors(2 * FD_SETSIZE)) GTEST_SKIP() << "no descriptor can be that high here";
  const DescriptorHog hog(FD_SETSIZE);
  EXPECT_EQ(HeadUnit(port()).awaitClose(), Bytes{});
  ASSERT_TRUE(awaitRelease());

  ASSERT_EQ(stopServer(), VNC_SRV_STOP_SUCCESS);
  const DescriptorHog freedByTheStop(FD_SETSIZE);
  EXPECT_EQ(startServer(), VNC_SRV_START_FAILED);
}

}  // namespace
