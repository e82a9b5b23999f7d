// Whose the device manager and the timer are. An init takes them; until then they are the host's.
// Each way of handing them in below leaves the host its own to delete, and the library deletes
// the rest, once: under AddressSanitizer a second delete or a use of a deleted one ends the run.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

#include "Host.h"
#include "Loopback.h"
#include "ManualTimer.h"
#include "TestCallbacks.h"
#include "TestLog.h"

namespace {

constexpr char kRefusal[] = "refused, the library holds this object already";

// A host that drives the library by hand, with objects that count themselves.
class ObjectHost {
 public:
  using Alive = std::pair<int, int>;  // device managers, timers

  ObjectHost() {
    mLibrary->setVncIpAddr(sim::hostText(mAddress.c_str()));
    mLibrary->setRtpSelfAddr(sim::hostText(mAddress.c_str()));
  }
  ~ObjectHost() { release(); }

  IJQelDeviceMngr* newManager() { return device.newManager(); }
  IJQelSingleTimer* newTimer() { return timer.newHostTimer(); }
  void handIn(IJQelDeviceMngr* manager, IJQelSingleTimer* hostTimer) {
    mLibrary->setDeviceMngr(manager);
    mLibrary->setSingleTimer(hostTimer);
  }

  void beginInit() { mLibrary->init(&mCallback); }
  // Each gives its command and returns whether the event that completes it came.
  [[nodiscard]] bool init() {
    return outcomeOf([&] { beginInit(); }, 6);
  }
  [[nodiscard]] bool start() {
    return outcomeOf([&] { mLibrary->start(TMS_START_NORMAL); }, 7);
  }
  [[nodiscard]] bool stop() {
    return outcomeOf([&] { mLibrary->stop(); }, 9);
  }
  [[nodiscard]] bool deinit() {
    return outcomeOf([&] { mLibrary->deinit(); }, 8);
  }
  void release() {
    if (mLibrary) std::exchange(mLibrary, nullptr)->releaseInstance();
  }

  ITmsInterface& library() { return *mLibrary; }
  Alive alive() const { return {device.state.get().managers, timer.state.get().hostTimers}; }
  // Each event, on the library's thread. Set it before the first init.
  std::function<void(int evt)> onEvent = [](int) {};

  sim::Device device;
  sim::ManualTimer timer;

 private:
  bool outcomeOf(const std::function<void()>& command, int expected) {
    mOutcomes.take();
    command();
    return mOutcomes.next() == expected;
  }

  const std::string mAddress = sim::ownLoopbackAddress(0);
  sim::Recorder<int> mOutcomes;
  // Recorded first, so that a command that onEvent() lets the test give waits for what follows.
  FunctionCallback mCallback{[this](int evt, void*) {
    mOutcomes.add(evt);
    onEvent(evt);
  }};
  ITmsInterface* mLibrary = ITmsInterface::getInstance();
};

// What stays the host's, and so is deleted by it.
struct HostsOwn {
  std::vector<IJQelDeviceMngr*> managers;
  std::vector<IJQelSingleTimer*> timers;
};

// The README's host, which hands its objects in and inits, then starts from its callback.
void serve(ObjectHost& host, IJQelDeviceMngr* manager, IJQelSingleTimer* hostTimer) {
  host.handIn(manager, hostTimer);
  host.beginInit();
}

TEST(HostObjects, AreDeletedByTheLibraryOnlyFromTheInitThatTakesThem) {
  const struct {
    const char* pattern;
    size_t refusals;  // of an object that the library holds
    std::function<HostsOwn(ObjectHost&)> run;
  } cases[] = {
      {"released without an init", 0,
       [](ObjectHost& host) {
         HostsOwn own{{host.newManager()}, {host.newTimer()}};
         host.handIn(own.managers[0], own.timers[0]);
         host.release();
         return own;
       }},
      {"replaced before the init", 0,
       [](ObjectHost& host) {
         HostsOwn own{{host.newManager()}, {host.newTimer()}};
         host.handIn(own.managers[0], own.timers[0]);
         host.handIn(host.newManager(), host.newTimer());
         EXPECT_TRUE(host.init());
         EXPECT_TRUE(host.deinit());
         return own;
       }},
      {"withdrawn before the init", 0,
       [](ObjectHost& host) {
         HostsOwn own{{host.newManager()}, {host.newTimer()}};
         host.handIn(own.managers[0], own.timers[0]);
         host.handIn(nullptr, nullptr);
         EXPECT_TRUE(host.init());
         EXPECT_TRUE(host.deinit());
         return own;
       }},
      {"handed in twice before the init", 0,
       [](ObjectHost& host) {
         IJQelDeviceMngr* const manager = host.newManager();
         IJQelSingleTimer* const hostTimer = host.newTimer();
         host.handIn(manager, hostTimer);
         host.handIn(manager, hostTimer);
         EXPECT_TRUE(host.init());
         EXPECT_TRUE(host.deinit());
         EXPECT_EQ(host.alive(), ObjectHost::Alive(0, 0));
         return HostsOwn{};
       }},
      {"handed in for a next init, then released while on", 0,
       [](ObjectHost& host) {
         host.handIn(host.newManager(), host.newTimer());
         EXPECT_TRUE(host.init());
         HostsOwn own{{host.newManager()}, {host.newTimer()}};
         host.handIn(own.managers[0], own.timers[0]);
         // The release deletes the init's objects on this thread, inside its own call.
         ITmsInterface* const library = &host.library();
         host.device.onManagerDeleted = [library] { library->releaseInstance(); };
         host.release();
         host.device.onManagerDeleted = [] {};
         return own;
       }},
      {"the README's host, serving twice with the same objects", 2,
       [](ObjectHost& host) {
         IJQelDeviceMngr* const manager = host.newManager();
         IJQelSingleTimer* const hostTimer = host.newTimer();
         sim::Monitor<bool> started;
         std::atomic<bool> serving = true;
         host.onEvent = [&](int evt) {
           if (!serving) return;
           if (evt == HOST_EVT_INIT_DONE) host.library().start(TMS_START_NORMAL);
           if (evt == HOST_EVT_START_DONE) started.set(true);
         };
         serve(host, manager, hostTimer);
         EXPECT_TRUE(started.waitFor(true));
         serve(host, manager, hostTimer);
         EXPECT_TRUE(host.stop());
         EXPECT_TRUE(host.deinit());
         EXPECT_EQ(host.alive(), ObjectHost::Alive(0, 0));
         // Nothing of the last cycle is left for the next init to take.
         serving = false;
         EXPECT_TRUE(host.init());
         EXPECT_TRUE(host.deinit());
         host.release();
         return HostsOwn{};
       }},
      {"new ones for each of three init and deinit cycles", 0,
       [](ObjectHost& host) {
         for (int cycle = 0; cycle < 3; ++cycle) {
           host.handIn(host.newManager(), host.newTimer());
           EXPECT_TRUE(host.init());
           EXPECT_EQ(host.alive(), ObjectHost::Alive(1, 1)) << cycle;
           EXPECT_TRUE(host.deinit());
           EXPECT_EQ(host.alive(), ObjectHost::Alive(0, 0)) << cycle;
         }
         return HostsOwn{};
       }},
  };
  for (const auto& c : cases) {
    TestLog log{QEL_LOG_ERROR};
    ObjectHost host;
    const HostsOwn own = c.run(host);
    host.release();
    EXPECT_EQ(host.alive(), ObjectHost::Alive(own.managers.size(), own.timers.size())) << c.pattern;
    for (IJQelDeviceMngr* manager : own.managers) delete manager;
    for (IJQelSingleTimer* hostTimer : own.timers) delete hostTimer;
    EXPECT_EQ(host.alive(), ObjectHost::Alive(0, 0)) << c.pattern;
    EXPECT_EQ(log.count(kRefusal), c.refusals) << c.pattern;
  }
}

}  // namespace
