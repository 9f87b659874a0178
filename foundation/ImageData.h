// ImageData.h: CImageData, one rectangle of texels in one texel format with
// its pixel buffer, and SImageRegion, a rectangle of an image's texels.
#ifndef GV_FOUNDATION_IMAGEDATA_H
#define GV_FOUNDATION_IMAGEDATA_H

#include "foundation/ElementFormat.h"
#include "foundation/Size.h"

#include <cstdint>
#include <memory>

// An image in memory. Rows run top to bottom, texels left to right, channels
// from 0 up; rows and texels are tightly packed, so texel (x, y) starts at
// byte (y * Width + x) * Format.GetSize(). Elements are little-endian.
//
// Producers set Size and Format (through Resize, or directly followed by
// ReallocatePixels) and then write every texel; a new buffer's contents are
// unspecified. The buffer holds exactly GetByteSize() bytes, at most
// 4294967295; an element type above 16 or an entry count of 0 has no bytes.
// Not copyable: holders own it through a pointer.
class CImageData {
public:
  // 0 x 0 texels, format 0x0403, no buffer.
  CImageData();
  virtual ~CImageData();

  CImageData(const CImageData &) = delete;
  CImageData &operator=(const CImageData &) = delete;

  // Sets Size and Format, frees the buffer and allocates a new one of the
  // new byte size (none when it is 0); old texels are lost. Throws
  // CCausalException when the byte size exceeds 4294967295, and rethrows
  // std::bad_alloc; either way the image is left in the default state.
  void Resize(const SSize &size, SVectorType format);

  // Frees the buffer and allocates one for the current Size and Format, for
  // writers that set them directly. Fails as Resize does.
  void ReallocatePixels();

  // Exchanges size, format and buffer with the other image; never throws.
  // Lets a producer build an image apart and hand it over only whole.
  void Swap(CImageData &other) noexcept;

  // Bytes of the buffer; 0 when there is none.
  std::uint32_t GetByteSize() const { return m_nByteSize; }

  SSize Size;
  SVectorType Format;
  std::unique_ptr<std::uint8_t[]> Pixels; // null when the byte size is 0

private:
  // Frees the buffer and goes back to 0 x 0, 0x0403.
  void Reset();

  std::uint32_t m_nByteSize = 0; // of the buffer held in Pixels
};

// A rectangle of texels: columns Left to Left + Width - 1 of rows Top to
// Top + Height - 1. The whole image is {0, 0, 0x7FFFFFFF, 0x7FFFFFFF},
// clipped with ClampRectToImage.
struct SImageRegion {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;

  friend constexpr bool operator==(const SImageRegion &,
                                   const SImageRegion &) = default;
};

// Clips the region in place to the image. Negative Left and Top are raised to
// 0; the right and bottom edges are lowered to the image's width and height;
// a region that starts right of or below the image keeps its origin and gets
// Width or Height 0. The edges are computed without overflow.
void ClampRectToImage(const CImageData &image, SImageRegion &region);

#endif
