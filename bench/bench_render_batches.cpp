// bench_render_batches.cpp: one gather of a material batch set over 100
// model batch sets of 10 parts each (1,000 batches with shuffled subset
// indices), against copying 1,000 pointers into a reserved vector and
// sorting them by an int key read from an array.
#include "bench/harness/BenchHarness.h"

#include "render/Batch.h"
#include "render/MaterialBatchSet.h"
#include "render/ModelBatchSet.h"

#include "framework/Constant.h"
#include "framework/Define.h"
#include "framework/PersistentContextPath.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kModels = 100;
constexpr int kParts = 10;
constexpr int kBatches = kModels * kParts;

// A batch without geometry: its compile succeeds with something to draw.
class CBenchBatchContext : public CBatchContext {
public:
  bool DoCompile() override {
    SetCompiled(nullptr, nullptr, nullptr, false);
    return true;
  }
};

// The batch-set bindings, four unused ones and "SubsetIndex" as number 7,
// where a batch has it.
class CBenchBatch : public CBatchSet {
public:
  explicit CBenchBatch(const std::string &name) : CBatchSet(name) {}
  const CBindingTable &GetBindingTable() const override {
    static CBenchBatchTable table;
    return table;
  }
  CContext *CreateContext() override { return new CBenchBatchContext(); }

private:
  class CBenchBatchTable : public CBindingTable {
  public:
    CBenchBatchTable()
        : CBindingTable(&CBatchSet::GetStaticBindingTable()),
          SubsetIndex("SubsetIndex", true, ORVCS_COMPILED, false) {
      for (int i = 0; i < 4; ++i)
        AddBinding(new CContextBinding("Unused" + std::to_string(i), true,
                                       ORVCS_COMPILED, false));
      AddBinding(&SubsetIndex);
    }
    CTypedBinding<CContext, CDefine<CScalarValue<1>>> SubsetIndex;
  };
};

CContext *ContextOf(CComponent *component) {
  return CPersistentContextPath(component).FindContext(true);
}

void RegisterAll(CComponent *component) {
  if (dynamic_cast<CBatchSet *>(component) &&
      ContextOf(component)->RaiseState(ORVCS_REGISTERED) != ORVCS_REGISTERED) {
    std::cerr << "not registered: " << component->GetName() << "\n";
    std::abort();
  }
  if (auto *parent = dynamic_cast<CParentComponent *>(component))
    for (const SChildEntry &child : parent->GetChildren())
      RegisterAll(child.Child);
}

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
      auto model = std::make_unique<CModelBatchSet>("Model" + std::to_string(m));
      model->AddReferenceString("Superset", "Parent");
      for (int p = 0; p < kParts; ++p) {
        auto part =
            std::make_unique<CModelPartBatchSet>(1, "Part" + std::to_string(p));
        part->AddReferenceString("Superset", "Parent");
        part->AddReferenceString("LODIndex", "/LODIndex");
        auto lod = std::make_unique<CModelLODBatchSet>(1, "LOD0");
        lod->AddReferenceString("Superset", "Parent");
        lod->AddReferenceString("FrameIndex", "/FrameIndex");
        auto batch = std::make_unique<CBenchBatch>("Frame0");
        batch->AddReferenceString("Superset", "Parent");
        CScalarValue<1> index;
        index.Get() = indices[static_cast<std::size_t>(m * kParts + p)];
        batch->AddChild(
            std::make_unique<CDefine<CScalarValue<1>>>("SubsetIndex", index));
        lod->AddChild(std::move(batch));
        part->AddChild(std::move(lod));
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

void BM_MaterialGatherAndSort(benchmark::State &state) {
  SScene scene;
  RegisterAll(scene.Material);
  auto *context = static_cast<CBatchSetContext *>(ContextOf(scene.Material));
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
    std::sort(sorted.begin(), sorted.end(),
              [](const std::int32_t *a, const std::int32_t *b) {
                return *a < *b;
              });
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
