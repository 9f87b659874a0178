// bench_render.cpp: gathering a batch tree of 10,000 fake leaves under 100
// simple batch sets against appending as many pointers to a reserved
// vector; the same gathering after every group changed against sorting as
// many pointers; and a renderer's frame over that tree, whose fake back end
// binds, copies constants and records a draw per batch, against the gather
// and that work called directly. The frame allocates nothing once its first
// frame has run, with a camera bound.
#include "bench/harness/AllocationCounter.h"
#include "bench/harness/BenchHarness.h"

#include "render/BatchSet.h"
#include "render/ConstantManager.h"
#include "render/RenderTargetManager.h"
#include "render/Renderer.h"

#include "framework/Constant.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "tests/render/fakes/FakeBatch.h"
#include "tests/render/fakes/FakeDevice.h"
#include "tests/render/fakes/FakeDeviceContext.h"
#include "tests/render/fakes/FakeFactoryContexts.h"
#include "tests/render/fakes/FakeLeafBatchSet.h"
#include "tests/render/fakes/TestCamera.h"
#include "tests/support/ContextTree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kGroups = 100;
constexpr int kLeavesPerGroup = 100;
constexpr int kLeaves = kGroups * kLeavesPerGroup;

// Binds what it is given without recording it, so that a frame's own
// allocations are the renderer's.
class CBenchDeviceContext : public CFakeDeviceContext {
public:
  bool SetRenderTargets(const std::vector<C2DTextureContextData *> *colors,
                        C2DTextureContextData *depth) override {
    BackBufferBound = colors == nullptr;
    BoundDepthTarget = depth;
    return true;
  }
};

class CBenchDevice : public CFakeDevice {
public:
  using CFakeDevice::CFakeDevice;
  CContext *CreateContext() override { return new CBenchDeviceContext(); }
};

// Three digits, so that name order is number order.
std::string Numbered(const char *prefix, int number) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", number);
  return prefix + std::string(digits);
}

using testsupport::ContextOf;

// "/Engine/Tree" holds 100 simple batch sets of 100 leaves each; every leaf
// hands on one pointer of its own, so that the gathered list is Batches. The
// renderer draws the tree into the back buffer with a background colour, the
// constant manager and a camera bound.
struct SBenchTree {
  SBenchTree() : Root("Root") {
    for (int i = 0; i < kLeaves; ++i)
      Batches.push_back(reinterpret_cast<CBatchContext *>(&Storage[i]));
    CUpdateScope scope;
    auto engine = std::make_unique<CPlainParentComponent>("Engine");
    CPlainParentComponent *raw = engine.get();
    Root.AddChild(std::move(engine));
    AddFakeDeviceWithWindow(*raw, std::make_unique<CBenchDevice>(
                                      "Device", std::set<std::string>()));
    auto manager =
        std::make_unique<CRenderTargetManager>("RenderTargetManager");
    manager->AddReferenceString("Device", "/Engine/Device");
    manager->SetCount(1);
    manager->AddReferenceString("Workload0", "/Engine/Renderer");
    Manager = manager.get();
    raw->AddChild(std::move(manager));
    AddShaderOutputBinding(*raw);
    auto constants = std::make_unique<CConstantManager>("ConstantManager");
    Constants = constants.get();
    raw->AddChild(std::move(constants));
    CVectorValue<4, 4> blue;
    blue[2] = blue[3] = 1.0f;
    raw->AddChild(
        std::make_unique<CConstant<CVectorValue<4, 4>>>("Background", blue));

    auto tree = std::make_unique<CSimpleBatchSet>("Tree");
    tree->AddReferenceString("Device", "/Engine/Device");
    for (int g = 0; g < kGroups; ++g) {
      auto group = std::make_unique<CSimpleBatchSet>(Numbered("Group", g));
      group->AddReferenceString("Superset", "Parent");
      for (int l = 0; l < kLeavesPerGroup; ++l) {
        const CBatchContext *batch = Batches[g * kLeavesPerGroup + l];
        auto leaf = std::make_unique<CFakeLeafBatchSet>(
            Numbered("Leaf", l),
            std::vector<CBatchContext *>{const_cast<CBatchContext *>(batch)});
        leaf->AddReferenceString("Superset", "Parent");
        group->AddChild(std::move(leaf));
      }
      tree->AddChild(std::move(group));
    }
    Tree = tree.get();
    raw->AddChild(std::move(tree));

    auto camera = std::make_unique<CTestCamera>("Camera");
    CMatrixValue<4, 4, 4> viewToWorld, viewToProjection;
    for (std::uint32_t r = 0; r < 4; ++r)
      for (std::uint32_t c = 0; c < 4; ++c) {
        viewToWorld.At(r, c) = static_cast<float>(4 * r + c + 1);
        viewToProjection.At(r, c) = static_cast<float>(4 * r + c + 20);
      }
    camera->AddChild(std::make_unique<CConstant<CMatrixValue<4, 4, 4>>>(
        "ViewToWorldSpace", viewToWorld));
    camera->AddChild(std::make_unique<CConstant<CMatrixValue<4, 4, 4>>>(
        "ViewToProjectionSpace", viewToProjection));
    Camera = camera.get();
    raw->AddChild(std::move(camera));

    auto renderer = std::make_unique<CRenderer>("Renderer");
    renderer->AddReferenceString("Device", "/Engine/Device");
    renderer->AddReferenceString("BatchSet", "/Engine/Tree");
    renderer->AddReferenceString("ShaderOutputBinding", "/Engine/Binding");
    renderer->AddReferenceString("BackgroundColor", "/Engine/Background");
    renderer->AddReferenceString("ConstantManager", "/Engine/ConstantManager");
    renderer->AddReferenceString("Camera", "/Engine/Camera");
    Renderer = renderer.get();
    raw->AddChild(std::move(renderer));
  }

  // Compiles the manager and registers the whole batch tree.
  bool Prepare() {
    if (ContextOf(Manager)->RaiseState(ORVCS_COMPILED) != ORVCS_COMPILED ||
        ContextOf(Constants)->RaiseState(ORVCS_COMPILED) != ORVCS_COMPILED ||
        ContextOf(Camera)->RaiseState(ORVCS_COMPILED) != ORVCS_COMPILED)
      return false;
    for (const SChildEntry &group : Tree->GetChildren()) {
      auto *set = dynamic_cast<CParentComponent *>(group.Child);
      if (!set)
        continue;
      if (ContextOf(set)->RaiseState(ORVCS_REGISTERED) != ORVCS_REGISTERED)
        return false;
      for (const SChildEntry &leaf : set->GetChildren())
        if (dynamic_cast<CFakeLeafBatchSet *>(leaf.Child) &&
            ContextOf(leaf.Child)->RaiseState(ORVCS_REGISTERED) !=
                ORVCS_REGISTERED)
          return false;
    }
    for (const SChildEntry &group : Tree->GetChildren()) {
      auto *set = dynamic_cast<CParentComponent *>(group.Child);
      if (!set || set->GetChildren().empty())
        continue;
      auto *context = dynamic_cast<CBatchSetContext *>(ContextOf(set));
      auto *leaf = dynamic_cast<CBatchSetContext *>(
          ContextOf(set->GetChildren().front().Child));
      if (!context || !leaf)
        return false;
      FirstLeaves.emplace_back(context, leaf);
    }
    Gather = dynamic_cast<CBatchSetContext *>(ContextOf(Tree));
    RendererContext = dynamic_cast<CRendererContext *>(ContextOf(Renderer));
    return Gather && RendererContext &&
           RendererContext->GetState() == ORVCS_COMPILED;
  }

  // True when the manager's camera constants read as the camera's values.
  bool CameraReachedTheManager() const {
    for (const char *name : {"ViewToWorldSpace", "ViewToProjectionSpace"}) {
      const CValue *written = ValueOf(Constants, name);
      const CValue *own = ValueOf(Camera, name);
      if (!written || !own || written->ToString() != own->ToString())
        return false;
    }
    return true;
  }
  static const CValue *ValueOf(const CParentComponent *parent,
                               const std::string &name) {
    for (const SChildEntry &entry : parent->GetChildren())
      if (entry.Name == name)
        if (const auto *constant =
                dynamic_cast<const CConstant<CMatrixValue<4, 4, 4>> *>(
                    entry.Child))
          return constant->GetValue();
    return nullptr;
  }

  CRoot Root;
  CRenderTargetManager *Manager = nullptr;
  CConstantManager *Constants = nullptr;
  CTestCamera *Camera = nullptr;
  CSimpleBatchSet *Tree = nullptr;
  CRenderer *Renderer = nullptr;
  CBatchSetContext *Gather = nullptr;
  CRendererContext *RendererContext = nullptr;
  std::vector<char> Storage = std::vector<char>(kLeaves);
  std::vector<CBatchContext *> Batches;
  // Each group's context with its first leaf's.
  std::vector<std::pair<CBatchSetContext *, CBatchSetContext *>> FirstLeaves;
};

// Built and prepared once for all benchmarks; null when preparing failed.
SBenchTree *BenchTree() {
  static std::unique_ptr<SBenchTree> tree = [] {
    auto made = std::make_unique<SBenchTree>();
    if (!made->Prepare()) {
      std::fprintf(stderr, "The benchmark tree did not compile.\n");
      made.reset();
    }
    return made;
  }();
  return tree.get();
}

void BM_AppendPointers(benchmark::State &state) {
  std::vector<CBatchContext *> source(kLeaves);
  for (int i = 0; i < kLeaves; ++i)
    source[i] = reinterpret_cast<CBatchContext *>(&source[i]);
  std::vector<CBatchContext *> list;
  list.reserve(kLeaves);
  for (auto _ : state) {
    list.clear();
    for (CBatchContext *pointer : source)
      list.push_back(pointer);
    benchmark::DoNotOptimize(list.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AppendPointers);

// The baseline of a gather after a change: sorting as many pointers by a
// key read through them (a shuffled order, the same in every run), the
// work a batch list built again costs at least.
void BM_SortPointers(benchmark::State &state) {
  std::vector<int> keys(kLeaves);
  std::iota(keys.begin(), keys.end(), 0);
  std::shuffle(keys.begin(), keys.end(), std::mt19937(20261213u));
  std::vector<const int *> source;
  for (const int &key : keys)
    source.push_back(&key);
  std::vector<const int *> sorted;
  sorted.reserve(kLeaves);
  for (auto _ : state) {
    sorted.assign(source.begin(), source.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const int *a, const int *b) { return *a < *b; });
    benchmark::DoNotOptimize(sorted.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SortPointers);

// Gathers the tree at each iteration; with change, every group's subset
// list changes first (its first leaf leaves and joins again), as in a frame
// after the tree changed; with work, the fake back end's per-batch work
// follows on the gathered list.
void GatherTree(benchmark::State &state, bool change,
                SFakeBackEndWork *work = nullptr) {
  SBenchTree *tree = BenchTree();
  if (!tree) {
    state.SkipWithError("no tree");
    return;
  }
  std::vector<CBatchContext *> list;
  list.reserve(kLeaves);
  tree->Gather->CollectBatches(list);
  if (list != tree->Batches) {
    state.SkipWithError("the tree gathers other pointers");
    return;
  }
  for (auto _ : state) {
    if (change)
      for (const auto &[set, leaf] : tree->FirstLeaves)
        if (!set->RemoveSubset(leaf) || !set->AddSubset(leaf)) {
          state.SkipWithError("a leaf did not join its group again");
          return;
        }
    list.clear();
    tree->Gather->CollectBatches(list);
    if (work)
      work->RenderBatches(list);
    benchmark::DoNotOptimize(list.data());
    benchmark::ClobberMemory();
  }
  if (list != tree->Batches)
    state.SkipWithError("the tree gathers other pointers");
}

void BM_GatherLeaves(benchmark::State &state) { GatherTree(state, false); }
BENCHMARK(BM_GatherLeaves);

// What the kept batches cost when they are built again, against sorting as
// many pointers.
void BM_GatherLeavesAfterChange(benchmark::State &state) {
  GatherTree(state, true);
}
BENCHMARK(BM_GatherLeavesAfterChange);

// The baseline of a renderer frame: the gather and the fake back end's work
// per batch (bind, copy 256 bytes of constants, record a draw) called
// directly.
void BM_GatherAndBackEndWork(benchmark::State &state) {
  SFakeBackEndWork work;
  GatherTree(state, false, &work);
}
BENCHMARK(BM_GatherAndBackEndWork);

// A whole frame of the renderer: bind, clear, gather, draw. Fails when a
// frame after the first calls operator new.
void BM_RendererExecute(benchmark::State &state) {
  SBenchTree *tree = BenchTree();
  if (!tree) {
    state.SkipWithError("no tree");
    return;
  }
  CRendererContext *renderer = tree->RendererContext;
  if (auto *data =
          dynamic_cast<CFakeRendererData *>(renderer->GetRendererData()))
    data->Recording = false;
  if (!renderer->Execute() || renderer->GetBatches().size() != kLeaves) {
    state.SkipWithError("the first frame failed");
    return;
  }
  if (!tree->CameraReachedTheManager()) {
    state.SkipWithError("the camera's matrices did not reach the manager");
    return;
  }
  const std::size_t before = gvbench::CountedAllocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(renderer->Execute());
    benchmark::ClobberMemory();
  }
  const std::size_t news = gvbench::CountedAllocations() - before;
  state.counters["new"] = static_cast<double>(news);
  if (news != 0)
    state.SkipWithError("a frame after the first allocated");
}
BENCHMARK(BM_RendererExecute);

const bool kGatherTarget =
    gvbench::DeclareTarget("BM_GatherLeaves", "BM_AppendPointers", 4.0);
// Measured 0.17 (median of five, loaded machine, 2026-12-13), then 0.20,
// 0.25 and 0.16 (three idle runs of tools/bench.sh, 2026-12-14, load average
// below 2), then 0.341 and 0.353 (two runs of tools/bench.sh, 2026-12-15,
// load not recorded): the highest plus 30 %.
const bool kChangedGatherTarget = gvbench::DeclareTarget(
    "BM_GatherLeavesAfterChange", "BM_SortPointers", 0.46);
// A frame that allocates reports no time and fails the run; the frame is
// the gathering and the back end's work plus the renderer's own cost.
const bool kFrameTarget = gvbench::DeclareTarget(
    "BM_RendererExecute", "BM_GatherAndBackEndWork", 2.0);

} // namespace
