#pragma once

#include <optional>

#include "FuzzCheck.h"
#include "Script.h"
#include "TestLog.h"
#include "TestPlatform.h"

// The platform services, started on first use. They stay, since threads are slow to start.
inline TestPlatform& platform() {
  static TestPlatform* const instance = [] {
    GTEST_FLAG_SET(break_on_failure, true);
    return new TestPlatform;
  }();
  return *instance;
}

// Some scripts run with the log on: only then are the arguments of its lines evaluated.
class ScriptLog {
 public:
  explicit ScriptLog(const Script& script) {
    if (script.settings[kLogSetting] % 2 != 0) mLog.emplace(TestLog::kAll);
  }

 private:
  std::optional<TestLog> mLog;
};
