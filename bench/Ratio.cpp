#include "Ratio.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace bench {
namespace {

constexpr int kRounds = 400;

double microsecondsOf(const std::function<void()>& work,
                      const std::function<Clock::time_point()>& end) {
  const auto start = Clock::now();
  work();
  benchmark::ClobberMemory();
  const std::chrono::duration<double, std::micro> taken = end() - start;
  return taken.count();
}

double percentile(std::vector<double> values, size_t percent) {
  const auto nth = values.begin() + static_cast<ptrdiff_t>(values.size() * percent / 100);
  std::nth_element(values.begin(), nth, values.end());
  return *nth;
}

void measure(benchmark::State& state, const Contest& contest) {
  std::vector<double> subject;
  std::vector<double> baseline;
  while (state.KeepRunning()) {
    contest.before();
    subject.push_back(microsecondsOf(contest.subject, contest.subjectEnd));
    contest.before();
    baseline.push_back(microsecondsOf(contest.baseline, Clock::now));
  }
  state.counters["subject_us"] = percentile(subject, 50);
  state.counters["baseline_us"] = percentile(baseline, 50);
  state.counters["ratio_p95"] = percentile(subject, 95) / percentile(baseline, 95);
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

void addCount(const std::string& name, std::optional<long> limit, std::function<long()> count) {
  const auto run = [limit, count = std::move(count)](benchmark::State& state) {
    while (state.KeepRunning()) state.counters["count"] = static_cast<double>(count());
    if (limit) state.counters["limit"] = static_cast<double>(*limit);
  };
  benchmark::RegisterBenchmark(name.c_str(), run)->Iterations(1);
}

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "failed: %s\n", what);
  std::abort();
}

bool RatioReporter::ReportContext(const Context& /*context*/) {
  std::printf("%-60s %10s %11s %7s %7s %6s\n", "", "library/us", "baseline/us", "at 95%", "ratio",
              "limit");
  return true;
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.run_type != Run::RT_Iteration) continue;
    std::printf("%-60s ", run.run_name.function_name.c_str());
    if (const auto count = run.counters.find("count"); count != run.counters.end()) {
      std::printf("%38.0f", count->second.value);
      printLimit(run, count->second);
    } else {
      const double subject = run.counters.at("subject_us");
      const double baseline = run.counters.at("baseline_us");
      std::printf("%10.1f %11.1f %7.2f %7.2f", subject, baseline,
                  run.counters.at("ratio_p95").value, subject / baseline);
      printLimit(run, subject / baseline);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
}

void RatioReporter::printLimit(const Run& run, double figure) {
  const auto limit = run.counters.find("limit");
  if (limit == run.counters.end()) return;
  const bool within = figure <= limit->second;
  std::printf(" %6.2f%s", limit->second.value, within ? "" : "  MISSED");
  mAllWithinLimits = mAllWithinLimits && within;
}

}  // namespace bench
