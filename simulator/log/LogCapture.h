#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Monitor.h"

namespace sim {

// The simulated log writes to standard error, except while a LogCapture exists: then the lines go
// to the newest one. Thread-safe.
class LogCapture {
 public:
  struct Line {
    int priority;
    std::string tag;
    std::string text;
  };

  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // How many lines so far contain `text`.
  size_t count(std::string_view text) const;
  bool contains(std::string_view text) const { return count(text) > 0; }
  [[nodiscard]] bool waitFor(std::string_view text, size_t times = 1) const;

  Recorder<Line> lines;

 private:
  LogCapture* mPrevious;
};

}  // namespace sim
