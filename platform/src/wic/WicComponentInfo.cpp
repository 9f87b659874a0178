// WicComponentInfo.cpp: bits per pixel and transparency of a pixel format.
#include "platform/src/wic/WicComponentInfo.h"

namespace platform::wic {

// Answers questions about one pixel format from the table entry given at construction. The getters
// copy a field of that entry and refuse a null result pointer with E_INVALIDARG.
CWicComponentInfo::CWicComponentInfo(const SWicFormat &format)
    : ComObject({IID_IWICComponentInfo, IID_IWICPixelFormatInfo,
                 IID_IWICPixelFormatInfo2}),
      m_format(format) {}

HRESULT CWicComponentInfo::GetBitsPerPixel(UINT *puiBitsPerPixel) {
  if (!puiBitsPerPixel)
    return E_INVALIDARG;
  *puiBitsPerPixel = m_format.bitsPerPixel;
  return S_OK;
}

HRESULT CWicComponentInfo::SupportsTransparency(BOOL *pfSupportsTransparency) {
  if (!pfSupportsTransparency)
    return E_INVALIDARG;
  *pfSupportsTransparency = m_format.transparency ? TRUE : FALSE;
  return S_OK;
}

} // namespace platform::wic
