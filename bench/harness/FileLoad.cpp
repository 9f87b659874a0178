// FileLoad.cpp: the tree, the load and the read of the file benchmarks.
#include "bench/harness/FileLoad.h"

#include "bench/harness/BenchHarness.h"

#include "application/Directory.h"

#include "framework/Context.h"
#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include <filesystem>
#include <fstream>

namespace gvbench {

CFileComponentTree::CFileComponentTree() {
  CUpdateScope scope;
  auto resource = std::make_unique<CPlainParentComponent>("Resource");
  resource->AddChild(std::make_unique<CWorkingDirectory>());
  // The plain pointer is taken before the move; it stays usable because m_root owns the component
  // from then on.
  m_pResource = resource.get();
  m_root.AddChild(std::move(resource));
}

CFileComponentTree::~CFileComponentTree() = default;

CParentComponent *
CFileComponentTree::Add(std::unique_ptr<CParentComponent> component) {
  component->AddReferenceString("Directory", "/Resource/WorkingDirectory");
  CParentComponent *added = component.get();
  m_pResource->AddChild(std::move(component));
  return added;
}

void LoadThroughContext(benchmark::State &state, CContext *context,
                        const std::string &path, const std::string &what) {
  for (auto _ : state) {
    // RaiseState returns the state actually reached, so anything other than compiled counts as a
    // failure and ends the loop.
    if (context->RaiseState(ORVCS_COMPILED) != ORVCS_COMPILED) {
      const std::string error = what + " did not compile";
      state.SkipWithError(error.c_str());
      break;
    }
    // Without this step the context would still be compiled in the next iteration, and the raise
    // would have nothing to load.
    context->LowerState(ORVCS_RESOLVED);
  }
  SetBytes(state, std::filesystem::file_size(path));
}

void ReadFileBytes(benchmark::State &state, const std::string &path) {
  const std::size_t bytes = std::filesystem::file_size(path);
  for (auto _ : state) {
    std::ifstream file(path, std::ios::binary);
    // The buffer is left uninitialised so that zero-filling does not add to the measured read.
    auto buffer = std::make_unique_for_overwrite<char[]>(bytes);
    file.read(buffer.get(), static_cast<std::streamsize>(bytes));
    // These two calls keep the compiler from dropping the read, whose result is otherwise unused.
    benchmark::DoNotOptimize(buffer.get());
    benchmark::ClobberMemory();
  }
  SetBytes(state, bytes);
}

} // namespace gvbench
