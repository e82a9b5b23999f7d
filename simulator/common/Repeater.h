#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace sim {

// Runs a step again and again on a thread of its own, for as long as it lives; the destructor waits
// for the step in progress.
class Repeater {
 public:
  explicit Repeater(std::function<void()> step)
      : mThread([this, step = std::move(step)] {
          while (!mStop) step();
        }) {}

  ~Repeater() {
    mStop = true;
    mThread.join();
  }

  Repeater(const Repeater&) = delete;
  Repeater& operator=(const Repeater&) = delete;

 private:
  std::atomic<bool> mStop = false;
  std::thread mThread;
};

}  // namespace sim
