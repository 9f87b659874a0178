// WicFormatConverter.h: the format converter. It converts its source on
// demand through four-float pixels and holds the source until released.
#ifndef GV_PLATFORM_SRC_WIC_WICFORMATCONVERTER_H
#define GV_PLATFORM_SRC_WIC_WICFORMATCONVERTER_H

#include "platform/src/wic/PixelSource.h"

namespace platform::wic {

class CWicFormatConverter final : public CWicSource<IWICFormatConverter> {
public:
  CWicFormatConverter();

  // E_INVALIDARG for a null source or an argument out of its range,
  // WINCODEC_ERR_COMPONENTNOTFOUND for an unknown target format,
  // WINCODEC_ERR_UNSUPPORTEDOPERATION for a conversion CanConvert refuses,
  // WINCODEC_ERR_WRONGSTATE when already initialised. No dither is applied,
  // whatever type is asked for, and no palette is used.
  HRESULT STDMETHODCALLTYPE
  Initialize(IWICBitmapSource *pISource, REFWICPixelFormatGUID dstFormat,
             WICBitmapDitherType dither, IWICPalette *pIPalette,
             double alphaThresholdPercent,
             WICBitmapPaletteType paletteTranslate) override;
  // TRUE for two known formats unless a colour or alpha format would become
  // gray.
  HRESULT STDMETHODCALLTYPE CanConvert(REFWICPixelFormatGUID srcPixelFormat,
                                       REFWICPixelFormatGUID dstPixelFormat,
                                       BOOL *pfCanConvert) override;

  bool SourceReady() const override { return m_source.IsOpen(); }
  UINT SourceWidth() const override { return m_source.Width(); }
  UINT SourceHeight() const override { return m_source.Height(); }
  const SWicFormat &SourceFormat() const override { return *m_format; }
  HRESULT ReadRows(UINT y, UINT count, const RowSink &sink) override;

private:
  CSourceReader m_source;
  const SWicFormat *m_format = nullptr;
};

} // namespace platform::wic

#endif
