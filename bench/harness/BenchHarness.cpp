// BenchHarness.cpp: the shared main of every benchmark executable, the memcpy
// baseline and the ratio checks.
#include "bench/harness/BenchHarness.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace gvbench {
namespace {

struct Target {
  std::string measured;
  std::string baseline;
  double ratio;
};

std::vector<Target> &Targets() {
  static std::vector<Target> targets;
  return targets;
}

struct Result {
  double seconds = 0.0; // real time per iteration
  double bytesPerSecond = 0.0;
};

// Collects per-benchmark results while printing the usual console report.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
  // A benchmark run with repetitions is judged by its median; the other
  // aggregates are only printed.
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.error_occurred)
        continue;
      const bool median = run.aggregate_name == "median";
      if (!median && !run.aggregate_name.empty())
        continue;
      const std::string name = run.run_name.str();
      if (!median && medians.count(name))
        continue;
      if (median)
        medians.insert(name);
      Result &r = results[name];
      r.seconds = run.GetAdjustedRealTime() /
                  benchmark::GetTimeUnitMultiplier(run.time_unit);
      auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end())
        r.bytesPerSecond = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, Result> results;
  std::set<std::string> medians;
};

constexpr std::size_t kBaselineBytes = 64u << 20;

void BM_Memcpy64MiB(benchmark::State &state) { Memcpy(state, kBaselineBytes); }
BENCHMARK(BM_Memcpy64MiB)->Unit(benchmark::kMillisecond);

} // namespace

void SetBytes(benchmark::State &state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}

void Memcpy(benchmark::State &state, std::size_t bytes) {
  std::vector<char> source(bytes, 1), destination(bytes);
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), bytes);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, bytes);
}

namespace {

double Seconds(const std::function<void()> &run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

double MedianOf(std::vector<double> times) {
  if (times.empty())
    return 0.0;
  std::sort(times.begin(), times.end());
  const std::size_t n = times.size();
  return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

} // namespace

SPairedMedians AlternatingMedians(const std::function<void()> &a,
                                  const std::function<void()> &b,
                                  int repeats) {
  std::vector<double> as, bs;
  for (int i = 0; i < repeats; ++i) {
    as.push_back(Seconds(a));
    bs.push_back(Seconds(b));
  }
  return {MedianOf(as), MedianOf(bs)};
}

double Median(const std::function<void()> &run, int repeats) {
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i)
    times.push_back(Seconds(run));
  return MedianOf(times);
}

void ReportTime(benchmark::State &state, double seconds) {
  for (auto _ : state)
    state.SetIterationTime(seconds);
}

bool DeclareTarget(const std::string &measured, const std::string &baseline,
                   double targetRatio) {
  Targets().push_back({measured, baseline, targetRatio});
  return true;
}

} // namespace gvbench

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  gvbench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  bool ok = true;
  for (const gvbench::Target &t : gvbench::Targets()) {
    auto m = reporter.results.find(t.measured);
    auto b = reporter.results.find(t.baseline);
    if (m == reporter.results.end() || b == reporter.results.end()) {
      std::printf("%s / %s: not measured MISSED\n", t.measured.c_str(),
                  t.baseline.c_str());
      ok = false;
      continue;
    }
    double ratio;
    if (m->second.bytesPerSecond > 0 && b->second.bytesPerSecond > 0)
      ratio = b->second.bytesPerSecond / m->second.bytesPerSecond;
    else
      ratio = m->second.seconds / b->second.seconds;
    bool hit = ratio <= t.ratio;
    std::printf("%s / %s = %.3f (target <= %.3f) %s\n", t.measured.c_str(),
                t.baseline.c_str(), ratio, t.ratio, hit ? "ok" : "MISSED");
    ok = ok && hit;
  }
  return ok ? 0 : 1;
}
