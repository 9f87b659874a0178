// bench_gl_limit.cpp: the independent limits of the demonstration's frames
// on this machine alone (GlLimitFrames.h): the hand-written frames of hard
// shadows, PCF 5x5, the default technique, PCSS and ray marching, the
// families in turn, round by round (every other round in reverse order),
// each figure the median of its rounds. The hard-shadow frame is the
// baseline of the others: what each family's passes cost beside it when
// written by hand, from which bench_demo's targets of the techniques
// against hard shadows are set. bench_demo times each family's frames of
// the engine against the same limits in its own process.
#include "bench/GlLimitFrames.h"
#include "bench/harness/BenchHarness.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 9;
constexpr double kLeastTimedSeconds = 0.25;

struct SLimitRuns {
  std::map<std::string, std::vector<double>> Seconds;
  std::string Error;
};

std::string BenchmarkName(benchgl::ELimitFamily family) {
  return std::string("BM_GlLimit") + benchgl::LimitFamilyName(family);
}

SLimitRuns MeasureLimits() {
  SLimitRuns runs;
  std::unique_ptr<benchgl::CGlLimitFrames> frames =
      benchgl::CGlLimitFrames::Create(&runs.Error);
  if (!frames)
    return runs;
  const bool smoke = gvbench::Smoke();
  const int rounds = smoke ? 1 : kRounds;
  constexpr std::size_t kCount = std::size(benchgl::kLimitFamilies);
  for (int round = 0; round < rounds && runs.Error.empty(); ++round)
    for (std::size_t k = 0; k < kCount && runs.Error.empty(); ++k) {
      const benchgl::ELimitFamily family =
          benchgl::kLimitFamilies[round % 2 ? kCount - 1 - k : k];
      std::string error;
      // One frame first: the first after another family's changes its
      // targets' use.
      const double seconds =
          frames->Frame(family, &error)
              ? frames->SecondsPerFrame(
                    family, 1, smoke ? 0.0 : kLeastTimedSeconds, &error)
              : -1.0;
      if (seconds < 0) {
        runs.Error = BenchmarkName(family) + ": " + error;
        break;
      }
      runs.Seconds[BenchmarkName(family)].push_back(seconds);
      if (round == 0)
        std::printf("%s: %u draws, %u triangles, mean brightness %.1f\n",
                    BenchmarkName(family).c_str(), frames->Draws(family),
                    frames->Triangles(family), frames->MeanBrightness());
    }
  return runs;
}

const SLimitRuns &LimitRuns() {
  static const SLimitRuns runs = MeasureLimits();
  return runs;
}

void BM_GlLimit(benchmark::State &state, const std::string &name) {
  const SLimitRuns &runs = LimitRuns();
  if (!runs.Error.empty())
    return state.SkipWithError(runs.Error.c_str());
  const auto found = runs.Seconds.find(name);
  if (found == runs.Seconds.end())
    return state.SkipWithError("no limit frame was measured");
  gvbench::RecordSamples(name, found->second);
  std::vector<double> seconds = found->second;
  std::sort(seconds.begin(), seconds.end());
  gvbench::ReportTime(state, seconds[seconds.size() / 2]);
}

const bool g_limits = [] {
  for (benchgl::ELimitFamily family : benchgl::kLimitFamilies)
    benchmark::RegisterBenchmark(BenchmarkName(family).c_str(), BM_GlLimit,
                                 BenchmarkName(family))
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  return true;
}();

} // namespace
