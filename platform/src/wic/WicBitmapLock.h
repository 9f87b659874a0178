// WicBitmapLock.h: a lock on a memory bitmap; the lock ends, and the bitmap
// reference it holds is released, with the lock's last reference.
#ifndef GV_PLATFORM_SRC_WIC_WICBITMAPLOCK_H
#define GV_PLATFORM_SRC_WIC_WICBITMAPLOCK_H

#include <wincodec.h>

#include "platform/src/com/ComObject.h"
#include "platform/src/wic/WicDiagnostics.h"

namespace platform::wic {

class CWicBitmap;

class CWicBitmapLock final : public com::ComObject<IWICBitmapLock> {
public:
  // Takes a reference to `owner`, whose lock of kind `write` is already
  // counted.
  CWicBitmapLock(CWicBitmap *owner, bool write, BYTE *data, UINT size,
                 UINT stride, UINT width, UINT height);
  ~CWicBitmapLock() override;

  HRESULT STDMETHODCALLTYPE GetSize(UINT *puiWidth, UINT *puiHeight) override;
  HRESULT STDMETHODCALLTYPE GetStride(UINT *pcbStride) override;
  HRESULT STDMETHODCALLTYPE GetDataPointer(UINT *pcbBufferSize,
                                           WICInProcPointer *ppbData) override;

private:
  CWicBitmap *m_owner;
  bool m_write;
  BYTE *m_data;
  UINT m_size;
  UINT m_stride;
  UINT m_width;
  UINT m_height;
  CLiveWicObject m_live{testing::WO_BITMAP_LOCK};
};

} // namespace platform::wic

#endif
