#include "QelLog.h"

#include <pthread.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <utility>

#include "BuildSettings.h"
#include "Logcat.h"
#include "QelTime.h"

namespace {

constexpr char kTag[] = "VOZOvezuz";
constexpr size_t kLineBytes = 4096;
constexpr size_t kPrefixBytes = 200;

// Never destroyed, so a thread that passed the masks just before deinit() can still lock it.
pthread_mutex_t gLogMutex = PTHREAD_MUTEX_INITIALIZER;

void toLogcat(LogcatPriority priority, const char* text) {
  __android_log_print(priority, kTag, "%s", text);
}

// PlatformMutex logs its failures, so the logger cannot use it.
class LogLock {
 public:
  LogLock() {
    if (pthread_mutex_lock(&gLogMutex) != 0) toLogcat(LOGCAT_ERROR, "log mutex lock failed");
  }
  ~LogLock() {
    if (pthread_mutex_unlock(&gLogMutex) != 0) toLogcat(LOGCAT_ERROR, "log mutex unlock failed");
  }
  LogLock(const LogLock&) = delete;
  LogLock& operator=(const LogLock&) = delete;
};

LogcatPriority priorityOf(eQelLogLevel level) {
  switch (level) {
    case QEL_LOG_DEBUG:
      return LOGCAT_DEBUG;
    case QEL_LOG_FUNC:
    case QEL_LOG_INFO:
      return LOGCAT_INFO;
    case QEL_LOG_WARN:
      return LOGCAT_WARN;
    case QEL_LOG_ERROR:
      return LOGCAT_ERROR;
  }
  return LOGCAT_VERBOSE;
}

std::FILE* openLogFile(LogcatPriority successPriority, const char* success, const char* failure) {
  std::FILE* file = std::fopen(settings::kLogFile, "we");
  toLogcat(file ? successPriority : LOGCAT_ERROR, file ? success : failure);
  return file;
}

void closeLogFile(std::FILE* file) {
  if (file && std::fclose(file) != 0) toLogcat(LOGCAT_ERROR, "mFile close failed");
}

const char* baseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

std::atomic<unsigned> QelLog::mModule = 0;
std::atomic<unsigned> QelLog::mLvl = 0;
bool QelLog::mIsInit = false;
unsigned QelLog::mDest = QEL_LOG_DEST_LOGCAT;
char* QelLog::mFmtStr = nullptr;
std::FILE* QelLog::mFile = nullptr;

void QelLog::init(unsigned module, unsigned level, unsigned dest) {
  const LogLock lock;
  if (mIsInit) return;
  mIsInit = true;
  mModule = module;
  mLvl = level;
  mDest = dest;
  mFmtStr = new char[kLineBytes];
  if (dest & QEL_LOG_DEST_FILE) {
    mFile = openLogFile(LOGCAT_INFO, "File creation success!!!!!", "File creation failed..!!!!!");
  }
  toLogcat(LOGCAT_INFO, "QelLog Init Success..!!!!!");
}

void QelLog::reInit(unsigned module, unsigned level, unsigned dest) {
  const LogLock lock;
  if (!mIsInit) {
    toLogcat(LOGCAT_WARN, "QelLog needs to init first!!!");
    return;
  }
  if (module != QEL_LOG_KEEP) mModule = module;
  if (level != QEL_LOG_KEEP) mLvl = level;
  if (dest != QEL_LOG_KEEP) changeDestination(dest);
  toLogcat(LOGCAT_ERROR, "QelLog reInit Success..!!!!!");
}

void QelLog::changeDestination(unsigned dest) {
  const unsigned changed = std::exchange(mDest, dest) ^ dest;
  if (!(changed & QEL_LOG_DEST_FILE)) return;
  toLogcat(LOGCAT_WARN, "Updating the new Destination");
  if (dest & QEL_LOG_DEST_FILE) {
    mFile = openLogFile(LOGCAT_DEBUG, "QelLog file creation success!!!!!",
                        "QelLog file creation failed..!!!!!");
  } else if (mFile) {
    closeLogFile(std::exchange(mFile, nullptr));
    toLogcat(LOGCAT_WARN, "QelLog file closed successfully");
  }
}

void QelLog::deinit() {
  const LogLock lock;
  if (!mIsInit) {
    toLogcat(LOGCAT_ERROR, "QELLog is already deinited.");
    return;
  }
  mIsInit = false;
  mModule = 0;
  mLvl = 0;
  mDest = QEL_LOG_DEST_LOGCAT;
  delete[] std::exchange(mFmtStr, nullptr);
  closeLogFile(std::exchange(mFile, nullptr));
  toLogcat(LOGCAT_INFO, "QelLog DeInit Success..!!!!!");
}

void QelLog::enableModuleLog(unsigned modules) {
  const LogLock lock;
  if (mIsInit) mModule |= modules;
}

void QelLog::disableModuleLog(unsigned modules) {
  const LogLock lock;
  if (mIsInit) mModule &= ~modules;
}

void QelLog::log(eQelLogLevel level, eQelLogModule module, const char* file, int line,
                 const char* format, ...) {
  if (!isEnabled(level, module)) return;
  const int callersErrno = errno;

  char body[kLineBytes - kPrefixBytes];
  va_list arguments;
  va_start(arguments, format);
  if (std::vsnprintf(body, sizeof body, format, arguments) < 0) {
    toLogcat(LOGCAT_ERROR, "Error in vsprintf");
    body[0] = '\0';
  }
  va_end(arguments);

  if (const LogLock lock; mIsInit) {
    formatLine(baseName(file), line, body);
    if (mDest & QEL_LOG_DEST_LOGCAT) toLogcat(priorityOf(level), mFmtStr);
    if (mFile && std::fputs(mFmtStr, mFile) < 0) toLogcat(LOGCAT_ERROR, "File write failed");
  }
  errno = callersErrno;
}

void QelLog::formatLine(const char* file, int line, const char* body) {
  timeval now{};
  if (gettimeofday(&now, nullptr) != 0) toLogcat(LOGCAT_ERROR, "error in gettimeofday");

  if (mDest & QEL_LOG_TIME_CLOCK) {
    std::snprintf(mFmtStr, kLineBytes, "%02u:%02u:%02ld:%03ld:[%s:%d] -> %s\n",
                  static_cast<unsigned>(now.tv_sec / 3600 % 24),
                  static_cast<unsigned>(now.tv_sec / 60 % 60), now.tv_sec % 60, now.tv_usec / 1000,
                  file, line, body);
  } else if (mDest & QEL_LOG_TIME_TICKS) {
    std::snprintf(mFmtStr, kLineBytes, "%u:[%s:%d] -> %s\n", QelTime::toTicks_ms(now), file, line,
                  body);
  } else {
    std::snprintf(mFmtStr, kLineBytes, "QEL:[%s:%d] -> %s\n", file, line, body);
  }
}
