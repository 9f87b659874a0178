// AllocationCounter.cpp: the replaced global operator new and delete, over
// malloc and free, counting every new.
#include "bench/harness/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

// Sends the program's heap requests to the C allocator and tallies them on the way. The throwing
// forms of new go through two helpers, one of them for over-aligned types, while the nothrow forms
// call malloc themselves. The tally rises before memory is asked for, so a failed request counts
// too, and deletes leave it alone: it is a running total, not the number of live blocks.
std::size_t g_nNew = 0;

void *Allocate(std::size_t size) {
  ++g_nNew;
  // malloc(0) may return null, which would read as a failure here, so an empty request takes one
  // byte.
  if (void *memory = std::malloc(size ? size : 1))
    return memory;
  throw std::bad_alloc();
}

void *AllocateAligned(std::size_t size, std::align_val_t alignment) {
  ++g_nNew;
  const std::size_t align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a multiple of the alignment: 20 bytes at 16 become (20 + 15) / 16 * 16 =
  // 32. Size 0 stays 0 and takes one whole alignment unit below.
  const std::size_t rounded = (size + align - 1) / align * align;
  if (void *memory = std::aligned_alloc(align, rounded ? rounded : align))
    return memory;
  throw std::bad_alloc();
}

} // namespace

namespace gvbench {

std::size_t CountedAllocations() { return g_nNew; }

} // namespace gvbench

void *operator new(std::size_t size) { return Allocate(size); }
void *operator new[](std::size_t size) { return Allocate(size); }
void *operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}
void *operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}
// Does not go through Allocate, whose bad_alloc would end the program at noexcept; failure comes
// back as null.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  ++g_nNew;
  return std::malloc(size ? size : 1);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  ++g_nNew;
  return std::malloc(size ? size : 1);
}
void operator delete(void *memory) noexcept { std::free(memory); }
void operator delete(void *memory, const std::nothrow_t &) noexcept {
  std::free(memory);
}
void operator delete[](void *memory, const std::nothrow_t &) noexcept {
  std::free(memory);
}
void operator delete[](void *memory) noexcept { std::free(memory); }
void operator delete(void *memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void *memory, std::size_t) noexcept {
  std::free(memory);
}
// free also takes blocks from aligned_alloc, so the alignment is not needed.
void operator delete(void *memory, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete[](void *memory, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete(void *memory, std::size_t, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete[](void *memory, std::size_t, std::align_val_t) noexcept {
  std::free(memory);
}
