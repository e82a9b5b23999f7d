#include "PlatformThread.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>

#include "LibraryScope.h"
#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_PLATFORM);

namespace {

constexpr unsigned kMinStackBytes = 8192;

}  // namespace

PlatformThread::PlatformThread(const char* name) : mName(name ? name : "") {}

int PlatformThread::createThread(PlatformRunnable& runnable) {
  QEL_TRACE();
  if (mName.empty()) QEL_ERROR("CreateThread invalid params.Thread name not set");
  if (mThread) {
    QEL_ERROR("PlatformThread::creating thread ---error %d", EBUSY);
    return QEL_FAILURE;
  }

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  if (mStackSize != 0 && pthread_attr_setstacksize(&attributes, mStackSize) != 0) {
    QEL_ERROR("createThread: Set Stack Size failed");
  }
  mRunnable = &runnable;
  pthread_t thread;
  if (const int error = pthread_create(&thread, &attributes, entryPoint, this); error != 0) {
    QEL_ERROR("PlatformThread::creating thread ---error %d", error);
  } else {
    mThread = thread;
    QEL_INFO("PlatformThread: thread started with name =  %s and id = %d  ", mName.c_str(),
             static_cast<int>(thread));
  }
  if (pthread_attr_destroy(&attributes) != 0) {
    QEL_ERROR("PlatformThread::creating thread ---pthread_attr_destroy error");
  }
  return mThread ? QEL_SUCCESS : QEL_FAILURE;
}

void* PlatformThread::entryPoint(void* self) {
  if (self) {
    const LibraryScope libraryThread;
    const auto& thread = *static_cast<PlatformThread*>(self);
    thread.nameThisThread();
    thread.mRunnable->run();
  } else {
    QEL_ERROR("EntryPoint::EntryPoint invalid inputs ");
  }
  return nullptr;
}

void PlatformThread::nameThisThread() const {
  if (mName.empty()) return;
  char name[kSystemNameLength + 1];
  mName.copy(name, kSystemNameLength);
  name[std::min(mName.size(), kSystemNameLength)] = '\0';
  if (const int error = pthread_setname_np(pthread_self(), name); error != 0) {
    QEL_ERROR("PlatformThread: naming the thread %s failed %d", name, error);
  }
}

int PlatformThread::joinThread(void** result) {
  QEL_TRACE();
  if (!mThread || pthread_join(*mThread, result) != 0) {
    QEL_ERROR("PlatformThread joinThread failed");
    return QEL_FAILURE;
  }
  mThread.reset();
  return QEL_SUCCESS;
}

void PlatformThread::destroyThread(void* result) { pthread_exit(result); }

int PlatformThread::setThreadPriority(unsigned priority) {
  QEL_INFO("Enter setThreadPriority thread id >>= %d  ", static_cast<int>(getThreadId()));
  sched_param parameters{};
  parameters.sched_priority = static_cast<int>(priority);
  const int error = mThread ? pthread_setschedparam(*mThread, SCHED_OTHER, &parameters) : ESRCH;
  if (error != 0) {
    QEL_ERROR("setThreadPriority failed %d ", error);
    return QEL_FAILURE;
  }
  return QEL_SUCCESS;
}

void PlatformThread::setStackSize(unsigned bytes) { mStackSize = std::max(bytes, kMinStackBytes); }
