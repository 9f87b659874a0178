// WicComponentInfo.h: component information of a pixel format; it answers
// IWICComponentInfo, IWICPixelFormatInfo and IWICPixelFormatInfo2.
#ifndef GV_PLATFORM_SRC_WIC_WICCOMPONENTINFO_H
#define GV_PLATFORM_SRC_WIC_WICCOMPONENTINFO_H

#include <wincodec.h>

#include "platform/src/com/ComObject.h"
#include "platform/src/wic/WicDiagnostics.h"
#include "platform/src/wic/WicFormats.h"

namespace platform::wic {

// Describes one pixel format through a single COM object. IWICPixelFormatInfo2 derives from the
// other two interfaces, so one pointer serves all three.
class CWicComponentInfo final : public com::ComObject<IWICPixelFormatInfo2> {
public:
  explicit CWicComponentInfo(const SWicFormat &format);

  HRESULT STDMETHODCALLTYPE GetBitsPerPixel(UINT *puiBitsPerPixel) override;
  HRESULT STDMETHODCALLTYPE
  SupportsTransparency(BOOL *pfSupportsTransparency) override;

private:
  // Held by reference, so the format must outlive this object, as the static entries returned by
  // FindWicFormat do.
  const SWicFormat &m_format;
  CLiveWicObject m_live{testing::WO_COMPONENT_INFO};
};

} // namespace platform::wic

#endif
