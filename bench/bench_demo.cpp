// bench_demo.cpp: the HUD settings text that the demonstration builds every
// frame, against appending the same finished lines to a reserved string;
// and a quiet frame of the demonstration against that text alone.
#include "bench/harness/BenchHarness.h"

#include "demo/GloamviewContext.h"
#include "demo/GloamviewSettingManager.h"

#include "framework/UpdateManager.h"

#include "tests/demo/support/CompilingCamera.h"
#include "tests/demo/support/DemoApplicationTree.h"
#include "tests/support/ContextTree.h"

#include "platform/testing.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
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

const bool g_settingsTextTarget = gvbench::DeclareTarget(
    "BM_DemoSettingsText", "BM_DemoSettingsTextFinishedLines", 100.0);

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

const bool g_quietStepTarget =
    gvbench::DeclareFigures("BM_DemoQuietStep", "BM_DemoSettingsTextAlone",
                            QuietStepFigures, 3.0, benchmark::kMicrosecond);

} // namespace
