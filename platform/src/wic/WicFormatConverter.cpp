// WicFormatConverter.cpp: pixel-format conversion through four-float pixels.
#include "platform/src/wic/WicFormatConverter.h"

#include <new>

namespace platform::wic {

// Converts a source's pixels to another format row by row, as they are read. Initialize checks its
// arguments, opens the source and sets the target format last, so a successful call leaves both in
// place for ReadRows. ReadRows passes rows through when the formats agree, and otherwise decodes
// each to four floats and encodes it in the target layout.
CWicFormatConverter::CWicFormatConverter()
    : CWicSource({IID_IWICBitmapSource, IID_IWICFormatConverter},
                 testing::WO_FORMAT_CONVERTER) {}

HRESULT CWicFormatConverter::Initialize(IWICBitmapSource *pISource,
                                        REFWICPixelFormatGUID dstFormat,
                                        WICBitmapDitherType dither,
                                        IWICPalette *,
                                        double alphaThresholdPercent,
                                        WICBitmapPaletteType paletteTranslate) {
  HRESULT hr;
  if (detail::ConsumeInjectedFailure("IWICFormatConverter::Initialize", &hr))
    return hr;
  if (m_source.IsOpen())
    return WINCODEC_ERR_WRONGSTATE;
  // Dither types are accepted but none is applied: each pixel is rounded to
  // the nearest value of the target format on its own.
  const int ditherValue = static_cast<int>(dither);
  const int paletteValue = static_cast<int>(paletteTranslate);
  // The threshold test is written as a negated range so that NaN, for which both comparisons are
  // false, is refused too.
  if (!pISource || ditherValue < WICBitmapDitherTypeNone ||
      ditherValue > WICBitmapDitherTypeErrorDiffusion ||
      paletteValue < WICBitmapPaletteTypeCustom ||
      paletteValue > WICBitmapPaletteTypeFixedGray256 ||
      !(alphaThresholdPercent >= 0.0 && alphaThresholdPercent <= 100.0))
    return E_INVALIDARG;
  // Looked up before the source is opened, so an unknown format leaves nothing to undo.
  const SWicFormat *target = FindWicFormat(dstFormat);
  if (!target)
    return WINCODEC_ERR_COMPONENTNOTFOUND;
  hr = m_source.Open(pISource);
  if (FAILED(hr))
    return hr;
  if (!CanConvertWicFormats(m_source.Format(), *target)) {
    // The source format is known only once the source is open, so a refusal has to close it again;
    // the converter can then be initialised anew.
    m_source.Close();
    return WINCODEC_ERR_UNSUPPORTEDOPERATION;
  }
  m_format = target;
  return S_OK;
}

HRESULT CWicFormatConverter::CanConvert(REFWICPixelFormatGUID srcPixelFormat,
                                        REFWICPixelFormatGUID dstPixelFormat,
                                        BOOL *pfCanConvert) {
  if (!pfCanConvert)
    return E_INVALIDARG;
  *pfCanConvert = FALSE;
  HRESULT hr;
  if (detail::ConsumeInjectedFailure("IWICFormatConverter::CanConvert", &hr))
    return hr;
  // An unknown format is not an error here: the answer stays FALSE and the call returns S_OK.
  const SWicFormat *from = FindWicFormat(srcPixelFormat);
  const SWicFormat *to = FindWicFormat(dstPixelFormat);
  if (from && to && CanConvertWicFormats(*from, *to))
    *pfCanConvert = TRUE;
  return S_OK;
}

HRESULT CWicFormatConverter::ReadRows(UINT y, UINT count, const RowSink &sink) {
  const SWicFormat &from = m_source.Format();
  // Comparing addresses is enough to detect the same table entry. Rows then go straight to the
  // sink, with no trip through floats.
  if (&from == m_format)
    return m_source.ReadRows(y, count, sink);
  const UINT width = m_source.Width();
  std::vector<detail::SFloat4> pixels;
  std::vector<BYTE> encoded;
  try {
    pixels.resize(width);
    encoded.resize(detail::LayoutRowBytes(m_format->layout, width));
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
  // One pair of row buffers serves the whole call, so the encoded data is valid only until the
  // sink returns.
  return m_source.ReadRows(y, count, [&](UINT row, const BYTE *data) {
    detail::DecodeFourFloatRow(from.layout, data, width, pixels.data());
    detail::EncodeFourFloatRow(m_format->layout, pixels.data(), width,
                               encoded.data());
    return sink(row, encoded.data());
  });
}

} // namespace platform::wic
