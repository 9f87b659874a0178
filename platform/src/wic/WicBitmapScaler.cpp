// WicBitmapScaler.cpp: scaling rows through four-float pixels.
#include "platform/src/wic/WicBitmapScaler.h"

#include <array>
#include <new>

namespace platform::wic {
namespace {

using detail::DecodeFourFloatRow;
using detail::EncodeFourFloatRow;

// Resizes a source on demand in two passes, columns first and rows second. Initialize has to
// succeed before any read: it opens the source, builds the column taps and sets the target size
// and mode. For each target row, ReadRows walks the row taps, takes each source row already
// decoded and filtered to the target width from a small cache, adds it by weight into a sum, and
// encodes that sum in the source's own layout for the sink.
constexpr std::size_t kCachedRows = 4;

// Buffers of one ReadRows call.
struct SScaleWork {
  std::vector<SFloat4> sourceRow;
  std::array<std::vector<SFloat4>, kCachedRows> cached;
  // Signed and 64 bits wide, so that -1 can mark an empty slot without equalling any UINT row
  // number.
  std::array<std::int64_t, kCachedRows> cachedIndex;
  std::vector<SFloat4> sum, low, high;
  std::vector<BYTE> encoded;
};

} // namespace

CWicBitmapScaler::CWicBitmapScaler()
    : CWicSource({IID_IWICBitmapSource, IID_IWICBitmapScaler},
                 testing::WO_BITMAP_SCALER) {}

HRESULT CWicBitmapScaler::Initialize(IWICBitmapSource *pISource, UINT uiWidth,
                                     UINT uiHeight,
                                     WICBitmapInterpolationMode mode) {
  HRESULT hr;
  if (detail::ConsumeInjectedFailure("IWICBitmapScaler::Initialize", &hr))
    return hr;
  if (m_source.IsOpen())
    return WINCODEC_ERR_WRONGSTATE;
  if (!pISource || uiWidth == 0 || uiHeight == 0 ||
      static_cast<int>(mode) < WICBitmapInterpolationModeNearestNeighbor ||
      static_cast<int>(mode) > WICBitmapInterpolationModeFant)
    return E_INVALIDARG;
  // Rows must be addressable by CopyPixels' 32-bit strides.
  if (detail::LayoutRowBytes(detail::PL_RGBA32F, uiWidth) > UINT32_MAX)
    return E_INVALIDARG;
  hr = m_source.Open(pISource);
  if (FAILED(hr))
    return hr;
  // The source width has the same bound as the target width. At 16 bytes a pixel, 268435455 pixels
  // take 4294967280 bytes and pass; one more gives 4294967296 and fails.
  if (detail::LayoutRowBytes(detail::PL_RGBA32F, m_source.Width()) > UINT32_MAX)
    hr = E_INVALIDARG;
  if (SUCCEEDED(hr))
    hr = m_columns.Build(mode, m_source.Width(), uiWidth);
  if (FAILED(hr)) {
    // Without this the source would stay open, and a second attempt would end in
    // WINCODEC_ERR_WRONGSTATE.
    m_source.Close();
    return hr;
  }
  m_width = uiWidth;
  m_height = uiHeight;
  m_mode = mode;
  RecordWicScale({m_source.Width(), m_source.Height(), uiWidth, uiHeight,
                  *m_source.Format().guid, mode});
  return S_OK;
}

HRESULT CWicBitmapScaler::ReadRows(UINT y, UINT count, const RowSink &sink) {
  const UINT sourceWidth = m_source.Width();
  const UINT sourceHeight = m_source.Height();
  const detail::ORV_PIXEL_LAYOUT layout = m_source.Format().layout;
  // Cubic weights can be negative, so a sum may overshoot the rows it is made from; it is held
  // between their lowest and highest values.
  const bool clamp = m_mode == WICBitmapInterpolationModeCubic;
  SScaleWork work;
  try {
    work.sourceRow.resize(sourceWidth);
    work.sum.resize(m_width);
    if (clamp) {
      work.low.resize(m_width);
      work.high.resize(m_width);
    }
    work.encoded.resize(detail::LayoutRowBytes(layout, m_width));
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
  work.cachedIndex.fill(-1);
  std::size_t nextSlot = 0;

  // The horizontally filtered source row s, from the cache or read now.
  auto filteredRow = [&](UINT s, HRESULT *hr) -> const SFloat4 * {
    for (std::size_t k = 0; k < kCachedRows; ++k)
      if (work.cachedIndex[k] == s)
        return work.cached[k].data();
    // Rows are asked for in increasing order, so the slot filled longest
    // ago holds the lowest row, which no later target row needs.
    std::size_t slot = nextSlot;
    // Slots are filled in turn: with rows 0 to 3 in slots 0 to 3, row 4 replaces row 0 in slot 0.
    nextSlot = (nextSlot + 1) % kCachedRows;
    std::vector<SFloat4> &row = work.cached[slot];
    try {
      row.resize(m_width);
    } catch (const std::bad_alloc &) {
      *hr = E_OUTOFMEMORY;
      return nullptr;
    }
    *hr = m_source.ReadRows(s, 1, [&](UINT, const BYTE *data) {
      DecodeFourFloatRow(layout, data, sourceWidth, work.sourceRow.data());
      m_columns.Filter(work.sourceRow.data(), row.data());
      return S_OK;
    });
    if (FAILED(*hr)) {
      // The slot's old pixels may be partly overwritten, so its old row number must not match
      // again.
      work.cachedIndex[slot] = -1;
      return nullptr;
    }
    work.cachedIndex[slot] = s;
    return row.data();
  };

  for (UINT t = y; t < y + count; ++t) {
    HRESULT hr = S_OK;
    bool first = true;
    ForEachTap(m_mode, sourceHeight, m_height, t, [&](UINT s, float weight) {
      const SFloat4 *row = filteredRow(s, &hr);
      // Returning false gives up on this target row; the reason travels in hr, which is checked
      // after the taps.
      if (!row)
        return false;
      AccumulateRow(work.sum.data(), row, weight, m_width, first);
      if (clamp)
        TrackRowRange(work.low.data(), work.high.data(), row, m_width, first);
      first = false;
      return true;
    });
    if (FAILED(hr))
      return hr;
    if (clamp)
      ClampRow(work.sum.data(), work.low.data(), work.high.data(), m_width);
    EncodeFourFloatRow(layout, work.sum.data(), m_width, work.encoded.data());
    // The buffer is reused for the next target row, so the sink must take what it needs before it
    // returns.
    hr = sink(t, work.encoded.data());
    if (FAILED(hr))
      return hr;
  }
  return S_OK;
}

} // namespace platform::wic
