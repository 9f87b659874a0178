// MipFilterSteps.cpp: the point, box, linear and cubic steps of one level,
// row access through the codecs, and the triangle filters' buffer pool.
#include "d3d11/MipFilterSteps.h"

#include "d3d11/PixelMath.h"
#include "d3d11/ScanlineCodec.h"

#include "foundation/CpuFeatures.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Computes one smaller level from the level above it, a target row at a time: source rows are
// decoded to float pixels, blended, and encoded into the target image. Box, linear and cubic use
// the codec calls that take the flags, while point uses the plain ones. Linear and cubic keep
// decoded source rows in slots, so neighbouring target rows can share them. The triangle helpers
// work the other way round, adding each source row into target rows: AccumulationPool lends the
// buffers and TriangleGather does the sums, which needs its Build before any Accumulate.
const std::uint8_t *RowAddress(const MipImage &image, std::uint64_t row) {
  return image.pixels + row * image.rowPitch;
}

} // namespace

bool DecodeImageRow(const MipImage &image, std::uint64_t row,
                    std::uint64_t width, MipFilterFlags flags,
                    SFloat4Pixel *pixels) {
  return DecodePixelRowLinear(pixels, width, RowAddress(image, row),
                              image.rowPitch, image.format, flags);
}

// Takes no flags and so makes no sRGB conversion. That suits the point step, which moves pixels
// without mixing them and has no need of linear light.
bool DecodeImageRowPlain(const MipImage &image, std::uint64_t row,
                         std::uint64_t width, SFloat4Pixel *pixels) {
  return DecodePixelRow(pixels, width, RowAddress(image, row), image.rowPitch,
                        image.format);
}

bool EncodeImageRow(const MipImage &image, std::uint64_t row,
                    std::uint64_t width, MipFilterFlags flags,
                    SFloat4Pixel *pixels) {
  return EncodePixelRowLinear(image.pixels + row * image.rowPitch,
                              image.rowPitch, image.format, pixels, width,
                              flags, 0.0f);
}

bool EncodeImageRowPlain(const MipImage &image, std::uint64_t row,
                         std::uint64_t width, const SFloat4Pixel *pixels) {
  return EncodePixelRow(image.pixels + row * image.rowPitch, image.rowPitch,
                        image.format, pixels, width, 0.0f);
}

HRESULT PointStep(const SLevelStep &step, SFloat4Pixel *sourceRow,
                  SFloat4Pixel *targetRow) {
  // 16.16 positions; 64-bit because width * 65536 passes 32 bits.
  const std::uint64_t xStep = (step.width << 16) / step.nwidth;
  // The step is rounded down and starts at 0, so the position stays below the source height. From
  // 5 rows to 2 it is 163840, or 2.5 rows, and the target rows take source rows 0 and 2.
  const std::uint64_t yStep = (step.height << 16) / step.nheight;
  std::uint64_t sy = 0;
  std::uint64_t decoded = kNoRow;
  for (std::uint64_t y = 0; y < step.nheight; ++y, sy += yStep) {
    // Only whole row numbers are compared, so a source row is decoded again only when the position
    // reaches another one. kNoRow shifted down is no real row number, which forces the first
    // decode.
    if ((sy >> 16) != (decoded >> 16)) {
      if (!DecodeImageRowPlain(*step.source, sy >> 16, step.width, sourceRow))
        return E_FAIL;
      decoded = sy;
    }
    std::uint64_t sx = 0;
    for (std::uint64_t x = 0; x < step.nwidth; ++x, sx += xStep)
      targetRow[x] = sourceRow[sx >> 16];
    if (!EncodeImageRowPlain(*step.target, y, step.nwidth, targetRow))
      return E_FAIL;
  }
  return S_OK;
}

HRESULT BoxStep(const SLevelStep &step, MipFilterFlags flags,
                SFloat4Pixel *rowA, SFloat4Pixel *rowB,
                SFloat4Pixel *targetRow) {
  // Relies on target sizes being half the source, or 1, so that 2 * x + 1 and 2 * y + 1 stay
  // inside the source. At width 1 the offset is 0 and both columns are the same pixel.
  const std::uint64_t qOffset = step.width > 1 ? 1 : 0;
  for (std::uint64_t y = 0; y < step.nheight; ++y) {
    if (!DecodeImageRow(*step.source, 2 * y, step.width, flags, rowA))
      return E_FAIL;
    // With a single source row, b stays on rowA. The row then counts twice in the sum, so the
    // factor of a quarter still gives a true average of the two columns.
    const SFloat4Pixel *b = rowA;
    if (step.height > 1) {
      if (!DecodeImageRow(*step.source, 2 * y + 1, step.width, flags, rowB))
        return E_FAIL;
      b = rowB;
    }
    for (std::uint64_t x = 0; x < step.nwidth; ++x) {
      const std::uint64_t p = 2 * x;
      const std::uint64_t q = p + qOffset;
      // Float addition depends on its order, so regrouping these four terms can change the last
      // bits of the result.
      const Float4 sum =
          ((LoadPixel(rowA[p]) + LoadPixel(b[p])) + LoadPixel(rowA[q])) +
          LoadPixel(b[q]);
      StorePixel(targetRow[x], sum * 0.25f);
    }
    if (!EncodeImageRow(*step.target, y, step.nwidth, flags, targetRow))
      return E_FAIL;
  }
  return S_OK;
}

HRESULT LinearStep(const SLevelStep &step, MipFilterFlags flags,
                   LinearTap *xTaps, LinearTap *yTaps, SFloat4Pixel *slots[2],
                   SFloat4Pixel *targetRow) {
  // The taps depend on both sizes and are rebuilt for every level; only their storage is reused.
  // Wrapping is chosen separately for each axis.
  BuildLinearTaps(step.width, step.nwidth, (flags & MIP_FILTER_WRAP_U) != 0,
                  xTaps);
  BuildLinearTaps(step.height, step.nheight, (flags & MIP_FILTER_WRAP_V) != 0,
                  yTaps);
  auto decode = [&](std::uint64_t row, SFloat4Pixel *slot) {
    return DecodeImageRow(*step.source, row, step.width, flags, slot);
  };
  // The slots may still hold rows of an earlier level, so nothing in them counts as held at the
  // start.
  std::uint64_t held[2] = {kNoRow, kNoRow};
  for (std::uint64_t y = 0; y < step.nheight; ++y) {
    const LinearTap &t = yTaps[y];
    const std::uint64_t rows[2] = {t.u0, t.u1};
    // If one target row needs source rows 1 and 2 and the next needs 2 and 3, the buffer with row
    // 2 is swapped into slot 0 and only row 3 is decoded. The swap reorders the caller's slot
    // pointers, so the buffers must be reached through slots[].
    if (!HoldRows<2>(rows, held, slots, decode))
      return E_FAIL;
    for (std::uint64_t x = 0; x < step.nwidth; ++x) {
      const LinearTap &tap = xTaps[x];
      StorePixel(targetRow[x],
                 Lerp(slots[0], tap) * t.x0 + Lerp(slots[1], tap) * t.x1);
    }
    if (!EncodeImageRow(*step.target, y, step.nwidth, flags, targetRow))
      return E_FAIL;
  }
  return S_OK;
}

// Each target pixel draws on 4 x 4 source pixels: four blends along x, one in each held row, then
// one along y with the fraction of the row tap. Wrap and mirror are passed for each axis, and
// BuildCubicTaps turns them into row and column numbers, so the loops need no edge cases.
HRESULT CubicStep(const SLevelStep &step, MipFilterFlags flags, CubicTap *xTaps,
                  CubicTap *yTaps, SFloat4Pixel *slots[4],
                  SFloat4Pixel *targetRow) {
  BuildCubicTaps(step.width, step.nwidth, (flags & MIP_FILTER_WRAP_U) != 0,
                 (flags & MIP_FILTER_MIRROR_U) != 0, xTaps);
  BuildCubicTaps(step.height, step.nheight, (flags & MIP_FILTER_WRAP_V) != 0,
                 (flags & MIP_FILTER_MIRROR_V) != 0, yTaps);
  auto decode = [&](std::uint64_t row, SFloat4Pixel *slot) {
    return DecodeImageRow(*step.source, row, step.width, flags, slot);
  };
  std::uint64_t held[4] = {kNoRow, kNoRow, kNoRow, kNoRow};
  for (std::uint64_t y = 0; y < step.nheight; ++y) {
    const CubicTap &t = yTaps[y];
    const std::uint64_t rows[4] = {t.u0, t.u1, t.u2, t.u3};
    if (!HoldRows<4>(rows, held, slots, decode))
      return E_FAIL;
    for (std::uint64_t x = 0; x < step.nwidth; ++x) {
      const CubicTap &tap = xTaps[x];
      targetRow[x] =
          CubicBlend(CubicAt(slots[0], tap), CubicAt(slots[1], tap),
                     CubicAt(slots[2], tap), CubicAt(slots[3], tap), t.x);
    }
    if (!EncodeImageRow(*step.target, y, step.nwidth, flags, targetRow))
      return E_FAIL;
  }
  return S_OK;
}

bool AccumulationPool::Allocate() {
  // The trailing parentheses zero the counts, which BeginLevel relies on because it only adds to
  // them. The index stack needs no clearing: entries below m_idleCount are the only ones read.
  m_rows.reset(new (std::nothrow) AccumulationRow[m_count]());
  m_idle.reset(new (std::nothrow) std::uint64_t[m_count]);
  m_idleCount = 0;
  return m_rows && m_idle;
}

// Expects each count to be back at 0 from the level before, as it is incremented and not set. Kept
// buffers are not resized, so a later level must not need more pixels than the buffers were
// allocated for.
void AccumulationPool::BeginLevel(const TriangleWeights &weights,
                                  std::uint64_t sources, std::uint64_t pixels) {
  const TrianglePair *entry = weights.First();
  for (std::uint64_t s = 0; s < sources;
       ++s, entry = TriangleWeights::Next(entry)) {
    const TrianglePair *pairs = TriangleWeights::Pairs(entry);
    for (std::uint64_t i = 0; i < TriangleWeights::Count(entry); ++i) {
      AccumulationRow &row = m_rows[pairs[i].target];
      ++row.remaining;
      // A row with several contributions is cleared several times, which does no harm because no
      // sums have been added yet in this level.
      if (row.buffer)
        std::fill_n(row.buffer.get(), pixels, SFloat4Pixel{});
    }
  }
  // Has to follow the counting: only now does a count of 0 mean that this level does not use the
  // row.
  CollectIdle();
}

void AccumulationPool::CollectIdle() {
  m_idleCount = 0;
  for (std::uint64_t i = 0; i < m_count; ++i)
    if (m_rows[i].buffer && m_rows[i].remaining == 0)
      m_idle[m_idleCount++] = i;
}

bool AccumulationPool::Provide(std::uint64_t index, std::uint64_t pixels) {
  AccumulationRow &row = m_rows[index];
  // A buffer found here was cleared by BeginLevel or by an earlier call and may already hold sums,
  // so it must not be cleared again.
  if (row.buffer)
    return true;
  // Moving the buffer out leaves the idle row without one, so two rows cannot share it. The stack
  // is popped from its end, which hands out the most recently retired buffer first.
  if (m_idleCount > 0)
    row.buffer = std::move(m_rows[m_idle[--m_idleCount]].buffer);
  else
    row.buffer = AllocatePixels(pixels);
  if (!row.buffer)
    return false;
  // A reused buffer still holds the finished sums of its former row.
  std::memset(static_cast<void *>(row.buffer.get()), 0,
              pixels * sizeof(SFloat4Pixel));
  return true;
}

// Call it once per row and level, after the row's pixels have been used: the next Provide may take
// the buffer and zero it. A row retired twice would be on the stack twice.
void AccumulationPool::Retire(std::uint64_t index) {
  m_idle[m_idleCount++] = index;
}

bool TriangleGather::Build(const TriangleWeights &weights, std::uint64_t source,
                           std::uint64_t target) {
  // One entry more than there are targets, so that target u owns the taps from m_start[u] up to
  // m_start[u + 1]. A failed allocation sets the capacity to 0, and the next call tries again.
  if (m_startCapacity < target + 1) {
    m_start.reset(new (std::nothrow) std::uint64_t[target + 1]);
    m_startCapacity = m_start ? target + 1 : 0;
    if (!m_start)
      return false;
  }
  m_targets = target;
  // Count the taps of each target, then place them in source order.
  std::fill_n(m_start.get(), target + 1, 0);
  std::uint64_t taps = 0;
  const TrianglePair *entry = weights.First();
  for (std::uint64_t x = 0; x < source;
       ++x, entry = TriangleWeights::Next(entry))
    for (std::uint64_t i = 0; i < TriangleWeights::Count(entry); ++i, ++taps)
      ++m_start[TriangleWeights::Pairs(entry)[i].target + 1];
  // Each count was stored one place late, so the running sum turns counts into starts. If source 0
  // feeds target 0, source 1 feeds both targets and source 2 feeds target 1, the counts {0, 2, 2}
  // become {0, 2, 4}.
  for (std::uint64_t u = 0; u < target; ++u)
    m_start[u + 1] += m_start[u];
  if (m_tapCapacity < taps) {
    m_sources.reset(new (std::nothrow) std::uint64_t[taps]);
    m_weights.reset(new (std::nothrow) float[taps]);
    // Both arrays share one capacity, which therefore holds only if both allocations worked.
    m_tapCapacity = m_sources && m_weights ? taps : 0;
    if (m_tapCapacity == 0)
      return false;
  }
  entry = weights.First();
  for (std::uint64_t x = 0; x < source;
       ++x, entry = TriangleWeights::Next(entry))
    for (std::uint64_t i = 0; i < TriangleWeights::Count(entry); ++i) {
      const TrianglePair &pair = TriangleWeights::Pairs(entry)[i];
      // The start doubles as the write position and moves on with each tap; in the example above
      // the starts end as {2, 4, 4} before they are moved back.
      const std::uint64_t k = m_start[pair.target]++;
      m_sources[k] = x;
      m_weights[k] = pair.weight;
    }
  // The placing moved each start to the next target's; move them back.
  for (std::uint64_t u = target; u > 0; --u)
    m_start[u] = m_start[u - 1];
  m_start[0] = 0;

  return true;
}

// The targets must be different rows. Each sum is loaded before the taps and stored after them, so
// with the same row given twice the second store would overwrite the first and lose its
// contributions.
template <int Rows>
void TriangleGather::AccumulateRows(const SFloat4Pixel *source,
                                    const float *weights,
                                    SFloat4Pixel *const *targets) const {
  // Unrolled so that the sums stay in registers.
  for (std::uint64_t u = 0; u < m_targets; ++u) {
    Float4 sums[Rows];
#pragma GCC unroll 4
    for (int j = 0; j < Rows; ++j)
      sums[j] = LoadPixel(targets[j][u]);
    for (std::uint64_t k = m_start[u]; k < m_start[u + 1]; ++k) {
      // Loaded once and shared by all rows of the pass, which is the gain from batching them.
      const Float4 pixel = LoadPixel(source[m_sources[k]]);
#pragma GCC unroll 4
      for (int j = 0; j < Rows; ++j)
        sums[j] = sums[j] + pixel * (weights[j] * m_weights[k]);
    }
#pragma GCC unroll 4
    for (int j = 0; j < Rows; ++j)
      StorePixel(targets[j][u], sums[j]);
  }
}

#if defined(__x86_64__)

namespace {

// The same sums as AccumulateRows, each lane one single-precision product
// or sum, with rows 2p and 2p + 1 in the two halves of one vector.
template <int Pairs>
[[gnu::target("avx2")]] void
AccumulateRowPairsAvx2(std::uint64_t targetCount, const std::uint64_t *start,
                       const std::uint64_t *sources, const float *tapWeights,
                       const SFloat4Pixel *source, const float *weights,
                       SFloat4Pixel *const *targets) {
  __m256 rowWeights[Pairs];
  // The first weight of a pair fills the low four lanes and the second the high four, matching the
  // loads and stores below, whose first argument is the high half.
  for (int p = 0; p < Pairs; ++p)
    rowWeights[p] = _mm256_setr_m128(_mm_set1_ps(weights[2 * p]),
                                     _mm_set1_ps(weights[2 * p + 1]));
  for (std::uint64_t u = 0; u < targetCount; ++u) {
    __m256 sums[Pairs];
    for (int p = 0; p < Pairs; ++p)
      sums[p] =
          _mm256_loadu2_m128(&targets[2 * p + 1][u].r, &targets[2 * p][u].r);
    for (std::uint64_t k = start[u]; k < start[u + 1]; ++k) {
      // The same source pixel goes into both halves, where each row of the pair applies its own
      // weight.
      const __m256 pixel = _mm256_broadcast_ps(
          reinterpret_cast<const __m128 *>(&source[sources[k]]));
      const __m256 tap = _mm256_broadcast_ss(&tapWeights[k]);
      // The weights are multiplied together first, and product and sum stay separate steps as in
      // AccumulateRows. A fused multiply-add would round once instead of twice and could change
      // the last bits.
      for (int p = 0; p < Pairs; ++p)
        sums[p] = _mm256_add_ps(
            sums[p], _mm256_mul_ps(pixel, _mm256_mul_ps(rowWeights[p], tap)));
    }
    for (int p = 0; p < Pairs; ++p)
      _mm256_storeu2_m128(&targets[2 * p + 1][u].r, &targets[2 * p][u].r,
                          sums[p]);
  }
}

} // namespace

bool TriangleGather::AccumulateVector(const SFloat4Pixel *source,
                                      std::uint64_t count, const float *weights,
                                      SFloat4Pixel *const *targets) const {
  // Returns before any target is touched, so the caller can run the scalar code over the full
  // count without adding anything twice.
  if (!HasAvx2())
    return false;
  for (; count >= 4; count -= 4, weights += 4, targets += 4)
    AccumulateRowPairsAvx2<2>(m_targets, m_start.get(), m_sources.get(),
                              m_weights.get(), source, weights, targets);
  // At most three rows are left: a pair takes one vector pass and a last single row the scalar
  // code. A count of 7 is thus done as 4, 2 and 1.
  if (count >= 2) {
    AccumulateRowPairsAvx2<1>(m_targets, m_start.get(), m_sources.get(),
                              m_weights.get(), source, weights, targets);
    count -= 2;
    weights += 2;
    targets += 2;
  }
  if (count == 1)
    AccumulateRows<1>(source, weights, targets);
  return true;
}

#else

bool TriangleGather::AccumulateVector(const SFloat4Pixel *, std::uint64_t,
                                      const float *,
                                      SFloat4Pixel *const *) const {
  return false;
}

#endif

void TriangleGather::Accumulate(const SFloat4Pixel *source, std::uint64_t count,
                                const float *weights,
                                SFloat4Pixel *const *targets) const {
  if (AccumulateVector(source, count, weights, targets))
    return;
  for (; count >= 4; count -= 4, weights += 4, targets += 4)
    AccumulateRows<4>(source, weights, targets);
  // The loop leaves 0 to 3 rows; a count of 6 is done as 4 and then 2. A count of 0, as from
  // flushing an empty batch, does nothing.
  switch (count) {
  case 3:
    return AccumulateRows<3>(source, weights, targets);
  case 2:
    return AccumulateRows<2>(source, weights, targets);
  case 1:
    return AccumulateRows<1>(source, weights, targets);
  default:
    return;
  }
}

void BiasTriangleAlpha(DXGI_FORMAT format, SFloat4Pixel *pixels,
                       std::uint64_t count) {
  // Other formats keep their alpha. The bias is added in place, so running this twice over the
  // same pixels would raise alpha by 0.2.
  if (format != DXGI_FORMAT_R10G10B10A2_UNORM &&
      format != DXGI_FORMAT_R10G10B10A2_UINT)
    return;
  for (std::uint64_t i = 0; i < count; ++i)
    pixels[i].a += 0.1f;
}
