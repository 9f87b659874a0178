// PixelSource.cpp: CopyPixels checks and row copies, and reading any source.
#include "platform/src/wic/PixelSource.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace platform::wic {
namespace {

// Copies `bits` bits starting `bitOffset` bits into `source` to the start of
// `destination`, which holds (bits + 7) / 8 bytes; unused low bits of a last
// partial byte are 0.
void CopyRowBits(const BYTE *source, std::uint64_t bitOffset,
                 std::uint64_t bits, BYTE *destination) {
  // Whole bytes on both ends allow a plain copy: X = 3 at 24 bits per pixel starts 72 bits in, at
  // byte 9.
  if (bitOffset % 8 == 0 && bits % 8 == 0) {
    std::memcpy(destination, source + bitOffset / 8, bits / 8);
    return;
  }
  // The loop below only ever sets bits, so the row has to start cleared.
  std::memset(destination, 0, (bits + 7) / 8);
  for (std::uint64_t i = 0; i < bits; ++i) {
    std::uint64_t from = bitOffset + i;
    // Bits count from the top of each byte. With 1 bit per pixel and X = 3, output bit 0 comes
    // from source bit 3, which is shifted down by 4.
    if ((source[from / 8] >> (7 - from % 8)) & 1)
      destination[i / 8] =
          static_cast<BYTE>(destination[i / 8] | 0x80u >> (i % 8));
  }
}

} // namespace

CPixelSource::~CPixelSource() = default;

HRESULT ResolveRect(const WICRect *rect, UINT width, UINT height,
                    WICRect *out) {
  if (!rect) {
    // WICRect holds signed numbers, so a larger side could not be expressed in *out.
    if (width > INT32_MAX || height > INT32_MAX)
      return E_INVALIDARG;
    *out = {0, 0, static_cast<INT>(width), static_cast<INT>(height)};
    return S_OK;
  }
  if (rect->X < 0 || rect->Y < 0 || rect->Width <= 0 || rect->Height <= 0)
    return E_INVALIDARG;
  // Summed in 64 bits, because X + Width can pass the range of INT.
  if (std::int64_t{rect->X} + rect->Width > std::int64_t{width} ||
      std::int64_t{rect->Y} + rect->Height > std::int64_t{height})
    return E_INVALIDARG;
  *out = *rect;
  return S_OK;
}

HRESULT CopySourcePixels(CPixelSource &source, const WICRect *rect, UINT stride,
                         UINT bufferSize, BYTE *buffer) {
  if (!buffer)
    return E_INVALIDARG;
  WICRect r;
  HRESULT hr =
      ResolveRect(rect, source.SourceWidth(), source.SourceHeight(), &r);
  if (FAILED(hr))
    return hr;
  const SWicFormat &format = source.SourceFormat();
  const std::uint64_t bits = std::uint64_t(r.Width) * format.bitsPerPixel;
  const std::uint64_t rowBytes = (bits + 7) / 8;
  if (stride < rowBytes)
    return E_INVALIDARG;
  // The last row needs only its own bytes, not a full stride: 3 rows of 10 bytes at stride 12 need
  // 34.
  if (bufferSize < std::uint64_t(stride) * (r.Height - 1) + rowBytes)
    return WINCODEC_ERR_INSUFFICIENTBUFFER;
  const std::uint64_t bitOffset = std::uint64_t(r.X) * format.bitsPerPixel;
  const UINT top = static_cast<UINT>(r.Y);
  // ReadRows delivers full-width rows under their source index; the sink cuts out the columns and
  // subtracts `top` to find the row in the buffer.
  return source.ReadRows(
      top, static_cast<UINT>(r.Height), [&](UINT row, const BYTE *data) {
        CopyRowBits(data, bitOffset, bits,
                    buffer + std::uint64_t(stride) * (row - top));
        return S_OK;
      });
}

CSourceReader::~CSourceReader() { Close(); }

void CSourceReader::Close() {
  // m_own points into the same object and holds no reference of its own, so there is one Release
  // for both.
  if (m_source)
    m_source->Release();
  m_source = nullptr;
  m_own = nullptr;
}

HRESULT CSourceReader::Open(IWICBitmapSource *source) {
  if (!source)
    return E_INVALIDARG;
  UINT width = 0, height = 0;
  WICPixelFormatGUID guid;
  // Null for a source made elsewhere, which later sends ReadRows through CopyPixels.
  CPixelSource *own = dynamic_cast<CPixelSource *>(source);
  HRESULT hr = source->GetSize(&width, &height);
  if (SUCCEEDED(hr))
    hr = source->GetPixelFormat(&guid);
  // Members are untouched up to here and through the checks below, so a failed Open keeps the
  // earlier source.
  if (FAILED(hr))
    return hr;
  const SWicFormat *format = FindWicFormat(guid);
  if (!format)
    return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
  if (width == 0 || height == 0)
    return E_INVALIDARG;
  // Taken before the old reference is dropped, so that opening the same source again cannot
  // destroy it in between.
  source->AddRef();
  if (m_source)
    m_source->Release();
  m_source = source;
  m_own = own;
  m_width = width;
  m_height = height;
  m_format = format;
  return S_OK;
}

HRESULT CSourceReader::ReadRows(UINT y, UINT count, const RowSink &sink) {
  if (m_own)
    return m_own->ReadRows(y, count, sink);
  // A source from elsewhere: one CopyPixels call per row.
  const std::uint64_t rowBytes =
      detail::LayoutRowBytes(m_format->layout, m_width);
  // CopyPixels takes the stride as a UINT and the width as a signed INT.
  if (rowBytes > UINT32_MAX || m_width > INT32_MAX)
    return E_INVALIDARG;
  try {
    m_row.resize(rowBytes);
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
  for (UINT i = 0; i < count; ++i) {
    WICRect rect = {0, static_cast<INT>(y + i), static_cast<INT>(m_width), 1};
    // The buffer holds exactly one row, so its size serves as both stride and buffer size.
    HRESULT hr =
        m_source->CopyPixels(&rect, static_cast<UINT>(rowBytes),
                             static_cast<UINT>(rowBytes), m_row.data());
    if (SUCCEEDED(hr))
      hr = sink(y + i, m_row.data());
    if (FAILED(hr))
      return hr;
  }
  return S_OK;
}

} // namespace platform::wic
