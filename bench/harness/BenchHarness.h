// BenchHarness.h: pairs a benchmark with a baseline measured in the same run
// and checks the ratio against a target.
//
// After all benchmarks ran, one line per pair is printed:
//   "<measured> / <baseline> = <ratio> (target <= <target>) ok|MISSED"
// A benchmark run with repetitions counts with the median of its repeats.
// The ratio compares time per iteration; when both benchmarks report
// bytes_per_second it compares throughput instead (baseline / measured), so
// that benchmarks over different amounts of data can share a baseline.
// The executable exits non-zero when any target is missed or a named
// benchmark did not run. With "--gv_smoke" (the sanitizer build's ctests
// bench.<area>) every benchmark runs once with the least time (the timed
// repeats of AlternatingMedians and Median run once), the ratios
// are printed as "not judged", and only a benchmark that reports an error
// fails the executable.
#ifndef GV_BENCH_HARNESS_BENCHHARNESS_H
#define GV_BENCH_HARNESS_BENCHHARNESS_H

#include <cstddef>
#include <functional>
#include <string>

namespace benchmark {
class State;
}

namespace gvbench {

// Name of the shared baseline: a memcpy of 64 MiB, reporting bytes/second.
inline constexpr const char *kMemcpyBaseline = "BM_Memcpy64MiB";

// Declares that benchmark `measured` must stay within `targetRatio` of
// `baseline` (both are benchmark names as Google Benchmark reports them).
// Returns true so that it can initialise a namespace-scope variable.
bool DeclareTarget(const std::string &measured, const std::string &baseline,
                   double targetRatio);

// Reports `bytes` processed per iteration, so that ratios compare
// throughput.
void SetBytes(benchmark::State &state, std::size_t bytes);

// A memcpy of `bytes` bytes between two buffers touched once, reporting
// them: the baseline of a benchmark over that many bytes.
void Memcpy(benchmark::State &state, std::size_t bytes);

// Medians, in seconds, of runs of two sides taken in turn (a, b, a, b,
// ...), so that both meet the same load of a busy machine.
struct SPairedMedians {
  double a = 0.0;
  double b = 0.0;
};
SPairedMedians AlternatingMedians(const std::function<void()> &a,
                                  const std::function<void()> &b, int repeats);
// The median, in seconds, of `repeats` timed runs of `run`.
double Median(const std::function<void()> &run, int repeats);

// Reports `seconds` as the time of the one iteration of a benchmark
// registered with ->Iterations(1)->UseManualTime(); its name then ends in
// "/iterations:1/manual_time".
void ReportTime(benchmark::State &state, double seconds);

} // namespace gvbench

#endif
