#pragma once

#include <atomic>
#include <cstdio>

#include "QelTypes.h"

enum eQelLogLevel : unsigned {
  QEL_LOG_FUNC = 1,   // function entry and exit
  QEL_LOG_DEBUG = 2,  // milestones
  QEL_LOG_INFO = 4,   // details
  QEL_LOG_WARN = 8,
  QEL_LOG_ERROR = 16,
};

enum eQelLogModule : unsigned {
  QEL_MOD_ENGINE = 1,     // controller, host interface, crypto
  QEL_MOD_VNC = 4,        // VNC server, display
  QEL_MOD_MEDIA = 8,      // audio streaming
  QEL_MOD_PLATFORM = 32,  // threads, sockets, common API service
  QEL_MOD_DAL = 64,       // device, input, audio bridge, timer service
};

enum eQelLogDest : unsigned {
  QEL_LOG_DEST_LOGCAT = 1,
  QEL_LOG_DEST_FILE = 2,
  QEL_LOG_TIME_TICKS = 32,  // prefix the millisecond tick
  QEL_LOG_TIME_CLOCK = 64,  // prefix the UTC time of day; wins over the tick
};

// As an argument of QelLog::reInit, leaves that mask as it is.
inline constexpr unsigned QEL_LOG_KEEP = 0xF0F0F0F0;

// The process-wide logger. Thread-safe; it writes nothing before init() or after deinit().
class QelLog {
 public:
  // The arguments are unions of the bits above. Does nothing when already initialised.
  QEL_EXPORT static void init(unsigned module, unsigned level, unsigned dest);
  QEL_EXPORT static void reInit(unsigned module, unsigned level, unsigned dest);
  QEL_EXPORT static void deinit();
  QEL_EXPORT static void enableModuleLog(unsigned modules);
  QEL_EXPORT static void disableModuleLog(unsigned modules);

  // The library's own, and not exported.

  static bool isEnabled(eQelLogLevel level, eQelLogModule module) {
    return (mLvl.load(std::memory_order_relaxed) & level) != 0 &&
           (mModule.load(std::memory_order_relaxed) & module) != 0;
  }

  // Leaves errno as it was.
  __attribute__((format(printf, 5, 6))) static void log(eQelLogLevel level, eQelLogModule module,
                                                        const char* file, int line,
                                                        const char* format, ...);

 private:
  static void changeDestination(unsigned dest);
  static void formatLine(const char* file, int line, const char* body);

  // All are written under the log mutex. The two masks are 0 while not initialised.
  static std::atomic<unsigned> mModule;
  static std::atomic<unsigned> mLvl;
  static bool mIsInit;
  static unsigned mDest;
  static char* mFmtStr;
  static std::FILE* mFile;
};
