#include "PlatformMutex.h"

#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_PLATFORM);

PlatformMutex::PlatformMutex() { create(/*recursive=*/true); }

PlatformMutex::~PlatformMutex() { destroy(); }

void PlatformMutex::create(bool recursive) {
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0) {
    QEL_ERROR("PlatformMutex pthread_mutexattr_init failure");
  }
  if (recursive && pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) != 0) {
    QEL_ERROR("PlatformMutex pthread_mutexattr_settype failure");
  }
  if (pthread_mutex_init(&mMutex, &attributes) != 0) QEL_ERROR("PlatformMutex init failure");
  if (pthread_mutexattr_destroy(&attributes) != 0) {
    QEL_ERROR("PlatformMutex pthread_mutexattr_destroy failure");
  }
}

void PlatformMutex::destroy() {
  if (pthread_mutex_destroy(&mMutex) != 0) QEL_ERROR("PlatformMutex destroyMutex failed");
}

void PlatformMutex::lockMutex() NO_THREAD_SAFETY_ANALYSIS {
  if (pthread_mutex_lock(&mMutex) != 0) QEL_ERROR("PlatformMutex lockMutex failed");
}

void PlatformMutex::unlockMutex() NO_THREAD_SAFETY_ANALYSIS {
  if (pthread_mutex_unlock(&mMutex) != 0) QEL_ERROR("PlatformMutex unlockMutex failed");
}

int PlatformMutex::tryLockMutex() {
  QEL_INFO("PlatformMutex tryLockMutex enter");
  const int status = pthread_mutex_trylock(&mMutex);
  if (status != 0) QEL_ERROR("PlatformMutex tryLockMutex failed - eStatus: %d", status);
  QEL_INFO("PlatformMutex tryLockMutex exit");
  return status == 0 ? QEL_SUCCESS : QEL_FAILURE;
}

void PlatformMutex::condAttrInit(pthread_condattr_t* attributes) {
  if (!attributes) {
    QEL_ERROR("PlatformMutex::condAttrInit invalid input");
    return;
  }
  mCondAttributes = attributes;
  if (pthread_condattr_init(attributes) != 0) {
    QEL_ERROR("PlatformMutex::condAttrInit pthread_condattr_init failed");
  }
}

void PlatformMutex::condInit() {
  destroy();
  create(/*recursive=*/false);
  if (pthread_cond_init(&mCondition, mCondAttributes) != 0) {
    QEL_ERROR("PlatformMutex::condInit pthread_cond_init failed");
  }
}

void PlatformMutex::condDestroy() {
  if (pthread_cond_destroy(&mCondition) != 0) QEL_ERROR("pthread_cond_destroy: failed");
}

void PlatformMutex::condSignal() {
  if (pthread_cond_signal(&mCondition) != 0) {
    QEL_ERROR("PlatformMutex::condSignal pthread_cond_signal failed");
  }
}

void PlatformMutex::condBroadcast() {
  if (pthread_cond_broadcast(&mCondition) != 0) {
    QEL_ERROR("PlatformMutex::condBroadcast pthread_cond_broadcast failed");
  }
}

void PlatformMutex::condWait() {
  if (pthread_cond_wait(&mCondition, &mMutex) != 0) QEL_ERROR("condWait: failed");
}

bool PlatformMutex::condTimedWait(const timespec* deadline) {
  if (!deadline) {
    QEL_ERROR("PlatformMutex condTimedWait error invalid inputs ");
    return false;
  }
  if (pthread_cond_timedwait(&mCondition, &mMutex, deadline) != 0) {
    QEL_ERROR("pthread_cond_timedwait: failed");
    return false;
  }
  return true;
}

timespec PlatformMutex::deadlineAfter(std::chrono::nanoseconds delay) {
  const std::chrono::nanoseconds due = std::chrono::system_clock::now().time_since_epoch() + delay;
  const auto seconds = std::chrono::floor<std::chrono::seconds>(due);
  return {seconds.count(), (due - seconds).count()};
}
