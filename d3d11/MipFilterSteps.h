// MipFilterSteps.h: single-level steps shared by the 2D filters and by the
// 3D filters once a volume is one slice deep, the row access they decode
// and encode through, and the pool of accumulation buffers of the triangle
// filters.
#ifndef GV_D3D11_MIPFILTERSTEPS_H
#define GV_D3D11_MIPFILTERSTEPS_H

#include "d3d11/AlignedBuffer.h"
#include "d3d11/MipFilterFlags.h"
#include "d3d11/MipImageSet.h"
#include "d3d11/ResamplingTables.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <new>

// Length of the next level along an axis.
inline std::uint64_t HalveExtent(std::uint64_t extent) {
  return extent > 1 ? extent / 2 : 1;
}

inline bool IsPowerOfTwo(std::uint64_t value) {
  return value != 0 && (value & (value - 1)) == 0;
}

// `count` pixel rows of `width` pixels each, in one block.
struct SRowBuffers {
  PixelBuffer block;
  SFloat4Pixel *Row(std::uint64_t index, std::uint64_t width) const {
    return block.get() + index * width;
  }
};

inline bool AllocateRows(std::uint64_t count, std::uint64_t width,
                  SRowBuffers *rows) {
  std::uint64_t pixels;
  if (!CheckedMultiply(count, width, &pixels))
    return false;
  rows->block = AllocatePixels(pixels);
  return rows->block != nullptr;
}

// `count` tap records, uninitialised; null when they cannot be had.
template <class T> std::unique_ptr<T[]> AllocateTaps(std::uint64_t count) {
  if (count > SIZE_MAX / sizeof(T))
    return nullptr;
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// One level of one image: where it is read from and written to.
struct SLevelStep {
  const MipImage *source;
  const MipImage *target;
  std::uint64_t width;  // source size
  std::uint64_t height;
  std::uint64_t nwidth; // target size
  std::uint64_t nheight;
};

// Row `row` of `image` into `width` pixels, through the sRGB-aware codec
// (`linear`) or the plain one.
bool DecodeImageRow(const MipImage &image, std::uint64_t row,
                    std::uint64_t width, MipFilterFlags flags,
                    SFloat4Pixel *pixels);
bool DecodeImageRowPlain(const MipImage &image, std::uint64_t row,
                         std::uint64_t width, SFloat4Pixel *pixels);
// `width` pixels into row `row` of `image`; `pixels` may change (sRGB).
bool EncodeImageRow(const MipImage &image, std::uint64_t row,
                    std::uint64_t width, MipFilterFlags flags,
                    SFloat4Pixel *pixels);
bool EncodeImageRowPlain(const MipImage &image, std::uint64_t row,
                         std::uint64_t width, const SFloat4Pixel *pixels);

// The steps below return S_OK or E_FAIL (a codec failure). Buffers hold at
// least the source width in pixels.
HRESULT PointStep(const SLevelStep &step, SFloat4Pixel *sourceRow,
                  SFloat4Pixel *targetRow);
HRESULT BoxStep(const SLevelStep &step, MipFilterFlags flags,
                SFloat4Pixel *rowA, SFloat4Pixel *rowB,
                SFloat4Pixel *targetRow);
// Taps must hold nwidth and nheight entries.
HRESULT LinearStep(const SLevelStep &step, MipFilterFlags flags,
                   LinearTap *xTaps, LinearTap *yTaps, SFloat4Pixel *slots[2],
                   SFloat4Pixel *targetRow);
HRESULT CubicStep(const SLevelStep &step, MipFilterFlags flags,
                  CubicTap *xTaps, CubicTap *yTaps, SFloat4Pixel *slots[4],
                  SFloat4Pixel *targetRow);

// An accumulation target (a row, or a whole slice) of the triangle filters.
struct AccumulationRow {
  std::uint64_t remaining; // contributions still to come in this level
  PixelBuffer buffer;      // kept when the row goes idle, for reuse
};

// Buffers of idle accumulation rows, handed to the rows that need one.
// A row in use is never in the pool, so its buffer cannot be handed away
// while it still accumulates.
class AccumulationPool {
public:
  explicit AccumulationPool(std::uint64_t rowCount) : m_count(rowCount) {}

  // False when the row array cannot be allocated.
  bool Allocate();
  AccumulationRow &operator[](std::uint64_t index) { return m_rows[index]; }

  // Collects the idle rows that hold a buffer, after the rows of a new
  // level have been counted.
  void CollectIdle();
  // Gives row `index` a zeroed buffer of `pixels` pixels when it has none,
  // taken from an idle row or allocated; false when allocation fails.
  bool Provide(std::uint64_t index, std::uint64_t pixels);
  // Row `index` is finished for this level and goes idle with its buffer.
  void Retire(std::uint64_t index);

private:
  std::uint64_t m_count;
  std::unique_ptr<AccumulationRow[]> m_rows;
  std::unique_ptr<std::uint64_t[]> m_idle; // stack of idle row indices
  std::uint64_t m_idleCount = 0;
};

// target[u] += source[x] * (weight * wx) for every pair (u, wx) of every
// source x < width in `xWeights`.
void AccumulateRow(const SFloat4Pixel *source, std::uint64_t width,
                   const TriangleWeights &xWeights, float weight,
                   SFloat4Pixel *target);

// The +0.1 alpha of the 10:10:10:2 targets of the triangle filters.
void BiasTriangleAlpha(DXGI_FORMAT format, SFloat4Pixel *pixels,
                       std::uint64_t count);

#endif
