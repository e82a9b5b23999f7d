#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <optional>
#include <string>

// Every figure is a ratio: the library's time over that of a bare baseline. The two take turns
// within one benchmark, so that they meet the same machine, and their medians are compared.
namespace bench {

struct Contest {
  std::function<void()> subject;
  std::function<void()> baseline;
};

// `setUp` runs only when the figure is measured, and is not timed. Without a limit, the figure is
// just reported.
void addRatio(const std::string& name, std::optional<double> limit, std::function<Contest()> setUp);

// Prints a line for each figure.
class RatioReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& context) override;
  void ReportRuns(const std::vector<Run>& runs) override;

  bool allWithinLimits() const { return mAllWithinLimits; }

 private:
  bool mAllWithinLimits = true;
};

// Each source file's figures.
void addFramebufferRatios();

}  // namespace bench
