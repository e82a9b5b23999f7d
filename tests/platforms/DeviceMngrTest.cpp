/*
 * Runs the device manager and the input interface against a simulated phone. Events enter either
 * by a direct call of the manager's onEvent or through the simulated device, and listeners record
 * them for the test to compare. Other tests follow the shared instance from creation to its last
 * release, and check what calls return when there is no host object. Where threads meet, monitors
 * and an atomic flag fix the order of steps, so that an unregistration overlaps a running
 * callback.
 */
#include <gmock/gmock.h>

#include <thread>

#include "QelAndroidInputInterface.h"
#include "TestPlatform.h"

using testing::ElementsAre;

namespace {

class RecordingListener : public QelDeviceEvtListener {
 public:
  void onEvent(int evt, int /*param1*/, int /*param2*/, void* /*data*/) override {
    events.add(evt);
  }
  sim::Recorder<int> events;
};

class OrientationListener : public QelDeviceEvtListener {
 public:
  void onEvent(int evt, int param1, int /*param2*/, void* /*data*/) override {
    if (evt == QEL_FB_ORIENTATION_EVT) reports.add(param1);
  }
  sim::Recorder<int> reports;
};

// Is still in its first call when its owner sets about unregistering it.
class LingeringListener : public QelDeviceEvtListener {
 public:
  // Blocks the thread that raises the event until the owner is about to unregister, then checks
  // that the owner has not gone on. This passes only if unregistering waits for a call in
  // progress: an early return would let `gone` be set while the callback still runs.
  void onEvent(int /*evt*/, int /*param1*/, int /*param2*/, void* /*data*/) override {
    called.set(true);
    EXPECT_TRUE(leaving.waitFor(true));
    EXPECT_FALSE(gone);
  }
  sim::Monitor<bool> called;
  sim::Monitor<bool> leaving;
  std::atomic<bool> gone = false;
};

// Holds a host to nothing: it keeps the library's listener and raises events whenever it likes.
class DeviceEvents : public testing::Test {
 protected:
  DeviceEvents() { impl.setJDevMngrObj(device.newManager()); }

  // Calls the manager directly, past the simulated device, so that bits which nobody registered
  // can be raised too.
  void raise(int evt) { impl.onEvent(evt, 1, 0, nullptr); }

  sim::Device device;
  QelDeviceMngr_Android impl;
};

TEST_F(DeviceEvents, ReachOneListenerForTheBitsThatItRegistered) {
  RecordingListener first, second;
  EXPECT_TRUE(impl.registerDeviceEvt(&first, QEL_DEVICE_LOCK_EVT | QEL_NIGHT_MODE_EVT));
  EXPECT_FALSE(impl.registerDeviceEvt(&second, QEL_INSTALLING_EVT));
  // Only the listener that holds the registration may give up bits, so this is refused and the
  // bits of `first` stay as they are.
  EXPECT_FALSE(impl.unregisterDeviceEvt(&second, QEL_NIGHT_MODE_EVT));
  EXPECT_TRUE(impl.unregisterDeviceEvt(&first, QEL_DEVICE_LOCK_EVT));
  // The device was told of the reduced set as well: of the two bits registered, one is left.
  EXPECT_EQ(device.state.get().registeredEvents, QEL_NIGHT_MODE_EVT);
  for (const int evt : {QEL_DEVICE_LOCK_EVT, QEL_NIGHT_MODE_EVT, QEL_INSTALLING_EVT}) raise(evt);
  EXPECT_THAT(first.events.take(), ElementsAre(QEL_NIGHT_MODE_EVT));

  EXPECT_TRUE(impl.unregisterDeviceEvt(&first, QEL_NIGHT_MODE_EVT));
  // Giving up its last bit has released the place held by `first`, so the listener refused above
  // is now accepted.
  EXPECT_TRUE(impl.registerDeviceEvt(&second, QEL_INSTALLING_EVT));
  device.raise(QEL_INSTALLING_EVT, 1);
  EXPECT_THAT(second.events.take(), ElementsAre(QEL_INSTALLING_EVT));
}

// The simulated phone, as a real one: its report of a turn says where it stands when it reports.
TEST_F(DeviceEvents, ALateReportOfATurnTellsWhereThePhoneStandsByThen) {
  OrientationListener listener;
  ASSERT_TRUE(impl.registerDeviceEvt(&listener, QEL_FB_ORIENTATION_EVT));
  device.state.update(
      [](sim::Device::State& s) { s.turnReportDelay = std::chrono::milliseconds(100); });
  // The report of this turn is held back for 100 ms. The phone is turned to portrait before then,
  // so the first report says portrait too, and landscape is never reported.
  impl.host()->setDeviceStatus(QEL_FEATURE_FB_ORIENTATION, QEL_FB_ORIENTATION_LANDSCAPE);
  device.change(QEL_FEATURE_FB_ORIENTATION, QEL_FB_ORIENTATION_PORTRAIT);
  EXPECT_THAT(listener.reports.take(2),
              ElementsAre(QEL_FB_ORIENTATION_PORTRAIT, QEL_FB_ORIENTATION_PORTRAIT));
}

TEST_F(DeviceEvents, NeverReachAListenerThatHasUnregistered) {
  std::atomic<bool> done = false;
  // Raises events without a pause, so that they fall before, during and after each registration
  // below.
  std::thread host([&] {
    while (!done) {
      raise(QEL_NIGHT_MODE_EVT);
      std::this_thread::yield();
    }
  });
  // Built in place by count, because the atomic member makes the listener impossible to copy or
  // move.
  std::vector<LingeringListener> listeners(50);
  for (LingeringListener& listener : listeners) {
    EXPECT_TRUE(impl.registerDeviceEvt(&listener, QEL_NIGHT_MODE_EVT));
    // Goes on only when a callback is known to be running, so that each of the 50 rounds tests the
    // overlap.
    EXPECT_TRUE(listener.called.waitFor(true));
    // Must come before the unregistration, which waits for the callback while the callback waits
    // for this flag. In the other order each would wait for the other.
    listener.leaving.set(true);
    EXPECT_TRUE(impl.unregisterDeviceEvt(&listener, QEL_NIGHT_MODE_EVT));
    listener.gone = true;
  }
  done = true;
  host.join();
}

TEST(DeviceMngr, OwnsTheHostsObjectUntilTheLastRelease) {
  sim::Device device;
  QelDeviceMngr* manager = QelDeviceMngr::createInstance();
  // Until init succeeds there is no host object to ask: queries give -1 and commands false, and a
  // null object is refused.
  EXPECT_EQ(manager->getDeviceStatus(QEL_FEATURE_NIGHT_MODE), -1);
  EXPECT_EQ(manager->resetOrientation(), -1);
  EXPECT_FALSE(manager->handleRTPServer(1));
  EXPECT_FALSE(manager->deinit());
  EXPECT_FALSE(manager->init(nullptr));

  EXPECT_TRUE(manager->init(device.newManager()));
  EXPECT_EQ(manager->getDeviceStatus(QEL_FEATURE_NIGHT_MODE), 0);
  // Returns the same manager and counts a second user, so the first release below keeps the host's
  // object and only the second one lets it go.
  EXPECT_EQ(QelDeviceMngr::createInstance(), manager);
  QelDeviceMngr::releaseInstance();
  EXPECT_EQ(device.state.get().managers, 1);
  QelDeviceMngr::releaseInstance();
  EXPECT_EQ(device.state.get().managers, 0);
  EXPECT_EQ(QelDeviceMngr::getInstance(), nullptr);
}

TEST(DeviceMngr, KeepsOnlyDisplayInformationThatTheHostGave) {
  TestPlatform platform;
  const auto failQueries = [&](bool fail) {
    platform.device.state.update([&](auto& state) { state.displayQueriesFail = fail; });
  };
  const QelDeviceMngr& manager = *QelDeviceMngr::getInstance();
  failQueries(true);
  EXPECT_EQ(manager.getDisplayInfo(), nullptr);
  // Asked twice, since a failed answer must not be kept: the first call must not leave behind
  // something that the second would return.
  EXPECT_EQ(manager.getDisplayInfo(), nullptr);
  failQueries(false);
  ASSERT_NE(manager.getDisplayInfo(), nullptr);
  // With the host failing again, the calls below can succeed only from the information kept after
  // the one good answer.
  failQueries(true);
  ASSERT_NE(manager.getDisplayInfo(), nullptr);
  EXPECT_THAT(manager.getDisplayInfo()->words, ElementsAre(1080, 1920));
}

TEST(InputInterface, PointerReachesThePhoneOnlyWithTheLeftButton) {
  TestPlatform platform;
  const auto input = createInputInterface();
  int x = 0;
  // The lowest bit is the left button. With x counting from 1, 0 sends nothing, 1 presses at x =
  // 2, 3 still includes the left button and presses at 3, 4 has lost it and releases at 4, and the
  // last 0 finds nothing held.
  for (const int buttons : {0, 1, 3, 4, 0}) input->sendPointerEvent(buttons, ++x, 9);
  EXPECT_THAT(platform.device.pointers.take(),
              ElementsAre(sim::PointerInput{2, 9, QEL_INPUT_PRESS},
                          sim::PointerInput{3, 9, QEL_INPUT_PRESS},
                          sim::PointerInput{4, 9, QEL_INPUT_RELEASE}));
}

TEST(InputInterface, TurnsAPointOnlyInLandscapeAndSurvivesWithoutAHost) {
  QelAndroidInputInterface input;
  input.sendPointerEvent(1, 0, 0);
  input.sendTouchEvent(0, nullptr);
  EXPECT_EQ(input.sendKeyEvent(QEL_INPUT_PRESS, 'a'), QEL_FAILURE);

  int x = 10, y = 20;
  // No orientation has been announced yet, so the point stays as it is.
  input.translate_xy(x, y);
  EXPECT_EQ(std::pair(x, y), std::pair(10, 20));
  uint32_t landscape = QEL_FB_ORIENTATION_LANDSCAPE;
  input.handleEvents(DEVICE_ORIENTATION_CHANGED, &landscape);
  input.translate_xy(x, y);
  // The turn swaps the axes and mirrors one: the new x is 1919 - 20 = 1899 and the new y is the
  // old x, 10.
  EXPECT_EQ(std::pair(x, y), std::pair(1899, 10));
}

}  // namespace
