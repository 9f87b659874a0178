// bench_framework.cpp: start-up of a component tree: N components that
// require registration, each binding its own child, spread over folders of
// a few hundred children, built in one update scope, registered when the
// scope closes, then deleted.
#include "bench/harness/BenchHarness.h"

#include "framework/BindingTable.h"
#include "framework/Context.h"
#include "framework/ContextBinding.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int kFolderSize = 250;

class CBenchDevice : public CPlainParentComponent {
public:
  explicit CBenchDevice(const std::string &name)
      : CPlainParentComponent(name) {}
  bool RequiresRegistration() const override { return true; }
  const CBindingTable &GetBindingTable() const override {
    return GetStaticBindingTable();
  }
  static CBindingTable &GetStaticBindingTable() {
    static CBenchDeviceTable table;
    return table;
  }

private:
  class CBenchDeviceTable : public CBindingTable {
  public:
    CBenchDeviceTable()
        : CBindingTable(&CComponent::GetStaticBindingTable()),
          Config("Config", false, ORVCS_COMPILED, false) {
      AddBinding(&Config);
    }
    CContextBinding Config;
  };
};

void BM_BuildRegisterDelete(benchmark::State &state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto root = std::make_unique<CRoot>("Root");
    {
      CUpdateScope scope;
      auto *engine = new CPlainParentComponent("Engine");
      root->AddChildPointer(engine);
      for (int folderIndex = 0; folderIndex * kFolderSize < count;
           ++folderIndex) {
        auto *folder =
            new CPlainParentComponent("Folder" + std::to_string(folderIndex));
        engine->AddChildPointer(folder);
        for (int i = folderIndex * kFolderSize;
             i < count && i < (folderIndex + 1) * kFolderSize; ++i) {
          auto device =
              std::make_unique<CBenchDevice>("Device" + std::to_string(i));
          device->AddChild(std::make_unique<CPlainParentComponent>("Config"));
          folder->AddChild(std::move(device));
        }
      }
    }
    benchmark::DoNotOptimize(root->GetChildren().data());
    root.reset();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_BuildRegisterDelete)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);

const bool g_scalingTarget = gvbench::DeclareTarget(
    "BM_BuildRegisterDelete/20000", "BM_BuildRegisterDelete/10000", 2.5);

} // namespace
