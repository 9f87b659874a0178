// bench_demo.cpp: the HUD settings text that the demonstration builds every
// frame, against appending the same finished lines to a reserved string; a
// quiet frame of the demonstration against that text alone; and the
// demonstration's own frames on llvmpipe, technique by technique, against
// the independent limit of their family (a hand-written program drawing the
// same passes and load, GlLimitFrames.h), against the replay of the same
// frame (its OpenGL calls with nothing between them: what the engine's and
// the executor's CPU work adds), against hard shadows, against no
// scattering, on Direct3D 9 against Direct3D 11, and through the recording
// executor.
#include "bench/GlFrameCapture.h"
#include "bench/GlLimitFrames.h"
#include "bench/harness/BenchHarness.h"
#include "tests/demo/support/HeadlessDemo.h"

#include "demo/GloamviewContext.h"
#include "demo/GloamviewSettingManager.h"

#include "framework/UpdateManager.h"

#include "library/TechniqueTable.h"

#include "tests/demo/support/CompilingCamera.h"
#include "tests/demo/support/DemoApplicationTree.h"
#include "tests/support/ContextTree.h"

#include "platform/compilecache.h"
#include "platform/testing.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Submenu "All" and HUD "All options", the other settings at their
// defaults: every visible line in the all-options form.
void SelectAllOptionsText(CGloamviewSettingManager &manager) {
  CGloamviewSettingManager::OptionIndices indices =
      manager.GetDefaultOptionIndices();
  indices[0] = 3;
  indices[1] = 3;
  manager.SetCurrentOptionIndices(indices, false);
}

void BM_DemoSettingsText(benchmark::State &state) {
  CGloamviewSettingManager manager(nullptr, nullptr);
  SelectAllOptionsText(manager);
  for (auto _ : state) {
    std::string text = manager.BuildSettingsText();
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DemoSettingsText);

void BM_DemoSettingsTextFinishedLines(benchmark::State &state) {
  CGloamviewSettingManager manager(nullptr, nullptr);
  SelectAllOptionsText(manager);
  const std::string finished = manager.BuildSettingsText();
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < finished.size();) {
    const std::size_t end = finished.find('\n', at) + 1;
    lines.push_back(finished.substr(at, end - at));
    at = end;
  }
  for (auto _ : state) {
    std::string text;
    text.reserve(finished.size());
    for (const std::string &line : lines)
      text.append(line);
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_DemoSettingsTextFinishedLines);

// Measured 30 (median of tools/bench.sh, 2026-12-15); 1.5 times that.
const bool g_settingsTextTarget = gvbench::DeclareTarget(
    "BM_DemoSettingsText", "BM_DemoSettingsTextFinishedLines", 45.0);

// ---- A quiet frame ----

// One step of the demonstration without input, with the HUD at "All
// options" and texts that stay the same, on the fake device with no
// workload; against building the settings text alone, in the same run.
gvbench::SFigurePair QuietStepFigures() {
  constexpr int kSteps = 200;
  constexpr int kRepeats = 9;
  platform::testing::SelectWindowSystem(
      platform::testing::WindowSystem::Headless);
  gvbench::SFigurePair figures;
  {
    apptest::SRenderTree tree(std::vector<std::string>{});
    demotest::AddCompilingCamera(*tree.Root);
    demotest::AddDemoApplication(tree, false,
                                 {{"Camera", demotest::kCompilingCameraPath}});
    auto *context = dynamic_cast<CGloamviewContext *>(
        testsupport::FindContextAt(*tree.Root, "/Engine/Demo"));
    if (!context || context->RaiseState(ORVCS_COMPILED) != ORVCS_COMPILED ||
        !context->GetSettingManager()) {
      figures.error = "the demonstration's context did not compile";
    } else {
      CGloamviewSettingManager &manager = *context->GetSettingManager();
      manager.SelectOption(manager.Hud, ORVHM_ALL_OPTIONS, false);
      bool stepped = context->Step();
      // The fake device names every call it gets; a list made once keeps
      // its growth out of the frames.
      std::vector<std::string> &calls = tree.DeviceContext()->Calls;
      calls.reserve(calls.size() + 4 * kSteps);
      const gvbench::SPairedMedians m = gvbench::AlternatingMedians(
          [&] {
            calls.clear();
            for (int i = 0; i < kSteps; ++i)
              stepped = context->Step() && stepped;
          },
          [&] {
            for (int i = 0; i < kSteps; ++i) {
              std::string text = manager.BuildSettingsText();
              benchmark::DoNotOptimize(text.data());
            }
            benchmark::ClobberMemory();
          },
          kRepeats);
      if (!stepped)
        figures.error = "a step returned false";
      else
        figures = gvbench::FigurePair(m, 1.0 / kSteps);
      std::printf("quiet frame %.2f us, settings text alone %.2f us\n",
                  m.a / kSteps * 1e6, m.b / kSteps * 1e6);
    }
    CUpdateScope scope;
    tree.Root->DeleteAllChildren();
  }
  platform::testing::ResetWindowSystem();
  return figures;
}

// Measured 2.90 to 3.10, medians of five processes (2026-12-16, an idle
// 8-core machine; 3.00 to 3.45 while every camera write parsed the sky's
// path); 1.3 times the largest.
const bool g_quietStepTarget =
    gvbench::DeclareFigures("BM_DemoQuietStep", "BM_DemoSettingsTextAlone",
                            QuietStepFigures, 4.0, benchmark::kMicrosecond);

// ---- Frames of the demonstration ----
//
// The demonstration's own tree, headless, at 1024 x 768 (its settings
// file) on the GL executor (llvmpipe), in the Harbour with the start camera,
// no animation and the HUD off. Each option set is selected through the
// setting manager, whose update scope compiles the new shaders as it
// closes, untimed; warm-up frames follow, which hold the first draws of
// new programs and targets, then the timed frames.
//
// Beside each option set's frames runs its replay: one frame's OpenGL
// calls, captured as the executor made them (GlFrameCapture.h), replayed
// with nothing between them, the same programs, resources, states and
// draws. A frame against its replay is the CPU work of the engine, the
// Direct3D layer and the executor between the calls; it cannot see a cost
// in the calls themselves. The replay is captured afresh after the set's
// timed frames in every round (a selection may make new resources),
// checked once against the frame's read-backs and then timed as the
// frames are.
//
// The sets of the five families that the independent limit draws (hard
// shadows, PCF 5x5, the default technique, PCSS and ray marching) are also
// timed against it (GlLimitFrames.h): passes written by hand, in a context
// of their own, that draw the load of the captured frame of the same round
// (its draws into the map and of the scene with the engine's own vertices
// as its vertex programs wrote them and the states that decide their
// samples, which of them are emissive, the map's size, the textures' size
// and levels), timed right after the set's replay; the counts of both,
// samples included, must agree within 3 %. Each frame's CPU time over all
// the process's threads (llvmpipe's rasterising threads with the engine's)
// is kept beside its wall-clock time ("ProcessCpu", "ProcessCpuLimit",
// "ProcessCpuFastestLimit"); the CPU time judges (kSameStatesLimitTarget),
// since it moves less than the wall-clock time on a loaded machine. The
// fastest limit of a round is the cheaper of the limit's two programs of
// the same picture (with the tree's states, and without blending and the
// alpha test), so it never costs more than the same-states limit.
//
// The option sets are run in kRounds rounds, each round selecting every
// set in turn (every other round in reverse order) with kWarmupFrames
// warm-up frames and at least kTimedFrames timed ones, more while they took
// less than kLeastTimedSeconds, then its replay and limit as long: every
// ratio rests on kRounds measurements of a set and its baseline taken in
// the same round. tools/bench.sh runs it in one process, not three: the
// rounds already alternate every set with its baselines.
constexpr int kRounds = 9;
constexpr int kWarmupFrames = 1;
constexpr int kTimedFrames = 1;
constexpr double kLeastTimedSeconds = 0.25;

struct SFrame {
  std::string Name;
  demotest::SDemoOptions Options;
  // Made in the smoke run too, which looks for faults in the switching,
  // stepping, capturing and replaying and leaves the other sets out.
  bool Smoke = false;
};

// The name of another figure of a set: "BM_DemoFrameHard" -> "BM_DemoLimitHard"
// for the independent limit of its family, "BM_DemoReplayHard" for its
// replay, "BM_DemoOwnCpuHard" for the CPU time of its frame on this thread
// beyond its replay's, which is what the engine, the Direct3D layer and the
// executor do between two Presents (the OpenGL calls' own CPU work is in
// both, llvmpipe's rasterising threads in neither).
std::string FigureName(const std::string &frame, const char *figure) {
  std::string name = frame;
  const std::size_t at = name.find("Frame");
  return at == std::string::npos ? name + figure : name.replace(at, 5, figure);
}
std::string LimitName(const std::string &frame) {
  return FigureName(frame, "Limit");
}
// The figures of a family's limits, which a limit that draws another load
// than the engine's frame leaves unmeasured.
constexpr const char *kLimitFigures[] = {
    "Limit", "FastestLimit", "ProcessCpuLimit", "ProcessCpuFastestLimit"};
std::string ReplayName(const std::string &frame) {
  return FigureName(frame, "Replay");
}

// The family of the independent limit that a set of the Direct3D 11 tree
// is judged against, if any.
const benchgl::ELimitFamily *LimitFamilyOf(const std::string &frame) {
  static const std::pair<const char *, benchgl::ELimitFamily> kFamilies[] = {
      {"BM_DemoFrameHard", benchgl::ELimitFamily::Hard},
      {"BM_DemoFramePcf5x5", benchgl::ELimitFamily::Pcf5x5},
      {"BM_DemoFrameDefault", benchgl::ELimitFamily::Default},
      {"BM_DemoFramePcss", benchgl::ELimitFamily::Pcss},
      {"BM_DemoFrameRayMarching", benchgl::ELimitFamily::RayMarching},
  };
  for (const auto &[name, family] : kFamilies)
    if (frame == name)
      return &family;
  return nullptr;
}

// The baselines first: hard shadows without antialiasing, and the
// defaults ("Hamburger 4 moments", 16 bits, 4x, kernel 9), whose
// scattering is "Disabled".
const SFrame kFrames[] = {
    {"BM_DemoFrameHard", {.Technique = ORVSMT_HARD, .Antialiasing = 1}, true},
    {"BM_DemoFrameDefault", {}, true},
    {"BM_DemoFramePcf5x5", {.Technique = ORVSMT_PCF, .Kernel = 5}},
    {"BM_DemoFrameVariance", {.Technique = ORVSMT_VARIANCE}},
    {"BM_DemoFrameExponential", {.Technique = ORVSMT_EXPONENTIAL}},
    {"BM_DemoFrameExponentialVariance",
     {.Technique = ORVSMT_EXPONENTIAL_VARIANCE}},
    {"BM_DemoFrameHausdorff4Moments",
     {.Technique = ORVSMT_HAUSDORFF_4_MOMENTS}},
    {"BM_DemoFramePcss", {.Technique = ORVSMT_PCSS}},
    {"BM_DemoFrameVarianceSoft", {.Technique = ORVSMT_VARIANCE_SOFT}},
    {"BM_DemoFrame4MomentSoft", {.Technique = ORVSMT_4_MOMENT_SOFT}},
    {"BM_DemoFrameNoOcclusion", {.Scattering = ORVSIT_NO_OCCLUSION}},
    {"BM_DemoFrameRayMarching", {.Scattering = ORVSIT_RAY_MARCHING}},
    {"BM_DemoFramePrefilteredConvolution8",
     {.Scattering = ORVSIT_PREFILTERED_CONVOLUTION_8}},
    {"BM_DemoFramePrefilteredConvolution16",
     {.Scattering = ORVSIT_PREFILTERED_CONVOLUTION_16}},
    {"BM_DemoFramePrefilteredMoments4",
     {.Scattering = ORVSIT_PREFILTERED_MOMENTS_4}},
    {"BM_DemoFrameFilteredPrefilteredMoments4",
     {.Scattering = ORVSIT_FILTERED_PREFILTERED_MOMENTS_4}},
    {"BM_DemoFramePrefilteredMoments6",
     {.Scattering = ORVSIT_PREFILTERED_MOMENTS_6}},
    {"BM_DemoFrameFilteredPrefilteredMoments6",
     {.Scattering = ORVSIT_FILTERED_PREFILTERED_MOMENTS_6}},
};

// The default frames again, on a second tree whose device records instead
// of rendering: the engine's own work. A device keeps its executor and a
// process holds one tree at a time, so each round builds this tree after
// (or, every other round, before) the llvmpipe one.
const SFrame kRecordedFrame = {"BM_DemoFrameRecording", {}};

// Every set's frame against its replay: the engine, the executor and the
// D3D layers may add this much CPU work to what llvmpipe needs for the
// same calls.
constexpr double kShadowReplayTarget = 1.3;
constexpr double kScatteringReplayTarget = 1.5;
// The frames of the five families against their independent limits, in
// the process's CPU time per frame (the engine's thread and llvmpipe's
// together, which stays steady on a shared machine where the wall-clock
// time follows the cores other work leaves free): within 1.15 of the limit
// with the tree's render states (the engine's CPU and translation
// overhead), within 1.3 of the fastest hand-written frame of the same
// picture for hard shadows, the default technique and ray marching, and
// within 1.6 for PCF 5x5 and PCSS. The wall-clock ratios are printed
// beside them. A pair whose rounds' ratios lie on both sides of its target
// is reported as too noisy to judge, not as met.
constexpr double kSameStatesLimitTarget = 1.15;
constexpr double kFastestLimitTarget = 1.3;
constexpr double kSoftFastestLimitTarget = 1.6;

struct SFramePair {
  const char *Measured;
  const char *Baseline;
  double Target;
};

// The techniques against hard shadows and the scattering techniques
// against the default frame. Unless said otherwise a target is the largest
// median of three runs of this executable (2026-12-15, on a shared 8-core
// machine with load averages of 8 to 22; the medians follow each target)
// times 1.5, the spread seen between them. What a frame costs on llvmpipe
// beside another is decided by the independent limits, which the pairs
// above hold each family's frame to: these pairs catch a technique that
// grows.
const SFramePair kFramePairs[] = {
    // The same passes and draws as hard shadows with 25 comparison taps a
    // pixel instead of one: the independent limits differ by 1.85
    // (bench_demo, 2026-12-16, three rounds at a load of 20), times 1.5.
    {"BM_DemoFramePcf5x5", "BM_DemoFrameHard", 2.8},
    // The moment map's resolve and two Gaussian passes: the replays alone
    // differed by 2.58, 2.53 and 2.78, the independent limits by 2.9 (three
    // rounds at a load of 20). Measured 2.75, 2.86 and, at a load of 17,
    // 3.35.
    {"BM_DemoFrameDefault", "BM_DemoFrameHard", 3.0},
    // The blocker search and the wide filter of every pixel in the
    // penumbra: the independent limits differ by 9.3 (three rounds at a
    // load of 20), times 1.5.
    {"BM_DemoFramePcss", "BM_DemoFrameHard", 14.0},
    {"BM_DemoFrameVariance", "BM_DemoFrameHard", 4.7},    // 2.59, 2.99, 3.16
    {"BM_DemoFrameExponential", "BM_DemoFrameHard", 5.2}, // 2.49, 2.49, 3.45
    {"BM_DemoFrameExponentialVariance", "BM_DemoFrameHard",
     5.3}, // 3.18, 2.47, 3.57
    {"BM_DemoFrameHausdorff4Moments", "BM_DemoFrameHard",
     5.2},                                                   // 2.79, 2.79, 3.50
    {"BM_DemoFrameVarianceSoft", "BM_DemoFrameHard", 5.0},   // 2.11, 2.27, 3.35
    {"BM_DemoFrame4MomentSoft", "BM_DemoFrameHard", 4.9},    // 2.49, 2.75, 3.24
    {"BM_DemoFrameNoOcclusion", "BM_DemoFrameDefault", 1.7}, // 0.90, 1.13, 0.91
    // The scattering techniques against the default frame: set again from
    // the medians of one run of three rounds (2026-12-16, load 8 falling
    // to 2; ray marching also 3.02 in nine rounds at a load of 9) times
    // 1.5, since the default frame's moment lookup is no longer filtered
    // anisotropically: that frame lost 15 to 30 %, these frames nothing
    // (ray marching draws PCF 9 x 9 beneath it). The medians before are
    // in brackets.
    {"BM_DemoFramePrefilteredConvolution8", "BM_DemoFrameDefault",
     10.1}, // 6.74 (3.82, 4.16, 4.36)
    {"BM_DemoFramePrefilteredConvolution16", "BM_DemoFrameDefault",
     15.9}, // 10.60 (6.73, 6.01, 7.53)
    {"BM_DemoFramePrefilteredMoments4", "BM_DemoFrameDefault",
     4.5}, // 3.00 (1.49, 1.64, 1.48)
    {"BM_DemoFrameFilteredPrefilteredMoments4", "BM_DemoFrameDefault",
     3.9}, // 2.62 (1.78, 1.55, 1.51)
    {"BM_DemoFramePrefilteredMoments6", "BM_DemoFrameDefault",
     7.1}, // 4.71 (3.01, 3.03, 2.67)
    {"BM_DemoFrameFilteredPrefilteredMoments6", "BM_DemoFrameDefault",
     6.1}, // 4.08 (2.99, 2.69, 2.89)
    {"BM_DemoFrameRayMarching", "BM_DemoFrameDefault",
     4.5}, // 2.60, 3.02 (1.65, 1.52, 1.53)
    // The engine's own work per default frame, on a device that records:
    // the target it must meet. Measured 0.097 and 0.126 while the
    // recording executor filtered every mip chain, 0.011 since it filters
    // only those read (none are).
    {"BM_DemoFrameRecording", "BM_DemoFrameDefault", 0.1},
    // Between two Presents of the default frame this thread's own work
    // (engine, Direct3D layer and executor) may take a tenth of the frame.
    {"BM_DemoOwnCpuDefault", "BM_DemoFrameDefault", 0.1},
};

// ---- Direct3D 9 frames ----
//
// Every technique that the program offers and the technique table lets
// Direct3D 9 run, on a tree whose device is Direct3D 9, with antialiasing
// off (a Direct3D 9 shadow map has one sample), beside the same
// technique's Direct3D 11 frame with antialiasing off: the set of kFrames
// when it draws the same, else one more Direct3D 11 set. The options are
// those of the technique's set in kFrames, or its defaults; a scattering
// technique keeps its set's shadow technique where Direct3D 9 runs it,
// else takes hard shadows, on both back ends. The sets follow the table's
// Direct3D 9 column. Each round builds the Direct3D 9 tree right after
// (every other round right before) the Direct3D 11 one, since a process
// holds one tree at a time, and each pair takes its ratios round by round.

// A Direct3D 9 frame may take this much longer than the same technique's
// Direct3D 11 frame.
constexpr double kDirect3D9Target = 1.3;
// But PCSS: Direct3D 9 has no comparison sampler, so each of the 64
// bilinear comparison taps of its filter becomes four point reads blended
// in the shader (ComparePointSamplesBilinear), which llvmpipe makes as four
// samples. Medians measured 1.50 (rounds from 1.39 to 1.75) and 1.63 on
// two machines (tools/bench.sh, 2026-12-16).
constexpr double kDirect3D9PcssTarget = 2.0;

// The name parts of the techniques that kFrames has no set of.
const char *const kShadowNames[] = {
    "None",                       // ORVSMT_NONE
    "Hard",                       // ORVSMT_HARD
    "Pcf",                        // ORVSMT_PCF
    "PcfPoisson",                 // ORVSMT_PCF_POISSON
    "Variance",                   // ORVSMT_VARIANCE
    "Exponential",                // ORVSMT_EXPONENTIAL
    "Convolution8",               // ORVSMT_CONVOLUTION_8
    "Convolution16",              // ORVSMT_CONVOLUTION_16
    "ExponentialVariance",        // ORVSMT_EXPONENTIAL_VARIANCE
    "Hausdorff4Moments",          // ORVSMT_HAUSDORFF_4_MOMENTS
    "Hamburger4Moments",          // ORVSMT_HAMBURGER_4_MOMENTS
    "Hamburger4MomentsSmartBias", // ORVSMT_HAMBURGER_4_MOMENTS_SMART_BIAS
    "TrigonometricMoments",       // ORVSMT_TRIGONOMETRIC_MOMENTS
    "Pcss",                       // ORVSMT_PCSS
    "VarianceSoft",               // ORVSMT_VARIANCE_SOFT
    "4MomentSoft",                // ORVSMT_4_MOMENT_SOFT
};
static_assert(std::size(kShadowNames) == ORVSMT_COUNT,
              "one name per shadow technique");
const char *const kScatteringNames[] = {
    "Disabled",                    // ORVSIT_DISABLED
    "NoOcclusion",                 // ORVSIT_NO_OCCLUSION
    "RayMarching",                 // ORVSIT_RAY_MARCHING
    "PrefilteredConvolution8",     // ORVSIT_PREFILTERED_CONVOLUTION_8
    "PrefilteredConvolution16",    // ORVSIT_PREFILTERED_CONVOLUTION_16
    "PrefilteredMoments4",         // ORVSIT_PREFILTERED_MOMENTS_4
    "FilteredPrefilteredMoments4", // ORVSIT_FILTERED_PREFILTERED_MOMENTS_4
    "PrefilteredMoments6",         // ORVSIT_PREFILTERED_MOMENTS_6
    "FilteredPrefilteredMoments6", // ORVSIT_FILTERED_PREFILTERED_MOMENTS_6
};
static_assert(std::size(kScatteringNames) == ORVSIT_COUNT,
              "one name per scattering technique");

// The shadow techniques that a selection draws, on the fitted and on the
// rectified shadow map.
std::array<ORV_SHADOW_MAPPING_TECHNIQUE, 2>
DrawnTechniques(const demotest::SDemoOptions &options) {
  return {EffectiveTechnique(options.Technique, options.Scattering, false),
          EffectiveTechnique(options.Technique, options.Scattering, true)};
}

bool RunsOnDirect3D9(const demotest::SDemoOptions &options) {
  const std::array<ORV_SHADOW_MAPPING_TECHNIQUE, 2> drawn =
      DrawnTechniques(options);
  return GetScatteringTechnique(options.Scattering).Direct3D9 &&
         std::all_of(drawn.begin(), drawn.end(),
                     [](auto t) { return GetShadowTechnique(t).Direct3D9; });
}

// Whether two selections draw the same: equal options, or options that
// differ only in an antialiasing that no technique drawn takes.
bool DrawAlike(const demotest::SDemoOptions &a,
               const demotest::SDemoOptions &b) {
  if (a.Technique != b.Technique || a.Kernel != b.Kernel ||
      a.Scattering != b.Scattering)
    return false;
  const std::array<ORV_SHADOW_MAPPING_TECHNIQUE, 2> drawn = DrawnTechniques(a);
  return a.Antialiasing == b.Antialiasing ||
         std::none_of(drawn.begin(), drawn.end(), [](auto t) {
           return GetShadowTechnique(t).Antialiasing;
         });
}

struct SBackEndFrames {
  std::vector<SFrame> Direct3D9;
  // The Direct3D 11 sets that kFrames lacks.
  std::vector<SFrame> Direct3D11;
  // Each Direct3D 9 set with its Direct3D 11 one.
  std::vector<std::pair<std::string, std::string>> Pairs;
};

SBackEndFrames MakeBackEndFrames() {
  const std::string prefix = "BM_DemoFrame";
  // A technique's set in kFrames: the first that selects it.
  auto setOf = [](auto selects) -> const SFrame * {
    const auto found = std::find_if(
        std::begin(kFrames), std::end(kFrames),
        [&](const SFrame &frame) { return selects(frame.Options); });
    return found == std::end(kFrames) ? nullptr : &*found;
  };
  SBackEndFrames made;
  auto add = [&](const SFrame *own, const char *name,
                 demotest::SDemoOptions options) {
    const std::string part = own ? own->Name.substr(prefix.size()) : name;
    if (own)
      options = own->Options;
    if (!RunsOnDirect3D9(options))
      options.Technique = ORVSMT_HARD;
    options.Antialiasing = 1;
    made.Direct3D9.push_back({prefix + "D3D9" + part, options});
    if (own && DrawAlike(own->Options, options)) {
      made.Pairs.emplace_back(made.Direct3D9.back().Name, own->Name);
      return;
    }
    made.Direct3D11.push_back({prefix + "D3D11" + part, options});
    made.Pairs.emplace_back(made.Direct3D9.back().Name,
                            made.Direct3D11.back().Name);
  };
  // The techniques that the program offers.
  const CGloamviewSettingManager manager(nullptr, nullptr);
  for (std::int32_t t = 0; t != ORVSMT_COUNT; ++t) {
    const auto technique = static_cast<ORV_SHADOW_MAPPING_TECHNIQUE>(t);
    if (GetShadowTechnique(technique).Direct3D9 &&
        manager.ShadowTechnique.FindOption(technique) >= 0)
      add(setOf([&](const demotest::SDemoOptions &o) {
            return o.Technique == technique && o.Scattering == ORVSIT_DISABLED;
          }),
          kShadowNames[t], {.Technique = technique});
  }
  for (std::int32_t s = ORVSIT_DISABLED + 1; s != ORVSIT_COUNT; ++s) {
    const auto scattering =
        static_cast<ORV_SCATTERING_INTEGRATION_TECHNIQUE>(s);
    if (GetScatteringTechnique(scattering).Direct3D9 &&
        manager.ScatteringTechnique.FindOption(scattering) >= 0)
      add(setOf([&](const demotest::SDemoOptions &o) {
            return o.Scattering == scattering;
          }),
          kScatteringNames[s], {.Scattering = scattering});
  }
  return made;
}

const SBackEndFrames &BackEndFrames() {
  static const SBackEndFrames frames = MakeBackEndFrames();
  return frames;
}

// The sets of the Direct3D 11 tree on llvmpipe.
std::vector<SFrame> Direct3D11Frames() {
  std::vector<SFrame> frames(std::begin(kFrames), std::end(kFrames));
  frames.insert(frames.end(), BackEndFrames().Direct3D11.begin(),
                BackEndFrames().Direct3D11.end());
  return frames;
}

// Seconds per frame of each option set, one figure per round, or why they
// could not be taken.
struct SFrameRuns {
  std::map<std::string, std::vector<double>> Seconds;
  std::string Error;
  // The limits whose frame does not draw what the engine's frame of their
  // family draws, with the counts: such a limit judges nothing.
  std::map<std::string, std::string> Unlike;
};

// A limit may draw this much more or less than the engine's frame, in each
// quantity counted.
constexpr double kLimitLoadTolerance = 0.03;

// Whether the limit's count is within the tolerance of the engine's.
bool Alike(std::size_t engine, std::size_t limit) {
  const double difference =
      std::abs(static_cast<double>(limit) - static_cast<double>(engine));
  return difference <= kLimitLoadTolerance * static_cast<double>(engine);
}

// A matrix the programs of a captured draw read, by the end of its name;
// null when none.
const std::array<float, 16> *
MatrixOf(const std::vector<benchgl::SDrawLoad::SMatrix> &matrices,
         const std::string &name) {
  for (const benchgl::SDrawLoad::SMatrix &m : matrices)
    if (m.Name.size() >= name.size() &&
        m.Name.compare(m.Name.size() - name.size(), name.size(), name) == 0)
      return &m.Rows;
  return nullptr;
}

// The offset in floats of a captured draw's output at `location` with
// `components`, -1 when it has none.
int OutputAt(const benchgl::SDrawLoad &draw, int location, int components) {
  for (const benchgl::SDrawLoad::SOutput &o : draw.Outputs)
    if (o.Location == location && o.Components == components)
      return o.Offset;
  return -1;
}

// The engine's vertices of the captured frame's draws into the map and of
// the scene for the limit, with the engine's views: false when a draw has
// none or not what the limit reads. The engine's vertex programs write
// gl_Position and, for the lit draws, the world's normal with the first
// texture coordinate at location 0 and the world position with the second
// at location 1; its programs read the views from the world to clip space
// as "OutAToCSpace": the camera's in the lit draws' vertex programs, the
// light's in their fragment programs (its shadow lookup). The engine's
// clip positions are its views' with y mirrored (Direct3D's image rows run
// down); the light's get the same.
bool TakeVertices(const benchgl::CGlFrame &frame, benchgl::SLimitLoad &load) {
  std::size_t depth = 0, scene = 0;
  const std::array<float, 16> *view = nullptr, *light = nullptr;
  float mirror = 1.0f;
  for (const benchgl::SDrawLoad &draw : frame.Loads()) {
    if (draw.Class == benchgl::SDrawLoad::FullScreen)
      continue;
    const int position = OutputAt(draw, -1, 4);
    const std::size_t floats = static_cast<std::size_t>(draw.Floats);
    const std::size_t vertices = draw.Triangles * 3;
    if (position < 0 || draw.Vertices.size() != vertices * floats)
      return false;
    load.ZeroToOneDepth = draw.ZeroToOneDepth;
    if (draw.Class == benchgl::SDrawLoad::Depth) {
      std::vector<float> &to = load.DepthDraws[depth++].Vertices;
      for (std::size_t v = 0; v < vertices; ++v)
        to.insert(to.end(), draw.Vertices.begin() + v * floats + position,
                  draw.Vertices.begin() + v * floats + position + 4);
      continue;
    }
    std::vector<float> &to = load.SceneDraws[scene++].Vertices;
    const int normal = OutputAt(draw, 0, 4), world = OutputAt(draw, 1, 4);
    if (draw.Class == benchgl::SDrawLoad::Lit) {
      if (normal < 0 || world < 0)
        return false;
      load.Width = draw.Width;
      load.Height = draw.Height;
      if (!view)
        view = MatrixOf(draw.VertexMatrices, "OutAToCSpace");
      if (!light)
        light = MatrixOf(draw.FragmentMatrices, "OutAToCSpace");
      if (view && !draw.Vertices.empty()) {
        // Whether the engine mirrored y: its first vertex against its view.
        const float *p = &draw.Vertices[std::size_t(world)];
        const auto &m = *view;
        const float y = m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7];
        mirror =
            y * draw.Vertices[std::size_t(position) + 1] < 0.0f ? -1.0f : 1.0f;
      }
    }
    for (std::size_t v = 0; v < vertices; ++v) {
      const float *at = &draw.Vertices[v * floats];
      to.insert(to.end(), at + position, at + position + 4);
      for (const int offset : {normal, world})
        if (offset >= 0)
          to.insert(to.end(), at + offset, at + offset + 4);
        else
          to.insert(to.end(), 4, 0.0f);
    }
  }
  if (!view || !light)
    return false;
  load.ViewProjection = *view;
  load.LightViewProjection = *light;
  for (int k = 4; k < 8; ++k) {
    load.ViewProjection[std::size_t(k)] *= mirror;
    load.LightViewProjection[std::size_t(k)] *= mirror;
  }
  return true;
}

// The load of the engine's captured frame as the limit takes it: each
// draw's triangles, states and vertices by pass, the shadow map's size
// (the viewport of the draws without colour) and the size and levels of
// the largest texture with mips the scene's draws sample.
benchgl::SLimitLoad LoadOf(const benchgl::CGlFrame &frame) {
  benchgl::SLimitLoad load;
  for (const benchgl::SDrawLoad &draw : frame.Loads()) {
    benchgl::SLimitLoad::SDraw taken;
    taken.Triangles = static_cast<unsigned>(draw.Triangles);
    taken.Emissive = draw.Class == benchgl::SDrawLoad::Emissive;
    taken.States = {draw.DepthTest,     draw.DepthWrite,   draw.Cull,
                    draw.PolygonOffset, draw.CullFace,     draw.FrontFace,
                    draw.DepthFunc,     draw.OffsetFactor, draw.OffsetUnits};
    switch (draw.Class) {
    case benchgl::SDrawLoad::Depth:
      load.DepthDraws.push_back(taken);
      load.MapSize = std::max(load.MapSize, std::max(draw.Width, draw.Height));
      break;
    case benchgl::SDrawLoad::Lit:
    case benchgl::SDrawLoad::Emissive:
      load.SceneDraws.push_back(taken);
      if (draw.TextureSize > load.TextureSize) {
        load.TextureSize = draw.TextureSize;
        load.TextureLevels = draw.TextureLevels;
      }
      break;
    default:
      break;
    }
  }
  load.EngineVertices = TakeVertices(frame, load);
  if (!load.EngineVertices) {
    for (auto *draws : {&load.DepthDraws, &load.SceneDraws})
      for (benchgl::SLimitLoad::SDraw &d : *draws) {
        d.Vertices.clear();
        d.States = {};
      }
  }
  return load;
}

// The engine's frame counted as the limit counts its own.
benchgl::SLoadCounts CountsOf(const benchgl::CGlFrame &frame) {
  static_assert(benchgl::SDrawLoad::kClasses == benchgl::kLoadClasses);
  static_assert(int(benchgl::SDrawLoad::Depth) == benchgl::kDepthDraws &&
                int(benchgl::SDrawLoad::FullScreen) ==
                    benchgl::kFullScreenDraws &&
                int(benchgl::SDrawLoad::Lit) == benchgl::kLitDraws &&
                int(benchgl::SDrawLoad::Emissive) == benchgl::kEmissiveDraws);
  benchgl::SLoadCounts counts;
  for (const benchgl::SDrawLoad &draw : frame.Loads()) {
    const auto c = static_cast<std::size_t>(draw.Class);
    ++counts.Draws[c];
    counts.Triangles[c] += draw.Triangles;
    counts.Samples[c] += draw.Samples;
  }
  const benchgl::SLimitLoad load = LoadOf(frame);
  counts.MapSize = load.MapSize;
  counts.TextureSize = load.TextureSize;
  counts.TextureLevels = load.TextureLevels;
  return counts;
}

constexpr const char *kLoadClassNames[] = {"map", "full-screen", "lit",
                                           "emissive"};

// The counts of a frame on one line: draws and triangles (samples) by
// class, map size, texture size and levels.
std::string CountsText(const benchgl::SLoadCounts &c) {
  std::string text;
  for (std::size_t k = 0; k < benchgl::kLoadClasses; ++k)
    text += std::string(kLoadClassNames[k]) + " " + std::to_string(c.Draws[k]) +
            "/" + std::to_string(c.Triangles[k]) + " (" +
            std::to_string(c.Samples[k]) + "), ";
  return text + "map " + std::to_string(c.MapSize) + ", texture " +
         std::to_string(c.TextureSize) + "/" + std::to_string(c.TextureLevels);
}

// What the limit draws other than the engine's frame, more than the
// tolerance apart: draws, triangles and samples of each class, the map's
// size and the textures' size and levels; empty when it draws the same.
std::string Unlike(const benchgl::SLoadCounts &engine,
                   const benchgl::SLoadCounts &limit) {
  std::string unlike;
  auto judge = [&unlike](const std::string &what, std::size_t e,
                         std::size_t l) {
    if (!Alike(e, l))
      unlike += (unlike.empty() ? "" : ", ") + what + " " + std::to_string(l) +
                " against the engine's " + std::to_string(e);
  };
  for (std::size_t k = 0; k < benchgl::kLoadClasses; ++k) {
    judge(std::string(kLoadClassNames[k]) + " draws", engine.Draws[k],
          limit.Draws[k]);
    judge(std::string(kLoadClassNames[k]) + " triangles", engine.Triangles[k],
          limit.Triangles[k]);
  }
  for (std::size_t k = 0; k < benchgl::kLoadClasses; ++k)
    judge(std::string(kLoadClassNames[k]) + " samples", engine.Samples[k],
          limit.Samples[k]);
  // The map and the lit scene cover samples: none counted is a count that
  // failed, not a load that matches.
  for (const std::size_t k : {benchgl::kDepthDraws, benchgl::kLitDraws})
    if (engine.Draws[k] > 0 &&
        (engine.Samples[k] == 0 || limit.Samples[k] == 0))
      unlike += (unlike.empty() ? "" : ", ") + std::string("no ") +
                kLoadClassNames[k] + " samples counted";
  judge("map size", std::size_t(engine.MapSize), std::size_t(limit.MapSize));
  judge("texture size", std::size_t(engine.TextureSize),
        std::size_t(limit.TextureSize));
  judge("texture levels", std::size_t(engine.TextureLevels),
        std::size_t(limit.TextureLevels));
  return unlike;
}

// The CPU seconds of every thread of the process so far: the engine's and
// llvmpipe's rasterising threads alike.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Seconds per frame of at least `least` frames, run on while they took
// less than `seconds`; negative when a frame fails. `cpuSeconds`, when
// given, receives this thread's CPU seconds per frame.
double SecondsPerFrame(demotest::CHeadlessDemo &demo, int least, double seconds,
                       double *cpuSeconds = nullptr) {
  return gvbench::SecondsPerRun([&demo] { return demo.Step(); }, least, seconds,
                                cpuSeconds);
}

// The warnings so far that a selected shadow technique gave way to hard
// shadows.
std::size_t FallBacks(const demotest::CHeadlessDemo &demo) {
  const std::vector<std::string> warnings = demo.LoggedWarnings();
  return static_cast<std::size_t>(
      std::count_if(warnings.begin(), warnings.end(), [](const auto &line) {
        return line.find("cannot run on this device") != std::string::npos;
      }));
}

// Times the fastest limit of `family` after the frames with the tree's
// states (`sameStates` and `sameStatesCpu` per frame), and one frame of
// each with its passes timed; false when a frame fails. The fastest limit
// is the cheaper of the two programs, which give the same picture: it
// never costs more than the limit with the tree's states.
bool TimeFastestLimit(benchgl::CGlLimitFrames &limits,
                      benchgl::ELimitFamily family, const std::string &frame,
                      int warmups, double seconds, double sameStates,
                      double sameStatesCpu, SFrameRuns &runs,
                      std::string *error) {
  benchgl::SPassSeconds passes;
  if (!limits.PassSecondsFrame(family, &passes, error))
    return false;
  runs.Seconds[FigureName(frame, "LimitMapPass")].push_back(passes.Map);
  runs.Seconds[FigureName(frame, "LimitScenePass")].push_back(passes.Scene);
  runs.Seconds[FigureName(frame, "LimitAfterPass")].push_back(passes.After);
  limits.SetFastest(true);
  bool drawn = warmups == 0 || limits.Frame(family, error);
  const double cpuBefore = ProcessCpuSeconds();
  int limitFrames = 0;
  const double perLimit = drawn ? gvbench::SecondsPerRun(
                                      [&] {
                                        ++limitFrames;
                                        return limits.Frame(family, error);
                                      },
                                      kTimedFrames, seconds)
                                : -1.0;
  const double cpu =
      (ProcessCpuSeconds() - cpuBefore) / std::max(1, limitFrames);
  drawn = perLimit >= 0 && limits.PassSecondsFrame(family, &passes, error);
  limits.SetFastest(false);
  if (!drawn)
    return false;
  runs.Seconds[FigureName(frame, "FastestLimit")].push_back(
      std::min(perLimit, sameStates));
  runs.Seconds[FigureName(frame, "ProcessCpuFastestLimit")].push_back(
      std::min(cpu, sameStatesCpu));
  runs.Seconds[FigureName(frame, "FastestLimitMapPass")].push_back(passes.Map);
  runs.Seconds[FigureName(frame, "FastestLimitScenePass")].push_back(
      passes.Scene);
  runs.Seconds[FigureName(frame, "FastestLimitAfterPass")].push_back(
      passes.After);
  return true;
}

// One round over the option sets on one tree, with each set's replay when
// `replays` and the independent limit of its family when `limits` is given;
// every other round goes through the sets backwards. The smoke run makes
// its one round of the smoke sets with one timed frame each and no warm-up.
void RunRound(demotest::CHeadlessDemo &demo, const std::vector<SFrame> &frames,
              int round, bool replays, benchgl::CGlLimitFrames *limits,
              SFrameRuns &runs) {
  const bool smoke = gvbench::Smoke();
  const int warmups = smoke ? 0 : kWarmupFrames;
  const double seconds = smoke ? 0.0 : kLeastTimedSeconds;
  if (demo.Error().empty())
    for (std::size_t k = 0; k < frames.size() && runs.Error.empty(); ++k) {
      // Backwards every other round, so that a load that changes during a
      // round meets the baselines and the techniques alike.
      const SFrame &frame = frames[round % 2 ? frames.size() - 1 - k : k];
      if (smoke && !frame.Smoke)
        continue;
      const std::size_t fallBacks = FallBacks(demo);
      if (!demo.Select(frame.Options) ||
          SecondsPerFrame(demo, warmups, 0.0) < 0)
        break;
      double cpuPerFrame = 0.0;
      int stepped = 0;
      const double cpuBefore = ProcessCpuSeconds();
      const double perFrame = gvbench::SecondsPerRun(
          [&demo, &stepped] {
            ++stepped;
            return demo.Step();
          },
          kTimedFrames, seconds, &cpuPerFrame);
      const double processCpuPerFrame =
          (ProcessCpuSeconds() - cpuBefore) / std::max(1, stepped);
      if (perFrame < 0)
        break;
      // A set whose technique gave way to hard shadows measures another.
      if (FallBacks(demo) != fallBacks) {
        runs.Error = frame.Name + ": the technique fell back to hard shadows";
        break;
      }
      runs.Seconds[frame.Name].push_back(perFrame);
      runs.Seconds[FigureName(frame.Name, "ProcessCpu")].push_back(
          processCpuPerFrame);
      if (!replays)
        continue;
      std::string error;
      std::unique_ptr<benchgl::CGlFrame> captured = demo.CaptureStep(error);
      double cpuPerReplay = 0.0;
      const double perReplay =
          captured ? captured->SecondsPerReplay(kTimedFrames, seconds, &error,
                                                &cpuPerReplay)
                   : -1.0;
      if (perReplay < 0) {
        runs.Error = std::string(frame.Name) + ": " + error;
        break;
      }
      runs.Seconds[ReplayName(frame.Name)].push_back(perReplay);
      // The limit draws the load of the engine's frame, as counted in the
      // captured frame's calls, and counts its own to show it does.
      if (limits)
        if (const benchgl::ELimitFamily *family = LimitFamilyOf(frame.Name)) {
          // The engine's passes, as its replay draws them.
          std::array<double, 3> passes{};
          if (!captured->Replay(&error, &passes)) {
            runs.Error = frame.Name + ": " + error;
            break;
          }
          runs.Seconds[FigureName(frame.Name, "ReplayMapPass")].push_back(
              passes[0]);
          runs.Seconds[FigureName(frame.Name, "ReplayScenePass")].push_back(
              passes[1]);
          runs.Seconds[FigureName(frame.Name, "ReplayAfterPass")].push_back(
              passes[2]);
          // The first frame after SetLoad counts its samples: the warm-up.
          const bool ready = limits->SetLoad(LoadOf(*captured), &error) &&
                             limits->Frame(*family, &error);
          const double limitCpuBefore = ProcessCpuSeconds();
          int limitFrames = 0;
          const double perLimit =
              ready ? gvbench::SecondsPerRun(
                          [&] {
                            ++limitFrames;
                            return limits->Frame(*family, &error);
                          },
                          kTimedFrames, seconds)
                    : -1.0;
          if (perLimit < 0) {
            runs.Error = frame.Name + ": " + error;
            break;
          }
          const double limitCpu =
              (ProcessCpuSeconds() - limitCpuBefore) / std::max(1, limitFrames);
          runs.Seconds[LimitName(frame.Name)].push_back(perLimit);
          runs.Seconds[FigureName(frame.Name, "ProcessCpuLimit")].push_back(
              limitCpu);
          // The fastest frame of the same picture, reported, and the
          // passes of both timed in one frame each.
          if (!TimeFastestLimit(*limits, *family, frame.Name, warmups, seconds,
                                perLimit, limitCpu, runs, &error)) {
            runs.Error = frame.Name + ": " + error;
            break;
          }
          // Checked in every round: the engine's load is counted afresh.
          const benchgl::SLoadCounts engine = CountsOf(*captured);
          const benchgl::SLoadCounts limit = limits->Counts(*family);
          if (round == 0)
            std::printf("%s: the engine draws (draws/triangles (samples)) "
                        "%s\n%s: the limit draws %s; mean brightness %.1f\n",
                        frame.Name.c_str(), CountsText(engine).c_str(),
                        LimitName(frame.Name).c_str(),
                        CountsText(limit).c_str(), limits->MeanBrightness());
          const std::string unlike = Unlike(engine, limit);
          if (!unlike.empty() && !runs.Unlike.count(LimitName(frame.Name)))
            for (const char *figure : kLimitFigures)
              runs.Unlike[FigureName(frame.Name, figure)] =
                  "the limit draws " + unlike +
                  " (more than 3 % apart, round " + std::to_string(round) + ")";
        }
      runs.Seconds[FigureName(frame.Name, "OwnCpu")].push_back(
          std::max(0.0, cpuPerFrame - cpuPerReplay));
      if (round == 0)
        std::printf("%s: %zu calls, %zu draws, %zu bytes of constants\n",
                    ReplayName(frame.Name).c_str(), captured->Calls(),
                    captured->Draws(), captured->DataBytes());
    }
  if (runs.Error.empty() && !demo.Error().empty())
    runs.Error = demo.Error();
  // The program tells a user of Direct3D 9 once, as an error, that the
  // compute features need Direct3D 11: a notice, not a fault.
  std::vector<std::string> errors = demo.LoggedErrors();
  std::erase_if(errors, [](const std::string &line) {
    return line.find("You are not using Direct3D 11 as backend") !=
           std::string::npos;
  });
  if (runs.Error.empty() && !errors.empty())
    runs.Error = "the demonstration logged an error: " + errors.front();
}

double LoadAverage() {
  double load = 0.0;
  return getloadavg(&load, 1) == 1 ? load : -1.0;
}

double MedianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0  ? 0.0
         : n % 2 ? values[n / 2]
                 : (values[n / 2 - 1] + values[n / 2]) / 2;
}

SFrameRuns MeasureFrames() {
  SFrameRuns runs;
  const std::filesystem::path folder = GV_DEMO_FOLDER;
  runs.Error = demotest::PrepareDemoFolder(folder);
  if (!runs.Error.empty())
    return runs;
  const double load = LoadAverage();
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  std::unique_ptr<benchgl::CGlLimitFrames> limits =
      benchgl::CGlLimitFrames::Create(&error);
  if (!limits) {
    runs.Error = "the independent limit: " + error;
    return runs;
  }
  // A process holds one tree at a time, so every round builds each tree
  // afresh: the Direct3D 11 tree on llvmpipe (with the replays and the
  // limits), the Direct3D 9 tree and the recording one, in that order and
  // backwards in every other round, so that a Direct3D 9 frame and the
  // recording executor's frame are taken in the same round as the
  // Direct3D 11 frames they are judged against, not minutes later. The
  // compilations of the first round are kept in the process's compile
  // cache: a tree built again compiles nothing (compiling is not timed).
  // The smoke run leaves the other trees out: the start-up of each
  // compiles every shader again, which under the sanitizers takes longer
  // than the rest.
  const bool smoke = gvbench::Smoke();
  // The program's start-up to its first frame, as the program starts
  // (every shader compiled, no compile cache): the tree made in the
  // prepared folder and its first frame stepped. Not judged; the process's
  // own start (loading and relocating the libraries) comes on top.
  if (!smoke) {
    const auto started = std::chrono::steady_clock::now();
    demotest::CHeadlessDemo demo(folder, platform::testing::D3DExecutor::Gl);
    const bool stepped = demo.Error().empty() && demo.Step();
    std::printf("start-up to the first frame: %.2f s%s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                              started)
                    .count(),
                stepped ? "" : " (the frame failed)");
  }
  platform::testing::UseShaderCompileCache(true);
  const int rounds = smoke ? 1 : kRounds;
  double backEndSeconds = 0.0;
  for (int round = 0; round < rounds && runs.Error.empty(); ++round)
    for (int t = 0; t < 3 && runs.Error.empty(); ++t) {
      const int tree = round % 2 ? 2 - t : t;
      if (smoke && tree != 0)
        continue;
      const auto started = std::chrono::steady_clock::now();
      if (tree == 0) {
        demotest::CHeadlessDemo demo(folder,
                                     platform::testing::D3DExecutor::Gl);
        RunRound(demo, Direct3D11Frames(), round, true, limits.get(), runs);
      } else if (tree == 1) {
        demotest::CHeadlessDemo demo(folder, platform::testing::D3DExecutor::Gl,
                                     false);
        RunRound(demo, BackEndFrames().Direct3D9, round, true, nullptr, runs);
        backEndSeconds += std::chrono::duration<double>(
                              std::chrono::steady_clock::now() - started)
                              .count();
      } else {
        demotest::CHeadlessDemo demo(folder,
                                     platform::testing::D3DExecutor::Recording);
        RunRound(demo, {kRecordedFrame}, round, false, nullptr, runs);
      }
    }
  if (!smoke)
    std::printf("Direct3D 9 frames: %.0f s\n", backEndSeconds);
  std::printf(
      "demonstration frames: %.0f s, load average %.1f before and "
      "%.1f after\n",
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count(),
      load, LoadAverage());
  for (const auto &[name, seconds] : runs.Seconds)
    std::printf("  %-42s %8.1f ms (min %.1f, max %.1f)\n", name.c_str(),
                MedianOf(seconds) * 1e3,
                *std::min_element(seconds.begin(), seconds.end()) * 1e3,
                *std::max_element(seconds.begin(), seconds.end()) * 1e3);
  // The families against their limits, medians of the rounds' ratios: the
  // CPU time judges (the targets), the wall-clock time is reported.
  auto ratio = [&runs](const std::string &measured,
                       const std::string &baseline) {
    const auto m = runs.Seconds.find(measured);
    const auto b = runs.Seconds.find(baseline);
    if (m == runs.Seconds.end() || b == runs.Seconds.end())
      return 0.0;
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(m->second.size(), b->second.size());
         ++i)
      if (b->second[i] > 0)
        ratios.push_back(m->second[i] / b->second[i]);
    return MedianOf(ratios);
  };
  for (const SFrame &frame : Direct3D11Frames())
    if (LimitFamilyOf(frame.Name) && runs.Seconds.count(frame.Name)) {
      const std::string cpu = FigureName(frame.Name, "ProcessCpu");
      std::printf("%s against its limits: CPU time %.2f (same states), %.2f "
                  "(fastest); wall-clock %.2f, %.2f\n",
                  frame.Name.c_str(),
                  ratio(cpu, FigureName(frame.Name, "ProcessCpuLimit")),
                  ratio(cpu, FigureName(frame.Name, "ProcessCpuFastestLimit")),
                  ratio(frame.Name, LimitName(frame.Name)),
                  ratio(frame.Name, FigureName(frame.Name, "FastestLimit")));
    }
  return runs;
}

// Measured once, by the first frame benchmark that runs.
const SFrameRuns &FrameRuns() {
  static const SFrameRuns runs = MeasureFrames();
  return runs;
}

// One benchmark per option set, reporting the median of its rounds and
// recording the rounds, from which the pairs take their ratios round by
// round.
void BM_DemoFrame(benchmark::State &state, const std::string &name) {
  const SFrameRuns &runs = FrameRuns();
  const auto found = runs.Seconds.find(name);
  if (!runs.Error.empty())
    return state.SkipWithError(runs.Error.c_str());
  // A limit that draws another load than the engine's frame: its pair is
  // not measured, which misses its target (the smoke run only prints it).
  const auto unlike = runs.Unlike.find(name);
  if (unlike != runs.Unlike.end() && !gvbench::Smoke())
    return state.SkipWithError(unlike->second.c_str());
  if (found == runs.Seconds.end() || found->second.empty()) {
    // The smoke run leaves most sets out; their pairs are not judged.
    if (gvbench::Smoke())
      return gvbench::ReportTime(state, 0.0);
    return state.SkipWithError("no frame was measured");
  }
  gvbench::RecordSamples(name, found->second);
  gvbench::ReportTime(state, MedianOf(found->second));
}

const bool g_frameTargets = [] {
  std::vector<SFrame> limited = Direct3D11Frames();
  limited.insert(limited.end(), BackEndFrames().Direct3D9.begin(),
                 BackEndFrames().Direct3D9.end());
  std::vector<std::string> names;
  for (const SFrame &frame : limited) {
    names.push_back(frame.Name);
    if (LimitFamilyOf(frame.Name)) {
      names.push_back(FigureName(frame.Name, "ProcessCpu"));
      for (const char *figure : kLimitFigures)
        names.push_back(FigureName(frame.Name, figure));
    }
    names.push_back(ReplayName(frame.Name));
    names.push_back(FigureName(frame.Name, "OwnCpu"));
  }
  names.push_back(kRecordedFrame.Name);
  for (const std::string &name : names)
    benchmark::RegisterBenchmark(name.c_str(), BM_DemoFrame, name)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  const std::string suffix = "/iterations:1/manual_time";
  for (const SFrame &frame : limited) {
    gvbench::DeclareTarget(frame.Name + suffix, ReplayName(frame.Name) + suffix,
                           frame.Options.Scattering == ORVSIT_DISABLED
                               ? kShadowReplayTarget
                               : kScatteringReplayTarget);
    if (const benchgl::ELimitFamily *family = LimitFamilyOf(frame.Name)) {
      const std::string cpu = FigureName(frame.Name, "ProcessCpu") + suffix;
      gvbench::DeclareTarget(cpu,
                             FigureName(frame.Name, "ProcessCpuLimit") + suffix,
                             kSameStatesLimitTarget, true);
      gvbench::DeclareTarget(
          cpu, FigureName(frame.Name, "ProcessCpuFastestLimit") + suffix,
          *family == benchgl::ELimitFamily::Pcf5x5 ||
                  *family == benchgl::ELimitFamily::Pcss
              ? kSoftFastestLimitTarget
              : kFastestLimitTarget,
          true);
    }
  }
  for (const SFramePair &pair : kFramePairs)
    gvbench::DeclareTarget(pair.Measured + suffix, pair.Baseline + suffix,
                           pair.Target);
  for (const auto &[direct3D9, direct3D11] : BackEndFrames().Pairs)
    gvbench::DeclareTarget(direct3D9 + suffix, direct3D11 + suffix,
                           direct3D9 == "BM_DemoFrameD3D9Pcss"
                               ? kDirect3D9PcssTarget
                               : kDirect3D9Target);
  return true;
}();

// ---- A scene switch ----
//
// The demonstration's tree on the GL executor, started as the program
// starts (no compile cache, HUD off, the Harbour). Each round switches to
// the Pipes, steps one more frame of the Pipes, switches to the Columns
// (whose sky is the Pipes' own, which stays) and back to the Harbour. A
// switch is timed as the program meets it once the key went down: the
// selection (its update scope compiles what it makes as it closes) and the
// next frame. The switch to the Pipes is judged against the frame of the
// Pipes without a switch, taken in the same round; the first round (the
// first time the Pipes are shown, the program's first switch) is printed
// apart, with the CPU time of every thread of the process beside each
// figure (the compile server's is not counted).
constexpr int kSwitchRounds = 7;

double SwitchProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double MedianSeconds(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// The rounds' times of each figure: the switch to the Pipes, the frame of
// the Pipes, the switch to the Columns and back to the Harbour, in
// wall-clock and in process CPU seconds; or why they could not be taken.
struct SSwitchRuns {
  std::vector<double> Seconds[4];
  std::vector<double> Cpu[4];
  std::string Error;
};

SSwitchRuns MeasureSceneSwitches() {
  SSwitchRuns figures;
  const std::filesystem::path folder = GV_DEMO_FOLDER;
  figures.Error = demotest::PrepareDemoFolder(folder);
  if (!figures.Error.empty())
    return figures;
  demotest::CHeadlessDemo demo(folder, platform::testing::D3DExecutor::Gl);
  demotest::SDemoOptions scenes[3];
  scenes[1].Environment = "Pipes";
  scenes[2].Environment = "Columns";
  if (!demo.Select(scenes[0]) || !demo.Step() || !demo.Step()) {
    figures.Error = demo.Error();
    return figures;
  }
  // The switch to the scene, or a frame of the one shown (null): its
  // seconds and process CPU seconds, false when it fails.
  const auto timed = [&demo](const demotest::SDemoOptions *scene,
                             double &seconds, double &cpu) {
    const double cpuBefore = SwitchProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const bool ran = (!scene || demo.Select(*scene)) && demo.Step();
    seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    cpu = SwitchProcessCpuSeconds() - cpuBefore;
    return ran;
  };
  std::vector<double>(&seconds)[4] = figures.Seconds;
  std::vector<double>(&cpus)[4] = figures.Cpu;
  const int rounds = gvbench::Smoke() ? 1 : kSwitchRounds + 1;
  for (int round = 0; round < rounds; ++round) {
    double s[4] = {}, c[4] = {};
    if (!timed(&scenes[1], s[0], c[0]) || !timed(nullptr, s[1], c[1]) ||
        !timed(&scenes[2], s[2], c[2]) || !timed(&scenes[0], s[3], c[3])) {
      figures.Error = demo.Error();
      return figures;
    }
    if (round == 0) {
      std::printf("first switch to the Pipes: %.1f ms (CPU %.1f ms), to the "
                  "Columns %.1f ms (CPU %.1f ms), back to the Harbour %.1f "
                  "ms (CPU %.1f ms)\n",
                  s[0] * 1e3, c[0] * 1e3, s[2] * 1e3, c[2] * 1e3, s[3] * 1e3,
                  c[3] * 1e3);
      if (rounds > 1)
        continue;
    }
    for (int k = 0; k < 4; ++k) {
      seconds[k].push_back(s[k]);
      cpus[k].push_back(c[k]);
    }
  }
  std::printf(
      "switch to the Pipes %.1f ms (CPU %.1f ms), a frame of the Pipes %.1f "
      "ms (CPU %.1f ms), switch to the Columns %.1f ms (CPU %.1f ms), back to "
      "the Harbour %.1f ms (CPU %.1f ms); medians of %zu rounds after the "
      "first, load average %.1f\n",
      MedianSeconds(seconds[0]) * 1e3, MedianSeconds(cpus[0]) * 1e3,
      MedianSeconds(seconds[1]) * 1e3, MedianSeconds(cpus[1]) * 1e3,
      MedianSeconds(seconds[2]) * 1e3, MedianSeconds(cpus[2]) * 1e3,
      MedianSeconds(seconds[3]) * 1e3, MedianSeconds(cpus[3]) * 1e3,
      seconds[0].size(), [] {
        double load = 0.0;
        return getloadavg(&load, 1) == 1 ? load : -1.0;
      }());
  const std::vector<std::string> errors = demo.LoggedErrors();
  if (!errors.empty())
    figures.Error = "the demonstration logged an error: " + errors.front();
  return figures;
}

// Measured once, by the first switch benchmark that runs; `measured` is a
// switch's figure, judged against the frame of the Pipes in the process's
// CPU time. A switch builds on this thread while a frame is mostly
// llvmpipe's threads, so their wall-clock ratio follows the cores other
// work leaves free (4.7 at a load of 12, 14 on an idle machine).
gvbench::SFigurePair SceneSwitchFigures(int measured) {
  static const SSwitchRuns runs = MeasureSceneSwitches();
  return {runs.Cpu[measured], runs.Cpu[1], runs.Error};
}

// A switch to the Pipes, which builds the Pipes' model and sky, against a
// frame of the Pipes, in CPU time: measured 2.49 and 3.71 on an idle
// machine, 2.95 with every core busy with other work (2026-12-16); 1.5
// times the largest. A switch to the Columns, whose sky is the Pipes',
// keeps the sky: measured 1.66, 1.76 and 1.81 (in wall-clock time 2.4 to
// 2.7 at a load of 12, against 6.4 when it built the sky again).
const bool g_sceneSwitchTargets =
    gvbench::DeclareFigures(
        "BM_DemoProcessCpuSceneSwitch", "BM_DemoProcessCpuSceneFrame",
        [] { return SceneSwitchFigures(0); }, 5.5, benchmark::kMillisecond) &&
    gvbench::DeclareFigures(
        "BM_DemoProcessCpuSceneSwitchKeepingTheSky",
        "BM_DemoProcessCpuSceneFrameAfterSwitching",
        [] { return SceneSwitchFigures(2); }, 2.7, benchmark::kMillisecond);

} // namespace
