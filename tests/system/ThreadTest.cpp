#include <set>

#include "ProcessResources.h"
#include "SystemFixture.h"

namespace {

using Threads = SystemTest;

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
