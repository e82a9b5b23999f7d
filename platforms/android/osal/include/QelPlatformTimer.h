#pragma once

#include <atomic>
#include <list>
#include <memory>

#include "CallbackProxy.h"
#include "IJQelSingleTimer.h"
#include "QelTimer.h"
#include "Task.h"

inline constexpr int EVENT_SINGLETIMER_EXPIRY = 1;

class QelPlatformTimerCallback;

// Serves every QelTimer from the host's one timer, which is armed for the earliest of them.
//
// The controller's task creates and destroys the service, while no timer is in use. Everything
// else is thread-safe. Expiry callbacks run on the "QelPlatformTimer" task with mMutex held.
class QelPlatformTimer final : public Callback {
 public:
  // Takes the host's timer over when it builds the service. QEL_FAILURE without a timer, or when
  // the task did not start: the timer then stays the caller's.
  static int createInstance(IJQelSingleTimer* hostTimer);
  static QelPlatformTimer* getInstance();
  static void destroyInstance();

  // An expiry callback may call these three with mMutex held, which is re-entered by design: the
  // analysis does not see that call, which goes through the timer's callback.
  int startTimer(QelTimer* timer) REQUIRES(!mMutex);
  int stopTimer(QelTimer* timer) REQUIRES(!mMutex);
  bool isPresent(const QelTimer* timer) REQUIRES(!mMutex);
  void displayAll() REQUIRES(!mMutex);

  // The host's timer has fired. Only posts, and never waits for mMutex.
  int cb(int evt, void* data) override;
  static void postMsg(int evt);

  // On the task. `data` is the number of the arming that expired.
  void handleEvents(int evt, void* data) REQUIRES(!mMutex);

 private:
  explicit QelPlatformTimer(IJQelSingleTimer* hostTimer);
  ~QelPlatformTimer() override;

  static void publishTask(QelPlatformTimer* service, std::unique_ptr<Task> task);
  static void stopTask();

  bool isPresentLocked(const QelTimer* timer) REQUIRES(mMutex);
  void displayAllLocked() REQUIRES(mMutex);
  bool insertSorted(QelTimer* timer) REQUIRES(mMutex);
  void deleteSorted(QelTimer* timer) REQUIRES(mMutex);
  void deleteFrontAndRestart() REQUIRES(mMutex);
  void cancelHostTimer(const char* failureText) REQUIRES(mMutex);
  void armHostTimer(int delayMs, const char* failureText) REQUIRES(mMutex);

  static std::atomic<QelPlatformTimer*> mQelPlatormTimer;
  // The host's thread reads these two under a lock of their own.
  static Task* mQelPlatformTimerTask;
  static ProxyPtr<QelPlatformTimerCallback>* pQelPlatformTimerObj;
  // Advances when an arming is cancelled or has expired. An expiry is stamped with it on arrival,
  // and dropped when it has advanced since.
  static std::atomic<intptr_t> mArming;

  PlatformMutex mMutex{lock_order::kTimerService};
  // By due tick; equal ticks in starting order.
  std::list<QelTimer*> mTimers GUARDED_BY(mMutex);
  std::unique_ptr<IJQelSingleTimer> mHostTimer;
  // The task that delivers this service's expiries, also those that its stop drains after the
  // shared pointer to it is gone. Only compared, never called.
  const Task* mExpiryTask = nullptr;
};
