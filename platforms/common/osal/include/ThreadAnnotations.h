#pragma once

// Say which mutex guards what. Clang checks them with -Wthread-safety; other compilers skip them.
// A function that takes a lock says REQUIRES(!mutex): its callers must show that they do not hold
// it, which -Wthread-safety-negative makes clang check.

#ifdef __clang__
#define QEL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QEL_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(name) QEL_THREAD_ANNOTATION(capability(name))
#define SCOPED_CAPABILITY QEL_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(mutex) QEL_THREAD_ANNOTATION(guarded_by(mutex))
#define REQUIRES(...) QEL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) QEL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) QEL_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define RELEASE(...) QEL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define RETURN_CAPABILITY(mutex) QEL_THREAD_ANNOTATION(lock_returned(mutex))
#define ACQUIRED_BEFORE(...) QEL_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) QEL_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS QEL_THREAD_ANNOTATION(no_thread_safety_analysis)

// Stands behind a "which thread may call" contract: a debug build aborts with `contract` when
// `onThread` is false. A release build evaluates nothing.
#ifndef NDEBUG
#include <cstdio>
#include <cstdlib>
#define QEL_ASSERT_THREAD(onThread, contract)                                                \
  ((onThread)                                                                                \
       ? static_cast<void>(0)                                                                \
       : (std::fprintf(stderr, "Wrong thread at %s:%d: %s\n", __FILE__, __LINE__, contract), \
          std::abort()))
#else
#define QEL_ASSERT_THREAD(onThread, contract) static_cast<void>(0)
#endif
