// FreeImageTestSupport.h: bitmaps that unload themselves, and the export
// and import as the image file output and loader drive them, for the
// FreeImage instance tests.
#ifndef GV_TESTS_TEXEL_FREEIMAGETESTSUPPORT_H
#define GV_TESTS_TEXEL_FREEIMAGETESTSUPPORT_H

#include "tests/texel/TexelTestSupport.h"

#include "foundation/ImageData.h"
#include "texel/FreeImageExport.h"
#include "texel/FreeImageImport.h"

#include <FreeImage.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace freeimagetest {

using texeltest::Bytes;

struct SUnload {
  void operator()(FIBITMAP *bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, SUnload>;

inline Bitmap Allocate(FREE_IMAGE_TYPE type, std::uint32_t width,
                       std::uint32_t height, int bpp = 8) {
  return Bitmap(FreeImage_AllocateT(type, static_cast<int>(width),
                                    static_cast<int>(height), bpp));
}

// The bytes of scan line `line` that hold pixels (no padding).
inline Bytes ScanLine(FIBITMAP *bitmap, std::uint32_t line) {
  const std::uint8_t *bits =
      FreeImage_GetScanLine(bitmap, static_cast<int>(line));
  return Bytes(bits, bits + FreeImage_GetLine(bitmap));
}

inline void SetScanLine(FIBITMAP *bitmap, std::uint32_t line,
                        const Bytes &bytes) {
  ASSERT_EQ(bytes.size(), FreeImage_GetLine(bitmap));
  std::memcpy(FreeImage_GetScanLine(bitmap, static_cast<int>(line)),
              bytes.data(), bytes.size());
}

// The export as the image file output runs it: the whole image into a
// bitmap of the image's size, ChannelCount channels of foreignType.
inline void Export(const CImageData &image, FIBITMAP *bitmap,
                   std::uint8_t foreignType, std::uint8_t channelCount,
                   const SChannelMap &map,
                   SImageRegion region = texeltest::kWhole) {
  ClampRectToImage(image, region);
  const SFreeImageTarget target{
      bitmap, channelCount * GetScalarTypeSize(foreignType),
      static_cast<std::int32_t>(image.Size.Height) - 1};
  CopyConvertImageRegion(
      STexelConversionRequest<SFreeImageTarget>{image, channelCount, target,
                                                region, map},
      foreignType);
}

// The import of an 8-bit colour bitmap as the loader runs it: the row
// table, the image sized to 0x0303 or 0x0403, and the reader of the depth.
inline void Import8(CImageData &image, FIBITMAP *bitmap) {
  const std::uint32_t width = FreeImage_GetWidth(bitmap);
  const std::uint32_t height = FreeImage_GetHeight(bitmap);
  std::vector<const std::uint8_t *> rows;
  for (std::uint32_t y = 0; y < height; ++y)
    rows.push_back(
        FreeImage_GetScanLine(bitmap, static_cast<int>(height - 1 - y)));
  const SScanlineTable table{rows, height};
  if (FreeImage_GetBPP(bitmap) == 24) {
    image.Resize({width, height}, SVectorType::FromWord(0x0303));
    ReadFreeImageBGR8(image, table, texeltest::kWhole);
  } else {
    image.Resize({width, height}, SVectorType::FromWord(0x0403));
    ReadFreeImageBGRA8(image, table, texeltest::kWhole);
  }
}

} // namespace freeimagetest

#endif
