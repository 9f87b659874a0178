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
      if (run.error_occurred) {
        errors.push_back(run.benchmark_name() +
                         " failed: " + run.error_message);
        continue;
      }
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
  std::vector<std::string> errors;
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

// Set by "--gv_smoke": the timed repeats run once.
bool g_smoke = false;

int Repeats(int repeats) { return g_smoke ? std::min(repeats, 1) : repeats; }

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
                                  const std::function<void()> &b, int repeats) {
  std::vector<double> as, bs;
  for (int i = 0; i < Repeats(repeats); ++i) {
    as.push_back(Seconds(a));
    bs.push_back(Seconds(b));
  }
  return {MedianOf(as), MedianOf(bs)};
}

double Median(const std::function<void()> &run, int repeats) {
  std::vector<double> times;
  for (int i = 0; i < Repeats(repeats); ++i)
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

namespace {

// "--gv_smoke" runs every benchmark once with the least time, for the
// sanitizer build's ctests: the ratios are printed but not judged, and the
// executable fails only when a benchmark reports an error. Removed from the
// arguments before Google Benchmark reads them.
bool TakeSmokeFlag(int &argc, char **argv) {
  bool smoke = false;
  int kept = 0;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strcmp(argv[i], "--gv_smoke") == 0)
      smoke = true;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  return smoke;
}

} // namespace

int main(int argc, char **argv) {
  const bool smoke = TakeSmokeFlag(argc, argv);
  gvbench::g_smoke = smoke;
  std::vector<char *> args(argv, argv + argc);
  // One iteration is enough to pass a minimal time; later arguments win.
  char smokeTime[] = "--benchmark_min_time=0.000000001";
  if (smoke)
    args.insert(args.begin() + 1, smokeTime);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data()))
    return 1;
  gvbench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  bool ok = true;
  for (const gvbench::Target &t : gvbench::Targets()) {
    auto m = reporter.results.find(t.measured);
    auto b = reporter.results.find(t.baseline);
    if (m == reporter.results.end() || b == reporter.results.end()) {
      std::printf("%s / %s: not measured%s\n", t.measured.c_str(),
                  t.baseline.c_str(), smoke ? "" : " MISSED");
      ok = ok && smoke;
      continue;
    }
    double ratio;
    if (m->second.bytesPerSecond > 0 && b->second.bytesPerSecond > 0)
      ratio = b->second.bytesPerSecond / m->second.bytesPerSecond;
    else
      ratio = m->second.seconds / b->second.seconds;
    bool hit = ratio <= t.ratio;
    std::printf("%s / %s = %.3f (target <= %.3f) %s\n", t.measured.c_str(),
                t.baseline.c_str(), ratio, t.ratio,
                smoke ? "not judged"
                : hit ? "ok"
                      : "MISSED");
    ok = ok && (hit || smoke);
  }
  if (smoke && !reporter.errors.empty()) {
    for (const std::string &error : reporter.errors)
      std::printf("%s\n", error.c_str());
    ok = false;
  }
  return ok ? 0 : 1;
}
