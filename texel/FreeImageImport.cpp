// FreeImageImport.cpp: the readers and the loops of the import instance,
// instantiated here and nowhere else.
#include "texel/FreeImageImport.h"

#include "foundation/ElementFormat.h"

namespace {

// Turns FreeImage scan lines into image texels by mapping each layout to a fixed texel size,
// element type and byte order, for which the template has a loop. The 8-bit readers work on an
// image and a row table that the caller has prepared, while the bitmap reader picks a layout from
// the image type, sizes the image and builds the table itself. Both paths meet in the layout
// switch.
constexpr ORV_SCALAR_TYPE UCN = ORVST_UNSIGNED_CHAR_NORMALIZED;

// Calls the level-2 dispatcher of scan line texels of TexelBytes bytes read
// as foreign type F.
template <std::uint32_t TexelBytes, ORV_SCALAR_TYPE F, bool BlueFirst = false>
void Dispatch(const STexelConversionRequest<SScanlineTable> &request) {
  // Enters at level 2 in the direct variant, so the request's ChannelMap is never read; blue-first
  // order is handled by the accessor's FetchOrder.
  ScalarTypeConversionMatrix<SScanlineAccess<TexelBytes, BlueFirst>>::
      template ConvertRegionDirect<F>(request, request.ChannelCount);
}

// What the reader of one image type fixes.
struct SReader {
  FREE_IMAGE_TYPE Type;
  ORV_SCANLINE_LAYOUT Layout;
  // Channel count in the high byte, element type in the low: 0x0309 is three channels of type 9.
  std::uint16_t Format; // 0xEETT
};

// An image type without an entry here, FIT_BITMAP included, makes ConvertFreeImageBitmap return
// false.
constexpr SReader kReaders[] = {
    {FIT_UINT16, ORVSL_UINT16, 0x0109},   {FIT_INT16, ORVSL_INT16, 0x0107},
    {FIT_UINT32, ORVSL_UINT32, 0x010D},   {FIT_INT32, ORVSL_INT32, 0x010B},
    {FIT_FLOAT, ORVSL_FLOAT, 0x010F},     {FIT_DOUBLE, ORVSL_DOUBLE, 0x0110},
    {FIT_COMPLEX, ORVSL_COMPLEX, 0x0210}, {FIT_RGB16, ORVSL_RGB16, 0x0309},
    {FIT_RGBA16, ORVSL_RGBA16, 0x0409},   {FIT_RGBF, ORVSL_RGBF, 0x030F},
    {FIT_RGBAF, ORVSL_RGBAF, 0x040F},
};

void ReadFreeImage8(CImageData &image, const SScanlineTable &table,
                    const SImageRegion &region, ORV_SCANLINE_LAYOUT layout) {
  SImageRegion clipped = region;
  ClampRectToImage(image, clipped);
  // Four channels are requested even for 24-bit rows, so that a fourth image channel gets the
  // preset: bytes (10, 20, 30) become (30, 20, 10, 255) in an 8-bit image.
  const STexelConversionRequest<SScanlineTable> request{
      image, 4, table, clipped, {}};
  ConvertFreeImageScanlines(request, layout);
}

} // namespace

void ConvertFreeImageScanlines(
    const STexelConversionRequest<SScanlineTable> &request,
    ORV_SCANLINE_LAYOUT layout) {
  // There is no default case: a value outside the enum converts nothing.
  switch (layout) {
  case ORVSL_BGR8:
    return Dispatch<3, UCN, true>(request);
  case ORVSL_BGRA8:
    return Dispatch<4, UCN, true>(request);
  case ORVSL_UINT16:
    return Dispatch<2, ORVST_UNSIGNED_SHORT_NORMALIZED>(request);
  case ORVSL_INT16:
    return Dispatch<2, ORVST_SHORT_NORMALIZED>(request);
  case ORVSL_UINT32:
    return Dispatch<4, ORVST_UNSIGNED_LONG_NORMALIZED>(request);
  case ORVSL_INT32:
    return Dispatch<4, ORVST_LONG_NORMALIZED>(request);
  case ORVSL_FLOAT:
    return Dispatch<4, ORVST_FLOAT>(request);
  case ORVSL_DOUBLE:
    return Dispatch<8, ORVST_DOUBLE>(request);
  case ORVSL_COMPLEX:
    return Dispatch<16, ORVST_DOUBLE>(request);
  case ORVSL_RGB16:
    return Dispatch<6, ORVST_UNSIGNED_SHORT_NORMALIZED>(request);
  case ORVSL_RGBA16:
    return Dispatch<8, ORVST_UNSIGNED_SHORT_NORMALIZED>(request);
  case ORVSL_RGBF:
    return Dispatch<12, ORVST_FLOAT>(request);
  case ORVSL_RGBAF:
    return Dispatch<16, ORVST_FLOAT>(request);
  }
}

// The table carries no row length, so each row used must hold three bytes for every column up to
// the clipped region's right edge.
void ReadFreeImageBGR8(CImageData &image, const SScanlineTable &table,
                       const SImageRegion &region) {
  ReadFreeImage8(image, table, region, ORVSL_BGR8);
}

void ReadFreeImageBGRA8(CImageData &image, const SScanlineTable &table,
                        const SImageRegion &region) {
  ReadFreeImage8(image, table, region, ORVSL_BGRA8);
}

bool ConvertFreeImageBitmap(CImageData &image, FIBITMAP *bitmap) {
  if (bitmap == nullptr || !FreeImage_HasPixels(bitmap))
    return false;
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
  const SReader *reader = nullptr;
  for (const SReader &candidate : kReaders)
    if (candidate.Type == type)
      reader = &candidate;
  if (reader == nullptr)
    return false;

  const SSize size{FreeImage_GetWidth(bitmap), FreeImage_GetHeight(bitmap)};
  const SVectorType format = SVectorType::FromWord(reader->Format);
  // Sized first: an oversized bitmap is refused before a row is looked at.
  image.Resize(size, format);

  std::vector<const std::uint8_t *> rows;
  rows.reserve(size.Height);
  for (std::uint32_t y = 0; y < size.Height; ++y)
    rows.push_back(
        FreeImage_GetScanLine(bitmap, static_cast<int>(size.Height - 1 - y)));
  // The table only refers to rows, which must therefore outlive the conversion.
  const SScanlineTable table{rows, size.Height};

  SImageRegion region{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
  ClampRectToImage(image, region);
  const STexelConversionRequest<SScanlineTable> request{
      image, format.EntrySet, table, region, {}};
  ConvertFreeImageScanlines(request, reader->Layout);
  return true;
}
