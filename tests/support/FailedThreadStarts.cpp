/*
 * Takes the place of pthread_create throughout the process and refuses chosen starts. A
 * FailedThreadStarts object puts its choice into gChoice, fails() counts the library's starts
 * against it under gMutex, and the destructor empties it, after which every start passes through.
 */
#include "FailedThreadStarts.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

namespace {

struct Choice {
  std::set<int> failing;
  int starts = 0;
  size_t failed = 0;
};

std::mutex gMutex;
std::optional<Choice> gChoice;

bool isTheLibrarys(const void* code) {
  Dl_info info{};
  return dladdr(code, &info) != 0 && info.dli_fname &&
         std::strstr(info.dli_fname, "libmirrorlink_server") != nullptr;
}

bool fails(const void* caller) {
  if (!isTheLibrarys(caller)) return false;
  const std::lock_guard lock(gMutex);
  // The count goes up before the lookup, so the first start is number 1: with {2}, start 1 passes,
  // 2 fails and 3 passes.
  if (!gChoice || gChoice->failing.count(++gChoice->starts) == 0) return false;
  ++gChoice->failed;
  return true;
}

}  // namespace

// Found before the C library's, or a sanitizer's, which it calls for every start that it lets go.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  // Read here, as inside fails() the return address would lie in this hook.
  if (fails(__builtin_return_address(0))) return EAGAIN;
  return next(thread, attributes, start, argument);
}

FailedThreadStarts::FailedThreadStarts(std::set<int> failing) {
  const std::lock_guard lock(gMutex);
  gChoice = Choice{std::move(failing)};
}

FailedThreadStarts::~FailedThreadStarts() {
  const std::lock_guard lock(gMutex);
  gChoice.reset();
}

bool FailedThreadStarts::allFailed() const {
  const std::lock_guard lock(gMutex);
  return gChoice->failed == gChoice->failing.size();
}
