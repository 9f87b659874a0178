// WicBitmapLock.cpp: the view a bitmap lock gives of the bitmap's memory.
#include "platform/src/wic/WicBitmapLock.h"

#include "platform/src/wic/WicBitmap.h"

namespace platform::wic {

// Hands out the size, stride and address given at construction and computes none of them. The
// reference taken on the bitmap keeps the memory behind m_data alive while the lock exists;
// destruction ends the lock first and gives the reference back second.
CWicBitmapLock::CWicBitmapLock(CWicBitmap *owner, bool write, BYTE *data,
                               UINT size, UINT stride, UINT width, UINT height)
    : ComObject({IID_IWICBitmapLock}), m_owner(owner), m_write(write),
      m_data(data), m_size(size), m_stride(stride), m_width(width),
      m_height(height) {
  m_owner->AddRef();
}

CWicBitmapLock::~CWicBitmapLock() {
  // Must come before Release, which may drop the bitmap's last reference and destroy it.
  m_owner->Unlock(m_write);
  m_owner->Release();
}

HRESULT CWicBitmapLock::GetSize(UINT *puiWidth, UINT *puiHeight) {
  if (!puiWidth || !puiHeight)
    return E_INVALIDARG;
  *puiWidth = m_width;
  *puiHeight = m_height;
  return S_OK;
}

HRESULT CWicBitmapLock::GetStride(UINT *pcbStride) {
  if (!pcbStride)
    return E_INVALIDARG;
  *pcbStride = m_stride;
  return S_OK;
}

HRESULT CWicBitmapLock::GetDataPointer(UINT *pcbBufferSize,
                                       WICInProcPointer *ppbData) {
  if (!pcbBufferSize || !ppbData)
    return E_INVALIDARG;
  *pcbBufferSize = m_size;
  *ppbData = m_data;
  return S_OK;
}

} // namespace platform::wic
