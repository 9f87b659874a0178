// ResamplingTables.cpp: linear and cubic taps, the cubic blend and the
// triangle weights of the own mip filters.
#include "d3d11/ResamplingTables.h"

#include "d3d11/AlignedBuffer.h"
#include "d3d11/PixelMath.h"

#include <algorithm>
#include <cmath>
#include <new>

void BuildLinearTaps(std::uint64_t source, std::uint64_t target, bool wrap,
                     LinearTap *taps) {
  const float scale = float(source) / float(target);
  const std::int64_t last = std::int64_t(source) - 1;
  for (std::uint64_t u = 0; u < target; ++u) {
    // b lies half a sample above the target's centre, so its whole part is the upper neighbour.
    // From 5 to 2 samples, u = 0 gives b = 1.75: samples 0 and 1 with weights 0.25 and 0.75.
    const float b = (float(u) + 0.5f) * scale + 0.5f;
    std::int64_t high = std::int64_t(b);
    std::int64_t low = high - 1;
    if (low < 0)
      low = wrap ? last : 0;
    if (high > last)
      high = wrap ? 0 : last;
    const float x0 = (float(high) + 1.0f) - b;
    taps[u] = {std::uint64_t(low), x0, std::uint64_t(high), 1.0f - x0};
  }
}

void BuildCubicTaps(std::uint64_t source, std::uint64_t target, bool wrap,
                    bool mirror, CubicTap *taps) {
  const float scale = float(source) / float(target);
  const std::int64_t size = std::int64_t(source);
  const std::int64_t last = size - 1;
  // Brings an index into 0..last. With 4 samples, -1 becomes 3 when wrapping and 0 when mirroring;
  // 5 becomes 1 or 2. The index is folded once, so the final clamp also catches what a very short
  // source leaves outside.
  auto bound = [&](std::int64_t i) {
    if (wrap) {
      if (i < 0)
        i += size;
      else if (i > last)
        i -= size;
    } else if (mirror) {
      if (i < 0)
        i = -1 - i;
      else if (i > last)
        i = 2 * size - 1 - i;
    }
    i = std::min(i, last);
    return std::uint64_t(std::max<std::int64_t>(i, 0));
  };
  for (std::uint64_t u = 0; u < target; ++u) {
    const float b = (float(u) + 0.5f) * scale - 0.5f;
    const std::uint64_t u1 = bound(std::int64_t(b));
    const std::int64_t centre = std::int64_t(u1);
    // The neighbours count from the bounded centre. From 8 to 4 samples with mirroring, u = 3
    // gives b = 6.5: samples 5, 6, 7, 7 and x = 0.5.
    taps[u] = {bound(centre - 1), u1, bound(centre + 1), bound(centre + 2),
               b - float(u1)};
  }
}

// Evaluates the cubic that passes through the four points at t = -1, 0, 1 and 2, built from
// differences to p1. It can overshoot its inputs: 0, 1, 1, 0 at t = 0.5 gives 1.125.
SFloat4Pixel CubicBlend(const SFloat4Pixel &p0, const SFloat4Pixel &p1,
                        const SFloat4Pixel &p2, const SFloat4Pixel &p3,
                        float t) {
  const float sixth = 0.16666667f;
  const float third = 0.33333334f;
  const Float4 a0 = LoadPixel(p1);
  const Float4 d0 = LoadPixel(p0) - a0;
  const Float4 d2 = LoadPixel(p2) - a0;
  const Float4 e3 = (LoadPixel(p3) - a0) * sixth;
  const Float4 a1 = (d2 - d0 * third) - e3;
  const Float4 a2 = d0 * 0.5f + d2 * 0.5f;
  const Float4 a3 = (e3 - d0 * sixth) - d2 * 0.5f;
  const float t2 = t * t;
  const float t3 = t2 * t;
  SFloat4Pixel result;
  StorePixel(result, ((a1 * t + a0) + a2 * t2) + a3 * t3);
  return result;
}

// Spreads each source sample's tent over the target cells in two halves, j = 0 rising and j = 1
// falling. From 4 to 2 samples without wrap, target 0 gets 0.5, 0.4375 and 0.0625 from sources 0,
// 1 and 2, which sum to 1.
HRESULT BuildTriangleWeights(std::uint64_t source, std::uint64_t target,
                             bool wrap, TriangleWeights &table) {
  if (source == 0 || target == 0)
    return E_INVALIDARG;
  const float scale = float(target) / float(source);
  const float inverse = 0.5f / scale;
  const float reach = wrap ? 1.0f : 0.0f;

  // Room: two slots, then per source index a header and twice the number
  // of targets its footprint can touch.
  std::uint64_t capacity = 2;
  for (std::uint64_t u = 0; u < source; ++u) {
    const float lo = (float(u) - 0.5f) * scale;
    const std::uint64_t touched =
        std::uint64_t(((lo + scale) - lo) + reach + 1.0f);
    if (!CheckedAdd(capacity, 1 + 2 * touched, &capacity))
      return E_OUTOFMEMORY;
  }
  // The block only grows. The old one is freed first, so a failed allocation leaves an empty table
  // with capacity 0, and growth invalidates entry pointers taken earlier.
  if (table.m_capacity < capacity) {
    delete[] table.m_slots;
    table.m_slots = nullptr;
    table.m_capacity = 0;
    std::uint64_t bytes;
    if (!CheckedMultiply(capacity, sizeof(TrianglePair), &bytes) ||
        bytes > SIZE_MAX)
      return E_OUTOFMEMORY;
    table.m_slots = new (std::nothrow) TrianglePair[capacity];
    if (table.m_slots == nullptr)
      return E_OUTOFMEMORY;
    table.m_capacity = capacity;
  }
  // The two leading slots of the room are the block's own header.
  const std::uint64_t room = table.m_capacity - 2;
  table.m_used = 0;

  // pending outlives a source index, but weightSum is 0 whenever a new one starts, so a leftover
  // target is never appended to the wrong entry.
  std::uint64_t pending = 0;
  float weightSum = 0.0f;
  for (std::uint64_t u = 0; u < source; ++u) {
    if (table.m_used >= room)
      return E_FAIL;
    TrianglePair *entry = &table.m_slots[table.m_used++];
    *entry = {0, 0.0f};
    auto append = [&]() {
      if (table.m_used >= room)
        return false;
      table.m_slots[table.m_used++] = {pending, weightSum};
      ++entry->target;
      return true;
    };
    for (std::uint64_t j = 0; j < 2; ++j) {
      const float s = float(u + j) - 0.5f;
      float lo = s * scale;
      float hi = lo + scale;
      if (!wrap) {
        lo = std::max(lo, 0.0f);
        hi = std::min(hi, float(target));
      }
      // Walks the target cells that this half touches. With wrap, lo can be negative, where
      // truncation would skip cell -1; that cell folds to the last target.
      for (std::int64_t k = std::int64_t(std::floor(lo)); float(k) < hi; ++k) {
        std::int64_t t = k;
        if (t < 0)
          t += std::int64_t(target);
        else if (t >= std::int64_t(target))
          t -= std::int64_t(target);
        // Pieces in the same target add up across both halves; a pair is written only once the
        // target changes.
        if (std::uint64_t(t) != pending) {
          if (weightSum > 0.00001f && !append())
            return E_FAIL;
          weightSum = 0.0f;
          pending = std::uint64_t(t);
        }
        const float d0 = std::max(float(k), lo);
        const float d1 = std::min(float(k) + 1.0f, hi);
        float weight;
        // Without wrap, the outer half of the first and last sample has no neighbour to blend
        // with, so it counts in full: 1 for j = 0, and 1 - 0 for j = 1.
        if (!wrap && s < 0.0f)
          weight = 1.0f;
        else if (!wrap && s + 1.0f >= float(source))
          weight = 0.0f;
        else
          weight = (d0 + d1) * inverse - s;
        weightSum += (d1 - d0) * (j == 0 ? weight : 1.0f - weight);
      }
    }
    // Writes the last target's pair. Sums up to 0.00001 are dropped, so an entry may hold no
    // pairs.
    if (weightSum > 0.00001f) {
      if (!append())
        return E_FAIL;
      weightSum = 0.0f;
    }
  }
  return S_OK;
}
