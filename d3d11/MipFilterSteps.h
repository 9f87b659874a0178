// MipFilterSteps.h: single-level steps shared by the 2D filters and by the
// 3D filters once a volume is one slice deep, the row access they decode
// and encode through, and the pool of accumulation buffers of the triangle
// filters.
#ifndef GV_D3D11_MIPFILTERSTEPS_H
#define GV_D3D11_MIPFILTERSTEPS_H

#include "d3d11/AlignedBuffer.h"
#include "d3d11/MipFilterFlags.h"
#include "d3d11/MipImageSet.h"
#include "d3d11/PixelMath.h"
#include "d3d11/ResamplingTables.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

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
  std::uint64_t width; // source size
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

// x0 * row[u0] + x1 * row[u1].
inline Float4 Lerp(const SFloat4Pixel *row, const LinearTap &tap) {
  return LoadPixel(row[tap.u0]) * tap.x0 + LoadPixel(row[tap.u1]) * tap.x1;
}

inline SFloat4Pixel CubicAt(const SFloat4Pixel *row, const CubicTap &tap) {
  return CubicBlend(row[tap.u0], row[tap.u1], row[tap.u2], row[tap.u3], tap.x);
}

// The mark of a row slot that holds no source row.
inline constexpr std::uint64_t kNoRow = ~std::uint64_t(0);

// Makes each of the N slots hold its source row rows[k], where held[k] is
// the row slot k holds now (kNoRow: none). A wanted row that a later slot
// holds is moved over; any other is decoded by decode(row, slot). False
// when a decode fails. A slot is a row buffer, or an array of them for
// the matching rows of several slices.
template <int N, class Slot, class Decode>
bool HoldRows(const std::uint64_t *rows, std::uint64_t *held, Slot *slots,
              Decode &&decode) {
  for (int k = 0; k < N; ++k) {
    if (held[k] == rows[k])
      continue;
    int later = k + 1;
    while (later < N && held[later] != rows[k])
      ++later;
    if (later < N) {
      std::swap(slots[k], slots[later]);
      held[later] = kNoRow;
    } else if (!decode(rows[k], slots[k])) {
      return false;
    }
    held[k] = rows[k];
  }
  return true;
}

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
HRESULT CubicStep(const SLevelStep &step, MipFilterFlags flags, CubicTap *xTaps,
                  CubicTap *yTaps, SFloat4Pixel *slots[4],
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

  // Starts a level: counts the contributions each row will get from the
  // `sources` entries of `weights`, clears the `pixels` pixels of the rows
  // that keep a buffer, and collects the idle rows that hold one.
  void BeginLevel(const TriangleWeights &weights, std::uint64_t sources,
                  std::uint64_t pixels);
  // Gives row `index` a zeroed buffer of `pixels` pixels when it has none,
  // taken from an idle row or allocated; false when allocation fails.
  bool Provide(std::uint64_t index, std::uint64_t pixels);
  // Row `index` is finished for this level and goes idle with its buffer.
  void Retire(std::uint64_t index);

private:
  // Gathers the idle rows that hold a buffer, once a level is counted.
  void CollectIdle();

  std::uint64_t m_count;
  std::unique_ptr<AccumulationRow[]> m_rows;
  std::unique_ptr<std::uint64_t[]> m_idle; // stack of idle row indices
  std::uint64_t m_idleCount = 0;
};

// The x weights of a triangle level turned around: for each target u, the
// sources x that reach it with their weights, in increasing x. Summing a
// target's contributions in that order gives the same bits as walking the
// sources, while the sum stays in a register.
class TriangleGather {
public:
  // Rebuilds from `weights` (of `source` to `target` samples), reusing the
  // storage while it is large enough; false when it cannot be allocated.
  bool Build(const TriangleWeights &weights, std::uint64_t source,
             std::uint64_t target);

  // targets[j][u] += source[x] * (weights[j] * wx) for every u and its
  // sources, for j below `count`. Rows that take the same source row are
  // best done together: each source pixel is then read once.
  void Accumulate(const SFloat4Pixel *source, std::uint64_t count,
                  const float *weights, SFloat4Pixel *const *targets) const;

private:
  template <int Rows>
  void AccumulateRows(const SFloat4Pixel *source, const float *weights,
                      SFloat4Pixel *const *targets) const;
  // The same with eight-float vectors; false where the processor lacks
  // AVX2.
  bool AccumulateVector(const SFloat4Pixel *source, std::uint64_t count,
                        const float *weights,
                        SFloat4Pixel *const *targets) const;
  std::unique_ptr<std::uint64_t[]> m_start;   // m_targets + 1 offsets
  std::unique_ptr<std::uint64_t[]> m_sources; // of each tap
  std::unique_ptr<float[]> m_weights;         // of each tap
  std::uint64_t m_startCapacity = 0;
  std::uint64_t m_tapCapacity = 0;
  std::uint64_t m_targets = 0;
};

// Target rows that take one source row, gathered to be accumulated a few at
// a time. A row already in the batch is flushed first, so that no two
// entries of one pass write the same row.
class TriangleRowBatch {
public:
  TriangleRowBatch(const TriangleGather &gather, const SFloat4Pixel *source)
      : m_gather(gather), m_source(source) {}

  void Add(float weight, SFloat4Pixel *target) {
    if (m_count == kSize || std::find(m_targets, m_targets + m_count, target) !=
                                m_targets + m_count)
      Flush();
    m_weights[m_count] = weight;
    m_targets[m_count++] = target;
  }
  void Flush() {
    m_gather.Accumulate(m_source, m_count, m_weights, m_targets);
    m_count = 0;
  }

private:
  static constexpr std::uint64_t kSize = 4;
  const TriangleGather &m_gather;
  const SFloat4Pixel *m_source;
  float m_weights[kSize];
  SFloat4Pixel *m_targets[kSize];
  std::uint64_t m_count = 0;
};

// The +0.1 alpha of the 10:10:10:2 targets of the triangle filters.
void BiasTriangleAlpha(DXGI_FORMAT format, SFloat4Pixel *pixels,
                       std::uint64_t count);

#endif
