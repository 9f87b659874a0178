// AllocationCounter.h: counts the calls of the global operator new, so that
// a benchmark can show that its hot path allocates nothing. Linking a
// benchmark that calls CountedAllocations replaces every form of the global
// operator new and delete for the whole process, the engine library
// included.
#ifndef GV_BENCH_HARNESS_ALLOCATIONCOUNTER_H
#define GV_BENCH_HARNESS_ALLOCATIONCOUNTER_H

#include <benchmark/benchmark.h>

#include <cstddef>

namespace gvbench {

// Calls of the global operator new (every form) since the process started.
// Single-threaded use: the count is a plain number.
std::size_t CountedAllocations();

// The benchmark's loop, one call of step per iteration, with the mean
// number of allocations per iteration as the counter "allocations"; the
// benchmark fails with the fault text when the steps allocated at all.
template <class F>
void RunWithoutAllocations(benchmark::State &state, F step, const char *fault) {
  std::size_t allocations = 0;
  for (auto _ : state) {
    const std::size_t before = CountedAllocations();
    step();
    allocations += CountedAllocations() - before;
    benchmark::ClobberMemory();
  }
  state.counters["allocations"] = benchmark::Counter(
      static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  if (allocations != 0)
    state.SkipWithError(fault);
}

} // namespace gvbench

#endif
