// bench_gl_limit.cpp: the limit of the demonstration's frames on this
// machine. A frame of each of a few option sets is captured from the GL
// executor and replayed as plain OpenGL 4.5 on the same surfaceless EGL
// context (GlFrameCapture.h): the same compiled GLSL, the same resources,
// states and draws, with nothing between the calls. Each replay's first run
// is checked against the frame's read-backs. bench_demo times every set's
// frames against the same replays, in the same process.
#include "bench/GlFrameCapture.h"
#include "bench/harness/BenchHarness.h"
#include "tests/demo/support/HeadlessDemo.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 5;
constexpr double kLeastTimedSeconds = 0.25;

struct SLimit {
  const char *Name;
  demotest::SDemoOptions Options;
};

// Hard shadows, the defaults, the most costly filter and a scattering
// technique.
const SLimit kLimits[] = {
    {"BM_GlLimitHard", {.Technique = ORVSMT_HARD, .Antialiasing = 1}},
    {"BM_GlLimitDefault", {}},
    {"BM_GlLimitPcss", {.Technique = ORVSMT_PCSS}},
    {"BM_GlLimitPrefilteredMoments4",
     {.Scattering = ORVSIT_PREFILTERED_MOMENTS_4}},
};

struct SLimitRuns {
  std::map<std::string, std::vector<double>> Seconds;
  std::string Error;
};

SLimitRuns MeasureLimits() {
  SLimitRuns runs;
  const std::filesystem::path folder = GV_DEMO_FOLDER;
  runs.Error = demotest::PrepareDemoFolder(folder);
  if (!runs.Error.empty())
    return runs;
  demotest::CHeadlessDemo demo(folder, platform::testing::D3DExecutor::Gl);
  const bool smoke = gvbench::Smoke();
  const int rounds = smoke ? 1 : kRounds;
  for (int round = 0; round < rounds && runs.Error.empty(); ++round)
    for (const SLimit &limit : kLimits) {
      if (smoke && &limit != &kLimits[0])
        break;
      std::string error;
      std::unique_ptr<benchgl::CGlFrame> frame;
      // One frame after the selection makes its programs and targets.
      if (demo.Select(limit.Options) && demo.Step())
        frame = demo.CaptureStep(error);
      else
        error = demo.Error();
      const double seconds =
          frame ? frame->SecondsPerReplay(1, smoke ? 0.0 : kLeastTimedSeconds,
                                          &error)
                : -1.0;
      if (seconds < 0) {
        runs.Error = std::string(limit.Name) + ": " + error;
        break;
      }
      runs.Seconds[limit.Name].push_back(seconds);
      if (round == 0)
        std::printf("%s: %zu calls, %zu draws, %zu bytes of constants\n",
                    limit.Name, frame->Calls(), frame->Draws(),
                    frame->DataBytes());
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
  if (found == runs.Seconds.end()) {
    if (gvbench::Smoke())
      return gvbench::ReportTime(state, 0.0);
    return state.SkipWithError("no replay was measured");
  }
  std::vector<double> seconds = found->second;
  std::sort(seconds.begin(), seconds.end());
  gvbench::ReportTime(state, seconds[seconds.size() / 2]);
}

const bool g_limits = [] {
  for (const SLimit &limit : kLimits)
    benchmark::RegisterBenchmark(limit.Name, BM_GlLimit,
                                 std::string(limit.Name))
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  return true;
}();

} // namespace
