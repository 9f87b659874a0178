// Resampler.h: the separable filters of the bitmap scaler. Along one axis a
// target sample t of `target` samples reads source samples of `source`:
// - Fant: the area-weighted mean of [t*source/target, (t+1)*source/target);
// - linear: two taps around (t + 0.5)*source/target - 0.5;
// - cubic: Catmull-Rom (a = -0.5) on four taps around that centre, the
//   result clamped to the range of the taps;
// - nearest neighbour: sample floor((t + 0.5)*source/target).
// Indices outside the source clamp to its edges. All pixel arithmetic is
// single precision and the same for every channel.
#ifndef GV_PLATFORM_SRC_WIC_RESAMPLER_H
#define GV_PLATFORM_SRC_WIC_RESAMPLER_H

#include <wincodec.h>

#include "platform/src/common/FourFloatCodec.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform::wic {

using detail::SFloat4;

// Up to four taps with non-zero weights, in increasing source order.
struct SShortTaps {
  UINT count;
  UINT index[4];
  float weight[4];
};

// Taps of target sample t for the nearest, linear and cubic modes.
SShortTaps ShortTaps(WICBitmapInterpolationMode mode, UINT source, UINT target,
                     UINT t);

// Calls visit(sourceIndex, weight) for each tap of target sample t, in
// increasing source order; stops and returns false when visit does.
template <class Visit>
bool ForEachTap(WICBitmapInterpolationMode mode, UINT source, UINT target,
                UINT t, Visit &&visit) {
  if (mode != WICBitmapInterpolationModeFant) {
    SShortTaps taps = ShortTaps(mode, source, target, t);
    for (UINT k = 0; k < taps.count; ++k)
      if (!visit(taps.index[k], taps.weight[k]))
        return false;
    return true;
  }
  // In units where source sample i covers [i*target, (i+1)*target), the
  // footprint is [t*source, (t+1)*source). Products stay below 2^64.
  const std::uint64_t a = std::uint64_t(t) * source;
  const std::uint64_t b = a + source;
  const UINT first = static_cast<UINT>(a / target);
  const UINT last = static_cast<UINT>((b - 1) / target);
  for (UINT i = first;; ++i) {
    const std::uint64_t lo = std::max(a, std::uint64_t(i) * target);
    const std::uint64_t hi = std::min(b, (std::uint64_t(i) + 1) * target);
    const float weight =
        static_cast<float>(static_cast<double>(hi - lo) / source);
    if (!visit(i, weight))
      return false;
    if (i == last)
      return true;
  }
}

// The taps of every target sample of one axis, for filtering whole rows.
class CTapTable {
public:
  // Fails with E_OUTOFMEMORY when the table cannot be held.
  HRESULT Build(WICBitmapInterpolationMode mode, UINT source, UINT target);

  // destination[t] for t < target, from a row of `source` pixels.
  void Filter(const SFloat4 *source, SFloat4 *destination) const;

private:
  struct STap {
    UINT index;
    float weight;
  };
  std::vector<std::size_t> m_start; // target + 1 offsets into m_taps
  std::vector<STap> m_taps;
  UINT m_uniform = 0; // the tap count when every target has the same
  bool m_clamp = false;
};

// row = weight * source (first tap) or row += weight * source.
void AccumulateRow(SFloat4 *row, const SFloat4 *source, float weight,
                   std::size_t count, bool first);

// Widens [low, high] to take in source (first: sets it).
void TrackRowRange(SFloat4 *low, SFloat4 *high, const SFloat4 *source,
                   std::size_t count, bool first);

// Clamps row to [low, high].
void ClampRow(SFloat4 *row, const SFloat4 *low, const SFloat4 *high,
              std::size_t count);

} // namespace platform::wic

#endif
