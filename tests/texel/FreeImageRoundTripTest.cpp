// FreeImageRoundTripTest.cpp: import and export together: 8-bit bitmaps
// through image data and back with the blue-red exchange in memory, and
// images written to files with FreeImage_Save and read back with
// FreeImage_Load in a temporary directory.
#include "tests/texel/FreeImageTestSupport.h"

#include "tests/support/TempDir.h"
#include "texel/FreeImageExport.h"
#include "texel/FreeImageImport.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace texeltest;
using namespace freeimagetest;

// The image file output's map for 8-bit bitmaps: built from (2, 1, 0, 3)
// and inverted.
SChannelMap OutputBlueRed() {
  SChannelMap map(2, 1, 0, 3);
  map.Invert();
  return map;
}

TEST(FreeImageRoundTripTest, EightBitBitmapsComeBackByteForByte) {
  std::mt19937 random(78);
  for (const int bpp : {24, 32}) {
    SCOPED_TRACE(bpp);
    // Five texels a row: 24-bit scan lines are padded.
    const Bitmap original = Allocate(FIT_BITMAP, 5, 3, bpp);
    for (std::uint32_t line = 0; line < 3; ++line) {
      Bytes bytes(FreeImage_GetLine(original.get()));
      for (std::uint8_t &byte : bytes)
        byte = static_cast<std::uint8_t>(random());
      SetScanLine(original.get(), line, bytes);
    }
    CImageData image;
    Import8(image, original.get());

    const Bitmap copy = Allocate(FIT_BITMAP, 5, 3, bpp);
    Export(image, copy.get(), ORVST_UNSIGNED_CHAR_NORMALIZED,
           static_cast<std::uint8_t>(bpp / 8), OutputBlueRed());
    for (std::uint32_t line = 0; line < 3; ++line)
      EXPECT_EQ(ScanLine(copy.get(), line), ScanLine(original.get(), line));
  }
}

struct SFileCase {
  const char *Name;
  const char *File;
  FREE_IMAGE_FORMAT Format;
  FREE_IMAGE_TYPE Type;
  int Bpp;
  std::uint16_t ImageFormat;
  SChannelMap Map;
};

// Image data of random texels: bytes for the integer formats, finite
// values for the floating ones.
void FillRandom(CImageData &image, SSize size, std::uint16_t format,
                std::mt19937 &random) {
  image.Resize(size, SVectorType::FromWord(format));
  const std::uint32_t type = format & 0xFF;
  std::uint8_t *pixels = image.Pixels.get();
  const std::size_t count = image.GetByteSize() / GetScalarTypeSize(type);
  std::uniform_real_distribution<double> value(-1e6, 1e6);
  for (std::size_t i = 0; i < count; ++i) {
    if (type == ORVST_FLOAT) {
      const float v = static_cast<float>(value(random));
      std::memcpy(pixels + i * 4, &v, 4);
    } else if (type == ORVST_DOUBLE) {
      const double v = value(random);
      std::memcpy(pixels + i * 8, &v, 8);
    } else {
      for (std::uint32_t b = 0; b < GetScalarTypeSize(type); ++b)
        pixels[i * GetScalarTypeSize(type) + b] =
            static_cast<std::uint8_t>(random());
    }
  }
}

TEST(FreeImageRoundTripTest, FilesReadBackIntoTheSameImage) {
  const SFileCase cases[] = {
      {"8-bit RGBA PNG", "rgba8.png", FIF_PNG, FIT_BITMAP, 32, 0x0403,
       OutputBlueRed()},
      {"16-bit RGBA PNG", "rgba16.png", FIF_PNG, FIT_RGBA16, 64, 0x0409, {}},
      {"float RGB TIFF", "rgbf.tif", FIF_TIFF, FIT_RGBF, 96, 0x030F, {}},
      {"float TIFF", "float.tif", FIF_TIFF, FIT_FLOAT, 32, 0x010F, {}},
      {"double TIFF", "double.tif", FIF_TIFF, FIT_DOUBLE, 64, 0x0110, {}},
  };
  testsupport::TempDir directory;
  std::mt19937 random(90);
  for (const SFileCase &c : cases) {
    SCOPED_TRACE(c.Name);
    CImageData image;
    FillRandom(image, {7, 5}, c.ImageFormat, random);
    const SVectorType format = SVectorType::FromWord(c.ImageFormat);

    const Bitmap bitmap = Allocate(c.Type, 7, 5, c.Bpp);
    Export(image, bitmap.get(), format.ScalarType, format.EntrySet, c.Map);
    const std::string file = directory.File(c.File);
    ASSERT_TRUE(FreeImage_Save(c.Format, bitmap.get(), file.c_str()));

    const Bitmap loaded(FreeImage_Load(c.Format, file.c_str()));
    ASSERT_TRUE(loaded);
    ASSERT_EQ(FreeImage_GetImageType(loaded.get()), c.Type);
    CImageData read;
    if (c.Type == FIT_BITMAP)
      Import8(read, loaded.get());
    else
      ASSERT_TRUE(ConvertFreeImageBitmap(read, loaded.get()));
    EXPECT_EQ(read.Size, image.Size);
    EXPECT_EQ(read.Format, image.Format);
    EXPECT_EQ(ImageBytes(read), ImageBytes(image));
  }

  // A bitmap loaded without its pixels has nothing to read.
  const std::string file = directory.File("rgba16.png");
  const Bitmap header(FreeImage_Load(FIF_PNG, file.c_str(), FIF_LOAD_NOPIXELS));
  ASSERT_TRUE(header);
  CImageData untouched;
  EXPECT_FALSE(ConvertFreeImageBitmap(untouched, header.get()));
  EXPECT_EQ(untouched.GetByteSize(), 0u);
}

} // namespace
