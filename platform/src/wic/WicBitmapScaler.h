// WicBitmapScaler.h: the bitmap scaler. It resizes its source on demand,
// keeping the source's pixel format, and holds the source until released.
#ifndef GV_PLATFORM_SRC_WIC_WICBITMAPSCALER_H
#define GV_PLATFORM_SRC_WIC_WICBITMAPSCALER_H

#include "platform/src/wic/PixelSource.h"
#include "platform/src/wic/Resampler.h"

namespace platform::wic {

class CWicBitmapScaler final : public CWicSource<IWICBitmapScaler> {
public:
  CWicBitmapScaler();

  // E_INVALIDARG for a null source, a zero size or an unknown mode;
  // WINCODEC_ERR_WRONGSTATE when already initialised.
  HRESULT STDMETHODCALLTYPE
  Initialize(IWICBitmapSource *pISource, UINT uiWidth, UINT uiHeight,
             WICBitmapInterpolationMode mode) override;

  bool SourceReady() const override { return m_source.IsOpen(); }
  UINT SourceWidth() const override { return m_width; }
  UINT SourceHeight() const override { return m_height; }
  const SWicFormat &SourceFormat() const override { return m_source.Format(); }
  // Each target row is a weighted sum of horizontally filtered source rows;
  // those are kept in a small cache, so a read fetches every source row it
  // needs once.
  HRESULT ReadRows(UINT y, UINT count, const RowSink &sink) override;

private:
  CSourceReader m_source;
  UINT m_width = 0;
  UINT m_height = 0;
  WICBitmapInterpolationMode m_mode = WICBitmapInterpolationModeFant;
  CTapTable m_columns;
};

} // namespace platform::wic

#endif
