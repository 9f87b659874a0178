// WicBitmap.cpp: memory bitmaps and their locking rules: any number of read
// locks, or one write lock.
#include "platform/src/wic/WicBitmap.h"

#include "platform/src/wic/WicBitmapLock.h"

#include <new>

namespace platform::wic {

// Keeps an image in one block of memory and lends out pointers into it through lock objects.
// Create computes the padded stride and allocates the block. Lock checks its arguments, claims a
// place in the lock state and wraps the bytes in a CWicBitmapLock; Unlock gives the place back.
// The write flag and reader count change only under m_lockMutex, and ReadRows does not consult
// them.
CWicBitmap::CWicBitmap(UINT width, UINT height, const SWicFormat &format,
                       UINT stride)
    : CWicSource({IID_IWICBitmapSource, IID_IWICBitmap}, testing::WO_BITMAP),
      m_width(width), m_height(height), m_format(&format), m_stride(stride) {}

HRESULT CWicBitmap::Create(UINT width, UINT height, const SWicFormat &format,
                           CWicBitmap **bitmap) {
  *bitmap = nullptr;
  if (width == 0 || height == 0)
    return E_INVALIDARG;
  const std::uint64_t rowBytes = detail::LayoutRowBytes(format.layout, width);
  // Rounds rows up to 4 bytes: 3 pixels of 24 bits take 9 bytes and get a stride of 12.
  const std::uint64_t stride = (rowBytes + 3) / 4 * 4;
  // Keeps the size of a lock over the whole bitmap, computed the same way in Lock, within a UINT.
  if (stride * (height - 1) + rowBytes > UINT32_MAX)
    return E_OUTOFMEMORY;
  CWicBitmap *created = new (std::nothrow)
      CWicBitmap(width, height, format, static_cast<UINT>(stride));
  if (!created)
    return E_OUTOFMEMORY;
  try {
    created->m_data.resize(stride * height);
  } catch (const std::bad_alloc &) {
    created->Release();
    return E_OUTOFMEMORY;
  }
  *bitmap = created;
  return S_OK;
}

HRESULT CWicBitmap::ReadRows(UINT y, UINT count, const RowSink &sink) {
  for (UINT i = 0; i < count; ++i) {
    HRESULT hr = sink(y + i, Row(y + i));
    if (FAILED(hr))
      return hr;
  }
  return S_OK;
}

HRESULT CWicBitmap::Lock(const WICRect *prcLock, DWORD flags,
                         IWICBitmapLock **ppILock) {
  if (!ppILock)
    return E_INVALIDARG;
  *ppILock = nullptr;
  HRESULT hr;
  if (detail::ConsumeInjectedFailure("IWICBitmap::Lock", &hr))
    return hr;
  if ((flags & (WICBitmapLockRead | WICBitmapLockWrite)) == 0 ||
      (flags & ~DWORD(WICBitmapLockRead | WICBitmapLockWrite)) != 0)
    return E_INVALIDARG;
  WICRect r;
  hr = ResolveRect(prcLock, m_width, m_height, &r);
  if (FAILED(hr))
    return hr;
  const std::uint64_t bitOffset = std::uint64_t(r.X) * m_format->bitsPerPixel;
  // At 1 bit per pixel X = 8 passes and X = 4 does not, as a pointer cannot express a bit offset.
  if (bitOffset % 8 != 0)
    return E_INVALIDARG; // a lock starts on a whole byte
  const bool write = (flags & WICBitmapLockWrite) != 0;
  {
    std::lock_guard guard(m_lockMutex);
    // A writer shuts out everyone, a reader only writers. Asking for both read and write counts as
    // a write.
    if (m_writeLocked || (write && m_readLocks > 0))
      return WINCODEC_ERR_ALREADYLOCKED;
    if (write)
      m_writeLocked = true;
    else
      ++m_readLocks;
  }
  const std::uint64_t rowBytes =
      detail::LayoutRowBytes(m_format->layout, static_cast<UINT>(r.Width));
  const std::uint64_t size =
      std::uint64_t(m_stride) * (r.Height - 1) + rowBytes;
  BYTE *data = Row(static_cast<UINT>(r.Y)) + bitOffset / 8;
  CWicBitmapLock *lock = new (std::nothrow)
      CWicBitmapLock(this, write, data, static_cast<UINT>(size), m_stride,
                     static_cast<UINT>(r.Width), static_cast<UINT>(r.Height));
  // The claim was made before the allocation, so it must be undone here or the bitmap would stay
  // locked.
  if (!lock) {
    Unlock(write);
    return E_OUTOFMEMORY;
  }
  *ppILock = lock;
  return S_OK;
}

void CWicBitmap::Unlock(bool write) {
  std::lock_guard guard(m_lockMutex);
  if (write)
    m_writeLocked = false;
  else if (m_readLocks > 0)
    --m_readLocks;
}

} // namespace platform::wic
