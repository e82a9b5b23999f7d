#pragma once

#include <cstdint>

#include "QelLog.h"

// The library's way to log. A line that is masked out evaluates none of its arguments.

// Names the module of every line in this source file.
#define QEL_LOG_MODULE(module) static constexpr eQelLogModule kLogModule = module

#define QEL_LOG(level, module, ...)                                \
  do {                                                             \
    if (QelLog::isEnabled(level, module)) {                        \
      QelLog::log(level, module, __FILE__, __LINE__, __VA_ARGS__); \
    }                                                              \
  } while (false)

#define QEL_DEBUG(...) QEL_LOG(QEL_LOG_DEBUG, kLogModule, __VA_ARGS__)
#define QEL_INFO(...) QEL_LOG(QEL_LOG_INFO, kLogModule, __VA_ARGS__)
#define QEL_WARN(...) QEL_LOG(QEL_LOG_WARN, kLogModule, __VA_ARGS__)
#define QEL_ERROR(...) QEL_LOG(QEL_LOG_ERROR, kLogModule, __VA_ARGS__)

// Logs the enclosing function's entry now and its exit at the end of the scope.
#define QEL_TRACE() const TraceScope traceScope(kLogModule, __FILE__, __LINE__, __func__)

class TraceScope {
 public:
  TraceScope(eQelLogModule module, const char* file, int line, const char* function)
      : mModule(module), mFile(file), mLine(line), mFunction(function) {
    if (isEnabled()) QelLog::log(QEL_LOG_FUNC, mModule, mFile, mLine, "%s:: Enter", mFunction);
  }

  ~TraceScope() {
    if (isEnabled()) QelLog::log(QEL_LOG_FUNC, mModule, mFile, mLine, "%s:: Exit", mFunction);
  }

  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;

 private:
  bool isEnabled() const { return QelLog::isEnabled(QEL_LOG_FUNC, mModule); }

  const eQelLogModule mModule;
  const char* const mFile;
  const int mLine;
  const char* const mFunction;
};

// The low half of an address: enough to tell objects apart in a "%x" or "%d".
inline unsigned logId(const void* object) {
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(object));
}
