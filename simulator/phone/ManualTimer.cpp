/*
 * Stands in for a clock with a timer that a test fires by hand. The HostTimer objects write the
 * callback and the armed delay into the shared State, and the fire() functions wait for that
 * delay, call the callback on the caller's thread and disarm.
 */
#include "ManualTimer.h"

#include "QelTypes.h"

namespace sim {

class ManualTimer::HostTimer final : public IJQelSingleTimer {
 public:
  explicit HostTimer(Monitor<State>& state) : mState(state) {
    mState.update([](State& s) { ++s.hostTimers; });
  }
  ~HostTimer() override {
    mState.update([](State& s) {
      s.callback = nullptr;
      --s.hostTimers;
    });
  }

  int nativeTimerEvent(int op, int milliseconds, int /*code*/) override {
    mState.update([&](State& s) {
      // Any operation disarms first, so a cancel leaves nothing armed and a new arming replaces
      // the old delay.
      s.armedMs.reset();
      if (op != kArm) return;
      s.armedMs = milliseconds;
      ++s.armings;
    });
    return QEL_SUCCESS;
  }

  void registerTimerCallback(Callback* callback) override {
    mState.update([&](State& s) { s.callback = callback; });
  }

 private:
  Monitor<State>& mState;
};

IJQelSingleTimer* ManualTimer::newHostTimer() { return new HostTimer(state); }

std::optional<int> ManualTimer::waitUntilArmed() const {
  std::optional<int> delay;
  (void)state.waitUntil([&](const State& s) { return (delay = s.armedMs).has_value(); });
  return delay;
}

std::optional<int> ManualTimer::fire() {
  std::optional<int> delay;
  // The library may cancel and arm again between the wait and the firing.
  while (!delay && waitUntilArmed()) {
    delay = state.update([](State& s) {
      if (s.armedMs && s.callback) s.callback->cb(0, nullptr);
      // Empty if a cancel came first, which sends the loop back to waiting.
      return std::exchange(s.armedMs, std::nullopt);
    });
  }
  return delay;
}

bool ManualTimer::fire(int delayMs) {
  bool fired = false;
  while (!fired && state.waitUntil([&](const State& s) { return s.armedMs == delayMs; })) {
    fired = state.update([&](State& s) {
      // Checked again, since the timer may have been changed after the wait.
      if (s.armedMs != delayMs || !s.callback) return false;
      s.callback->cb(0, nullptr);
      s.armedMs.reset();
      return true;
    });
  }
  return fired;
}

}  // namespace sim
