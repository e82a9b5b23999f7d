#pragma once

#include <cerrno>
#include <cstring>

// The text of errno, for a log line. Any thread may call.
inline const char* errorText() {
  // glibc and bionic keep the text of an unknown number apart for each thread.
  return std::strerror(errno);  // NOLINT(concurrency-mt-unsafe)
}
