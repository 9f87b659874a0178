// Resampler.cpp: tap weights and the row loops of the bitmap scaler.
#include "platform/src/wic/Resampler.h"

#include <cmath>
#include <cstring>
#include <new>

namespace platform::wic {
namespace {

// Works out which source samples feed each target sample and with what weight, then applies them
// to rows of four-float pixels. CTapTable::Build gathers the taps of a whole axis, taking those of
// the short filters from ShortTaps, and Filter runs a row through that table, so Build has to
// succeed first. AccumulateRow, TrackRowRange and ClampRow instead combine whole rows, one source
// row per call, with the clamp coming after the last tap.
UINT ClampIndex(std::int64_t i, UINT source) {
  if (i < 0)
    return 0;
  if (i >= std::int64_t{source})
    return source - 1;
  return static_cast<UINT>(i);
}

void AddTap(SShortTaps &taps, std::int64_t index, float weight, UINT source) {
  // Besides saving work, this keeps a sample that adds nothing from widening the range the cubic
  // result is clamped to.
  if (weight == 0.0f)
    return;
  taps.index[taps.count] = ClampIndex(index, source);
  taps.weight[taps.count] = weight;
  ++taps.count;
}

// (t + 0.5) * source / target - 0.5, split into floor and fraction.
void Centre(UINT source, UINT target, UINT t, std::int64_t *whole,
            float *fraction) {
  // Source 2, target 4, t = 0 gives 0.5 * 2 / 4 - 0.5 = -0.25, so whole is -1 and fraction 0.75.
  // The negative index is clamped later, in AddTap.
  const double c = (static_cast<double>(t) + 0.5) * source / target - 0.5;
  const double f = std::floor(c);
  *whole = static_cast<std::int64_t>(f);
  *fraction = static_cast<float>(c - f);
}

// Four channels at once; each channel sees the same multiply and add as it
// would alone (no fused operations), so results equal the scalar ones.
typedef float V4 __attribute__((vector_size(16), aligned(16)));

inline V4 Load(const SFloat4 &v) {
  V4 r;
  // Copying the bytes means an SFloat4 need not have the 16-byte alignment of V4.
  std::memcpy(&r, &v, sizeof r);
  return r;
}

inline void Store(SFloat4 &out, V4 v) { std::memcpy(&out, &v, sizeof v); }

// On vectors the comparison and the choice are made for each channel separately.
inline V4 Min(V4 a, V4 b) { return a < b ? a : b; }
inline V4 Max(V4 a, V4 b) { return a > b ? a : b; }

} // namespace

SShortTaps ShortTaps(WICBitmapInterpolationMode mode, UINT source, UINT target,
                     UINT t) {
  SShortTaps taps{};
  std::int64_t i = 0;
  float f = 0.0f;
  switch (mode) {
  case WICBitmapInterpolationModeNearestNeighbor: {
    // floor((t + 0.5) * source / target) in exact integers.
    const unsigned __int128 n =
        static_cast<unsigned __int128>(2 * std::uint64_t(t) + 1) * source;
    // Source 5, target 2, t = 1: (2 * 1 + 1) * 5 = 15, divided by 4 gives sample 3. The product
    // can pass 64 bits, hence the wide type.
    AddTap(taps, static_cast<std::int64_t>(n / (2 * std::uint64_t(target))),
           1.0f, source);
    return taps;
  }
  case WICBitmapInterpolationModeLinear:
    Centre(source, target, t, &i, &f);
    AddTap(taps, i, 1.0f - f, source);
    AddTap(taps, i + 1, f, source);
    break;
  case WICBitmapInterpolationModeCubic: {
    Centre(source, target, t, &i, &f);
    const float f2 = f * f, f3 = f2 * f;
    // At f = 0.5 the four weights are -0.0625, 0.5625, 0.5625 and -0.0625, which sum to 1. The
    // negative outer ones can push a result past its samples, which is why cubic results are
    // clamped.
    AddTap(taps, i - 1, -0.5f * f3 + f2 - 0.5f * f, source);
    AddTap(taps, i, 1.5f * f3 - 2.5f * f2 + 1.0f, source);
    AddTap(taps, i + 1, -1.5f * f3 + 2.0f * f2 + 0.5f * f, source);
    AddTap(taps, i + 2, 0.5f * f3 - 0.5f * f2, source);
    break;
  }
  case WICBitmapInterpolationModeFant:
    break;
  }
  if (taps.count == 0) // every weight rounded to zero
    AddTap(taps, i, 1.0f, source);
  return taps;
}

HRESULT CTapTable::Build(WICBitmapInterpolationMode mode, UINT source,
                         UINT target) {
  m_clamp = mode == WICBitmapInterpolationModeCubic;
  try {
    m_start.assign(std::size_t(target) + 1, 0);
    m_taps.clear();
    // Neighbouring Fant footprints share at most one source sample, so source + target bounds
    // their taps; the other modes have at most 4 or 2 per target.
    m_taps.reserve(mode == WICBitmapInterpolationModeFant
                       ? std::size_t(source) + target
                       : std::size_t(target) * (m_clamp ? 4 : 2));
    for (UINT t = 0; t < target; ++t) {
      ForEachTap(mode, source, target, t, [&](UINT index, float weight) {
        m_taps.push_back({index, weight});
        return true;
      });
      // The end of one target's taps is the start of the next one's.
      m_start[t + 1] = m_taps.size();
    }
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
  // Reads the first target's count, so target must be at least 1. One differing count sets it to
  // 0, which selects the general loop in Filter.
  m_uniform = static_cast<UINT>(m_start[1]);
  for (std::size_t t = 1; t < target && m_uniform; ++t)
    if (m_start[t + 1] - m_start[t] != m_uniform)
      m_uniform = 0;
  return S_OK;
}

namespace {

// Every target has N taps, no clamping.
template <UINT N, class Tap>
void FilterFixed(const Tap *taps, std::size_t target, const SFloat4 *source,
                 SFloat4 *destination) {
  for (std::size_t t = 0; t < target; ++t, taps += N) {
    V4 acc = Load(source[taps[0].index]) * taps[0].weight;
    for (UINT k = 1; k < N; ++k)
      acc = acc + Load(source[taps[k].index]) * taps[k].weight;
    Store(destination[t], acc);
  }
}

template <bool Clamp, class Tap>
void FilterAny(const std::size_t *start, const Tap *taps, std::size_t target,
               const SFloat4 *source, SFloat4 *destination) {
  for (std::size_t t = 0; t < target; ++t) {
    const Tap *tap = taps + start[t];
    const Tap *end = taps + start[t + 1];
    const V4 v0 = Load(source[tap->index]);
    // The first tap seeds the sum and the range, so every target needs at least one tap; ShortTaps
    // ensures that with its fallback.
    V4 acc = v0 * tap->weight;
    V4 lo = v0, hi = v0;
    for (++tap; tap < end; ++tap) {
      const V4 v = Load(source[tap->index]);
      acc = acc + v * tap->weight;
      if (Clamp) {
        lo = Min(lo, v);
        hi = Max(hi, v);
      }
    }
    if (Clamp)
      acc = Min(Max(acc, lo), hi);
    Store(destination[t], acc);
  }
}

} // namespace

void CTapTable::Filter(const SFloat4 *source, SFloat4 *destination) const {
  const std::size_t target = m_start.size() - 1;
  const STap *taps = m_taps.data();
  // Cubic takes this path even with a uniform count, since FilterFixed does not clamp.
  if (m_clamp) {
    FilterAny<true>(m_start.data(), taps, target, source, destination);
    return;
  }
  switch (m_uniform) {
  case 1:
    return FilterFixed<1>(taps, target, source, destination);
  case 2:
    return FilterFixed<2>(taps, target, source, destination);
  case 3:
    return FilterFixed<3>(taps, target, source, destination);
  case 4:
    return FilterFixed<4>(taps, target, source, destination);
  // Reached for mixed counts (0) and for uniform counts above four, as when Fant shrinks 10
  // samples to 2 with five taps each.
  default:
    return FilterAny<false>(m_start.data(), taps, target, source, destination);
  }
}

void AccumulateRow(SFloat4 *row, const SFloat4 *source, float weight,
                   std::size_t count, bool first) {
  // The first tap overwrites, so the caller need not clear the row.
  if (first) {
    for (std::size_t i = 0; i < count; ++i)
      Store(row[i], Load(source[i]) * weight);
    return;
  }
  for (std::size_t i = 0; i < count; ++i)
    Store(row[i], Load(row[i]) + Load(source[i]) * weight);
}

void TrackRowRange(SFloat4 *low, SFloat4 *high, const SFloat4 *source,
                   std::size_t count, bool first) {
  // Starting from the first row itself avoids a made-up initial range that could leak into the
  // clamp.
  if (first) {
    std::copy(source, source + count, low);
    std::copy(source, source + count, high);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const V4 v = Load(source[i]);
    Store(low[i], Min(Load(low[i]), v));
    Store(high[i], Max(Load(high[i]), v));
  }
}

void ClampRow(SFloat4 *row, const SFloat4 *low, const SFloat4 *high,
              std::size_t count) {
  // Needs the finished sum: clamping between taps would change what later taps add to.
  for (std::size_t i = 0; i < count; ++i)
    Store(row[i], Min(Max(Load(row[i]), Load(low[i])), Load(high[i])));
}

} // namespace platform::wic
