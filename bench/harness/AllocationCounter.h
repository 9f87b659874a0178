// AllocationCounter.h: counts the calls of the global operator new, so that
// a benchmark can show that its hot path allocates nothing. Linking a
// benchmark that calls CountedAllocations replaces every form of the global
// operator new and delete for the whole process, the engine library
// included.
#ifndef GV_BENCH_HARNESS_ALLOCATIONCOUNTER_H
#define GV_BENCH_HARNESS_ALLOCATIONCOUNTER_H

#include <cstddef>

namespace gvbench {

// Calls of the global operator new (every form) since the process started.
// Single-threaded use: the count is a plain number.
std::size_t CountedAllocations();

} // namespace gvbench

#endif
