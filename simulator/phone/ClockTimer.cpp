/*
 * Runs a one-shot timer on its own thread, which sleeps until there is a due time, until that time
 * comes, or until an arming, a cancel or the destructor wakes it.
 */
#include "ClockTimer.h"

#include <utility>

#include "QelTypes.h"

namespace sim {

// mThread is declared last, so the members that run() uses exist before the thread starts.
ClockTimer::ClockTimer(std::function<void()> onCall)
    : mOnCall(std::move(onCall)), mThread([this] { run(); }) {}

ClockTimer::~ClockTimer() {
  {
    const std::lock_guard lock(mMutex);
    mStop = true;
  }
  mChanged.notify_one();
  mThread.join();
}

int ClockTimer::nativeTimerEvent(int op, int milliseconds, int /*code*/) {
  mOnCall();
  const std::lock_guard lock(mMutex);
  mDue.reset();
  if (op == kArm) mDue = Clock::now() + std::chrono::milliseconds(milliseconds);
  mChanged.notify_one();
  return QEL_SUCCESS;
}

void ClockTimer::registerTimerCallback(Callback* callback) {
  mOnCall();
  const std::lock_guard lock(mMutex);
  mCallback = callback;
}

void ClockTimer::run() {
  std::unique_lock lock(mMutex);
  while (!mStop) {
    if (!mDue) {
      mChanged.wait(lock);
    } else if (const Clock::time_point due = *mDue; Clock::now() < due) {
      mChanged.wait_until(lock, due);
    } else {
      // Cleared first: one arming gives one expiry.
      mDue.reset();
      if (mCallback) mCallback->cb(0, nullptr);
    }
  }
}

}  // namespace sim
