#pragma once

#include <atomic>
#include <cstdint>

#include "Callback.h"
#include "QelTypes.h"

// A one-shot timer, embedded in its owner and served by the QelPlatformTimer of the moment.
//
// Thread-safe. The expiry callback is called as cb(-1, null) on the "QelPlatformTimer" task with
// the service's lock held. Starting, stopping, isTimerRunning() and the destructor take that lock,
// so they wait for a callback in progress: their caller must hold no lock that any callback takes.
class QelTimer {
 public:
  QelTimer() = default;
  ~QelTimer();
  QelTimer(const QelTimer&) = delete;
  QelTimer& operator=(const QelTimer&) = delete;

  int setExpiryValueMs(int ms);
  int setExpiryValue(int ms);
  // Has no effect.
  int setExpiryValueNs(int ns);
  int getExpiry() const;

  void setExpiryTicksMs(uint32_t tick);
  uint32_t getExpiryTickMs() const;

  // The callback is not owned. Null is refused.
  int setExpiryCb(Callback* callback);
  Callback* getExpiryCb() const;

  // Both fail without a callback, with a negative expiry or without a service. Starting a running
  // timer changes nothing.
  int startTimer();
  int stopTimer();
  bool isTimerRunning() const;

 private:
  friend class QelPlatformTimer;

  bool checkConfigured() const;

  std::atomic<int> mExpiryMs = 0;
  std::atomic<uint32_t> mExpiryTickMs = 0;
  std::atomic<Callback*> mExpiryCb = nullptr;
};

// A timer's expiry callback that calls one member function of the timer's owner, on the
// "QelPlatformTimer" task.
template <class Owner, void (Owner::*kOnExpiry)()>
class QelTimerExpiry final : public Callback {
 public:
  explicit QelTimerExpiry(Owner& owner) : mOwner(owner) {}
  int cb(int /*evt*/, void* /*data*/) override {
    (mOwner.*kOnExpiry)();
    return QEL_SUCCESS;
  }

 private:
  Owner& mOwner;
};
