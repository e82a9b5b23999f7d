#pragma once

#include <gtest/gtest.h>

#include "CountedInstance.h"
#include "Device.h"
#include "ManualTimer.h"
#include "PlatformNwkPoller.h"
#include "QelDeviceMngr.h"
#include "QelPlatformTimer.h"
#include "TestCallbacks.h"

// The platform services over the simulated phone, as the controller brings them up: for tests of
// the layers in between.
class TestPlatform {
 public:
  TestPlatform() {
    EXPECT_TRUE(poller->openWakeSocket() && poller->start());
    EXPECT_TRUE(deviceMngr->init(device.newManager()));
    EXPECT_EQ(QelPlatformTimer::createInstance(timer.newHostTimer()), QEL_SUCCESS);
  }

  ~TestPlatform() {
    QelPlatformTimer::destroyInstance();
    deviceMngr->deinit();
    deviceMngr.reset();
    poller->stop();
    poller.reset();
  }

  CountedRef<PlatformNwkPoller> poller = CountedRef<PlatformNwkPoller>::take();
  CountedRef<QelDeviceMngr> deviceMngr = CountedRef<QelDeviceMngr>::take();
  sim::Device device;
  sim::ManualTimer timer;
};

// Runs `work` on the task, after everything posted so far, and waits for it.
inline void runOn(
    Task& task, const std::function<void()>& work = [] {}) {
  const auto done = std::make_shared<sim::Monitor<bool>>();
  const SmartPtr<Callback> target(new FunctionCallback([done, work](int, void*) {
    work();
    done->set(true);
  }));
  ASSERT_EQ(task.postMsg(target, 0, nullptr), QEL_SUCCESS);
  ASSERT_TRUE(done->waitFor(true));
}
