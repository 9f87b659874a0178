// WicImagingFactory.cpp: creation of the imaging objects.
#include "platform/src/wic/WicImagingFactory.h"

#include "platform/src/common/FailureInjection.h"
#include "platform/src/wic/WicBitmap.h"
#include "platform/src/wic/WicBitmapScaler.h"
#include "platform/src/wic/WicComponentInfo.h"
#include "platform/src/wic/WicFormatConverter.h"

#include <cstring>
#include <new>

namespace platform::wic {
namespace {

// Creates the imaging objects and fills bitmaps from a source or from caller memory. The creation
// methods share one order: check the result pointer, set it to null, let an injected failure end
// the call, check the remaining arguments, then build. The result is stored only on success, so a
// caller that passed a valid pointer finds null after any failure.
bool Injected(const char *method, HRESULT *code) {
  return detail::ConsumeInjectedFailure(method, code);
}

} // namespace

// The list decides which factory interfaces the object answers to; the class is the same for both
// versions.
CWicImagingFactory::CWicImagingFactory(bool version2)
    : ComObject(version2 ? std::initializer_list<IID>{IID_IWICImagingFactory,
                                                      IID_IWICImagingFactory2}
                         : std::initializer_list<IID>{IID_IWICImagingFactory}) {
}

HRESULT CWicImagingFactory::CreateComponentInfo(REFCLSID clsidComponent,
                                                IWICComponentInfo **ppIInfo) {
  if (!ppIInfo)
    return E_INVALIDARG;
  *ppIInfo = nullptr;
  HRESULT hr;
  if (Injected("IWICImagingFactory::CreateComponentInfo", &hr))
    return hr;
  // WIC names a pixel format's component by the format's own GUID, so the class id can be looked
  // up directly as a format.
  const SWicFormat *format = FindWicFormat(clsidComponent);
  if (!format)
    return WINCODEC_ERR_COMPONENTNOTFOUND;
  CWicComponentInfo *info = new (std::nothrow) CWicComponentInfo(*format);
  if (!info)
    return E_OUTOFMEMORY;
  *ppIInfo = info;
  return S_OK;
}

HRESULT CWicImagingFactory::CreateFormatConverter(
    IWICFormatConverter **ppIFormatConverter) {
  if (!ppIFormatConverter)
    return E_INVALIDARG;
  *ppIFormatConverter = nullptr;
  HRESULT hr;
  if (Injected("IWICImagingFactory::CreateFormatConverter", &hr))
    return hr;
  // Handed over without AddRef: the caller receives the reference the object starts with. The
  // converter has no source until its Initialize succeeds.
  CWicFormatConverter *converter = new (std::nothrow) CWicFormatConverter;
  if (!converter)
    return E_OUTOFMEMORY;
  *ppIFormatConverter = converter;
  return S_OK;
}

HRESULT
CWicImagingFactory::CreateBitmapScaler(IWICBitmapScaler **ppIBitmapScaler) {
  if (!ppIBitmapScaler)
    return E_INVALIDARG;
  *ppIBitmapScaler = nullptr;
  HRESULT hr;
  if (Injected("IWICImagingFactory::CreateBitmapScaler", &hr))
    return hr;
  CWicBitmapScaler *scaler = new (std::nothrow) CWicBitmapScaler;
  if (!scaler)
    return E_OUTOFMEMORY;
  *ppIBitmapScaler = scaler;
  return S_OK;
}

HRESULT
CWicImagingFactory::CreateBitmapFromSource(IWICBitmapSource *pIBitmapSource,
                                           WICBitmapCreateCacheOption option,
                                           IWICBitmap **ppIBitmap) {
  if (!ppIBitmap)
    return E_INVALIDARG;
  *ppIBitmap = nullptr;
  HRESULT hr;
  if (Injected("IWICImagingFactory::CreateBitmapFromSource", &hr))
    return hr;
  const int optionValue = static_cast<int>(option);
  // The option is checked for range only, since the pixels are copied at once in every case.
  if (!pIBitmapSource || optionValue < WICBitmapNoCache ||
      optionValue > WICBitmapCacheOnLoad)
    return E_INVALIDARG;
  CSourceReader source;
  hr = source.Open(pIBitmapSource);
  if (FAILED(hr))
    return hr;
  CWicBitmap *bitmap = nullptr;
  hr = CWicBitmap::Create(source.Width(), source.Height(), source.Format(),
                          &bitmap);
  if (FAILED(hr))
    return hr;
  // The packed size of a row, which can be less than the bitmap's stride: 5 pixels of 24 bits take
  // 15 bytes, while Stride() is a multiple of 4.
  const std::size_t rowBytes =
      detail::LayoutRowBytes(source.Format().layout, source.Width());
  hr = source.ReadRows(0, source.Height(), [&](UINT row, const BYTE *data) {
    std::memcpy(bitmap->Row(row), data, rowBytes);
    return S_OK;
  });
  if (FAILED(hr)) {
    // The bitmap has not been given to the caller yet, so this reference is the one to drop.
    bitmap->Release();
    return hr;
  }
  *ppIBitmap = bitmap;
  return S_OK;
}

HRESULT CWicImagingFactory::CreateBitmapFromMemory(
    UINT uiWidth, UINT uiHeight, REFWICPixelFormatGUID pixelFormat,
    UINT cbStride, UINT cbBufferSize, BYTE *pbBuffer, IWICBitmap **ppIBitmap) {
  if (!ppIBitmap)
    return E_INVALIDARG;
  *ppIBitmap = nullptr;
  HRESULT hr;
  if (Injected("IWICImagingFactory::CreateBitmapFromMemory", &hr))
    return hr;
  const SWicFormat *format = FindWicFormat(pixelFormat);
  // Zero heights must be refused here, because uiHeight - 1 below would wrap around.
  if (uiWidth == 0 || uiHeight == 0 || !format || !pbBuffer)
    return E_INVALIDARG;
  const std::uint64_t rowBytes =
      detail::LayoutRowBytes(format->layout, uiWidth);
  if (cbStride < rowBytes)
    return E_INVALIDARG;
  // The last row needs no padding: three rows of 15 bytes at stride 16 need 16 * 2 + 15 = 47
  // bytes. The product is formed in 64 bits, as two 32-bit factors can exceed 32.
  if (cbBufferSize < std::uint64_t(cbStride) * (uiHeight - 1) + rowBytes)
    return WINCODEC_ERR_INSUFFICIENTBUFFER;
  CWicBitmap *bitmap = nullptr;
  hr = CWicBitmap::Create(uiWidth, uiHeight, *format, &bitmap);
  if (FAILED(hr))
    return hr;
  // Copied row by row because the caller's stride and the bitmap's may differ; the padding in the
  // caller's rows is not read.
  for (UINT y = 0; y < uiHeight; ++y)
    std::memcpy(bitmap->Row(y), pbBuffer + std::uint64_t(cbStride) * y,
                rowBytes);
  *ppIBitmap = bitmap;
  return S_OK;
}

} // namespace platform::wic
