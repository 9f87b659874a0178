// PixelSource.h: the layer's inner side of a bitmap source: reading rows in
// the source's own format, the common body of CopyPixels, and a reader that
// holds any IWICBitmapSource.
#ifndef GV_PLATFORM_SRC_WIC_PIXELSOURCE_H
#define GV_PLATFORM_SRC_WIC_PIXELSOURCE_H

#include <wincodec.h>

#include "platform/src/com/ComObject.h"
#include "platform/src/common/FailureInjection.h"
#include "platform/src/wic/WicDiagnostics.h"
#include "platform/src/wic/WicFormats.h"

#include <functional>
#include <vector>

namespace platform::wic {

// Receives one full row (its index and its bytes in the source's format).
// A failure stops the read and is returned from it.
using RowSink = std::function<HRESULT(UINT row, const BYTE *data)>;

class CPixelSource {
public:
  virtual ~CPixelSource();
  // False for a scaler or converter that was not initialised yet.
  virtual bool SourceReady() const = 0;
  virtual UINT SourceWidth() const = 0;
  virtual UINT SourceHeight() const = 0;
  virtual const SWicFormat &SourceFormat() const = 0;
  // Produces rows y .. y + count - 1 (inside the source) in order.
  virtual HRESULT ReadRows(UINT y, UINT count, const RowSink &sink) = 0;
};

// CopyPixels of `source`: checks the rectangle (null: the whole source),
// the stride and the buffer size, then writes each row at `stride`, leaving
// the bytes between rows untouched.
HRESULT CopySourcePixels(CPixelSource &source, const WICRect *rect, UINT stride,
                         UINT bufferSize, BYTE *buffer);

// Checks `rect` against a width and height and returns it in *out (the
// whole area for null): E_INVALIDARG for an empty rectangle or one reaching
// outside.
HRESULT ResolveRect(const WICRect *rect, UINT width, UINT height, WICRect *out);

// A reference to a bitmap source with its size and format. Sources the
// layer made are read directly; others through CopyPixels.
class CSourceReader {
public:
  CSourceReader() = default;
  ~CSourceReader();
  CSourceReader(const CSourceReader &) = delete;
  CSourceReader &operator=(const CSourceReader &) = delete;

  // Takes a reference to `source`. Fails with the source's own code when its
  // size or format cannot be read, and with
  // WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT for a format the layer lacks.
  HRESULT Open(IWICBitmapSource *source);
  // Drops the reference.
  void Close();
  bool IsOpen() const { return m_source != nullptr; }
  UINT Width() const { return m_width; }
  UINT Height() const { return m_height; }
  const SWicFormat &Format() const { return *m_format; }
  HRESULT ReadRows(UINT y, UINT count, const RowSink &sink);

private:
  IWICBitmapSource *m_source = nullptr;
  CPixelSource *m_own = nullptr;
  UINT m_width = 0;
  UINT m_height = 0;
  const SWicFormat *m_format = nullptr;
  std::vector<BYTE> m_row;
};

// GetSize, GetPixelFormat and CopyPixels of every source object, over the
// CPixelSource members of the derived class.
template <class Interface>
class CWicSource : public com::ComObject<Interface>, public CPixelSource {
public:
  CWicSource(std::initializer_list<IID> iids, testing::ORV_WIC_OBJECT kind)
      : com::ComObject<Interface>(iids), m_live(kind) {}

  HRESULT STDMETHODCALLTYPE GetSize(UINT *puiWidth, UINT *puiHeight) override {
    if (!puiWidth || !puiHeight)
      return E_INVALIDARG;
    if (!SourceReady())
      return WINCODEC_ERR_NOTINITIALIZED;
    *puiWidth = SourceWidth();
    *puiHeight = SourceHeight();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE
  GetPixelFormat(WICPixelFormatGUID *pPixelFormat) override {
    if (!pPixelFormat)
      return E_INVALIDARG;
    if (!SourceReady())
      return WINCODEC_ERR_NOTINITIALIZED;
    *pPixelFormat = *SourceFormat().guid;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect *prc, UINT cbStride,
                                       UINT cbBufferSize,
                                       BYTE *pbBuffer) override {
    if (!SourceReady())
      return WINCODEC_ERR_NOTINITIALIZED;
    HRESULT injected;
    if (detail::ConsumeInjectedFailure("IWICBitmapSource::CopyPixels",
                                       &injected))
      return injected;
    return CopySourcePixels(*this, prc, cbStride, cbBufferSize, pbBuffer);
  }

private:
  CLiveWicObject m_live;
};

} // namespace platform::wic

#endif
