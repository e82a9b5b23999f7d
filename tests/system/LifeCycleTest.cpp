/*
 * Takes the library through init, start, stop and deinit, and checks its state, the events it
 * reports, its log and the threads left in the process. Most tests command it through the
 * fixture's host; those that need events in exact order, or no device manager, bring a callback
 * that records events for the test's thread to wait on. A simulated head unit and the audio
 * endpoints show whether a run really serves. Resource baselines are read before the cycle they
 * judge, so their place in a test matters.
 */
#include <fcntl.h>
#include <sys/resource.h>

#include <map>
#include <memory>

#include "ProcessResources.h"
#include "SystemFixture.h"
#include "TestCallbacks.h"

namespace {

using LifeCycle = SystemTest;

// While it exists, every new descriptor is too high for the poller.
class LowDescriptorsTaken {
 public:
  // open() gives the lowest free number, so once one comes back at or above FD_SETSIZE, every
  // number below it is in use. The soft limit is raised first because it may lie below FD_SETSIZE;
  // if the hard limit does too, open() fails with -1 and that ends the loop instead.
  LowDescriptorsTaken() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    do {
      mTaken.push_back(open("/dev/null", O_RDONLY));
    } while (mTaken.back() >= 0 && mTaken.back() < FD_SETSIZE);
  }

  ~LowDescriptorsTaken() {
    for (const int descriptor : mTaken) close(descriptor);
  }

 private:
  // The last entry is the one that ended the loop: a descriptor too high for the poller, or -1,
  // which close() merely rejects.
  std::vector<int> mTaken;
};

TEST_F(LifeCycle, GoesThroughItsStatesAndIgnoresCommandsOutOfTurn) {
  EXPECT_EQ(library.getState(), TMS_STATE_OFF);
  // With the library off, each of these three must be refused with one log entry and leave the
  // state alone, or the init below would not find it off.
  library.start(TMS_START_NORMAL);
  library.stop();
  library.deinit();
  EXPECT_EQ(log.count("WRONG STATE 1 "), 3U);

  ASSERT_TRUE(host.init());
  EXPECT_EQ(library.getState(), TMS_STATE_ON);
  EXPECT_TRUE(device.state.get().initialised);
  // Neither call may disturb the library that is on: the callback of the first init stays in use,
  // and the start below must still work. Just one of the two is logged as a wrong state.
  library.init(nullptr);
  library.start(2);
  EXPECT_EQ(log.count("WRONG STATE 2 "), 1U);

  ASSERT_TRUE(host.start());
  EXPECT_EQ(library.getState(), TMS_STATE_RUN);
  // Kept now, because the library reports no port once it is stopped, and the refused connection
  // below needs the number.
  const uint16_t port = host.port();
  sim::HeadUnit car = connect();

  ASSERT_TRUE(host.stop());
  EXPECT_EQ(library.getState(), TMS_STATE_ON);
  EXPECT_THROW(sim::HeadUnit(port, phoneAddress), sim::Failure);
  car.fetchPicture();  // a connection outlasts the stop

  ASSERT_TRUE(host.deinit());
  EXPECT_EQ(library.getState(), TMS_STATE_OFF);
  // One, although start was called three times: neither the start while off nor the one with mode
  // 2 reported success.
  EXPECT_EQ(countOf(HOST_EVT_START_DONE), 1);
  EXPECT_EQ(device.state.get().managers, 0);
  car.awaitClose();
}

TEST_F(LifeCycle, RunsWithoutVncBeforeAndAfterARunWithIt) {
  ASSERT_TRUE(host.init());
  for (const eTmsStartMode mode :
       {TMS_START_WITHOUT_VNC, TMS_START_NORMAL, TMS_START_WITHOUT_VNC}) {
    ASSERT_TRUE(host.start(mode));
    // The port is the sign of a VNC server: nonzero in the middle round, zero in the first and the
    // last.
    EXPECT_EQ(host.port() != 0, mode == TMS_START_NORMAL);
    startPlayback();
    expectPlayback();
    // Ends the playback in each round, so that the next round's startPlayback() begins a stream of
    // its own rather than finding this one.
    library.stopRTPApp(RTP_APP_SERVER);
    ASSERT_TRUE(host.stop());
  }
  // A stop has to succeed even in the rounds where there was no VNC server to stop.
  EXPECT_EQ(countOf(HOST_EVT_STOP_FAILED), 0);
}

TEST_F(LifeCycle, TakenPortFailsTheStartUntilItIsFree) {
  sim::Socket squatter(AF_INET, SOCK_STREAM);
  // Port 0 lets the system choose a free one, which is then given to the library while the
  // squatter still listens on it.
  squatter.bind(sim::ipAddress(phoneAddress, 0));
  ASSERT_EQ(listen(squatter.descriptor(), 1), 0);
  const uint16_t port = squatter.port();
  library.setVncPort(port);
  ASSERT_TRUE(host.init());

  // The event itself is compared, since a failed start must be reported as such and not merely
  // fail to complete.
  EXPECT_EQ(host.outcomeOf([&] { library.start(TMS_START_NORMAL); }), HOST_EVT_START_FAILED);
  EXPECT_EQ(library.getState(), TMS_STATE_ON);
  EXPECT_EQ(host.port(), 0);

  squatter.close();
  ASSERT_TRUE(host.start());
  // The failed start has not made the library forget the port it was given.
  EXPECT_EQ(host.port(), port);
  connect();
}

TEST_F(LifeCycle, NewStartEndsTheOldConnectionAndBeginsDisabled) {
  initAndStart();
  sim::HeadUnit old = connect();
  ASSERT_TRUE(host.stop());

  // Given to the library directly, with no enabling after it, so that the server is seen as a
  // start leaves it.
  ASSERT_EQ(host.outcomeOf([&] { library.start(TMS_START_NORMAL); }), HOST_EVT_START_DONE);
  old.awaitClose();
  // While disabled, the server closes a new connection, and the head unit must have been sent
  // nothing before that.
  EXPECT_THAT(sim::HeadUnit(host.port(), phoneAddress).awaitClose(), testing::IsEmpty());
  library.setVncEnable(QEL_TRUE);
  connect();
}

TEST_F(LifeCycle, WithoutThePollerInitCompletesButStartFails) {
  {
    // Spans the init alone. The starts below run with low descriptors free again, so their failure
    // comes from the poller missing since the init, not from a shortage at that moment.
    const LowDescriptorsTaken taken;
    ASSERT_TRUE(host.init());
  }
  ASSERT_TRUE(log.contains("Nwk Poller didnt start"));
  EXPECT_EQ(host.outcomeOf([&] { library.start(TMS_START_NORMAL); }), HOST_EVT_START_FAILED);
  EXPECT_EQ(host.outcomeOf([&] { startPlayback(); }), HOST_EVT_START_FAILED);
  ASSERT_TRUE(host.deinit());
  EXPECT_EQ(device.state.get().managers, 0) << "although no service took it";

  // A deinit and a new init are enough to recover, now that the poller can get a low descriptor.
  initAndStart();
  connect();
}

TEST_F(LifeCycle, ServesWithoutADeviceManagerOrATimer) {
  sim::Recorder<int> events;
  FunctionCallback callback([&](int evt, void*) { events.add(evt); });
  // Initialised past the host's own init(), so that no device manager or timer is handed in and
  // the events go to the recorder here.
  library.init(&callback);
  ASSERT_EQ(events.next(), HOST_EVT_INIT_DONE);
  library.start(TMS_START_NORMAL);
  ASSERT_EQ(events.next(), HOST_EVT_START_DONE);
  library.setVncEnable(QEL_TRUE);

  sim::HeadUnit car(host.port(), phoneAddress);
  sim::HeadUnit::Profile profile;
  profile.encodings = {sim::encoding::kRaw, sim::encoding::kMirrorLink};
  car.negotiate(profile);
  car.fetchPicture();
  car.pressKey('a');
  car.tap(1, 1);
  // The key and the tap have no device to go to. The answer to this request, sent after them on
  // the same connection, shows that the server got through both.
  car.send(sim::msg::deviceStatusRequest(0));
  car.receive<sim::DeviceStatus>();
  startPlayback();
  expectPlayback();
  car.send(sim::msg::byeBye());
  car.awaitClose();

  // Given during the run, without a stop. Other events may come before the last one, hence a wait
  // on the end of the list rather than on the next event.
  library.deinit();
  EXPECT_TRUE(events.waitUntil([](const std::vector<int>& all) {
    return !all.empty() && all.back() == HOST_EVT_DEINIT_DONE;
  }));
}

TEST_F(LifeCycle, DeinitFromAFullRunLeavesNothingBehindCycleAfterCycle) {
  // A failing ASSERT leaves just this lambda, not the test; the loop then still compares the
  // resources.
  const auto cycle = [&] {
    initAndStart();
    sim::HeadUnit car = connect();
    // The open update request, the key held down and both audio streams are left unfinished on
    // purpose, so that deinit has to end them all by itself.
    car.requestUpdate(/*incremental=*/true);
    car.send(sim::msg::key('a', /*down=*/true));
    startPlayback();
    startMicrophone();
    expectPlayback();
    expectMicrophone();

    ASSERT_TRUE(host.deinit());
    car.awaitClose();
    audio.playback.awaitDisconnection();
    audio.microphone.awaitDisconnection();
    const sim::Device::State state = device.state.get();
    EXPECT_FALSE(state.rtpServer || state.rtpClient || state.managers > 0);
    EXPECT_EQ(sim::Screen::instance().activity.get().displayObjects, 0);
  };
  // Until its first deinit the library also holds the VNC server's two tasks.
  ProcessResources idle = ProcessResources::now();
  // With 9 threads counted here, each round has to settle at 7. Comparing with this one baseline,
  // not with the round before, also catches a single thread left over per round.
  idle.threads -= 2;
  for (int round = 0; round < 5; ++round) {
    cycle();
    ASSERT_EQ(ProcessResources::settledAt(idle), idle);
  }
  // The deinit ends a run without reporting a stop that the host never asked for.
  EXPECT_EQ(countOf(HOST_EVT_STOP_DONE), 0);
}

// A host that asks for its release from inside every call that the library makes into it: on the
// library's threads, and on its own thread in the service's callback.
TEST_F(LifeCycle, RefusesAReleaseFromInsideEveryCallIntoTheHost) {
  // The service's night mode is reset as the head unit leaves.
  enum Caller { kController, kService, kServiceAtTheLeaving, kDevice, kTimer };
  struct Attempts {
    sim::Monitor<std::map<Caller, int>> counts;
    std::atomic<bool> on = true;
  };
  // Shared with the hooks, which the library may call until the host is gone.
  const auto attempts = std::make_shared<Attempts>();
  // The attempt is counted after the call returns, so its refusal is already logged by then. Were
  // a release not refused, the library would be gone under the caller and the steps below would
  // fail.
  const auto release = [attempts, &library = library](Caller caller) {
    if (!attempts->on) return;
    library.releaseInstance();
    attempts->counts.update([&](auto& counts) { ++counts[caller]; });
  };
  onEvent = [release](int, void*) { release(kController); };
  // One hook serves two callers, told apart by the event, because the night mode's reset comes at
  // another moment than the other service events.
  onServiceEvent = [release](int evt, void*) {
    release(evt == COMMON_API_EVT_NIGHT_MODE ? kServiceAtTheLeaving : kService);
  };
  onTimerCall = [release] { release(kTimer); };
  device.onPointer = [release] { release(kDevice); };
  initAndStart();

  host.service().setServerScalingConfig(800, 1, 0);
  sim::HeadUnit car = connect();
  car.tap(1, 1);
  car.pressKey('a');
  // pressKey() gives two entries, down and up. They are sent after the tap on the same connection,
  // so waiting for them before the close keeps the input from being lost with the connection.
  ASSERT_TRUE(device.keys.waitUntil([](const auto& keys) { return keys.size() == 2; }));
  car.close();
  ASSERT_TRUE(attempts->counts.waitUntil(
      [](const auto& counts) { return counts.count(kServiceAtTheLeaving) > 0; }));
  ASSERT_TRUE(host.awaitHeadUnit(false));
  // After all the refused releases the library must still serve a new head unit.
  connect();

  // Cleared before the deinit, so that later calls add no attempt. One that had passed the check
  // already is finished by the deinit, which makes the counts below final.
  attempts->on = false;
  // Which ends every call that the library has made into the host.
  ASSERT_TRUE(host.deinit());
  int total = 0;
  for (const Caller caller : {kController, kService, kServiceAtTheLeaving, kDevice, kTimer}) {
    // A caller that never tried has no entry, and at() would throw for it; 0 lets the test name
    // the caller instead.
    const int count = attempts->counts.read(
        [&](const auto& counts) { return counts.count(caller) ? counts.at(caller) : 0; });
    EXPECT_GT(count, 0) << "no attempt from caller " << caller;
    total += count;
  }
  // As many refusals as attempts: none was let through, and none was logged twice.
  EXPECT_EQ(log.count("releaseInstance : refused inside a callback of the library"),
            static_cast<size_t>(total));
}

// Holds the controller's task in the first start, where the server turns the phone to its
// orientation, until the host has given its next commands.
class StartHoldingDevice final : public IJQelDeviceMngr {
 public:
  StartHoldingDevice(sim::Monitor<bool>& held, const sim::Monitor<bool>& released)
      : mHeld(held), mReleased(released) {}

  int setDeviceStatus(unsigned feature, unsigned /*value*/) override {
    // mHeld stays true once set, so one call blocks and later ones pass at once. While it blocks,
    // the controller's task takes no further command from its queue.
    if (feature == QEL_FEATURE_FB_ORIENTATION && !mHeld.get()) {
      mHeld.set(true);
      EXPECT_TRUE(mReleased.waitFor(true));
    }
    return QEL_SUCCESS;
  }

  int init() override { return QEL_SUCCESS; }
  int deinit() override { return QEL_SUCCESS; }
  int getDisplayInfo(QelDisplayInfo* /*info*/) override { return QEL_FAILURE; }
  int getDeviceStatus(unsigned /*feature*/) override { return QEL_FAILURE; }
  int registerEvent(QelDeviceEvtListener* /*listener*/, int /*mask*/) override { return 0; }
  int unregisterEvent(QelDeviceEvtListener* /*listener*/, int /*mask*/) override { return 0; }
  int resetOrientation() override { return QEL_SUCCESS; }
  int notifyContentRules(unsigned /*rules*/) override { return QEL_SUCCESS; }
  int sendKeyEvent(int /*action*/, int /*key*/) override { return QEL_SUCCESS; }
  int sendPointerEvent(int /*x*/, int /*y*/, int /*action*/, int /*id*/) override { return 0; }
  int sendTouchEvent(int /*count*/, QelInputInterface::TouchPointerParams* /*points*/) override {
    return QEL_SUCCESS;
  }
  int initCallAudio(Callback* /*callEvents*/) override { return QEL_SUCCESS; }
  int deInitCallAudio() override { return QEL_SUCCESS; }
  int getNativeDimension(uint16_t& /*width*/, uint16_t& /*height*/) override { return -1; }
  int getFramebufferOf(int /*screen*/, int /*height*/, int /*width*/,
                       uint8_t* /*buffer*/) override {
    return QEL_FAILURE;
  }
  int setLockedDisplay(bool /*locked*/) override { return QEL_SUCCESS; }
  int handleRTPServer(unsigned /*on*/) override { return QEL_SUCCESS; }
  int handleRTPClient(unsigned /*on*/) override { return QEL_SUCCESS; }

 private:
  // Both monitors belong to the test and must outlive this object, which the library deletes.
  sim::Monitor<bool>& mHeld;
  const sim::Monitor<bool>& mReleased;
};

// Commands that a host gives while its start has not completed. The deinit among them wins,
// whatever the start still has to do: it ends with the library off, as before the init.
TEST(Deinit, OvertakesAStartThatHasNotCompleted) {
  enum Command { kStart, kDeinit };
  const struct {
    const char* when;
    std::vector<Command> commands;
    bool afterTheServerListens;  // and so before the media part is started
  } cases[] = {
      {"deinit straight after start", {kDeinit}, true},
      {"start given twice", {kStart, kDeinit}, true},
      {"deinit, then start again", {kDeinit, kStart}, false},
  };
  const std::string phoneAddress = sim::ownLoopbackAddress(0);
  for (const auto& c : cases) {
    TestLog log{QEL_LOG_INFO};
    sim::Recorder<int> events;
    FunctionCallback callback([&](int evt, void*) { events.add(evt); });
    ITmsInterface* library = ITmsInterface::getInstance();
    library->setVncIpAddr(sim::hostText(phoneAddress.c_str()));
    // A whole cycle comes first because the library holds two extra tasks until its first deinit;
    // a baseline taken earlier would count them.
    library->init(&callback);
    ASSERT_EQ(events.next(), HOST_EVT_INIT_DONE);
    library->deinit();
    ASSERT_EQ(events.next(), HOST_EVT_DEINIT_DONE);
    const ProcessResources off = ProcessResources::now();

    sim::Monitor<bool> held;
    sim::Monitor<bool> released;
    // Not deleted here: the init below takes it, and the library deletes it.
    library->setDeviceMngr(new StartHoldingDevice(held, released));
    library->init(&callback);
    ASSERT_EQ(events.next(), HOST_EVT_INIT_DONE);
    library->start(TMS_START_NORMAL);
    // From here the start is known to be halfway. Commands given sooner might be queued before it
    // had begun.
    ASSERT_TRUE(held.waitFor(true));
    // Its report is queued for the controller's task, ahead of the commands.
    if (c.afterTheServerListens) {
      ASSERT_TRUE(log.waitFor("TMSController Task::postMsg 26 -"));
    }
    for (const Command command : c.commands) {
      // In the third case this start comes behind the deinit and must not bring the library up
      // again.
      if (command == kStart) library->start(TMS_START_NORMAL);
      if (command == kDeinit) library->deinit();
    }
    released.set(true);

    // Which events come before the last differs with the case, so only the end of the list is
    // fixed.
    EXPECT_TRUE(events.waitUntil([](const std::vector<int>& all) {
      return !all.empty() && all.back() == HOST_EVT_DEINIT_DONE;
    })) << c.when;
    EXPECT_EQ(library->getState(), TMS_STATE_OFF) << c.when;
    EXPECT_EQ(library->getVncServerPort(), 0) << c.when;
    EXPECT_EQ(ProcessResources::settledAt(off), off) << c.when << ": no VNC task is left";
    library->releaseInstance();
    // Read after the release has ended the library's threads, when no event can be added any more.
    EXPECT_EQ(events.get().back(), HOST_EVT_DEINIT_DONE) << c.when << ": nothing follows";
  }
}

TEST(Release, EndsEveryThreadWhateverTheState) {
  const ProcessResources before = ProcessResources::now();
  // An instance that was never initialised has to be released without a trace, too.
  ITmsInterface::getInstance()->releaseInstance();
  EXPECT_EQ(ProcessResources::settledAt(before), before);

  sim::Recorder<int> events;
  FunctionCallback callback([&](int evt, void*) { events.add(evt); });
  // A release does not bar a new instance: this one has to work from the start again.
  ITmsInterface* library = ITmsInterface::getInstance();
  library->init(&callback);
  ASSERT_EQ(events.next(), HOST_EVT_INIT_DONE);
  library->start(TMS_START_NORMAL);
  ASSERT_EQ(events.next(), HOST_EVT_START_DONE);
  // Straight from the run, with neither stop nor deinit before it.
  library->releaseInstance();
  EXPECT_EQ(ProcessResources::settledAt(before), before);
}

}  // namespace
