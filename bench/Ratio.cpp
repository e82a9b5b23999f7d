#include "Ratio.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace bench {
namespace {

constexpr int kRounds = 400;

double microsecondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  benchmark::ClobberMemory();
  const std::chrono::duration<double, std::micro> taken = std::chrono::steady_clock::now() - start;
  return taken.count();
}

double median(std::vector<double> values) {
  const auto middle = values.begin() + static_cast<ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

void measure(benchmark::State& state, const Contest& contest) {
  std::vector<double> subject;
  std::vector<double> baseline;
  while (state.KeepRunning()) {
    subject.push_back(microsecondsOf(contest.subject));
    baseline.push_back(microsecondsOf(contest.baseline));
  }
  state.counters["subject_us"] = median(subject);
  state.counters["baseline_us"] = median(baseline);
}

}  // namespace

void addRatio(const std::string& name, std::optional<double> limit,
              std::function<Contest()> setUp) {
  const auto run = [limit, setUp = std::move(setUp)](benchmark::State& state) {
    measure(state, setUp());
    if (limit) state.counters["limit"] = *limit;
  };
  benchmark::RegisterBenchmark(name.c_str(), run)->Iterations(kRounds);
}

bool RatioReporter::ReportContext(const Context& /*context*/) {
  std::printf("%-58s %10s %11s %7s %6s\n", "", "library/us", "baseline/us", "ratio", "limit");
  return true;
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.run_type != Run::RT_Iteration) continue;
    const double subject = run.counters.at("subject_us");
    const double baseline = run.counters.at("baseline_us");
    const double ratio = subject / baseline;
    std::printf("%-58s %10.1f %11.1f %7.2f", run.run_name.function_name.c_str(), subject, baseline,
                ratio);
    if (const auto limit = run.counters.find("limit"); limit != run.counters.end()) {
      const bool within = ratio <= limit->second;
      std::printf(" %6.2f%s", limit->second.value, within ? "" : "  MISSED");
      mAllWithinLimits = mAllWithinLimits && within;
    }
    std::printf("\n");
    std::fflush(stdout);
  }
}

}  // namespace bench
