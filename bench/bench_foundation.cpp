// bench_foundation.cpp: self-check of the harness, std::copy against memcpy.
#include "bench/harness/BenchHarness.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// Times a 64 MiB copy between two vectors and declares a target of 1.5 for it against the
// harness's memcpy baseline, naming the benchmark by string.
constexpr std::size_t kBytes = 64u << 20;

void BM_StdCopy64MiB(benchmark::State &state) {
  // Both vectors are filled here, so first-touch page faults stay outside the timed loop.
  std::vector<char> src(kBytes, 1), dst(kBytes);
  for (auto _ : state) {
    std::copy(src.begin(), src.end(), dst.begin());
    // Lets the buffer's address escape, so that the clobber below forces the copied bytes to be
    // written.
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_StdCopy64MiB)->Unit(benchmark::kMillisecond);

const bool g_copyTarget =
    gvbench::DeclareTarget("BM_StdCopy64MiB", gvbench::kMemcpyBaseline, 1.5);

} // namespace
