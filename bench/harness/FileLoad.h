// FileLoad.h: what the benchmarks of file loading share: a tree whose file
// components read through the working directory, one load of a file
// through such a component, and the baseline that reads the file's bytes.
#ifndef GV_BENCH_HARNESS_FILELOAD_H
#define GV_BENCH_HARNESS_FILELOAD_H

#include "framework/ParentComponent.h"
#include "framework/Root.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

class CContext;

namespace gvbench {

// A root with "/Resource/WorkingDirectory"; file components go beside the
// directory and open their files through it.
class CFileComponentTree {
public:
  // Builds the tree in an update scope of its own.
  CFileComponentTree();
  ~CFileComponentTree();

  // Adds the component under "/Resource", its reference "Directory" naming
  // the working directory, and returns it. Call inside an update scope.
  CParentComponent *Add(std::unique_ptr<CParentComponent> component);

private:
  CRoot m_root{"Root"};
  CParentComponent *m_pResource = nullptr;
};

// Loads the file of `path` once per iteration: compiles the context, then
// lowers it to resolved, which gives the loaded data back. A failed compile
// skips the benchmark with "<what> did not compile". Reports the file's
// bytes.
void LoadThroughContext(benchmark::State &state, CContext *context,
                        const std::string &path, const std::string &what);

// Reads the file's bytes into a new buffer of its size once per iteration:
// the baseline of a load. Reports the bytes.
void ReadFileBytes(benchmark::State &state, const std::string &path);

} // namespace gvbench

#endif
