// ResamplingTables.h: the per-axis tables of the separable linear, cubic and
// triangle mip filters, from a source length to a target length, and the
// four-point cubic blend.
//
// Arithmetic is single precision; float-to-index conversions truncate
// toward zero unless a comment says floor.
#ifndef GV_D3D11_RESAMPLINGTABLES_H
#define GV_D3D11_RESAMPLINGTABLES_H

#include "d3d11/Float4Pixel.h"

#include <windows.h>

#include <cstdint>

// target = x0 * source[u0] + x1 * source[u1].
struct LinearTap {
  std::uint64_t u0;
  float x0;
  std::uint64_t u1;
  float x1;
};

// target = CubicBlend(source[u0], source[u1], source[u2], source[u3], x).
struct CubicTap {
  std::uint64_t u0;
  std::uint64_t u1;
  std::uint64_t u2;
  std::uint64_t u3;
  float x;
};

// Fills taps[0 .. target - 1]. Edges clamp, or wrap with `wrap`.
void BuildLinearTaps(std::uint64_t source, std::uint64_t target, bool wrap,
                     LinearTap *taps);

// Fills taps[0 .. target - 1]. Edges clamp, wrap with `wrap`, or else
// mirror with `mirror`.
void BuildCubicTaps(std::uint64_t source, std::uint64_t target, bool wrap,
                    bool mirror, CubicTap *taps);

// Cubic through p0..p3 at t in [0, 1] between p1 and p2, per channel:
// p1 at t = 0, p2 at t = 1.
SFloat4Pixel CubicBlend(const SFloat4Pixel &p0, const SFloat4Pixel &p1,
                        const SFloat4Pixel &p2, const SFloat4Pixel &p3,
                        float t);

// One contribution of a source index: the target it reaches and its weight.
struct TrianglePair {
  std::uint64_t target;
  float weight;
};

// For every source index in order, the list of targets it contributes to,
// held in one block that is reused by later builds while it is large
// enough. Each entry is a header slot (whose `target` is the pair count)
// followed by its pairs.
class TriangleWeights {
public:
  TriangleWeights() = default;
  ~TriangleWeights() { delete[] m_slots; }
  TriangleWeights(const TriangleWeights &) = delete;
  TriangleWeights &operator=(const TriangleWeights &) = delete;

  // The entry of source index 0; step with Next.
  const TrianglePair *First() const { return m_slots; }
  static std::uint64_t Count(const TrianglePair *entry) {
    return entry->target;
  }
  static const TrianglePair *Pairs(const TrianglePair *entry) {
    return entry + 1;
  }
  static const TrianglePair *Next(const TrianglePair *entry) {
    return entry + 1 + entry->target;
  }

  // Slots the block can hold; a rebuild that fits allocates nothing.
  std::uint64_t Capacity() const { return m_capacity; }

private:
  friend HRESULT BuildTriangleWeights(std::uint64_t, std::uint64_t, bool,
                                      TriangleWeights &);

  TrianglePair *m_slots = nullptr;
  std::uint64_t m_capacity = 0;
  std::uint64_t m_used = 0;
};

// Builds the tent-filter weights from `source` to `target` samples into
// `table`, reusing its block when large enough. E_INVALIDARG for a zero
// length, E_OUTOFMEMORY when the block cannot be had, E_FAIL should the
// pairs exceed the room computed for them.
HRESULT BuildTriangleWeights(std::uint64_t source, std::uint64_t target,
                             bool wrap, TriangleWeights &table);

#endif
