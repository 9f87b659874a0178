// bench_d3d11_targets.cpp: render-target binding of the Direct3D 11 device
// context, which every renderer does in every frame. Changed requests
// alternate between two pairs of colour targets with one depth target and
// may cost at most 1.5 times the same OMSetRenderTargets and RSSetViewports
// calls made from prepared arrays; both run on the null executor of
// NullExecutor.h, so the layer's own side is what is measured. Unchanged
// requests make no Direct3D call and allocate nothing.
#include "bench/NullExecutor.h"
#include "bench/harness/AllocationCounter.h"
#include "bench/harness/BenchHarness.h"

#include "d3d11/DeviceContextD3D11.h"
#include "d3d11/DeviceD3D11.h"

#include "tests/d3d11/TestTextureD3D11.h"

#include "application/Callback.h"
#include "application/Window.h"
#include "application/WindowManager.h"

#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "platform/testing.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// A tree with a headless window and a compiled Direct3D 11 device, its
// targets, and the prepared arrays of the baseline.
struct STargets {
  std::unique_ptr<CRoot> Root;
  CDeviceContextD3D11 *Context = nullptr;
  std::vector<std::unique_ptr<CTestTexture2D>> Textures;
  std::vector<C2DTextureContextData *> Requests[2];
  C2DTextureContextData *Depth = nullptr;
  std::array<ID3D11RenderTargetView *, 8> Views[2]{};
  D3D11_VIEWPORT Viewport{0.0f, 0.0f, 256.0f, 256.0f, 0.0f, 1.0f};

  bool Create(bool nullExecutor) {
    platform::testing::SelectWindowSystem(
        platform::testing::WindowSystem::Headless);
    platform::testing::SelectD3DExecutor(
        platform::testing::D3DExecutor::Recording);
    if (nullExecutor)
      platform::d3d11::SetExecutorFactory(
          [] { return std::make_unique<gvbench::CNullDevice>(); });
    CDeviceD3D11 *device = nullptr;
    {
      CUpdateScope scope;
      Root = std::make_unique<CRoot>("Root");
      auto engine = std::make_unique<CPlainParentComponent>("Engine");
      engine->AddChild(std::make_unique<CWindowManager>("WindowManager"));
      auto window =
          std::make_unique<CWindow>("Window", "Bench", SSize{256, 256});
      window->AddReferenceString("WindowManager", "/Engine/WindowManager");
      window->AddChild(
          std::make_unique<CCallback<void (*)(CContext &)>>("OnWindowClosed"));
      engine->AddChild(std::move(window));
      auto made =
          std::make_unique<CDeviceD3D11>("Device", DXGI_SAMPLE_DESC{1, 0});
      made->AddReferenceString("Window", "/Engine/Window");
      device = made.get();
      engine->AddChild(std::move(made));
      Root->AddChild(std::move(engine));
    }
    platform::d3d11::SetExecutorFactory({});
    Context = device->GetContexts().empty()
                  ? nullptr
                  : dynamic_cast<CDeviceContextD3D11 *>(
                        device->GetContexts().front());
    if (!Context || !Context->GetDevice())
      return false;

    STestTextureDesc color;
    color.Size = {256, 256};
    STestTextureDesc depth = color;
    depth.TexelType = CTexelType::DepthStencil(ORVDST_D24_UNORM_S8_DEPTH);
    for (int i = 0; i < 4; ++i)
      Textures.push_back(
          std::make_unique<CTestTexture2D>(Context->GetDevice(), color));
    Textures.push_back(
        std::make_unique<CTestTexture2D>(Context->GetDevice(), depth));
    for (int r = 0; r < 2; ++r)
      for (int i = 0; i < 2; ++i) {
        Requests[r].push_back(Textures[r * 2 + i].get());
        Views[r][i] = Textures[r * 2 + i]->GetRenderTargetView();
      }
    Depth = Textures[4].get();
    return true;
  }

  ~STargets() {
    if (Context)
      Context->SetRenderTargets(nullptr, nullptr);
    Textures.clear();
    Root.reset();
  }
};

// Changed requests and the prepared calls, measured in turn on one device
// so that both meet the same load of a busy machine; seconds per request.
struct SChangedFigures {
  double request = 0.0;
  double calls = 0.0;
  std::string error;
};

const SChangedFigures &ChangedFigures() {
  static const SChangedFigures figures = [] {
    SChangedFigures f;
    STargets targets;
    if (!targets.Create(true)) {
      f.error = "no device";
      return f;
    }
    ID3D11DeviceContext *context = targets.Context->GetImmediateContext();
    ID3D11DepthStencilView *depth =
        static_cast<CTestTexture2D *>(targets.Depth)->GetDepthStencilView();
    constexpr int kTimes = 20000;
    constexpr int kRepeats = 31;
    bool bound = true;
    const gvbench::SPairedMedians m = gvbench::AlternatingMedians(
        [&] {
          for (int i = 0; i < kTimes; ++i)
            bound = targets.Context->SetRenderTargets(&targets.Requests[i & 1],
                                                      targets.Depth) &&
                    bound;
          benchmark::ClobberMemory();
        },
        [&] {
          for (int i = 0; i < kTimes; ++i) {
            context->OMSetRenderTargets(8, targets.Views[i & 1].data(), depth);
            context->RSSetViewports(1, &targets.Viewport);
          }
          benchmark::ClobberMemory();
        },
        kRepeats);
    if (!bound)
      f.error = "a request was refused";
    f.request = m.a / kTimes;
    f.calls = m.b / kTimes;
    gvbench::RecordSamples("BM_SetRenderTargetsChanged", m.as, 1.0 / kTimes);
    gvbench::RecordSamples("BM_PreparedTargetCalls", m.bs, 1.0 / kTimes);
    return f;
  }();
  return figures;
}

void BM_SetRenderTargetsChanged(benchmark::State &state) {
  if (!ChangedFigures().error.empty())
    return state.SkipWithError(ChangedFigures().error.c_str());
  gvbench::ReportTime(state, ChangedFigures().request);
}
void BM_PreparedTargetCalls(benchmark::State &state) {
  if (!ChangedFigures().error.empty())
    return state.SkipWithError(ChangedFigures().error.c_str());
  gvbench::ReportTime(state, ChangedFigures().calls);
}
BENCHMARK(BM_SetRenderTargetsChanged)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PreparedTargetCalls)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kNanosecond);

// On the recording executor, whose record shows that no call is made.
void BM_SetRenderTargetsUnchanged(benchmark::State &state) {
  STargets targets;
  if (!targets.Create(false) ||
      !targets.Context->SetRenderTargets(&targets.Requests[0], targets.Depth)) {
    state.SkipWithError("no device");
    return;
  }
  ID3D11Device *device = targets.Context->GetDevice();
  const std::size_t calls =
      platform::testing::RecordedD3D11Calls(device).size();
  const std::size_t before = gvbench::CountedAllocations();
  bool bound = true;
  for (auto _ : state)
    bound = targets.Context->SetRenderTargets(&targets.Requests[0],
                                              targets.Depth) &&
            bound;
  const std::size_t news = gvbench::CountedAllocations() - before;
  const std::size_t made =
      platform::testing::RecordedD3D11Calls(device).size() - calls;
  state.counters["new"] = static_cast<double>(news);
  state.counters["calls"] = static_cast<double>(made);
  if (!bound)
    state.SkipWithError("a request was refused");
  else if (news != 0)
    state.SkipWithError("an unchanged request allocated");
  else if (made != 0)
    state.SkipWithError("an unchanged request made a Direct3D call");
}
BENCHMARK(BM_SetRenderTargetsUnchanged);

// What an unchanged request must at least do: compare the two colour
// targets and the depth target with the bound ones.
void BM_CompareTargetRequests(benchmark::State &state) {
  std::vector<C2DTextureContextData *> request(2), bound(2);
  for (std::size_t i = 0; i < 2; ++i)
    request[i] = bound[i] =
        reinterpret_cast<C2DTextureContextData *>(std::uintptr_t{64} * (i + 1));
  C2DTextureContextData *depth =
      reinterpret_cast<C2DTextureContextData *>(std::uintptr_t{256});
  C2DTextureContextData *boundDepth = depth;
  bool same = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(request.data());
    benchmark::DoNotOptimize(depth);
    same = request == bound && depth == boundDepth && same;
    benchmark::DoNotOptimize(same);
  }
  if (!same)
    state.SkipWithError("the requests differ");
}
BENCHMARK(BM_CompareTargetRequests);

const bool kChangedTarget = gvbench::DeclareTarget(
    "BM_SetRenderTargetsChanged/iterations:1/manual_time",
    "BM_PreparedTargetCalls/iterations:1/manual_time", 1.5);
// An unchanged request that allocates or calls reports no time and fails
// the run; one that does much more than the comparison misses. A first
// target, to be set again from a measured median: the request goes through
// a call and its list's lookups where the comparison is inline.
const bool kUnchangedTarget = gvbench::DeclareTarget(
    "BM_SetRenderTargetsUnchanged", "BM_CompareTargetRequests", 10.0);

} // namespace
