#pragma once

#include <optional>

#include "IJQelSingleTimer.h"
#include "Monitor.h"

namespace sim {

// A host's one-shot timer that fires only when told to. Thread-safe. It must outlive the objects
// that it hands out.
class ManualTimer {
 public:
  struct State {
    Callback* callback = nullptr;  // null once the library has deleted its timer
    std::optional<int> armedMs;
    int armings = 0;
    int hostTimers = 0;  // alive now
  };

  // For setSingleTimer(); the library deletes it once an init has taken it.
  IJQelSingleTimer* newHostTimer();

  // Waits until the timer is armed and returns the delay; nothing when that never happened.
  std::optional<int> waitUntilArmed() const;
  // Waits until the timer is armed and reports its expiry on this thread. Returns the delay.
  std::optional<int> fire();
  // Waits until the timer is armed for `delayMs`, as the library's other timers come and go, and
  // fires it. False when that never happened.
  bool fire(int delayMs);

  Monitor<State> state;

 private:
  class HostTimer;
};

}  // namespace sim
