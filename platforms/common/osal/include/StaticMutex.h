#pragma once

#include <pthread.h>

#include <type_traits>

// A plain mutex for a global, to be taken with std::lock_guard. It runs no code when the library is
// loaded or the host exits, as a PlatformMutex would, and a std::mutex may: its destructor need not
// be trivial.
class StaticMutex {
 public:
  constexpr StaticMutex() = default;
  StaticMutex(const StaticMutex&) = delete;
  StaticMutex& operator=(const StaticMutex&) = delete;

  void lock() { pthread_mutex_lock(&mMutex); }
  void unlock() { pthread_mutex_unlock(&mMutex); }

 private:
  pthread_mutex_t mMutex = PTHREAD_MUTEX_INITIALIZER;
};
static_assert(std::is_trivially_destructible_v<StaticMutex>);
