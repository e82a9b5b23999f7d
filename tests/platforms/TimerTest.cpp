#include <gmock/gmock.h>

#include "ClockTimer.h"
#include "FrozenClock.h"
#include "TestLog.h"
#include "TestPlatform.h"

using testing::ElementsAre;

namespace {

class NamedTimer : public QelTimer {
 public:
  NamedTimer(char name, int ms, sim::Recorder<char>& expired)
      : mCallback([name, &expired](int evt, void* data) {
          EXPECT_EQ(evt, -1);
          EXPECT_EQ(data, nullptr);
          expired.add(name);
        }) {
    setExpiryValueMs(ms);
    setExpiryCb(&mCallback);
    EXPECT_EQ(startTimer(), QEL_SUCCESS);
  }

  ~NamedTimer() { stopTimer(); }

 private:
  FunctionCallback mCallback;
};

class TimerService : public testing::Test {
 protected:
  std::optional<int> armedMs() const { return host.state.get().armedMs; }

  // The ticks wrap 1500 ms into each test.
  FrozenClock clock{(int64_t{1} << 32) - 1500};
  sim::Recorder<char> expired;
  TestPlatform platform;
  sim::ManualTimer& host = platform.timer;
};

TEST_F(TimerService, ExpiresInDueOrderAcrossTheWrapAndKeepsTheSpacing) {
  NamedTimer c('c', 2000, expired);
  NamedTimer a('a', 1000, expired);
  NamedTimer b('b', 1000, expired);
  NamedTimer d('d', 5000, expired);
  a.startTimer();
  EXPECT_EQ(host.state.get().armings, 2) << "only a new head arms the host's timer";

  for (const int delay : {1000, 0, 1000, 3000}) EXPECT_EQ(host.fire(), delay);
  EXPECT_THAT(expired.take(4), ElementsAre('a', 'b', 'c', 'd'));
  EXPECT_FALSE(a.isTimerRunning());
}

TEST_F(TimerService, StoppingTheHeadArmsForWhatIsLeftOfTheNext) {
  NamedTimer a('a', 1000, expired);
  NamedTimer b('b', 2000, expired);
  NamedTimer c('c', 3000, expired);
  clock.advance(600);
  a.stopTimer();
  EXPECT_EQ(armedMs(), 1400);
  clock.advance(4000);
  b.stopTimer();
  EXPECT_EQ(armedMs(), 0) << "overdue";
  c.stopTimer();
  EXPECT_EQ(armedMs(), std::nullopt);
}

TEST_F(TimerService, DropsTheExpiryOfACancelledArming) {
  // The callback of `first` holds the task up until the service is being destroyed, so that the
  // expiry of `stopped` is still queued when its task is stopped.
  const TestLog log(QEL_LOG_FUNC);
  std::optional<NamedTimer> stopped;
  FunctionCallback fireAndStop([&](int, void*) {
    host.fire();
    stopped->stopTimer();
    expired.add('1');
    EXPECT_TRUE(log.waitFor("-> stop:: Enter"));
  });
  QelTimer first;
  first.setExpiryCb(&fireAndStop);
  first.startTimer();
  stopped.emplace('s', 1000, expired);
  std::optional<NamedTimer> later(std::in_place, 'l', 4000, expired);

  host.fire();
  EXPECT_THAT(expired.take(1), ElementsAre('1'));
  QelPlatformTimer::destroyInstance();  // dispatches what is queued
  EXPECT_THAT(expired.take(), ElementsAre());
}

TEST_F(TimerService, RefusesATimerWithoutCallbackOrWithANegativeExpiry) {
  FunctionCallback callback([](int, void*) {});
  QelTimer timer;
  EXPECT_EQ(timer.startTimer(), QEL_FAILURE);
  timer.setExpiryCb(&callback);
  timer.setExpiryValueMs(-1);
  EXPECT_EQ(timer.startTimer(), QEL_FAILURE);
  EXPECT_EQ(armedMs(), std::nullopt);
}

TEST(TimerOnARealClock, MayRestartItselfAndLeavesTheListWhenDestroyed) {
  ASSERT_EQ(QelPlatformTimer::createInstance(new sim::ClockTimer), QEL_SUCCESS);
  sim::Monitor<int> expiries;
  std::unique_ptr<QelTimer> timer = std::make_unique<QelTimer>();
  FunctionCallback again([&, self = timer.get()](int, void*) {
    self->startTimer();
    expiries.update([](int& n) { ++n; });
  });
  timer->setExpiryValueMs(1);
  timer->setExpiryCb(&again);
  timer->startTimer();
  EXPECT_TRUE(expiries.waitUntil([](int n) { return n >= 3; }));

  timer.reset();
  const int atDestruction = expiries.get();
  QelPlatformTimer::destroyInstance();
  EXPECT_EQ(expiries.get(), atDestruction);
}

}  // namespace
