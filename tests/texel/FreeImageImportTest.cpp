// FreeImageImportTest.cpp: the import instance: the two 8-bit colour readers,
// the readers of the other image types with their formats and unchanged
// bits, regions, and the loops into the other element types that a reader's
// dispatcher reaches when the image has another format.
#include "tests/texel/FreeImageTestSupport.h"

#include "texel/FreeImageImport.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace texeltest;
using namespace freeimagetest;

// Drives the import from FreeImage bitmaps into CImageData and compares whole image buffers byte
// for byte. Small bitmaps are filled by scan line, then go through Import8 or a reader called
// directly for 8-bit colour, and through ConvertFreeImageBitmap for the other image types. The
// region, fourth-channel and element-type tests build their own row table and pre-size the image
// with Fill, because those paths write into the format the image already has. Bytes filled with
// kSentinel beforehand show what a call left alone. The table kLoopRows pairs one source texel
// with the exact bits expected in one destination element.
TEST(FreeImageImportTest, TwentyFourBitRowsTopDownRedFirst) {
  const Bitmap bitmap = Allocate(FIT_BITMAP, 2, 2, 24);
  SetScanLine(bitmap.get(), 0, {1, 2, 3, 4, 5, 6});
  SetScanLine(bitmap.get(), 1, {7, 8, 9, 10, 11, 12});
  CImageData image;
  Import8(image, bitmap.get());
  EXPECT_EQ(image.Size, (SSize{2, 2}));
  // The high byte of a format word is the channel count and the low byte the element type, so
  // 0x0303 is three channels of type 3 and 0x0403 is four of the same type.
  EXPECT_EQ(image.Format.ToWord(), 0x0303);
  EXPECT_EQ(ImageBytes(image), (Bytes{9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}));
}

// Calls the 24-bit reader directly, since Import8 would size the image to three channels and leave
// no alpha to check. The row table holds the single scan line.
TEST(FreeImageImportTest, TwentyFourBitTexelsHaveAlpha255) {
  const Bitmap bitmap = Allocate(FIT_BITMAP, 1, 1, 24);
  SetScanLine(bitmap.get(), 0, {10, 20, 30});
  const std::vector<const std::uint8_t *> rows = {
      FreeImage_GetScanLine(bitmap.get(), 0)};
  CImageData image;
  Fill(image, {1, 1}, 0x0403, Bytes(4, kSentinel));
  // The oversized region stands for the whole image; the reader has to clip it to the 1 x 1 texel
  // before it touches memory.
  ReadFreeImageBGR8(image, SScanlineTable{rows, 1},
                    {0, 0, 0x7FFFFFFF, 0x7FFFFFFF});
  EXPECT_EQ(ImageBytes(image), (Bytes{30, 20, 10, 255}));
}

// A depth other than 24 sends Import8 to the four-byte reader, so the fourth source byte, 40, must
// arrive as it is and not as the 255 that the 24-bit reader writes.
TEST(FreeImageImportTest, ThirtyTwoBitPixelKeepsAlpha) {
  const Bitmap bitmap = Allocate(FIT_BITMAP, 1, 1, 32);
  SetScanLine(bitmap.get(), 0, {10, 20, 30, 40});
  CImageData image;
  Import8(image, bitmap.get());
  EXPECT_EQ(image.Format.ToWord(), 0x0403);
  EXPECT_EQ(ImageBytes(image), (Bytes{30, 20, 10, 40}));
}

// Uses values that an arithmetic copy could alter: NaN payloads, negative zero, denormals and the
// integer extremes. Source and destination element types match here, so the bytes must pass
// through untouched.
TEST(FreeImageImportTest, EachReaderSetsItsFormatAndKeepsTheBits) {
  struct SCase {
    FREE_IMAGE_TYPE Type;
    std::uint16_t Format;
    // Each holds two whole pixels, so the length depends on the type: two values for grey, four
    // doubles for complex, six components for RGB and eight for RGBA. SetScanLine rejects any
    // other length.
    Bytes Bottom, Top; // scan lines 0 and 1 of a 2 x 2 bitmap
  };
  // The quiet bit, bit 22, is clear. Arithmetic or a format conversion would typically set it and
  // turn 0x7FA00001 into 0x7FE00001, which the byte comparison would catch.
  const float nanF = std::bit_cast<float>(0x7FA00001u); // signalling
  const double nan = std::bit_cast<double>(0x7FF4000000000001ull);
  // The smallest positive denormal, with only the lowest bit set; code that flushes denormals to
  // zero would lose it.
  const float denormalF = std::bit_cast<float>(1u);
  const double denormal = std::bit_cast<double>(1ull);
  const SCase cases[] = {
      {FIT_UINT16, 0x0109, AsBytes<std::uint16_t>({0, 1}),
       AsBytes<std::uint16_t>({65535, 32768})},
      {FIT_INT16, 0x0107, AsBytes<std::int16_t>({-32768, -1}),
       AsBytes<std::int16_t>({0, 32767})},
      {FIT_UINT32, 0x010D, AsBytes<std::uint32_t>({4294967295u, 0}),
       AsBytes<std::uint32_t>({1, 2147483648u})},
      {FIT_INT32, 0x010B, AsBytes<std::int32_t>({INT32_MIN, -1}),
       AsBytes<std::int32_t>({0, INT32_MAX})},
      {FIT_FLOAT, 0x010F, AsBytes<float>({nanF, -0.0f}),
       AsBytes<float>({denormalF, 1.5f})},
      {FIT_DOUBLE, 0x0110, AsBytes<double>({nan, -0.0}),
       AsBytes<double>({denormal, 1e300})},
      {FIT_COMPLEX, 0x0210, AsBytes<double>({1.5, -2.0, nan, -0.0}),
       AsBytes<double>({denormal, 3.0, -4.0, 5.0})},
      {FIT_RGB16, 0x0309, AsBytes<std::uint16_t>({1, 2, 3, 4, 5, 6}),
       AsBytes<std::uint16_t>({7, 8, 9, 65535, 0, 1})},
      {FIT_RGBA16, 0x0409, AsBytes<std::uint16_t>({1, 2, 3, 4, 5, 6, 7, 8}),
       AsBytes<std::uint16_t>({9, 10, 11, 12, 65535, 0, 1, 2})},
      {FIT_RGBF, 0x030F, AsBytes<float>({1, 2, 3, nanF, -0.0f, denormalF}),
       AsBytes<float>({7, 8, 9, 10, 11, 12})},
      {FIT_RGBAF, 0x040F, AsBytes<float>({1, 2, 3, 4, nanF, -0.0f, 7, 8}),
       AsBytes<float>({9, 10, 11, 12, 13, 14, denormalF, 16})},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Type);
    // The default depth of 8 has no effect here, because FreeImage takes the depth from the type
    // for everything but FIT_BITMAP.
    const Bitmap bitmap = Allocate(c.Type, 2, 2);
    SetScanLine(bitmap.get(), 0, c.Bottom);
    SetScanLine(bitmap.get(), 1, c.Top);
    CImageData image;
    ASSERT_TRUE(ConvertFreeImageBitmap(image, bitmap.get()));
    EXPECT_EQ(image.Size, (SSize{2, 2}));
    EXPECT_EQ(image.Format.ToWord(), c.Format);
    // Comparing bytes matters: as floating values a NaN would differ from itself, and -0.0 would
    // equal 0.0. The top line comes first because image rows run downwards.
    EXPECT_EQ(ImageBytes(image), Concat({c.Top, c.Bottom}));
  }
}

// Starts from a larger image of another format, 8 x 8 x 4 = 256 bytes, and expects size, format
// and storage all to be replaced: 3 x 2 floats take 24 bytes. The pixel values are never set and
// so are not checked.
TEST(FreeImageImportTest, ReaderReplacesWhateverTheImageHeld) {
  CImageData image;
  Fill(image, {8, 8}, 0x0403, Bytes(256, 7));
  const Bitmap bitmap = Allocate(FIT_FLOAT, 3, 2);
  ASSERT_TRUE(ConvertFreeImageBitmap(image, bitmap.get()));
  EXPECT_EQ(image.Size, (SSize{3, 2}));
  EXPECT_EQ(image.Format.ToWord(), 0x010F);
  EXPECT_EQ(image.GetByteSize(), 24u);
}

// A null bitmap and an 8-bit colour bitmap both return false, the latter because it goes through
// the two readers that Import8 calls. The result must be decided before the image is resized, or a
// refused bitmap would destroy what the caller held.
TEST(FreeImageImportTest, BitmapsWithoutAReaderLeaveTheImage) {
  CImageData image;
  Fill(image, {1, 1}, 0x0403, {1, 2, 3, 4});
  EXPECT_FALSE(ConvertFreeImageBitmap(image, nullptr));
  const Bitmap colour = Allocate(FIT_BITMAP, 2, 2, 32);
  EXPECT_FALSE(ConvertFreeImageBitmap(image, colour.get()));
  EXPECT_EQ(image.Size, (SSize{1, 1}));
  EXPECT_EQ(ImageBytes(image), (Bytes{1, 2, 3, 4}));
}

TEST(FreeImageImportTest, RegionsAreClippedToTheImageAndTheTable) {
  struct SCase {
    SImageRegion Region;
    // The row count handed to the table. The vector holds four pointers in every case, so the case
    // with 2 checks that this count limits the rows, not the vector's length.
    std::uint32_t TableRows;
    SImageRegion Written; // the texels that take the bitmap's
  };
  // Regions are left, top, width, height. In the first, -5 + 10 gives an edge at 5, cut to 4, so
  // the whole image is written. The second keeps columns 2 to 3 and rows 1 to 3. The third starts
  // right of the image and writes nothing. In the last, left plus width exceeds 32 signed bits, so
  // clipping must not rely on a sum that wraps.
  const SCase cases[] = {
      {{-5, -5, 10, 10}, 4, {0, 0, 4, 4}},
      {{2, 1, 10, 10}, 4, {2, 1, 2, 3}},
      {{5, 0, 1, 1}, 4, {0, 0, 0, 0}},
      {{0, 0, 0x7FFFFFFF, 0x7FFFFFFF}, 2, {0, 0, 4, 2}},
      {{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}, 4, {0, 0, 0, 0}},
  };
  // Every byte is 0x40, so the result depends only on which texels were written, not on row or
  // channel order. That needs kSentinel to differ from 0x40.
  const Bitmap bitmap = Allocate(FIT_BITMAP, 4, 4, 32);
  for (std::uint32_t line = 0; line < 4; ++line)
    SetScanLine(bitmap.get(), line, Bytes(16, 0x40));
  std::vector<const std::uint8_t *> rows;
  for (std::uint32_t y = 0; y < 4; ++y)
    rows.push_back(
        FreeImage_GetScanLine(bitmap.get(), static_cast<int>(3 - y)));
  for (const SCase &c : cases) {
    CImageData image;
    Fill(image, {4, 4}, 0x0403, Bytes(64, kSentinel));
    ReadFreeImageBGRA8(image, SScanlineTable{rows, c.TableRows}, c.Region);
    // Builds the expected image from the sentinel and stamps the written rectangle on it. Texel
    // (x, y) lies at (y * 4 + x) * 4, so for the second case stamping starts at byte 24. An empty
    // rectangle runs no iteration and leaves all sentinels.
    Bytes expected(64, kSentinel);
    for (std::int32_t y = c.Written.Top; y < c.Written.Top + c.Written.Height;
         ++y)
      for (std::int32_t x = c.Written.Left;
           x < c.Written.Left + c.Written.Width; ++x)
        std::memset(expected.data() + (y * 4 + x) * 4, 0x40, 4);
    EXPECT_EQ(ImageBytes(image), expected)
        << c.Region.Left << ", " << c.Region.Top << ", " << c.Region.Width
        << ", " << c.Region.Height << " over " << c.TableRows << " rows";
  }
}

// The component count, 3, is smaller than the image's four channels. Six of the eight bytes are
// overwritten and the last two keep the sentinel, unlike the 24-bit colour reader, which fills
// alpha.
TEST(FreeImageImportTest, ThreeComponentsLeaveTheFourthChannel) {
  const Bytes source = AsBytes<std::uint16_t>({1, 2, 3});
  const std::vector<const std::uint8_t *> rows = {source.data()};
  CImageData image;
  Fill(image, {1, 1}, 0x0409, Bytes(8, kSentinel));
  const SImageRegion region{0, 0, 1, 1};
  ConvertFreeImageScanlines(
      STexelConversionRequest<SScanlineTable>{
          image, 3, SScanlineTable{rows, 1}, region, {}},
      ORVSL_RGB16);
  EXPECT_EQ(ImageBytes(image), Concat({AsBytes<std::uint16_t>({1, 2, 3}),
                                       {kSentinel, kSentinel}}));
}

// --- The loops into the other element types --------------------------------

Bytes Red8(std::uint8_t red) { return {0, 0, red, 0}; }
// Gives four components, so one helper serves the grey layout as well as RGB16 and RGBA16; only
// the first component is under test.
Bytes U16(std::uint16_t v) { return AsBytes<std::uint16_t>({v, 0, 0, 0}); }
Bytes I16(std::int16_t v) { return AsBytes<std::int16_t>({v}); }
Bytes U32(std::uint32_t v) { return AsBytes<std::uint32_t>({v}); }
Bytes I32(std::int32_t v) { return AsBytes<std::int32_t>({v}); }
Bytes Fl(float v) { return AsBytes<float>({v}); }
Bytes Db(double v) { return AsBytes<double>({v}); }

struct SLoopRow {
  ORV_SCANLINE_LAYOUT Layout;
  Bytes Source; // one scan line texel
  ORV_SCALAR_TYPE Image;
  // The raw bits, widened to 64. Only as many low bytes as the element type has are compared, so a
  // negative integer counts by its two's complement and a floating value by its encoding.
  std::uint64_t Expected; // channel 0 of a one-channel image
};

// Pins the arithmetic at its edges. Normalized integers scale by the ratio of the maxima and
// truncate: 128 * 127 / 255 = 63.75 gives 63. Nothing is clamped, so results wrap in narrow types:
// 1.5 * 255 = 382.5 becomes 382, then 126 modulo 256. Signed 32-bit targets give the minimum when
// out of range or NaN, while unsigned ones wrap: 5e9 - 4294967296 = 705032704. Unnormalized
// targets take the fraction itself, so 254 / 255 truncates to 0. Half floats round to nearest,
// hence 65520 becomes infinity.
const SLoopRow kLoopRows[] = {
    // 8-bit colour: the red byte.
    {ORVSL_BGRA8, Red8(255), CHN, 127},
    {ORVSL_BGRA8, Red8(254), CHN, 126},
    {ORVSL_BGRA8, Red8(128), CHN, 63},
    {ORVSL_BGR8, Red8(255), USHN, 65535},
    {ORVSL_BGR8, Red8(128), USHN, 32896},
    {ORVSL_BGR8, Red8(128), U10N, 32896},
    {ORVSL_BGR8, Red8(1), USHN, 257},
    {ORVSL_BGRA8, Red8(255), SHN, 32767},
    {ORVSL_BGRA8, Red8(1), SHN, 128},
    {ORVSL_BGRA8, Red8(255), LGN, 2147483647},
    {ORVSL_BGRA8, Red8(1), LGN, 8421504},
    {ORVSL_BGRA8, Red8(1), ULGN, 16843009},
    {ORVSL_BGRA8, Red8(255), UCH, 1},
    {ORVSL_BGRA8, Red8(254), UCH, 0},
    {ORVSL_BGRA8, Red8(128), FL, F(0.501960813999176f)},
    {ORVSL_BGR8, Red8(255), HF, 0x3C00},
    {ORVSL_BGR8, Red8(128), HF, 0x3804},
    {ORVSL_BGR8, Red8(1), HF, 0x1C04},
    // Unsigned 16-bit grey.
    {ORVSL_UINT16, U16(65535), UCN, 255},
    {ORVSL_UINT16, U16(65534), UCN, 254},
    {ORVSL_UINT16, U16(257), UCN, 1},
    {ORVSL_UINT16, U16(256), UCN, 0},
    {ORVSL_UINT16, U16(65535), SHN, 32767},
    {ORVSL_UINT16, U16(32768), SHN, 16383},
    {ORVSL_UINT16, U16(32768), HF, 0x3800},
    {ORVSL_UINT16, U16(65534), HF, 0x3C00},
    // Signed 16-bit grey.
    {ORVSL_INT16, I16(32767), UCN, 255},
    {ORVSL_INT16, I16(-1), UCN, 0},
    {ORVSL_INT16, I16(-32767), UCN, 1},
    {ORVSL_INT16, I16(-32768), UCN, 1},
    {ORVSL_INT16, I16(-1), USHN, 65534},
    {ORVSL_INT16, I16(-32768), USHN, 65535},
    {ORVSL_INT16, I16(32767), LGN, 2147483647},
    {ORVSL_INT16, I16(-32767), LGN, I(-2147483647)},
    {ORVSL_INT16, I16(-32768), LGN, I(kMin32)},
    {ORVSL_INT16, I16(-32768), CH, I(-1)},
    {ORVSL_INT16, I16(-32767), CH, I(-1)},
    {ORVSL_INT16, I16(32767), CH, 1},
    {ORVSL_INT16, I16(-32768), UCH, 255},
    {ORVSL_INT16, I16(-32768), HF, 0xBC00},
    // 32-bit grey.
    {ORVSL_UINT32, U32(4294967295u), LGN, 2147483647},
    {ORVSL_UINT32, U32(2147483648u), LGN, 1073741823},
    {ORVSL_UINT32, U32(4294967294u), FL, F(1.0f)},
    {ORVSL_UINT32, U32(2147483648u), DB, D(0.5000000001164153)},
    {ORVSL_INT32, I32(2147483647), ULGN, 4294967295},
    {ORVSL_INT32, I32(-1), ULGN, 4294967294},
    {ORVSL_INT32, I32(-2147483647), ULGN, 1},
    {ORVSL_INT32, I32(INT32_MIN), ULGN, 4294967295},
    {ORVSL_INT32, I32(INT32_MIN), CHN, I(-127)},
    {ORVSL_INT32, I32(INT32_MIN), DB, D(-1.0000000004656613)},
    // Float.
    {ORVSL_FLOAT, Fl(1.0f), UCN, 255},
    {ORVSL_FLOAT, Fl(0.5f), UCN, 127},
    {ORVSL_FLOAT, Fl(0.999f), UCN, 254},
    {ORVSL_FLOAT, Fl(1.5f), UCN, 126},
    {ORVSL_FLOAT, Fl(-0.5f), UCN, 129},
    {ORVSL_FLOAT, Fl(std::numeric_limits<float>::quiet_NaN()), UCN, 0},
    {ORVSL_FLOAT, Fl(std::numeric_limits<float>::infinity()), UCN, 0},
    {ORVSL_FLOAT, Fl(1.0f), CHN, 127},
    {ORVSL_FLOAT, Fl(-1.0f), CHN, I(-127)},
    {ORVSL_FLOAT, Fl(2.0f), CHN, I(-2)},
    {ORVSL_FLOAT, Fl(1.5f), CHN, I(-66)},
    {ORVSL_RGBF, Fl(300.7f), CH, 44},
    {ORVSL_RGBF, Fl(300.7f), USH, 300},
    {ORVSL_RGBAF, Fl(-1.5f), CH, I(-1)},
    {ORVSL_RGBAF, Fl(-1.5f), USH, 65535},
    {ORVSL_FLOAT, Fl(3e9f), LG, I(kMin32)},
    {ORVSL_FLOAT, Fl(3e9f), ULG, 3000000000},
    {ORVSL_FLOAT, Fl(5e9f), ULG, 705032704},
    {ORVSL_FLOAT, Fl(-1.0f), ULG, 4294967295},
    {ORVSL_FLOAT, Fl(std::numeric_limits<float>::quiet_NaN()), ULG, 0},
    {ORVSL_FLOAT, Fl(std::numeric_limits<float>::quiet_NaN()), LG, I(kMin32)},
    {ORVSL_FLOAT, Fl(1.0f), LGN, 2147483647},
    {ORVSL_FLOAT, Fl(1.5f), LGN, I(kMin32)},
    {ORVSL_FLOAT, Fl(1.0f), ULGN, 4294967295},
    {ORVSL_FLOAT, Fl(0.5f), ULGN, 2147483647},
    {ORVSL_FLOAT, Fl(1.5f), ULGN, 2147483646},
    {ORVSL_FLOAT, Fl(1.0f), U10N, 65535},
    {ORVSL_FLOAT, Fl(2000.0f), U10, 2000},
    {ORVSL_FLOAT, Fl(1.0f), HF, 0x3C00},
    {ORVSL_FLOAT, Fl(0.1f), HF, 0x2E66},
    {ORVSL_FLOAT, Fl(65504.0f), HF, 0x7BFF},
    {ORVSL_FLOAT, Fl(65520.0f), HF, 0x7C00},
    {ORVSL_FLOAT, Fl(1e6f), HF, 0x7C00},
    {ORVSL_FLOAT, Fl(-1e6f), HF, 0xFC00},
    {ORVSL_FLOAT, Fl(1e-8f), HF, 0x0000},
    {ORVSL_FLOAT, Fl(-1e-8f), HF, 0x8000},
    // Double and complex.
    {ORVSL_DOUBLE, Db(0.1), FL, 0x3DCCCCCD},
    {ORVSL_DOUBLE, Db(1e300), FL, F(std::numeric_limits<float>::infinity())},
    {ORVSL_COMPLEX, Db(1.0 / 3.0), HF, 0x3555},
    // 16-bit colour components.
    {ORVSL_RGBA16, U16(65535), CHN, 127},
    {ORVSL_RGBA16, U16(65535), UCN, 255},
    {ORVSL_RGBA16, U16(65535), SHN, 32767},
    {ORVSL_RGBA16, U16(65535), LGN, 2147483647},
    {ORVSL_RGBA16, U16(65535), ULGN, 4294967295},
    {ORVSL_RGBA16, U16(65535), CH, 1},
    {ORVSL_RGBA16, U16(65535), UCH, 1},
    {ORVSL_RGBA16, U16(65535), SH, 1},
    {ORVSL_RGBA16, U16(65535), USH, 1},
    {ORVSL_RGBA16, U16(65535), LG, 1},
    {ORVSL_RGBA16, U16(65535), ULG, 1},
    {ORVSL_RGBA16, U16(65535), FL, F(1.0f)},
    {ORVSL_RGBA16, U16(65535), HF, 0x3C00},
    {ORVSL_RGB16, U16(65534), UCN, 254},
    {ORVSL_RGB16, U16(65534), CH, 0},
    {ORVSL_RGB16, U16(65534), USH, 0},
    {ORVSL_RGB16, U16(32768), UCN, 127},
    {ORVSL_RGB16, U16(32768), SHN, 16383},
    {ORVSL_RGB16, U16(32768), FL, 0x3F000080},
    {ORVSL_RGB16, U16(32768), HF, 0x3800},
    {ORVSL_RGB16, U16(257), UCN, 1},
    {ORVSL_RGB16, U16(1), LGN, 32768},
    {ORVSL_RGB16, U16(1), ULGN, 65537},
};

// The job channel count each reader sets for its layout.
std::uint8_t ReaderChannelCount(ORV_SCANLINE_LAYOUT layout) {
  // These counts describe the source side of a job, not the image. The loop test passes them along
  // with one-channel images, so the conversion has to stop at the channels the image has.
  switch (layout) {
  // Four although the pixel has three bytes, because this layout also supplies an alpha of 255.
  case ORVSL_BGR8:
  case ORVSL_BGRA8:
  case ORVSL_RGBA16:
  case ORVSL_RGBAF:
    return 4;
  // Three, so a fourth image channel is left as it was.
  case ORVSL_RGB16:
  case ORVSL_RGBF:
    return 3;
  case ORVSL_COMPLEX:
    return 2;
  case ORVSL_UINT16:
  case ORVSL_INT16:
  case ORVSL_UINT32:
  case ORVSL_INT32:
  case ORVSL_FLOAT:
  case ORVSL_DOUBLE:
    return 1;
  }
  // Reached only by a value outside the listed layouts; without it control would run off the end
  // of a function that returns a value.
  return 0;
}

// Each row converts a single texel into a fresh 1 x 1 image of one channel, so a failure points at
// one pairing of layout and element type.
TEST(FreeImageImportTest, LoopsIntoOtherElementTypes) {
  for (const SLoopRow &row : kLoopRows) {
    // Room for the layout's whole texel, however much the row gives.
    Bytes source = row.Source;
    // The widest layouts, four floats or two doubles, take 16 bytes, so 32 is ample; the added
    // bytes are zero. The resize must come before data() is taken below, since growing the vector
    // can move its storage.
    source.resize(32, 0);
    const std::vector<const std::uint8_t *> rows = {source.data()};
    const std::uint32_t size = GetScalarTypeSize(row.Image);
    CImageData image;
    // Fill fixes the destination type beforehand, and that type, combined with the layout, selects
    // the loop under test.
    Fill(image, {1, 1}, SVectorType(row.Image, 1).ToWord(),
         Bytes(size, kSentinel));
    const SImageRegion region{0, 0, 1, 1};
    ConvertFreeImageScanlines(
        STexelConversionRequest<SScanlineTable>{image,
                                                ReaderChannelCount(row.Layout),
                                                SScanlineTable{rows, 1},
                                                region,
                                                {}},
        row.Layout);
    Bytes expected(size);
    // Copying from the start of the 64-bit value picks its low bytes, which holds on a
    // little-endian machine: for -66 in a one-byte type that is 0xBE.
    std::memcpy(expected.data(), &row.Expected, size);
    EXPECT_EQ(ImageBytes(image), expected)
        << "layout " << row.Layout << " into "
        << ScalarTypeDisplayName(row.Image) << ", expected 0x" << std::hex
        << row.Expected;
  }
}

} // namespace
