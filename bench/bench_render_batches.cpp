// bench_render_batches.cpp: one gather of a material batch set over 100
// model batch sets of 10 parts each (1,000 batches with shuffled subset
// indices), against copying 1,000 pointers into a reserved vector and
// sorting them by an int key read from an array.
#include "bench/harness/BenchHarness.h"

#include "render/Batch.h"
#include "render/MaterialBatchSet.h"
#include "render/ModelBatchSet.h"

#include "tests/render/fakes/FakeBatch.h"
#include "tests/render/fakes/FakeModelPart.h"
#include "tests/support/ContextTree.h"

#include "framework/Constant.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kModels = 100;
constexpr int kParts = 10;
constexpr int kBatches = kModels * kParts;

using testsupport::ContextOf;

// The shuffled indices 0 ... kBatches - 1, the same in every run.
std::vector<std::int32_t> ShuffledIndices() {
  std::vector<std::int32_t> indices(kBatches);
  std::iota(indices.begin(), indices.end(), 0);
  std::shuffle(indices.begin(), indices.end(), std::mt19937(20261212u));
  return indices;
}

// The material batch set "/Material" with its models "Model<m>", parts
// "Part<p>", one level of detail and one frame each; every batch has its
// own "SubsetIndex" define.
struct SScene {
  SScene() : Root("Root") {
    const std::vector<std::int32_t> indices = ShuffledIndices();
    CUpdateScope scope;
    Root.AddChild(std::make_unique<CConstant<CScalarValue<1>>>("LODIndex"));
    Root.AddChild(std::make_unique<CConstant<CScalarValue<1>>>("FrameIndex"));
    auto material = std::make_unique<CModelMaterialBatchSet>("Material");
    for (int m = 0; m < kModels; ++m) {
      auto model =
          std::make_unique<CModelBatchSet>("Model" + std::to_string(m));
      model->AddReferenceString("Superset", "Parent");
      for (int p = 0; p < kParts; ++p) {
        auto part = MakeFakeModelPart("Part" + std::to_string(p), 1, 1);
        AddFakeSubsetIndex(*part,
                           indices[static_cast<std::size_t>(m * kParts + p)]);
        model->AddChild(std::move(part));
      }
      material->AddChild(std::move(model));
    }
    Material = material.get();
    Root.AddChild(std::move(material));
  }

  CRoot Root;
  CModelMaterialBatchSet *Material = nullptr;
};

// The scene, made and registered once per process, so that every
// repetition gathers the same contexts at the same addresses. A scene made
// anew for each repetition took the blocks its predecessor freed, in
// whatever order they lay, and the gather, a cache miss at each context it
// reads, took 11 us in some repetitions and 22 us in others of one process.
struct SRegisteredScene {
  SScene Scene;
  std::string Failed = RegisterBatchSets(Scene.Material);
};

void BM_MaterialGatherAndSort(benchmark::State &state) {
  static SRegisteredScene registered;
  if (!registered.Failed.empty()) {
    state.SkipWithError(("not registered: " + registered.Failed).c_str());
    return;
  }
  auto *context =
      static_cast<CBatchSetContext *>(ContextOf(registered.Scene.Material));
  std::vector<CBatchContext *> batches;
  batches.reserve(kBatches);
  context->CollectBatches(batches);
  if (batches.size() != static_cast<std::size_t>(kBatches)) {
    state.SkipWithError("the scene gathers the wrong number of batches");
    return;
  }
  for (auto _ : state) {
    batches.clear();
    context->CollectBatches(batches);
    benchmark::DoNotOptimize(batches.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          kBatches);
}
BENCHMARK(BM_MaterialGatherAndSort)->Unit(benchmark::kMicrosecond);

void BM_CopyAndSortPointers(benchmark::State &state) {
  const std::vector<std::int32_t> keys = ShuffledIndices();
  std::vector<const std::int32_t *> source;
  for (const std::int32_t &key : keys)
    source.push_back(&key);
  std::vector<const std::int32_t *> sorted;
  sorted.reserve(kBatches);
  for (auto _ : state) {
    sorted.assign(source.begin(), source.end());
    std::sort(
        sorted.begin(), sorted.end(),
        [](const std::int32_t *a, const std::int32_t *b) { return *a < *b; });
    benchmark::DoNotOptimize(sorted.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          kBatches);
}
BENCHMARK(BM_CopyAndSortPointers)->Unit(benchmark::kMicrosecond);

const bool g_gatherTarget = gvbench::DeclareTarget(
    "BM_MaterialGatherAndSort", "BM_CopyAndSortPointers", 3.0);

} // namespace
