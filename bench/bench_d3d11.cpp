// bench_d3d11.cpp: the per-frame path of the Direct3D 11 layer: 1,000
// draws, each binding shaders, three shader-resource views and a sampler,
// filling a 256-byte constant buffer through Map(WRITE_DISCARD) and calling
// DrawIndexed, then a present. Once through the recording executor and once
// through the null executor of NullExecutor.h; recording may cost at most 4
// times as much. The "draw" counter reports the time per draw.
#include "bench/NullExecutor.h"
#include "bench/harness/BenchHarness.h"
#include "bench/harness/D3D11Setup.h"

#include <d3d11.h>

#include "platform/testing.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The scene on the recording executor, or on the null executor that
// `nullExecutor` asks for.
bool CreateScene(gvbench::SDrawScene &scene, bool nullExecutor) {
  platform::testing::SelectWindowSystem(
      platform::testing::WindowSystem::Headless);
  platform::testing::SetPresentPacing(false);
  // The recording executor is measured, not the one a program gets.
  platform::testing::SelectD3DExecutor(
      platform::testing::D3DExecutor::Recording);
  if (nullExecutor)
    platform::d3d11::SetExecutorFactory(
        [] { return std::make_unique<gvbench::CNullDevice>(); });
  const bool made =
      scene.Create("BenchD3D11", D3D11_CREATE_DEVICE_SINGLETHREADED);
  platform::d3d11::SetExecutorFactory({});
  return made;
}

void Draws(benchmark::State &state, bool nullExecutor) {
  gvbench::SDrawScene scene;
  if (!CreateScene(scene, nullExecutor)) {
    scene.Release();
    platform::testing::ResetWindowSystem();
    state.SkipWithError("the scene could not be made");
    return;
  }
  BYTE values[256];
  for (int i = 0; i < 256; ++i)
    values[i] = static_cast<BYTE>(i);
  for (auto _ : state) {
    scene.Frame(values);
    benchmark::ClobberMemory();
  }
  state.counters["draw"] =
      benchmark::Counter(static_cast<double>(gvbench::SDrawScene::kDraws),
                         benchmark::Counter::kIsIterationInvariantRate |
                             benchmark::Counter::kInvert);
  scene.Release();
  platform::testing::ResetWindowSystem();
}

void BM_ThousandDrawsRecording(benchmark::State &state) { Draws(state, false); }
void BM_ThousandDrawsNull(benchmark::State &state) { Draws(state, true); }
BENCHMARK(BM_ThousandDrawsRecording)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThousandDrawsNull)->Unit(benchmark::kMicrosecond);

const bool g_target = gvbench::DeclareTarget("BM_ThousandDrawsRecording",
                                             "BM_ThousandDrawsNull", 4.0);

} // namespace
