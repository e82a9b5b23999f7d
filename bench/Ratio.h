#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

// Every figure is a ratio: the library's time over that of a bare baseline. The two take turns
// within one benchmark, so that they meet the same machine, and their medians are compared.
namespace bench {

using Clock = std::chrono::steady_clock;

struct Contest {
  std::function<void()> subject;
  std::function<void()> baseline;
  std::function<void()> before = [] {};  // each turn of either, and not timed
  // For a subject that ends on another thread: when that was.
  std::function<Clock::time_point()> subjectEnd = Clock::now;
};

// `setUp` runs only when the figure is measured, and is not timed. Without a limit, the figure is
// just reported.
void addRatio(const std::string& name, std::optional<double> limit, std::function<Contest()> setUp);

// For the figures that need no baseline: counts, and the processor time that the library takes.
void addCount(const std::string& name, std::optional<long> limit, std::function<long()> count);

// Ends the program unless it holds: the time of work that went wrong means nothing.
void require(bool holds, const char* what);

// Prints a line for each figure.
class RatioReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& context) override;
  void ReportRuns(const std::vector<Run>& runs) override;

  bool allWithinLimits() const { return mAllWithinLimits; }

 private:
  void printLimit(const Run& run, double figure);

  bool mAllWithinLimits = true;
};

// Each program defines it.
void addFigures();

}  // namespace bench
