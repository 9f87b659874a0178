// FreeImageImport.h: the import instance of the texel conversion template,
// which reads the scan lines of a FreeImage bitmap into image data for the
// image file loader.
#ifndef GV_TEXEL_FREEIMAGEIMPORT_H
#define GV_TEXEL_FREEIMAGEIMPORT_H

#include "foundation/ImageData.h"
#include "foundation/Size.h"
#include "texel/ScalarTypeConversionMatrix.h"
#include "texel/TexelConversionRequest.h"

#include <FreeImage.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

static_assert(FI_RGBA_RED == 2 && FI_RGBA_GREEN == 1 && FI_RGBA_BLUE == 0 &&
                  FI_RGBA_ALPHA == 3,
              "FreeImage must store 8-bit colour as blue, green, red, alpha");

// The rows of a bitmap, top row first: entry y points at scan line
// height - 1 - y, texel x of the row x texel sizes further on.
struct SScanlineTable {
  static constexpr ORV_TEXEL_DIRECTION Direction = ORVTD_IMPORT;

  const std::vector<const std::uint8_t *> &Rows;
  std::uint32_t RowCount;
};

// The scan line layouts of the import: the two 8-bit colour bitmaps and the
// eleven image types from FIT_UINT16 to FIT_RGBAF.
enum ORV_SCANLINE_LAYOUT : std::int32_t {
  ORVSL_BGR8 = 0, // FIT_BITMAP, 24 bits: blue, green, red
  ORVSL_BGRA8,    // FIT_BITMAP, 32 bits: blue, green, red, alpha
  ORVSL_UINT16,
  ORVSL_INT16,
  ORVSL_UINT32,
  ORVSL_INT32,
  ORVSL_FLOAT,
  ORVSL_DOUBLE,
  ORVSL_COMPLEX, // real, imaginary
  ORVSL_RGB16,
  ORVSL_RGBA16,
  ORVSL_RGBF,
  ORVSL_RGBAF,
};

// The accessor of the import instance for scan line texels of TexelBytes
// bytes. The 8-bit colour layouts fetch blue, green, red (, alpha) as red,
// green, blue (, alpha). The extent is the table's rows.
template <std::uint32_t TexelBytes, bool BlueFirst> struct SScanlineAccess {
  using Descriptor = SScanlineTable;
  static constexpr std::array<std::uint8_t, 4> FetchOrder =
      BlueFirst ? std::array<std::uint8_t, 4>{2, 1, 0, 3}
                : SChannelMap::kIdentity;

  explicit SScanlineAccess(const SScanlineTable &table) : Table(table) {}

  static constexpr std::uint32_t TexelSize() { return TexelBytes; }
  const std::uint8_t *Row(std::uint32_t y) const { return Table.Rows[y]; }
  SSize Extent() const {
    const std::size_t rows =
        std::min<std::size_t>(Table.RowCount, Table.Rows.size());
    return {std::numeric_limits<std::uint32_t>::max(),
            static_cast<std::uint32_t>(rows)};
  }

  const SScanlineTable &Table;
};

using SBGR8ScanlineAccess = SScanlineAccess<3, true>;
using SBGRA8ScanlineAccess = SScanlineAccess<4, true>;

// Converts the request's Region of its Image from scan lines of the given
// layout: the image's element type picks the loop, every element type has
// one, and image channels from min(ChannelCount, image channels) on keep
// their contents. The readers below call it; it is public for callers that
// size the image to another format.
void ConvertFreeImageScanlines(
    const STexelConversionRequest<SScanlineTable> &request,
    ORV_SCANLINE_LAYOUT layout);

// The two 8-bit colour readers. The image must be sized to the bitmap
// (0x0303 for 24 bits, 0x0403 for 32 bits, unless another element type is
// wanted); the table holds its rows, top row first. The region is clipped
// to the image and to the table; each texel becomes (red, green, blue, 255)
// or (red, green, blue, alpha) in the image's element type, as many
// channels as the image has (at most 4).
void ReadFreeImageBGR8(CImageData &image, const SScanlineTable &table,
                       const SImageRegion &region);
void ReadFreeImageBGRA8(CImageData &image, const SScanlineTable &table,
                        const SImageRegion &region);

// The reader of the bitmap's image type, FIT_UINT16 to FIT_RGBAF: sizes the
// image to the bitmap in that type's format (0x0109, 0x0107, 0x010D,
// 0x010B, 0x010F, 0x0110, 0x0210, 0x0309, 0x0409, 0x030F, 0x040F) and
// copies every texel, image row y from scan line height - 1 - y. Returns
// false, leaving the image as it was, for a null bitmap, one without
// pixels or another image type. An oversized bitmap ends in Resize's
// CCausalException before any scan line is read.
bool ConvertFreeImageBitmap(CImageData &image, FIBITMAP *bitmap);

#endif
