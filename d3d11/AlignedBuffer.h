// AlignedBuffer.h: 16-byte aligned allocations of mip-chain generation and
// the checked size arithmetic that guards them.
#ifndef GV_D3D11_ALIGNEDBUFFER_H
#define GV_D3D11_ALIGNEDBUFFER_H

#include "d3d11/Float4Pixel.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

// a * b and a + b, false when the result does not fit in 64 bits.
inline bool CheckedMultiply(std::uint64_t a, std::uint64_t b,
                            std::uint64_t *result) {
  return !__builtin_mul_overflow(a, b, result);
}
inline bool CheckedAdd(std::uint64_t a, std::uint64_t b,
                       std::uint64_t *result) {
  return !__builtin_add_overflow(a, b, result);
}

// `bytes` rounded up to a multiple of 16 (at least 16) and allocated on a
// 16-byte boundary; null when the size cannot be held. Free with std::free.
inline void *AllocateAligned16(std::uint64_t bytes) {
  if (bytes > SIZE_MAX - 15)
    return nullptr;
  const std::size_t rounded = bytes == 0 ? 16 : (bytes + 15) & ~std::size_t(15);
  return std::aligned_alloc(16, rounded);
}

struct SFreeDeleter {
  void operator()(void *memory) const { std::free(memory); }
};

// An owned run of four-float pixels on a 16-byte boundary.
using PixelBuffer = std::unique_ptr<SFloat4Pixel[], SFreeDeleter>;

// `count` pixels, uninitialised; null when the size overflows or the
// allocation fails.
inline PixelBuffer AllocatePixels(std::uint64_t count) {
  std::uint64_t bytes;
  if (!CheckedMultiply(count, sizeof(SFloat4Pixel), &bytes))
    return nullptr;
  return PixelBuffer(static_cast<SFloat4Pixel *>(AllocateAligned16(bytes)));
}

#endif
