// BenchHarness.h: pairs a benchmark with a baseline measured in the same run
// and checks the ratio against a target.
//
// Every executable runs each benchmark five times by default for at least
// a tenth of a second each after one untimed iteration, the runs of all
// benchmarks interleaved ("--benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true --benchmark_min_time=0.1
// --benchmark_min_warmup_time=0.000001"; explicit arguments win), so that a
// target and its baseline meet the same load of a busy machine. The
// allocator's mmap and trim thresholds are fixed, so that every process
// allocates the same way whatever ran before. After
// all benchmarks ran, one line per pair is printed:
//   "<measured> / <baseline> [<baseline's bytes>]: median <r> (min <r>,
//    max <r>, n <count>) target <= <t> ok|MISSED|not run"
// The ratio of each repetition is taken (the i-th run of the target against
// the i-th run of its baseline) and the median of those ratios is judged.
// Where only aggregates are reported, their medians are read. A pair whose
// benchmarks "--benchmark_filter" left out is "not run", not missed.
// The ratio compares time per iteration; when both benchmarks report
// bytes_per_second it compares throughput instead (baseline / measured), so
// that benchmarks over different amounts of data can share a baseline.
// Benchmarks that time their own alternating runs (AlternatingMedians)
// record those runs with RecordSamples, and their ratios are taken run by
// run from them.
// With the environment variable GV_BENCH_RATIOS naming a file, every
// pair's ratios are appended there ("<pair>\t<target>\t<ratio> ...", or
// "not run" / "not measured") and the lines above end "judged over all
// processes" instead of with a verdict: tools/bench.sh runs each executable
// in several processes and judges the ratios of all of them
// (tools/bench-ratios.awk).
// The executable exits non-zero when any target is missed or a named
// benchmark that the filter selects did not run. With "--gv_smoke" (the
// sanitizer build's ctests bench.<area>) every benchmark runs once with the
// least time (the timed repeats of AlternatingMedians and Median run once),
// the ratios are printed as "not judged", and only a benchmark that reports
// an error fails the executable.
#ifndef GV_BENCH_HARNESS_BENCHHARNESS_H
#define GV_BENCH_HARNESS_BENCHHARNESS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace gvbench {

// Name of the shared baseline: a memcpy of 64 MiB, reporting bytes/second.
inline constexpr const char *kMemcpyBaseline = "BM_Memcpy64MiB";

// The least number of alternating runs a ratio is judged on.
inline constexpr int kLeastRepeats = 5;

// Declares that benchmark `measured` must stay within `targetRatio` of
// `baseline` (both are benchmark names as Google Benchmark reports them).
// With `spreadJudged`, a pair whose ratios lie on both sides of the target
// (the least at most the target, the largest above it) is reported as
// "too noisy to judge" and not met, whatever its median.
// Returns true so that it can initialise a namespace-scope variable.
bool DeclareTarget(const std::string &measured, const std::string &baseline,
                   double targetRatio, bool spreadJudged = false);

// Whether the executable runs with "--gv_smoke": benchmarks may then work
// on smaller data, since only their faults are looked for. Set before the
// first benchmark runs.
bool Smoke();

// The side of a benchmark's square images or cubic volumes: `side`, or a
// 16th of it (at least 16) in the smoke run.
std::uint32_t SmokeSide(std::uint32_t side);

// Reports `bytes` processed per iteration, so that ratios compare
// throughput.
void SetBytes(benchmark::State &state, std::size_t bytes);

// A memcpy of `bytes` bytes between two buffers touched once, reporting
// them: the baseline of a benchmark over that many bytes. The buffers of
// Memcpy and MoveBytes are made once and kept for later calls.
void Memcpy(benchmark::State &state, std::size_t bytes);

// The baseline of a conversion that reads `readBytes` and writes
// `writtenBytes`: a memcpy of the smaller size, then a scan of the rest of
// the source (memchr) or a memset of the rest of the destination, so that it
// reads and writes exactly as many bytes. Reports readBytes + writtenBytes;
// the conversion it is compared with reports the same sum.
void MoveBytes(benchmark::State &state, std::size_t readBytes,
               std::size_t writtenBytes);

// Times, in seconds, of runs of two sides taken in turn (a, b, a, b, ...),
// so that both meet the same load of a busy machine, and their medians.
struct SPairedMedians {
  double a = 0.0;
  double b = 0.0;
  std::vector<double> as; // every run of a, in order
  std::vector<double> bs; // every run of b, in order
};
SPairedMedians AlternatingMedians(const std::function<void()> &a,
                                  const std::function<void()> &b, int repeats);
// The median, in seconds, of `repeats` timed runs of `run`.
double Median(const std::function<void()> &run, int repeats);

// Records the timed runs of a benchmark that reports one figure (its name
// up to the first '/', e.g. "BM_FrameOnStandIn"), each multiplied by
// `scale`; a pair of two such benchmarks takes its ratio run by run.
void RecordSamples(const std::string &benchmark,
                   const std::vector<double> &seconds, double scale = 1.0);

// The timed runs, in seconds, of a target and its baseline that a
// benchmark times itself (from AlternatingMedians, each run scaled to the
// unit of work), or why they could not be taken.
struct SFigurePair {
  std::vector<double> measured;
  std::vector<double> baseline;
  std::string error;
};
// The runs of `m`, each multiplied by `scale`.
SFigurePair FigurePair(const SPairedMedians &m, double scale = 1.0);

// Registers two benchmarks of one iteration and manual time, `measured` and
// `baseline` (their names gain "/iterations:1/manual_time"), that report
// the medians of the runs `figures` returns (called once, on the first run
// of either; an error skips both), records those runs with RecordSamples and
// declares that `measured` must stay within `targetRatio` of `baseline`.
// Returns true so that it can initialise a namespace-scope variable.
bool DeclareFigures(const std::string &measured, const std::string &baseline,
                    const std::function<SFigurePair()> &figures,
                    double targetRatio, benchmark::TimeUnit unit);

// CPU seconds the calling thread has used so far.
double ThreadCpuSeconds();

// Seconds per run of at least `least` runs of `run`, run on while they took
// less than `seconds`; negative when a run returns false. `cpuSeconds`,
// when given, receives the calling thread's CPU seconds per run.
double SecondsPerRun(const std::function<bool()> &run, int least,
                     double seconds, double *cpuSeconds = nullptr);

// Reports `seconds` as the time of the one iteration of a benchmark
// registered with ->Iterations(1)->UseManualTime(); its name then ends in
// "/iterations:1/manual_time".
void ReportTime(benchmark::State &state, double seconds);

} // namespace gvbench

#endif
