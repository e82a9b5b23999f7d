#pragma once

#include <pthread.h>

#include <cstddef>
#include <optional>
#include <string>

// The body of a thread, which ends when run() returns.
class PlatformRunnable {
 public:
  virtual ~PlatformRunnable() = default;
  virtual void run() = 0;
};

// A joinable thread with a name, which the log and the system's tools show: the system keeps its
// first kSystemNameLength characters.
//
// Not thread-safe: one owner starts the thread, makes run() return by its own means, and joins it
// before destroying this object. A joined object may be started again.
class PlatformThread {
 public:
  static constexpr size_t kSystemNameLength = 15;

  explicit PlatformThread(const char* name);
  virtual ~PlatformThread() = default;
  PlatformThread(const PlatformThread&) = delete;
  PlatformThread& operator=(const PlatformThread&) = delete;

  // QEL_FAILURE when the thread did not start, as when the process is out of threads; that is
  // logged, and the owner fails with it.
  [[nodiscard]] int createThread(PlatformRunnable& runnable);
  // QEL_FAILURE without a started thread. `result` may be null.
  int joinThread(void** result);
  bool isJoinable() const { return mThread.has_value(); }

  // Ends the calling thread.
  [[noreturn]] static void destroyThread(void* result);

  int setThreadPriority(unsigned priority);
  // For the next start; at least 8192 bytes.
  void setStackSize(unsigned bytes);
  // 0 stands for the system's default.
  unsigned getStackSize() const { return mStackSize; }
  // -1 without a started thread.
  pthread_t getThreadId() const { return mThread.value_or(static_cast<pthread_t>(-1)); }

 private:
  static void* entryPoint(void* self);
  // On the thread itself, which is the one that every system lets name itself.
  void nameThisThread() const;

  std::optional<pthread_t> mThread;
  const std::string mName;
  unsigned mStackSize = 0;
  PlatformRunnable* mRunnable = nullptr;
};
