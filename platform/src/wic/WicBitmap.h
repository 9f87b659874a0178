// WicBitmap.h: a bitmap held in memory, made from caller memory or from
// another source, with read and write locks.
#ifndef GV_PLATFORM_SRC_WIC_WICBITMAP_H
#define GV_PLATFORM_SRC_WIC_WICBITMAP_H

#include "platform/src/wic/PixelSource.h"

#include <mutex>

namespace platform::wic {

class CWicBitmap final : public CWicSource<IWICBitmap> {
public:
  // A zero-filled bitmap. Rows are `Stride()` bytes apart, a multiple of 4.
  // E_OUTOFMEMORY when the pixels cannot be held or a lock could not report
  // their size in 32 bits.
  static HRESULT Create(UINT width, UINT height, const SWicFormat &format,
                        CWicBitmap **bitmap);

  BYTE *Row(UINT y) { return m_data.data() + std::size_t(m_stride) * y; }
  UINT Stride() const { return m_stride; }

  HRESULT STDMETHODCALLTYPE Lock(const WICRect *prcLock, DWORD flags,
                                 IWICBitmapLock **ppILock) override;
  // Ends a lock taken by Lock; called by the lock object.
  void Unlock(bool write);

  bool SourceReady() const override { return true; }
  UINT SourceWidth() const override { return m_width; }
  UINT SourceHeight() const override { return m_height; }
  const SWicFormat &SourceFormat() const override { return *m_format; }
  HRESULT ReadRows(UINT y, UINT count, const RowSink &sink) override;

private:
  CWicBitmap(UINT width, UINT height, const SWicFormat &format, UINT stride);

  UINT m_width;
  UINT m_height;
  const SWicFormat *m_format;
  UINT m_stride;
  std::vector<BYTE> m_data;
  std::mutex m_lockMutex;
  unsigned m_readLocks = 0;
  bool m_writeLocked = false;
};

} // namespace platform::wic

#endif
