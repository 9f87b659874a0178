// WicImagingFactory.h: the imaging factory, in its version-1 form (answering
// IWICImagingFactory) and version-2 form (also IWICImagingFactory2).
#ifndef GV_PLATFORM_SRC_WIC_WICIMAGINGFACTORY_H
#define GV_PLATFORM_SRC_WIC_WICIMAGINGFACTORY_H

#include <wincodec.h>

#include "platform/src/com/ComObject.h"
#include "platform/src/wic/WicDiagnostics.h"

namespace platform::wic {

class CWicImagingFactory final : public com::ComObject<IWICImagingFactory2> {
public:
  explicit CWicImagingFactory(bool version2);

  // E_INVALIDARG for a null result pointer, WINCODEC_ERR_COMPONENTNOTFOUND
  // for anything but a known pixel format.
  HRESULT STDMETHODCALLTYPE CreateComponentInfo(
      REFCLSID clsidComponent, IWICComponentInfo **ppIInfo) override;
  HRESULT STDMETHODCALLTYPE
  CreateFormatConverter(IWICFormatConverter **ppIFormatConverter) override;
  HRESULT STDMETHODCALLTYPE
  CreateBitmapScaler(IWICBitmapScaler **ppIBitmapScaler) override;
  // Copies the source's pixels into a new bitmap of its format and keeps no
  // reference to it; every cache option gives the same pixels.
  HRESULT STDMETHODCALLTYPE CreateBitmapFromSource(
      IWICBitmapSource *pIBitmapSource, WICBitmapCreateCacheOption option,
      IWICBitmap **ppIBitmap) override;
  // Copies the caller's memory. E_INVALIDARG for a zero size, an unknown
  // format, a null buffer or a stride below one row;
  // WINCODEC_ERR_INSUFFICIENTBUFFER when the buffer is smaller than
  // stride * (height - 1) + one row.
  HRESULT STDMETHODCALLTYPE CreateBitmapFromMemory(
      UINT uiWidth, UINT uiHeight, REFWICPixelFormatGUID pixelFormat,
      UINT cbStride, UINT cbBufferSize, BYTE *pbBuffer,
      IWICBitmap **ppIBitmap) override;

private:
  CLiveWicObject m_live{testing::WO_FACTORY};
};

} // namespace platform::wic

#endif
