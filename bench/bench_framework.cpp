// bench_framework.cpp: start-up of a component tree: N components that
// require registration, each binding its own child, spread over folders of
// a few hundred children, built in one update scope, registered when the
// scope closes, then deleted. A frame's worth of queued updates: 1,000
// registered contexts marked changed (queued to go down to resolved) in one
// scope and raised to registered again when it closes, against a loop that
// lowers and raises 1,000 contexts of the same kind that need no
// registration directly (the same decompile, compile and dependencies,
// without the queue and the registration step).
#include "bench/harness/BenchHarness.h"

#include "framework/BindingTable.h"
#include "framework/Context.h"
#include "framework/ContextBinding.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "tests/support/ContextTree.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFolderSize = 250;

class CBenchDevice : public CPlainParentComponent {
public:
  explicit CBenchDevice(const std::string &name, bool registered = true)
      : CPlainParentComponent(name), m_bRegistered(registered) {}
  bool RequiresRegistration() const override { return m_bRegistered; }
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
  bool m_bRegistered;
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

constexpr int kChangedContexts = 1000;

// Folder "Registered" of 1,000 registered devices and folder "Plain" of
// 1,000 devices of the same kind that need no registration, all compiled
// with their dependencies.
class CUpdateTree {
public:
  CUpdateTree() {
    {
      CUpdateScope scope;
      for (bool registered : {true, false}) {
        auto *folder = testsupport::AddChildTo(
            m_root, std::make_unique<CPlainParentComponent>(
                        registered ? "Registered" : "Plain"));
        for (int i = 0; i < kChangedContexts; ++i) {
          auto device = std::make_unique<CBenchDevice>(
              "Device" + std::to_string(i), registered);
          device->AddChild(std::make_unique<CPlainParentComponent>("Config"));
          (registered ? m_vRegistered : m_vPlain)
              .push_back(testsupport::AddChildTo(*folder, std::move(device)));
        }
      }
    }
    for (CComponent *device : m_vPlain)
      Context(device)->RaiseState(ORVCS_DEPENDENCIES_COMPILED);
  }
  CContext *Context(CComponent *component) {
    return testsupport::ContextOf(component);
  }
  // The contexts, made on the first call.
  std::vector<CContext *> Registered() { return Contexts(m_vRegistered); }
  std::vector<CContext *> Plain() { return Contexts(m_vPlain); }

private:
  std::vector<CContext *> Contexts(const std::vector<CBenchDevice *> &devices) {
    std::vector<CContext *> contexts;
    for (CBenchDevice *device : devices)
      contexts.push_back(Context(device));
    return contexts;
  }

  CRoot m_root{"Root"};
  std::vector<CBenchDevice *> m_vRegistered;
  std::vector<CBenchDevice *> m_vPlain;
};

CUpdateTree &UpdateTree() {
  static CUpdateTree tree;
  return tree;
}

void BM_QueueThousandChanges(benchmark::State &state) {
  const std::vector<CContext *> contexts = UpdateTree().Registered();
  for (auto _ : state) {
    CUpdateScope scope;
    for (CContext *context : contexts)
      QueueStateUpdate(context, ORVCS_RESOLVED);
  }
  for (CContext *context : contexts)
    if (context->GetState() != ORVCS_REGISTERED) {
      state.SkipWithError("a queued context was not registered again");
      break;
    }
}
BENCHMARK(BM_QueueThousandChanges)->Unit(benchmark::kMicrosecond);

void BM_LowerAndRaiseThousandDirectly(benchmark::State &state) {
  const std::vector<CContext *> contexts = UpdateTree().Plain();
  for (auto _ : state)
    for (CContext *context : contexts) {
      context->LowerState(ORVCS_RESOLVED);
      context->RaiseState(ORVCS_DEPENDENCIES_COMPILED);
    }
  for (CContext *context : contexts)
    if (context->GetState() != ORVCS_DEPENDENCIES_COMPILED) {
      state.SkipWithError("a context was not raised again");
      break;
    }
}
BENCHMARK(BM_LowerAndRaiseThousandDirectly)->Unit(benchmark::kMicrosecond);

// Measured 10.6 to 14.1 (medians of five, seven runs, 2026-12-13, release
// build, load average 25 on 8 cores; CPU time 1.0-1.3 ms against 0.09-0.16
// ms) plus 30 %. The queue finds each place by its path (a name lookup per
// step, twice), keeps its tasks in a set ordered by path and builds the path
// again when a registered context is lowered and registered; the direct
// loop does none of that. The former 1.2 was set against a baseline that
// spent most of its time emptying the update manager's index at each of
// its 1,000 scope closes.
const bool g_queueTarget = gvbench::DeclareTarget(
    "BM_QueueThousandChanges", "BM_LowerAndRaiseThousandDirectly", 17.0);

// Twice the contexts in about twice the time: measured 2.43, 2.35 and 2.43
// (medians of five, three idle runs of tools/bench.sh, 2026-12-14, load average
// below 2). A cost that grows with the square of the count reads 4.
const bool g_scalingTarget = gvbench::DeclareTarget(
    "BM_BuildRegisterDelete/20000", "BM_BuildRegisterDelete/10000", 3.0);

} // namespace
