// bench_demo.cpp: the HUD settings text that the demonstration builds every
// frame, against appending the same finished lines to a reserved string.
#include "bench/harness/BenchHarness.h"

#include "demo/GloamviewSettingManager.h"

#include <benchmark/benchmark.h>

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

} // namespace
