// BenchHarness.cpp: the shared main of every benchmark executable, the memcpy
// baseline and the ratio checks.
#include "bench/harness/BenchHarness.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <regex.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace gvbench {
namespace {

struct Target {
  std::string measured;
  std::string baseline;
  double ratio;
  bool spreadJudged = false;
};

std::vector<Target> &Targets() {
  static std::vector<Target> targets;
  return targets;
}

// Timed runs recorded by benchmarks that time their own repeats, by the
// benchmark's name up to the first '/'.
std::map<std::string, std::vector<double>> &Samples() {
  static std::map<std::string, std::vector<double>> samples;
  return samples;
}

struct Result {
  double seconds = 0.0;    // real time per iteration
  double cpuSeconds = 0.0; // CPU time, which the byte rates divide by
  double bytesPerSecond = 0.0;
};

// Collects per-benchmark results while printing the usual console report:
// every repetition of a benchmark in order, and the median aggregate where
// one is reported.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.error_occurred) {
        errors.push_back(run.benchmark_name() +
                         " failed: " + run.error_message);
        continue;
      }
      const bool aggregate = run.run_type == Run::RT_Aggregate;
      if (aggregate && run.aggregate_name != "median")
        continue;
      Result r;
      r.seconds = run.GetAdjustedRealTime() /
                  benchmark::GetTimeUnitMultiplier(run.time_unit);
      r.cpuSeconds = run.GetAdjustedCPUTime() /
                     benchmark::GetTimeUnitMultiplier(run.time_unit);
      auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end())
        r.bytesPerSecond = it->second.value;
      const std::string name = run.run_name.str();
      if (aggregate)
        medians[name] = r;
      else
        repetitions[name].push_back(r);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::vector<Result>> repetitions;
  std::map<std::string, Result> medians;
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

namespace {

// The buffers of the baselines, kept for the life of the process and grown
// to the largest size asked for: the source holds no zero byte (so that
// memchr reads all of it), the destination is touched once. Every
// repetition, and every run Google Benchmark makes to choose the iteration
// count, then finds them ready instead of allocating and touching hundreds
// of MiB again.
char *BaselineSource(std::size_t bytes) {
  static std::vector<char> source;
  if (source.size() < bytes)
    source.resize(bytes, 1);
  return source.data();
}

char *BaselineDestination(std::size_t bytes) {
  static std::vector<char> destination;
  if (destination.size() < bytes)
    destination.resize(bytes);
  return destination.data();
}

} // namespace

namespace {

// Set by "--gv_smoke": the timed repeats run once.
bool g_smoke = false;

// The bytes a baseline moves: a 64th (at least a page) in the smoke run,
// which looks for faults and judges no ratio, so that the sanitizer build
// does not allocate and touch hundreds of MiB for it.
std::size_t MovedBytes(std::size_t bytes) {
  return g_smoke ? std::max<std::size_t>(bytes / 64, 4096) : bytes;
}

} // namespace

void Memcpy(benchmark::State &state, std::size_t bytes) {
  bytes = MovedBytes(bytes);
  const char *source = BaselineSource(bytes);
  char *destination = BaselineDestination(bytes);
  for (auto _ : state) {
    std::memcpy(destination, source, bytes);
    benchmark::DoNotOptimize(destination);
    benchmark::ClobberMemory();
  }
  SetBytes(state, bytes);
}

void MoveBytes(benchmark::State &state, std::size_t readBytes,
               std::size_t writtenBytes) {
  readBytes = MovedBytes(readBytes);
  writtenBytes = MovedBytes(writtenBytes);
  const char *source = BaselineSource(readBytes);
  char *destination = BaselineDestination(writtenBytes);
  const std::size_t common = std::min(readBytes, writtenBytes);
  for (auto _ : state) {
    std::memcpy(destination, source, common);
    if (readBytes > common)
      benchmark::DoNotOptimize(
          std::memchr(source + common, 0, readBytes - common));
    if (writtenBytes > common)
      std::memset(destination + common, 2, writtenBytes - common);
    benchmark::DoNotOptimize(destination);
    benchmark::ClobberMemory();
  }
  SetBytes(state, readBytes + writtenBytes);
}

namespace {

int Repeats(int repeats) { return g_smoke ? std::min(repeats, 1) : repeats; }

double Seconds(const std::function<void()> &run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

double MedianOf(std::vector<double> values) {
  if (values.empty())
    return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

bool Smoke() { return g_smoke; }

std::uint32_t SmokeSide(std::uint32_t side) {
  return g_smoke ? std::max<std::uint32_t>(side / 16, 16) : side;
}

SPairedMedians AlternatingMedians(const std::function<void()> &a,
                                  const std::function<void()> &b, int repeats) {
  SPairedMedians m;
  for (int i = 0; i < Repeats(std::max(repeats, kLeastRepeats)); ++i) {
    m.as.push_back(Seconds(a));
    m.bs.push_back(Seconds(b));
  }
  m.a = MedianOf(m.as);
  m.b = MedianOf(m.bs);
  return m;
}

double Median(const std::function<void()> &run, int repeats) {
  std::vector<double> times;
  for (int i = 0; i < Repeats(repeats); ++i)
    times.push_back(Seconds(run));
  return MedianOf(times);
}

void RecordSamples(const std::string &benchmark,
                   const std::vector<double> &seconds, double scale) {
  std::vector<double> &samples = Samples()[benchmark];
  samples.clear();
  for (double s : seconds)
    samples.push_back(s * scale);
}

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) +
         1e-9 * static_cast<double>(now.tv_nsec);
}

double SecondsPerRun(const std::function<bool()> &run, int least,
                     double seconds, double *cpuSeconds) {
  const double cpuStart = ThreadCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  double elapsed = 0.0;
  int runs = 0;
  while (runs < least || elapsed < seconds) {
    if (!run())
      return -1.0;
    ++runs;
    elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
  }
  if (cpuSeconds && runs)
    *cpuSeconds = (ThreadCpuSeconds() - cpuStart) / runs;
  return runs ? elapsed / runs : 0.0;
}

void ReportTime(benchmark::State &state, double seconds) {
  for (auto _ : state)
    state.SetIterationTime(seconds);
}

bool DeclareTarget(const std::string &measured, const std::string &baseline,
                   double targetRatio, bool spreadJudged) {
  Targets().push_back({measured, baseline, targetRatio, spreadJudged});
  return true;
}

SFigurePair FigurePair(const SPairedMedians &m, double scale) {
  SFigurePair f;
  for (double s : m.as)
    f.measured.push_back(s * scale);
  for (double s : m.bs)
    f.baseline.push_back(s * scale);
  return f;
}

bool DeclareFigures(const std::string &measured, const std::string &baseline,
                    const std::function<SFigurePair()> &figures,
                    double targetRatio, benchmark::TimeUnit unit) {
  // Taken once, on the first run of either benchmark.
  auto taken = std::make_shared<std::optional<SFigurePair>>();
  auto side = [=](bool isMeasured) {
    return [=](benchmark::State &state) {
      if (!*taken) {
        *taken = figures();
        RecordSamples(measured, (*taken)->measured);
        RecordSamples(baseline, (*taken)->baseline);
      }
      const SFigurePair &f = **taken;
      if (!f.error.empty())
        return state.SkipWithError(f.error.c_str());
      ReportTime(state, MedianOf(isMeasured ? f.measured : f.baseline));
    };
  };
  for (const bool isMeasured : {true, false})
    benchmark::RegisterBenchmark((isMeasured ? measured : baseline).c_str(),
                                 side(isMeasured))
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(unit);
  return DeclareTarget(measured + "/iterations:1/manual_time",
                       baseline + "/iterations:1/manual_time", targetRatio);
}

namespace {

std::string BaseName(const std::string &name) {
  return name.substr(0, name.find('/'));
}

double Ratio(const Result &measured, const Result &baseline) {
  if (measured.bytesPerSecond > 0 && baseline.bytesPerSecond > 0)
    return baseline.bytesPerSecond / measured.bytesPerSecond;
  return measured.seconds / baseline.seconds;
}

// The ratios of a pair, one per repetition: from recorded samples, from the
// repetitions Google Benchmark reported, or from the median aggregates.
std::vector<double> Ratios(const RecordingReporter &reporter, const Target &t) {
  std::vector<double> ratios;
  const auto &samples = Samples();
  auto sm = samples.find(BaseName(t.measured));
  auto sb = samples.find(BaseName(t.baseline));
  if (sm != samples.end() && sb != samples.end() && !sm->second.empty() &&
      sm->second.size() == sb->second.size()) {
    for (std::size_t i = 0; i < sm->second.size(); ++i)
      ratios.push_back(sm->second[i] / sb->second[i]);
    return ratios;
  }
  auto rm = reporter.repetitions.find(t.measured);
  auto rb = reporter.repetitions.find(t.baseline);
  if (rm != reporter.repetitions.end() && rb != reporter.repetitions.end()) {
    const std::size_t n = std::min(rm->second.size(), rb->second.size());
    for (std::size_t i = 0; i < n; ++i)
      ratios.push_back(Ratio(rm->second[i], rb->second[i]));
    return ratios;
  }
  auto am = reporter.medians.find(t.measured);
  auto ab = reporter.medians.find(t.baseline);
  if (am != reporter.medians.end() && ab != reporter.medians.end())
    ratios.push_back(Ratio(am->second, ab->second));
  return ratios;
}

// What the baseline moves per iteration, from its reported throughput.
std::string BaselineBytes(const RecordingReporter &reporter,
                          const std::string &baseline) {
  const Result *r = nullptr;
  auto rb = reporter.repetitions.find(baseline);
  if (rb != reporter.repetitions.end() && !rb->second.empty())
    r = &rb->second.front();
  auto ab = reporter.medians.find(baseline);
  if (!r && ab != reporter.medians.end())
    r = &ab->second;
  if (!r || r->bytesPerSecond <= 0)
    return "time per run";
  const double bytes = r->bytesPerSecond * r->cpuSeconds;
  char text[64];
  if (bytes >= 1 << 20)
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1 << 20));
  else
    std::snprintf(text, sizeof text, "%.0f bytes", bytes);
  return text;
}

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

bool HasFlag(const std::vector<char *> &args, const char *flag) {
  const std::size_t length = std::strlen(flag);
  for (std::size_t i = 1; i < args.size(); ++i)
    if (std::strncmp(args[i], flag, length) == 0)
      return true;
  return false;
}

// The value of "--benchmark_filter=" (the last one wins), empty for all.
std::string FilterOf(const std::vector<char *> &args) {
  const char *flag = "--benchmark_filter=";
  std::string filter;
  for (std::size_t i = 1; i < args.size(); ++i)
    if (std::strncmp(args[i], flag, std::strlen(flag)) == 0)
      filter = args[i] + std::strlen(flag);
  return filter == "all" ? std::string() : filter;
}

// Whether Google Benchmark's filter selects `name`: a POSIX extended
// regular expression searched in the name, as Google Benchmark reads it,
// negated by a leading '-'.
bool Selected(const std::string &filter, const std::string &name) {
  if (filter.empty())
    return true;
  const bool negated = filter[0] == '-';
  regex_t pattern;
  if (regcomp(&pattern, (negated ? filter.substr(1) : filter).c_str(),
              REG_EXTENDED | REG_NOSUB) != 0)
    return true;
  const bool found = regexec(&pattern, name.c_str(), 0, nullptr, 0) == 0;
  regfree(&pattern);
  return found != negated;
}

} // namespace
} // namespace gvbench

int main(int argc, char **argv) {
  const bool smoke = gvbench::TakeSmokeFlag(argc, argv);
  gvbench::g_smoke = smoke;
  std::vector<char *> args(argv, argv + argc);
  // One iteration is enough to pass a minimal time; later arguments win.
  char smokeTime[] = "--benchmark_min_time=0.000000001";
  char repetitions[] = "--benchmark_repetitions=5";
  char interleaving[] = "--benchmark_enable_random_interleaving=true";
  // Five runs of a tenth of a second each: the repetitions, not long runs,
  // steady the ratios, and the whole suite stays within minutes.
  char minTime[] = "--benchmark_min_time=0.1";
  // One untimed iteration before the first repetition: a first iteration
  // that faults in its buffers or builds what later ones reuse took 20 to 90
  // times a later one, and alone made up a repetition of slow benchmarks.
  char warmUp[] = "--benchmark_min_warmup_time=0.000001";
  if (smoke) {
    args.insert(args.begin() + 1, smokeTime);
  } else {
    // glibc raises its mmap threshold each time the process frees a larger
    // mapped block, so a buffer that a benchmark allocates per iteration is
    // mapped afresh (and paid for page by page) in one process and reused
    // from the heap in the next, by the order in which the interleaved
    // benchmarks happened to run: the same mip chain took 2.7 ms in one
    // process and 4.7 ms in another. Fixed thresholds give every process
    // the same allocator: blocks up to 32 MiB come from the heap and stay.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    if (!gvbench::HasFlag(args, "--benchmark_repetitions"))
      args.insert(args.begin() + 1, repetitions);
    if (!gvbench::HasFlag(args, "--benchmark_enable_random_interleaving"))
      args.insert(args.begin() + 1, interleaving);
    if (!gvbench::HasFlag(args, "--benchmark_min_time"))
      args.insert(args.begin() + 1, minTime);
    if (!gvbench::HasFlag(args, "--benchmark_min_warmup_time"))
      args.insert(args.begin() + 1, warmUp);
  }
  const std::string filter = gvbench::FilterOf(args);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data()))
    return 1;
  gvbench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // With GV_BENCH_RATIOS naming a file, tools/bench.sh runs the executable
  // in several processes and judges each pair on the ratios of all of them:
  // this process appends its ratios there and leaves the verdict to it.
  const char *ratiosPath = std::getenv("GV_BENCH_RATIOS");
  std::FILE *ratiosFile = ratiosPath && *ratiosPath && !smoke
                              ? std::fopen(ratiosPath, "a")
                              : nullptr;
  if (ratiosPath && *ratiosPath && !smoke && !ratiosFile) {
    std::printf("cannot append the ratios to %s\n", ratiosPath);
    return 1;
  }
  bool ok = true;
  for (const gvbench::Target &t : gvbench::Targets()) {
    const std::string pair = t.measured + " / " + t.baseline + " [" +
                             gvbench::BaselineBytes(reporter, t.baseline) + "]";
    if (!gvbench::Selected(filter, t.measured) ||
        !gvbench::Selected(filter, t.baseline)) {
      std::printf("%s: not run\n", pair.c_str());
      if (ratiosFile)
        std::fprintf(ratiosFile, "%s\t%.3f\tnot run\n", pair.c_str(), t.ratio);
      continue;
    }
    std::vector<double> ratios = gvbench::Ratios(reporter, t);
    if (ratios.empty()) {
      std::printf("%s: not measured%s\n", pair.c_str(), smoke ? "" : " MISSED");
      if (ratiosFile)
        std::fprintf(ratiosFile, "%s\t%.3f\tnot measured\n", pair.c_str(),
                     t.ratio);
      ok = ok && smoke;
      continue;
    }
    const double median = gvbench::MedianOf(ratios);
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    const bool noisy = t.spreadJudged && *low <= t.ratio && *high > t.ratio;
    const bool hit = median <= t.ratio && !noisy;
    const std::string verdict = smoke        ? "not judged"
                                : ratiosFile ? "judged over all processes"
                                : noisy      ? "TOO NOISY TO JUDGE"
                                : hit        ? "ok"
                                             : "MISSED";
    std::printf("%s: median %.3f (min %.3f, max %.3f, n %zu) target <= %.3f "
                "%s\n",
                pair.c_str(), median, *low, *high, ratios.size(), t.ratio,
                verdict.c_str());
    if (ratiosFile) {
      std::fprintf(ratiosFile, "%s\t%.3f\t", pair.c_str(), t.ratio);
      for (double r : ratios)
        std::fprintf(ratiosFile, " %.6g", r);
      std::fprintf(ratiosFile, t.spreadJudged ? "\tspread\n" : "\n");
      continue;
    }
    ok = ok && (hit || smoke);
  }
  if (ratiosFile)
    std::fclose(ratiosFile);
  if (smoke && !reporter.errors.empty()) {
    for (const std::string &error : reporter.errors)
      std::printf("%s\n", error.c_str());
    ok = false;
  }
  return ok ? 0 : 1;
}
