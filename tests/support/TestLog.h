#pragma once

#include "LogCapture.h"
#include "QelLog.h"

// Switches the library's log on, for every module, and captures it.
class TestLog : public sim::LogCapture {
 public:
  static constexpr unsigned kAll = ~0U;

  explicit TestLog(unsigned levels = QEL_LOG_WARN | QEL_LOG_ERROR) {
    QelLog::init(kAll, levels, QEL_LOG_DEST_LOGCAT);
    lines.take();
  }

  ~TestLog() { QelLog::deinit(); }
};
