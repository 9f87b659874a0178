// FreeImageExportTest.cpp: the export instance into in-memory FreeImage
// bitmaps: colour order, channel counts, defaults, row order, the requests
// that write nothing, and one table of element values through the entry.
#include "tests/texel/FreeImageTestSupport.h"

#include "texel/FreeImageExport.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace texeltest;
using namespace freeimagetest;

// Runs one conversion per case from a small CImageData into a bitmap allocated in memory, then
// compares the scan lines as raw bytes. The helpers Fill, Allocate, Export and ScanLine carry that
// path in most tests; the clipping test builds its targets by hand and calls
// CopyConvertImageRegion itself. One-texel tables pin down channel routing and element values,
// while 2-row bitmaps show row order and stray writes. Tests that expect no write first fill the
// scan lines with a known pattern that differs from the image bytes, so the image must be filled
// and the pattern laid down before the conversion.
struct SBitmapCase {
  const char *Name;
  // The high byte is the channel count and the low byte the element type: 0x0303 is three channels
  // of type 3, so ImageTexel holds 3 bytes.
  std::uint16_t ImageFormat; // a 1 x 1 image
  Bytes ImageTexel;
  FREE_IMAGE_TYPE Type;
  // Matters for FIT_BITMAP only; the rows of other types pass 0 because the FIT_ type already
  // fixes the pixel size.
  int Bpp;
  // Element type to write. It is chosen apart from the bitmap's type, so a row must keep
  // ChannelCount times the element size equal to the pixel size, as 3 x 1 byte for 24 bits.
  std::uint8_t ForeignType;
  // Channels written per texel, independent of the image's count: extra image channels are
  // dropped, and those the image lacks take defaults.
  std::uint8_t ChannelCount;
  // Entry j names the image channel that goes to bitmap channel j, so {2, 1, 0} turns 10, 20, 30
  // into 30, 20, 10. An empty initializer is the identity.
  SChannelMap Map;
  Bytes Expected; // the bitmap's one texel
};

// A channel the image lacks becomes 0, except the fourth, which becomes one in the destination
// type: 255 for UCN, 1 for UCH, 1.0 for float. The default follows the image channel the map asks
// for: with blue-red, a one-channel 77 has no channel 2 or 1 to give, so the bytes are 0, 0, 77.
TEST(FreeImageExportTest, ColourOrderChannelCountsAndDefaults) {
  const SChannelMap blueRed = SChannelMap::BlueRedExchange();
  // Normalized values are scaled by the ratio of the type maxima and truncated. The 10-bit type
  // uses the 16-bit maximum, so 1023 / 65535 * 255 = 3.98 gives 3, and 128 / 255 * 65535 gives
  // 32896.
  const SBitmapCase cases[] = {
      {"0x0403 into 32 bits, blue-red",
       0x0403,
       {10, 20, 30, 40},
       FIT_BITMAP,
       32,
       UCN,
       4,
       blueRed,
       {30, 20, 10, 40}},
      {"three channels into 24 bits",
       0x0303,
       {10, 20, 30},
       FIT_BITMAP,
       24,
       UCN,
       3,
       blueRed,
       {30, 20, 10}},
      {"one channel into 24 bits: red only",
       0x0103,
       {77},
       FIT_BITMAP,
       24,
       UCN,
       3,
       blueRed,
       {0, 0, 77}},
      {"default alpha 255",
       0x0303,
       {10, 20, 30},
       FIT_BITMAP,
       32,
       UCN,
       4,
       {},
       {10, 20, 30, 255}},
      {"default 1 of a plain type",
       0x0302,
       {10, 20, 30},
       FIT_BITMAP,
       32,
       UCH,
       4,
       {},
       {10, 20, 30, 1}},
      {"default 1.0 of float",
       0x030F,
       AsBytes<float>({0.5f, 0.25f, 2.0f}),
       FIT_RGBAF,
       0,
       FL,
       4,
       {},
       AsBytes<float>({0.5f, 0.25f, 2.0f, 1.0f})},
      {"10-bit normalized 1023 is 3",
       0x0105,
       AsBytes<std::uint16_t>({1023}),
       FIT_BITMAP,
       8,
       UCN,
       1,
       {},
       {3}},
      {"four float channels as FIT_RGBF lose alpha",
       0x040F,
       AsBytes<float>({1, 2, 3, 4}),
       FIT_RGBF,
       0,
       FL,
       3,
       {},
       AsBytes<float>({1, 2, 3})},
      {"two float channels as FIT_RGBF",
       0x020F,
       AsBytes<float>({1, 2}),
       FIT_RGBF,
       0,
       FL,
       3,
       {},
       AsBytes<float>({1, 2, 0})},
      {"remapped {2, 1, 0} of three floats", 0x030F, AsBytes<float>({1, 2, 3}),
       FIT_RGBF, 0, FL, 3, blueRed, AsBytes<float>({3, 2, 1})},
      {"remapped {0, 0, 0, 3} of one float", 0x010F, AsBytes<float>({0.5f}),
       FIT_RGBAF, 0, FL, 4, Tables({0, 0, 0, 3}),
       AsBytes<float>({0.5f, 0.5f, 0.5f, 1.0f})},
      {"remapped blue-red into 16 bits",
       0x0403,
       {255, 128, 0, 255},
       FIT_RGBA16,
       0,
       USHN,
       4,
       blueRed,
       AsBytes<std::uint16_t>({0, 32896, 65535, 65535})},
      {"remapped {0, 0, 0, 3} into 16 bits",
       0x0103,
       {128},
       FIT_RGBA16,
       0,
       USHN,
       4,
       Tables({0, 0, 0, 3}),
       AsBytes<std::uint16_t>({32896, 32896, 32896, 65535})},
  };
  for (const SBitmapCase &c : cases) {
    SCOPED_TRACE(c.Name);
    CImageData image;
    Fill(image, {1, 1}, c.ImageFormat, c.ImageTexel);
    const Bitmap bitmap = Allocate(c.Type, 1, 1, c.Bpp);
    Export(image, bitmap.get(), c.ForeignType, c.ChannelCount, c.Map);
    EXPECT_EQ(ScanLine(bitmap.get(), 0), c.Expected);
  }
}

TEST(FreeImageExportTest, ImageRowZeroGoesToTheLastScanLine) {
  // 3 x 2 texels of 3 bytes: scan lines of 9 bytes padded to 12.
  CImageData image;
  // The second row starts at 11 rather than 10, so the tens digit of a misplaced byte tells which
  // row it came from.
  Fill(image, {3, 2}, 0x0303,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19});
  const Bitmap bitmap = Allocate(FIT_BITMAP, 3, 2, 24);
  // Fatal on failure, because the padding check below reads bytes 9 to 11 of the scan line and
  // needs them to exist.
  ASSERT_EQ(FreeImage_GetPitch(bitmap.get()), 12u);
  Export(image, bitmap.get(), UCN, 3, SChannelMap::BlueRedExchange());
  EXPECT_EQ(ScanLine(bitmap.get(), 1), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7}));
  EXPECT_EQ(ScanLine(bitmap.get(), 0),
            (Bytes{13, 12, 11, 16, 15, 14, 19, 18, 17}));
  const std::uint8_t *padding = FreeImage_GetScanLine(bitmap.get(), 0) + 9;
  // FreeImage clears the pixels of a new bitmap, so a nonzero byte here would mean that the export
  // wrote past the third texel.
  EXPECT_EQ(Bytes(padding, padding + 3), Bytes(3, 0));
}

TEST(FreeImageExportTest, EmptyRegionsAndUnknownTypesWriteNothing) {
  struct SCase {
    const char *Name;
    std::uint16_t ImageFormat;
    std::uint8_t ForeignType;
    SImageRegion Region;
  };
  // Reaches far beyond the 2 x 2 image, so in the rows that use it the unknown type alone must
  // stop the write, not an empty region.
  const SImageRegion whole{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
  // Element types run from 0 to 16, which makes 17 the first unknown one; 0x0411 carries it in the
  // low byte of the image format.
  const SCase cases[] = {
      {"width 0", 0x0403, UCN, {0, 0, 0, 2}},
      {"height 0", 0x0403, UCN, {0, 0, 2, 0}},
      {"foreign type 17", 0x0403, 17, whole},
      {"foreign type 200", 0x0403, 200, whole},
      {"image type 17", 0x0411, UCN, whole},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    CImageData image;
    image.Resize({2, 2}, SVectorType::FromWord(c.ImageFormat));
    // An image of an unknown element type may hold no bytes, so the pixels are touched only when
    // there are some.
    if (image.GetByteSize() != 0)
      std::memset(image.Pixels.get(), 0x11, image.GetByteSize());
    const Bitmap bitmap = Allocate(FIT_BITMAP, 2, 2, 32);
    // Two texels of 4 bytes per scan line. The image bytes are all 0x11, which blue-red leaves
    // unchanged, so a converted texel would show against 0xAB.
    SetScanLine(bitmap.get(), 0, Bytes(8, 0xAB));
    SetScanLine(bitmap.get(), 1, Bytes(8, 0xAB));
    Export(image, bitmap.get(), c.ForeignType, 4,
           SChannelMap::BlueRedExchange(), c.Region);
    EXPECT_EQ(ScanLine(bitmap.get(), 0), Bytes(8, 0xAB));
    EXPECT_EQ(ScanLine(bitmap.get(), 1), Bytes(8, 0xAB));
  }
}

TEST(FreeImageExportTest, TargetBeyondTheBitmapIsClippedToIt) {
  // A LastRow above the bitmap's scan lines, or texels wider than a scan
  // line, must not write past the bitmap.
  CImageData image;
  Fill(image, {2, 2}, 0x0403, Bytes(16, 0x22));
  const Bitmap bitmap = Allocate(FIT_BITMAP, 2, 2, 32);
  SetScanLine(bitmap.get(), 0, Bytes(8, 0));
  SetScanLine(bitmap.get(), 1, Bytes(8, 0));
  SImageRegion region{0, 0, 2, 2};
  const SFreeImageTarget tooHigh{bitmap.get(), 4, 5};
  CopyConvertImageRegion(
      STexelConversionRequest<SFreeImageTarget>{image, 4, tooHigh, region, {}},
      UCN);
  EXPECT_EQ(ScanLine(bitmap.get(), 1), Bytes(8, 0));

  // The last row is valid here, so only the width can stop the write: one texel of four floats
  // takes 16 bytes.
  const SFreeImageTarget tooWide{bitmap.get(), 16, 1};
  CopyConvertImageRegion(
      STexelConversionRequest<SFreeImageTarget>{image, 4, tooWide, region, {}},
      ORVST_FLOAT);
  // Half a texel of four floats fits in a scan line of 8 bytes: nothing.
  EXPECT_EQ(ScanLine(bitmap.get(), 1), Bytes(8, 0));
  // Texel size and last row would fit a real bitmap, leaving the null handle as the only obstacle.
  // There are no pixels to compare; the test requires just that the call returns.
  const SFreeImageTarget noBitmap{nullptr, 4, 1};
  CopyConvertImageRegion(
      STexelConversionRequest<SFreeImageTarget>{image, 4, noBitmap, region, {}},
      UCN);
}

// --- Element values through the entry -------------------------------------

struct SExportValueRow {
  ORV_SCALAR_TYPE Image;
  std::uint64_t Value; // stored bits, cut to the element size
  ORV_SCALAR_TYPE Foreign;
  // Stored bits like Value, cut to the size of Foreign: I(-1) for a 16-bit type is compared as
  // 0xFFFF.
  std::uint64_t Expected;
};

// Normalized sources are divided by their maximum, so CHN -128 gives -128 / 127 = -1.00787.
// Normalized destinations multiply by theirs, truncate toward zero and keep the low bits: 1.1 *
// 255 = 280.5 becomes 280, stored as 24, and 1.5 * 32767 becomes 49150, stored as -16386. Signed
// 32-bit destinations do not wrap: NaN and values out of range give kMin32, as 3e9 does. Unsigned
// 32-bit ones wrap, so 2.0 into ULGN gives 4294967294. NaN gives 0 in the 16-bit types.
const SExportValueRow kExportValueRows[] = {
    // Into half, float and double.
    {CHN, I(-128), DB, D(-1.0078740157480315)},
    {CHN, I(-128), FL, F(-1.0078740119934082f)},
    {CHN, I(-128), HF, 0xBC08},
    {CHN, 127, DB, D(1.0)},
    {CHN, 127, FL, F(1.0f)},
    {CHN, 127, HF, 0x3C00},
    {UCN, 128, DB, D(0.5019607843137255)},
    {UCN, 128, FL, F(0.501960813999176f)},
    {UCN, 128, HF, 0x3804},
    {UCN, 255, HF, 0x3C00},
    {SHN, I(-32768), DB, D(-1.000030518509476)},
    {SHN, I(-32768), FL, F(-1.000030517578125f)},
    {SHN, I(-32768), HF, 0xBC00},
    {USHN, 1, HF, 0x0100},
    {U10N, 1023, DB, D(0.01560997940032044)},
    {U10N, 1023, HF, 0x23FE},
    {LG, 16777217, FL, F(16777216.0f)},
    {LG, 16777217, DB, D(16777217.0)},
    {LGN, I(kMin32), DB, D(-1.0000000004656613)},
    {LGN, I(kMin32), FL, F(-1.0f)},
    {ULG, 4294967295, FL, F(4294967296.0f)},
    {ULG, 4294967295, HF, 0x7C00},
    {ULG, 4294967295, DB, D(4294967295.0)},
    {ULG, 2147483648, FL, F(2147483648.0f)},
    {ULGN, 2147483648, DB, D(0.5000000001164153)},
    {ULGN, 2147483648, FL, F(0.5f)},
    {ULGN, 4294967295, DB, D(1.0)},
    {USH, 65535, HF, 0x7C00},
    {USH, 65519, HF, 0x7BFF},
    {UCH, 255, HF, 0x5BF8},
    {USH, 2049, HF, 0x6800},
    {USH, 2051, HF, 0x6802},
    {FL, F(65504.0f), HF, 0x7BFF},
    {FL, F(65520.0f), HF, 0x7C00},
    {FL, F(-0.0f), HF, 0x8000},
    {FL, F(kNaNF), HF, 0x7E00},
    {FL, F(0x1p-24f), HF, 0x0001},
    {FL, F(0x1p-25f), HF, 0x0000},
    {DB, D(1.0 + 0x1p-11 + 0x1p-40), HF, 0x3C00},
    {DB, D(1e300), FL, F(kInfF)},
    {DB, D(1e300), HF, 0x7C00},
    {HF, 0x7BFF, FL, F(65504.0f)},
    {HF, 0x7BFF, DB, D(65504.0)},
    {HF, 0x0001, DB, D(0x1p-24)},
    {HF, 0xFC00, FL, F(-kInfF)},
    {HF, 0xFC00, DB, D(-kInf)},
    // Into unsigned char normalized: wrapped, not clamped.
    {FL, F(1.1f), UCN, 24},
    {FL, F(-0.5f), UCN, 129},
    // Into unsigned short.
    {CHN, 127, USH, 1},
    {CHN, I(-1), USH, 0},
    {CHN, I(-127), USH, 65535},
    {UCN, 255, USH, 1},
    {UCN, 254, USH, 0},
    {SHN, I(-32768), USH, 65535},
    {LGN, I(kMin32), USH, 65535},
    {ULGN, 4294967295, USH, 1},
    {HF, 0x7BFF, USH, 65504},
    {HF, 0xBC00, USH, 65535},
    {HF, 0x3800, USH, 0},
    {HF, 0x7C00, USH, 0},
    {HF, 0x7E00, USH, 0},
    {HF, 0x7BFF, U10, 65504},
    // Into unsigned short normalized.
    {UCN, 255, USHN, 65535},
    {UCN, 128, USHN, 32896},
    {UCN, 1, USHN, 257},
    {CHN, 127, USHN, 65535},
    {CHN, 64, USHN, 33025},
    {CHN, I(-127), USHN, 1},
    {CH, 1, USHN, 65535},
    {CH, 2, USHN, 65534},
    {CH, I(-1), USHN, 1},
    {UCH, 255, USHN, 65281},
    {FL, F(1.0f), USHN, 65535},
    {FL, F(0.5f), USHN, 32767},
    {FL, F(2.0f), USHN, 65534},
    {FL, F(-1.0f), USHN, 1},
    {FL, F(kNaNF), USHN, 0},
    {SHN, 32767, USHN, 65535},
    {LGN, 2147483647, USHN, 65535},
    {ULGN, 4294967295, USHN, 65535},
    {FL, F(1.0f), U10N, 65535},
    // Into short.
    {CHN, I(-127), SH, I(-1)},
    {CHN, I(-128), SH, I(-1)},
    {UCN, 255, SH, 1},
    {HF, 0x7BFF, SH, I(-32)},
    {HF, 0xFBFF, SH, 32},
    {HF, 0x3E00, SH, 1},
    {HF, 0x7C00, SH, 0},
    // Into short normalized.
    {CH, 1, SHN, 32767},
    {CH, 2, SHN, I(-2)},
    {CH, I(-1), SHN, I(-32767)},
    {CHN, 127, SHN, 32767},
    {CHN, I(-128), SHN, 32511},
    {UCH, 255, SHN, 32513},
    {UCN, 255, SHN, 32767},
    {UCN, 128, SHN, 16447},
    {USHN, 65535, SHN, 32767},
    {USHN, 32768, SHN, 16383},
    {LGN, I(kMin32), SHN, I(-32767)},
    {FL, F(1.0f), SHN, 32767},
    {FL, F(-1.0f), SHN, I(-32767)},
    {FL, F(1.5f), SHN, I(-16386)},
    {FL, F(kNaNF), SHN, 0},
    {DB, D(1e10), SHN, 0},
    // Into long.
    {FL, F(-1.5f), LG, I(-1)},
    {FL, F(2147483520.0f), LG, 2147483520},
    {FL, F(3e9f), LG, I(kMin32)},
    {FL, F(kNaNF), LG, I(kMin32)},
    {CHN, I(-128), LG, I(-1)},
    {HF, 0x7BFF, LG, 65504},
    {ULGN, 4294967295, LG, 1},
    // Into long normalized.
    {CH, 1, LGN, 2147483647},
    {CH, 2, LGN, I(kMin32)},
    {CH, I(-1), LGN, I(-2147483647)},
    {UCN, 255, LGN, 2147483647},
    {UCN, 128, LGN, 1077952575},
    {SHN, 32767, LGN, 2147483647},
    {SHN, I(-32768), LGN, I(kMin32)},
    {CHN, I(-128), LGN, I(kMin32)},
    {ULGN, 1, LGN, 0},
    {ULG, 2, LGN, I(kMin32)},
    {DB, D(0.5), LGN, 1073741823},
    {DB, D(-1.0), LGN, I(-2147483647)},
    {DB, D(1.5), LGN, I(kMin32)},
    {DB, D(kNaN), LGN, I(kMin32)},
    // Into unsigned long.
    {CHN, I(-127), ULG, 4294967295},
    {CHN, 127, ULG, 1},
    {ULGN, 4294967295, ULG, 1},
    {LGN, I(kMin32), ULG, 4294967295},
    {HF, 0xBC00, ULG, 4294967295},
    {HF, 0x7BFF, ULG, 65504},
    {HF, 0x7C00, ULG, 0},
    // Into unsigned long normalized.
    {UCN, 255, ULGN, 4294967295},
    {UCN, 1, ULGN, 16843009},
    {USHN, 1, ULGN, 65537},
    {CHN, 127, ULGN, 4294967295},
    {CHN, I(-1), ULGN, 4261148656},
    {CH, I(-1), ULGN, 1},
    {LGN, I(kMin32), ULGN, 4294967295},
    {FL, F(1.0f), ULGN, 4294967295},
    {FL, F(0.5f), ULGN, 2147483647},
    {DB, D(2.0), ULGN, 4294967294},
    {DB, D(-0.5), ULGN, 2147483649},
    {DB, D(kNaN), ULGN, 0},
};

// A one-texel bitmap of `bytes` bytes per pixel.
Bitmap AllocateTexels(std::uint32_t bytes) {
  // Only the pixel size has to match, not its type: a half goes into a FIT_UINT16 pixel and a
  // float into a FIT_UINT32 one, since the test reads back bytes.
  switch (bytes) {
  case 1:
    return Allocate(FIT_BITMAP, 1, 1, 8);
  case 2:
    return Allocate(FIT_UINT16, 1, 1);
  case 4:
    return Allocate(FIT_UINT32, 1, 1);
  // Meant for 8 bytes, the size of DB; any size not listed above would get this bitmap too.
  default:
    return Allocate(FIT_DOUBLE, 1, 1);
  }
}

TEST(FreeImageExportTest, ElementValuesThroughTheEntry) {
  for (const SExportValueRow &row : kExportValueRows) {
    const std::uint32_t imageSize = GetScalarTypeSize(row.Image);
    const std::uint32_t foreignSize = GetScalarTypeSize(row.Foreign);
    Bytes texel(imageSize);
    // Copies the first bytes of the 64-bit value, which are its low bytes on a little-endian
    // machine. Copying bits rather than assigning a number keeps NaN and -0.0 exact.
    std::memcpy(texel.data(), &row.Value, imageSize);
    CImageData image;
    Fill(image, {1, 1}, SVectorType(row.Image, 1).ToWord(), texel);
    const Bitmap bitmap = AllocateTexels(foreignSize);
    // One channel with the identity map, so the result depends on the element conversion alone.
    Export(image, bitmap.get(), static_cast<std::uint8_t>(row.Foreign), 1, {});
    Bytes expected(foreignSize);
    std::memcpy(expected.data(), &row.Expected, foreignSize);
    // Comparing bytes tells -0.0 from 0.0 and lets a NaN match itself, which a floating-point
    // comparison would not. A failure prints the stored bits in hex.
    EXPECT_EQ(ScanLine(bitmap.get(), 0), expected)
        << ScalarTypeDisplayName(row.Image) << " 0x" << std::hex << row.Value
        << " into " << ScalarTypeDisplayName(row.Foreign);
  }
}

} // namespace
