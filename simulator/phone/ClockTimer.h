#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "IJQelSingleTimer.h"

namespace sim {

// A host's one-shot timer on the real clock, with a thread of its own.
class ClockTimer final : public IJQelSingleTimer {
 public:
  // `onCall` runs first in each operation, on the caller's thread.
  explicit ClockTimer(std::function<void()> onCall = [] {});
  ~ClockTimer() override;

  int nativeTimerEvent(int op, int milliseconds, int code) override;
  void registerTimerCallback(Callback* callback) override;

 private:
  using Clock = std::chrono::steady_clock;

  void run();

  const std::function<void()> mOnCall;

  // Held during the callback, so that no expiry is reported after its cancel has returned.
  std::mutex mMutex;
  std::condition_variable mChanged;
  Callback* mCallback = nullptr;
  std::optional<Clock::time_point> mDue;
  bool mStop = false;
  std::thread mThread;
};

}  // namespace sim
