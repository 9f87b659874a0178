// Resampler.cpp: tap weights and the row loops of the bitmap scaler.
#include "platform/src/wic/Resampler.h"

#include <cmath>
#include <new>

namespace platform::wic {
namespace {

UINT ClampIndex(std::int64_t i, UINT source) {
  if (i < 0)
    return 0;
  if (i >= std::int64_t{source})
    return source - 1;
  return static_cast<UINT>(i);
}

void AddTap(SShortTaps &taps, std::int64_t index, float weight, UINT source) {
  if (weight == 0.0f)
    return;
  taps.index[taps.count] = ClampIndex(index, source);
  taps.weight[taps.count] = weight;
  ++taps.count;
}

// (t + 0.5) * source / target - 0.5, split into floor and fraction.
void Centre(UINT source, UINT target, UINT t, std::int64_t *whole,
            float *fraction) {
  const double c =
      (static_cast<double>(t) + 0.5) * source / target - 0.5;
  const double f = std::floor(c);
  *whole = static_cast<std::int64_t>(f);
  *fraction = static_cast<float>(c - f);
}

inline SFloat4 Mul(const SFloat4 &v, float w) {
  return {v.r * w, v.g * w, v.b * w, v.a * w};
}

inline void MulAdd(SFloat4 &acc, const SFloat4 &v, float w) {
  acc.r += v.r * w;
  acc.g += v.g * w;
  acc.b += v.b * w;
  acc.a += v.a * w;
}

inline void Widen(SFloat4 &lo, SFloat4 &hi, const SFloat4 &v) {
  lo = {std::min(lo.r, v.r), std::min(lo.g, v.g), std::min(lo.b, v.b),
        std::min(lo.a, v.a)};
  hi = {std::max(hi.r, v.r), std::max(hi.g, v.g), std::max(hi.b, v.b),
        std::max(hi.a, v.a)};
}

inline void Clamp(SFloat4 &v, const SFloat4 &lo, const SFloat4 &hi) {
  v = {std::clamp(v.r, lo.r, hi.r), std::clamp(v.g, lo.g, hi.g),
       std::clamp(v.b, lo.b, hi.b), std::clamp(v.a, lo.a, hi.a)};
}

} // namespace

SShortTaps ShortTaps(WICBitmapInterpolationMode mode, UINT source,
                     UINT target, UINT t) {
  SShortTaps taps{};
  std::int64_t i = 0;
  float f = 0.0f;
  switch (mode) {
  case WICBitmapInterpolationModeNearestNeighbor: {
    // floor((t + 0.5) * source / target) in exact integers.
    const unsigned __int128 n =
        static_cast<unsigned __int128>(2 * std::uint64_t(t) + 1) * source;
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
    m_index.clear();
    m_weight.clear();
    const std::size_t expected =
        mode == WICBitmapInterpolationModeFant
            ? std::size_t(source) + target
            : std::size_t(target) * (m_clamp ? 4 : 2);
    m_index.reserve(expected);
    m_weight.reserve(expected);
    for (UINT t = 0; t < target; ++t) {
      ForEachTap(mode, source, target, t, [&](UINT index, float weight) {
        m_index.push_back(index);
        m_weight.push_back(weight);
        return true;
      });
      m_start[t + 1] = m_index.size();
    }
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void CTapTable::Filter(const SFloat4 *source, SFloat4 *destination) const {
  const std::size_t target = m_start.size() - 1;
  const UINT *index = m_index.data();
  const float *weight = m_weight.data();
  for (std::size_t t = 0; t < target; ++t) {
    std::size_t k = m_start[t];
    const std::size_t end = m_start[t + 1];
    const SFloat4 &v0 = source[index[k]];
    SFloat4 acc = Mul(v0, weight[k]);
    if (!m_clamp) {
      for (++k; k < end; ++k)
        MulAdd(acc, source[index[k]], weight[k]);
    } else {
      SFloat4 lo = v0, hi = v0;
      for (++k; k < end; ++k) {
        const SFloat4 &v = source[index[k]];
        MulAdd(acc, v, weight[k]);
        Widen(lo, hi, v);
      }
      Clamp(acc, lo, hi);
    }
    destination[t] = acc;
  }
}

void AccumulateRow(SFloat4 *row, const SFloat4 *source, float weight,
                   std::size_t count, bool first) {
  if (first) {
    for (std::size_t i = 0; i < count; ++i)
      row[i] = Mul(source[i], weight);
    return;
  }
  for (std::size_t i = 0; i < count; ++i)
    MulAdd(row[i], source[i], weight);
}

void TrackRowRange(SFloat4 *low, SFloat4 *high, const SFloat4 *source,
                   std::size_t count, bool first) {
  if (first) {
    std::copy(source, source + count, low);
    std::copy(source, source + count, high);
    return;
  }
  for (std::size_t i = 0; i < count; ++i)
    Widen(low[i], high[i], source[i]);
}

void ClampRow(SFloat4 *row, const SFloat4 *low, const SFloat4 *high,
              std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    Clamp(row[i], low[i], high[i]);
}

} // namespace platform::wic
