// FreeImageExport.h: the export instance of the texel conversion template,
// which writes image data into the scan lines of a FreeImage bitmap for the
// image file output.
#ifndef GV_TEXEL_FREEIMAGEEXPORT_H
#define GV_TEXEL_FREEIMAGEEXPORT_H

#include "foundation/Size.h"
#include "texel/ScalarTypeConversionMatrix.h"
#include "texel/TexelConversionRequest.h"

#include <FreeImage.h>

#include <cstdint>

// Channel order of 24- and 32-bit bitmaps: blue first on a little-endian
// build. A FreeImage built with red first would swap colours silently.
static_assert(FI_RGBA_RED == 2 && FI_RGBA_GREEN == 1 && FI_RGBA_BLUE == 0 &&
                  FI_RGBA_ALPHA == 3,
              "FreeImage must store 8-bit colour as blue, green, red, alpha");

// The bitmap that an export fills. Image row y goes to scan line
// LastRow - y (FreeImage's scan line 0 is the bottom row), column x to byte
// x * TexelSize of that scan line.
struct SFreeImageTarget {
  static constexpr ORV_TEXEL_DIRECTION Direction = ORVTD_EXPORT;

  FIBITMAP *Bitmap = nullptr;  // allocated with the image's width and height
  std::uint32_t TexelSize = 0; // export channel count x element size
  std::int32_t LastRow = -1;   // the image's height - 1
};

// The accessor of the export instance. Its extent is what the bitmap holds:
// TexelSize-byte texels of one scan line, and the rows whose scan line
// LastRow - y exists (none when LastRow is not below the bitmap's height).
struct SFreeImageTargetAccess {
  using Descriptor = SFreeImageTarget;

  explicit SFreeImageTargetAccess(const SFreeImageTarget &target)
      : Target(target) {}

  std::uint32_t TexelSize() const { return Target.TexelSize; }
  std::uint8_t *Row(std::uint32_t y) const {
    return FreeImage_GetScanLine(
        Target.Bitmap,
        static_cast<int>(Target.LastRow - static_cast<std::int32_t>(y)));
  }
  SSize Extent() const;

  const SFreeImageTarget &Target;
};

extern template class ScalarTypeConversionMatrix<SFreeImageTargetAccess>;

// Converts the request's Region of its Image into the bitmap, every channel
// into foreignType (the export element type; only the low byte counts, and
// a type above 16 writes nothing). ChannelMap is the identity or, for 8-bit
// bitmaps, the blue-red exchange. Cannot fail.
void CopyConvertImageRegion(
    const STexelConversionRequest<SFreeImageTarget> &request,
    std::uint8_t foreignType);

#endif
