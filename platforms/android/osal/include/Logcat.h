#pragma once

// The one function that the library takes from the device's log library, which names it.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" __attribute__((visibility("default"), format(printf, 3, 4))) int __android_log_print(
    int priority, const char* tag, const char* format, ...);

enum LogcatPriority : int {
  LOGCAT_VERBOSE = 2,
  LOGCAT_DEBUG = 3,
  LOGCAT_INFO = 4,
  LOGCAT_WARN = 5,
  LOGCAT_ERROR = 6,
};
