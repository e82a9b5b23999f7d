#include "QelPlatformTimer.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "EventData.h"
#include "LibraryScope.h"
#include "Logging.h"
#include "QelTime.h"
#include "StaticMutex.h"

QEL_LOG_MODULE(QEL_MOD_DAL);

namespace {

constexpr int kHostTimerCode = 135;
constexpr int kExpiryEvent = -1;

StaticMutex gTaskPointerMutex;

}  // namespace

class QelPlatformTimerCallback : public CallbackProxy<QelPlatformTimer> {
  void deliver(QelPlatformTimer& service, int evt, void* data) override {
    service.handleEvents(evt, data);
  }
};

std::atomic<QelPlatformTimer*> QelPlatformTimer::mQelPlatormTimer = nullptr;
Task* QelPlatformTimer::mQelPlatformTimerTask = nullptr;
ProxyPtr<QelPlatformTimerCallback>* QelPlatformTimer::pQelPlatformTimerObj = nullptr;
std::atomic<intptr_t> QelPlatformTimer::mArming = 0;

int QelPlatformTimer::createInstance(IJQelSingleTimer* hostTimer) {
  QEL_TRACE();
  if (mQelPlatormTimer) return QEL_SUCCESS;
  if (!hostTimer) return QEL_FAILURE;
  auto task = std::make_unique<Task>("QelPlatformTimer");
  if (task->start() != QEL_SUCCESS) {
    QEL_ERROR("createInstance : the timer task did not start");
    return QEL_FAILURE;
  }
  auto* service = new QelPlatformTimer(hostTimer);
  publishTask(service, std::move(task));
  {
    const LibraryScope inHost;
    hostTimer->registerTimerCallback(service);
  }
  mQelPlatormTimer = service;
  return QEL_SUCCESS;
}

QelPlatformTimer* QelPlatformTimer::getInstance() { return mQelPlatormTimer; }

void QelPlatformTimer::destroyInstance() {
  QEL_TRACE();
  QelPlatformTimer* service = mQelPlatormTimer;
  if (!service) return;
  // The callbacks of the expiries still queued may use the service.
  stopTask();
  mQelPlatormTimer = nullptr;
  delete service;
}

QelPlatformTimer::QelPlatformTimer(IJQelSingleTimer* hostTimer) : mHostTimer(hostTimer) {}

QelPlatformTimer::~QelPlatformTimer() {
  {
    ScopedLock lock(mMutex);
    cancelHostTimer("~QelPlatformTimer : nativeTimerEvent Failed");
  }
  // The host may call cb() until its timer is gone, so the service stays whole until then.
  const LibraryScope inHost;
  mHostTimer.reset();
}

void QelPlatformTimer::publishTask(QelPlatformTimer* service, std::unique_ptr<Task> task) {
  auto proxy = std::make_unique<ProxyPtr<QelPlatformTimerCallback>>();
  (*proxy)->attach(service);
  service->mExpiryTask = task.get();

  const std::lock_guard lock(gTaskPointerMutex);
  pQelPlatformTimerObj = proxy.release();
  mQelPlatformTimerTask = task.release();
}

void QelPlatformTimer::stopTask() {
  std::unique_ptr<ProxyPtr<QelPlatformTimerCallback>> proxy;
  std::unique_ptr<Task> task;
  {
    const std::lock_guard lock(gTaskPointerMutex);
    proxy.reset(std::exchange(pQelPlatformTimerObj, nullptr));
    task.reset(std::exchange(mQelPlatformTimerTask, nullptr));
  }
  task->stop();
}

int QelPlatformTimer::startTimer(QelTimer* timer) {
  ScopedLock lock(mMutex);
  const int expiryMs = timer->mExpiryMs;
  QEL_INFO(" Intimer time 0x%x %d ", logId(timer), expiryMs);
  if (isPresentLocked(timer)) {
    QEL_ERROR(" Already Peresent ");
  } else {
    timer->setExpiryTicksMs(QelTime::getTicks_ms() + static_cast<uint32_t>(expiryMs));
    if (insertSorted(timer)) armHostTimer(expiryMs, "startTimer : nativeTimerEvent Failed");
  }
  displayAllLocked();
  return QEL_SUCCESS;
}

// Returns whether the timer became the head.
bool QelPlatformTimer::insertSorted(QelTimer* timer) {
  const auto later = std::find_if(mTimers.begin(), mTimers.end(), [&](const QelTimer* other) {
    return QelTime::ticksBetween(timer->mExpiryTickMs, other->mExpiryTickMs) > 0;
  });
  if (mTimers.empty()) {
    QEL_INFO("Timer Added at the front First");
  } else if (later == mTimers.begin()) {
    QEL_INFO("Timer Added at the front");
  } else if (later == mTimers.end()) {
    QEL_INFO("Timer Added at the back");
  } else {
    QEL_INFO("Timer Added at count %d", static_cast<int>(std::distance(mTimers.begin(), later)));
  }
  mTimers.insert(later, timer);
  return mTimers.front() == timer;
}

int QelPlatformTimer::stopTimer(QelTimer* timer) {
  ScopedLock lock(mMutex);
  deleteSorted(timer);
  displayAllLocked();
  return QEL_SUCCESS;
}

void QelPlatformTimer::deleteSorted(QelTimer* timer) {
  QEL_INFO("deleteSorted 0x%x %d ", logId(timer), timer->mExpiryTickMs.load());
  if (mTimers.empty()) {
    QEL_ERROR(" deleteSorted size is zero");
    return;
  }
  const QelTimer* head = mTimers.front();
  QEL_INFO("deleteSorted Front 0x%x %d ", logId(head), head->mExpiryTickMs.load());
  mTimers.remove(timer);
  if (timer != head) return;

  if (mTimers.empty()) {
    cancelHostTimer("deleteSorted : nativeTimerEvent Failed");
    QEL_INFO(" deleting only one timer none left");
  } else {
    const QelTimer* next = mTimers.front();
    const int delayMs =
        std::max(0, QelTime::ticksBetween(QelTime::getTicks_ms(), next->mExpiryTickMs));
    QEL_INFO(" deleteSorted the Head 0x%x %u start new with %u", logId(next),
             next->mExpiryMs.load(), delayMs);
    armHostTimer(delayMs, "stopTimer : nativeTimerEvent Failed");
  }
  QEL_INFO(" deleteSorted Removing Head");
}

bool QelPlatformTimer::isPresent(const QelTimer* timer) {
  ScopedLock lock(mMutex);
  return isPresentLocked(timer);
}

bool QelPlatformTimer::isPresentLocked(const QelTimer* timer) {
  if (std::find(mTimers.begin(), mTimers.end(), timer) == mTimers.end()) {
    QEL_INFO(" isTimerPresentInList NO 0x%x %d ", logId(timer), timer->mExpiryMs.load());
    return false;
  }
  QEL_INFO(" isTimerPresentInList YES 0x%x %d ", logId(timer), timer->mExpiryMs.load());
  return true;
}

void QelPlatformTimer::displayAll() {
  ScopedLock lock(mMutex);
  displayAllLocked();
}

void QelPlatformTimer::displayAllLocked() {
  static constexpr char kRule[] = " ***************************************";
  QEL_INFO("%s", kRule);
  QEL_INFO("             ALL TIMERS [%d]  ", static_cast<int>(mTimers.size()));
  QEL_INFO("%s", kRule);
  for (const QelTimer* timer : mTimers) QEL_INFO(" %d 0x%x", timer->mExpiryMs.load(), logId(timer));
  QEL_INFO("%s", kRule);
}

int QelPlatformTimer::cb(int /*evt*/, void* /*data*/) {
  postMsg(EVENT_SINGLETIMER_EXPIRY);
  return QEL_SUCCESS;
}

void QelPlatformTimer::postMsg(int evt) {
  void* arming = toEventData(mArming);
  QEL_INFO(" Enter evt=%d", evt);
  const std::lock_guard lock(gTaskPointerMutex);
  if (!mQelPlatformTimerTask) {
    QEL_ERROR("(mQelPlatformTimerTask == NULL)=%d", evt);
  } else if (mQelPlatformTimerTask->postMsg(*pQelPlatformTimerObj, evt, arming) != QEL_SUCCESS) {
    QEL_ERROR("postMsg Error");
  }
}

void QelPlatformTimer::handleEvents(int evt, void* data) {
  QEL_ASSERT_THREAD(Task::isCurrent(mExpiryTask), "expiries are handled on the timer task");
  if (evt != EVENT_SINGLETIMER_EXPIRY) {
    QEL_ERROR(" Unhandled");
    return;
  }
  QEL_INFO(" EVENT_SINGLETIMER_EXPIRY ");
  ScopedLock lock(mMutex);
  QEL_INFO(" handleEvents Find the Callback");
  if (mTimers.empty()) {
    QEL_ERROR(" handleEvents size is zero");
    return;
  }
  if (fromEventData(data) != mArming) {
    QEL_INFO(" handleEvents dropping the expiry of a cancelled arming");
    return;
  }

  QEL_INFO(" handleEvents Found Timer 0x%x", logId(mTimers.front()));
  Callback* callback = mTimers.front()->getExpiryCb();
  deleteFrontAndRestart();
  displayAllLocked();
  if (!callback) {
    QEL_ERROR("handleEvents: No External CB");
    return;
  }
  QEL_INFO("handleEvents: Giving Event");
  callback->cb(kExpiryEvent, nullptr);
}

void QelPlatformTimer::deleteFrontAndRestart() {
  const uint32_t expiredTick = mTimers.front()->mExpiryTickMs;
  mTimers.pop_front();
  if (mTimers.empty()) {
    ++mArming;
    QEL_INFO(" deleteFrontAndRestart: No More Timers");
    return;
  }
  // Measured from the expired tick rather than from now, so that the timers keep their spacing.
  QEL_INFO("deleteFrontAndRestart START THE NEXT");
  armHostTimer(std::max(0, QelTime::ticksBetween(expiredTick, mTimers.front()->mExpiryTickMs)),
               "deleteFrontAndRestart : nativeTimerEvent Failed");
}

void QelPlatformTimer::cancelHostTimer(const char* failureText) {
  const LibraryScope inHost;
  if (mHostTimer->nativeTimerEvent(IJQelSingleTimer::kCancel, 0, kHostTimerCode) == QEL_FAILURE) {
    QEL_ERROR("%s", failureText);
  }
  // Only now: an expiry that the host reports while it cancels belongs to the old arming.
  ++mArming;
}

void QelPlatformTimer::armHostTimer(int delayMs, const char* failureText) {
  cancelHostTimer(failureText);
  const LibraryScope inHost;
  if (mHostTimer->nativeTimerEvent(IJQelSingleTimer::kArm, delayMs, kHostTimerCode) ==
      QEL_FAILURE) {
    QEL_ERROR("%s", failureText);
  }
}
