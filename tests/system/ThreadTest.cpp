#include <functional>
#include <set>

#include "FailedThreadStarts.h"
#include "ProcessResources.h"
#include "SystemFixture.h"

// The library starts its threads in this order, which the chosen failures count on:
//   the interface object: "MediaManager", "VNCManager", "VNCFBTask", "TMSController";
//   init: "NWKPOLLER", "QelPlatformTimer", and the two VNC tasks where none are left from before;
//   a start, the two VNC tasks where init could not start them;
//   a connection: "DISPLAY_REFRESH"; an audio application: "AudioServer" or "AudioClient".
// A failure that hits another thread than meant shows in the log line that each case expects.

namespace {

using ThreadStarts = SystemTest;
using Threads = SystemTest;

TEST(ThreadStartsOfInit, LeaveTheLibraryOffUntilALaterInit) {
  const struct {
    std::set<int> failing;  // counted from the interface object's creation
    const char* failureLine;
    const char* refusal;  // that init has given up
  } cases[] = {
      // Each thread that the interface object starts is tried again by init.
      {{1, 7}, "MediaManager Task::start failed", "a thread did not start"},
      {{4, 5}, "TMSController Task::start failed", "the controller's task did not start"},
      {{5}, "Nwk Poller didnt start", "a thread did not start"},
      {{6}, "QelPlatformTimer Task::start failed", "a thread did not start"},
  };
  const std::string phoneAddress = sim::ownLoopbackAddress(0);
  sim::Host::Options options;
  options.address = phoneAddress;
  for (const auto& c : cases) {
    TestLog log{QEL_LOG_ERROR};
    sim::Device device;
    {
      const FailedThreadStarts failed(c.failing);
      sim::Host host(device, options);
      host.beginInit();
      ASSERT_TRUE(log.waitFor(c.refusal)) << c.failureLine;
      EXPECT_TRUE(failed.allFailed()) << c.failureLine;
      EXPECT_TRUE(log.contains(c.failureLine));
      EXPECT_EQ(host.library().getState(), TMS_STATE_OFF) << c.failureLine;
      EXPECT_EQ(device.state.get().managers, 0) << c.failureLine << ": deleted as at deinit";
      host.library().deinit();
      EXPECT_TRUE(log.contains("  WRONG STATE 1 ")) << c.failureLine;

      ASSERT_TRUE(host.init()) << c.failureLine;
      ASSERT_TRUE(host.start());
      sim::HeadUnit car(host.port(), phoneAddress);
      car.negotiate();
      car.fetchPicture();
      ASSERT_TRUE(host.deinit());
      EXPECT_EQ(host.events.get().at(HOST_EVT_INIT_DONE), 1) << c.failureLine;
    }
  }
}

TEST_F(ThreadStarts, OfTheVncTasksFailTheStartUntilALaterStart) {
  const struct {
    std::set<int> failing;  // counted from the second init, which starts the VNC tasks afresh
    const char* failureLine;
  } cases[] = {
      {{3, 4}, "VNCManager Task::start failed"},
      {{4, 6}, "VNCFBTask Task::start failed"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(host.init());
    ASSERT_TRUE(host.deinit());
    const FailedThreadStarts failed(c.failing);
    ASSERT_TRUE(host.init()) << "no head unit is served before a start";
    EXPECT_EQ(host.outcomeOf([&] { library.start(TMS_START_NORMAL); }), HOST_EVT_START_FAILED);
    EXPECT_TRUE(failed.allFailed()) << c.failureLine;
    EXPECT_TRUE(log.contains(c.failureLine));
    EXPECT_EQ(library.getState(), TMS_STATE_ON);

    ASSERT_TRUE(host.start());
    connect();
    ASSERT_TRUE(host.deinit());
  }
}

TEST_F(ThreadStarts, OfAConnectionLetTheHeadUnitGo) {
  initAndStart();
  {
    const FailedThreadStarts failed({1});
    EXPECT_THAT(sim::HeadUnit(host.port(), phoneAddress).awaitClose(), testing::IsEmpty());
    EXPECT_TRUE(failed.allFailed());
  }
  EXPECT_TRUE(log.contains("DISPLAY_REFRESH did not start"));
  connect();
}

TEST_F(ThreadStarts, OfAnAudioApplicationFailItsStart) {
  ASSERT_TRUE(host.init());
  const struct {
    eRTPApptype app;
    const char* cleared;
    std::function<void()> start;
    std::function<void()> startAndHear;
  } cases[] = {
      {RTP_APP_SERVER, "Server Session is Cleared", [&] { startPlayback(); },
       [&] {
         startPlayback();
         expectPlayback();
       }},
      {RTP_APP_CLIENT, "Client Session is Cleared", [&] { library.startRTPApp(RTP_APP_CLIENT); },
       [&] {
         startMicrophone();
         expectMicrophone();
       }},
  };
  for (const auto& c : cases) {
    {
      const FailedThreadStarts failed({1});
      EXPECT_EQ(host.outcomeOf(c.start), HOST_EVT_START_FAILED);
      EXPECT_TRUE(failed.allFailed()) << c.cleared;
    }
    library.stopRTPApp(c.app);
    ASSERT_TRUE(log.waitFor(c.cleared));
    c.startAndHear();
  }
}

TEST_F(Threads, CarryTheirNamesWhereTheSystemShowsThem) {
  initAndStart();
  sim::HeadUnit car = connect();
  sim::Screen::instance().draw([](sim::Picture& picture) { picture.fill(0x996633); });
  car.awaitPicture(sim::Screen::instance().picture());
  startPlayback();
  expectPlayback();
  startMicrophone();
  expectMicrophone();
  // The microphone's no-data timer, a second after its start.
  ASSERT_TRUE(log.waitFor(" EVENT_SINGLETIMER_EXPIRY "));

  // Each has run by now, and so named itself; the system keeps 15 characters.
  const std::multiset<std::string> names = ProcessResources::threadNames();
  for (const char* name : {"TMSController", "MediaManager", "VNCManager", "VNCFBTask", "NWKPOLLER",
                           "QelPlatformTime", "DISPLAY_REFRESH", "AudioServer", "AudioClient"}) {
    EXPECT_EQ(names.count(name), 1U) << name << " among " << testing::PrintToString(names);
  }
}

}  // namespace
