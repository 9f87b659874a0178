// TexelConversionWiringTest.cpp: every pair of element types reaches the
// loop of its own pair in both directions and variants, and the row loops
// give the per-texel loop's bytes for every pair over texel layouts that
// take each of their paths.
#include "tests/texel/PitchedTexels.h"
#include "tests/texel/TexelTestSupport.h"

#include "foundation/ImageData.h"
#include "texel/ChannelConversion.h"
#include "texel/ScalarTypeDispatch.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace texeltest;

// Converts one four-channel texel for each of the 17 x 17 type pairs, in both directions, and
// builds the expected bytes one element at a time with ConvertElement. This ties the per-texel
// loop to the single-channel conversion; the tests below then use that loop as their reference for
// the row loops.
TEST(TexelConversionWiringTest, EveryPairOfOneTexelIsConvertChannel) {
  // The fixed seed gives the same bytes on each run, so a failing pair can be repeated.
  std::mt19937 random(12);
  const Order permutation = {1, 3, 0, 2};
  // This permutation is not its own inverse: Inverse is {2, 0, 3, 1}. Using Map where Inverse
  // belongs, or the reverse, therefore changes the result.
  const SChannelMap remap(1, 3, 0, 2);
  for (std::uint32_t s = 0; s < 17; ++s) {
    for (std::uint32_t d = 0; d < 17; ++d) {
      const std::uint32_t sSize = GetScalarTypeSize(s);
      const std::uint32_t dSize = GetScalarTypeSize(d);
      for (bool remapped : {false, true}) {
        for (bool perTexel : {false, true}) {
          SCOPED_TRACE(std::to_string(s) + " into " + std::to_string(d) +
                       (remapped ? ", remapped" : ", direct") +
                       (perTexel ? ", per texel" : ""));
          const SChannelMap map = remapped ? remap : SChannelMap();
          // Raw random bytes, not chosen values, so floating-point elements may be NaN, infinite
          // or out of range for the destination.
          const Bytes values = RandomBytes(random, 4 * sSize);

          // Export: image type s, foreign type d; foreign j from image
          // channel Map[j].
          CImageData image;
          Fill(image, {1, 1}, SVectorType(s, 4), values);
          SPitchedBuffer<ORVTD_EXPORT> target(1, 1, 4 * dSize, 4 * dSize,
                                              4 * dSize);
          CopyConvertPitched(
              STexelConversionRequest<SPitchedTarget>{image, 4, target.Texels,
                                                      kWhole, map},
              static_cast<std::uint8_t>(d), perTexel);
          // Used for the import too: that direction converts the same pair s into d, so the size
          // is the same and its loop overwrites all four elements.
          Bytes expected(4 * dSize);
          for (std::size_t j = 0; j < 4; ++j)
            ConvertElement(s, d, values.data(), remapped ? permutation[j] : j,
                           expected.data(), j);
          EXPECT_EQ(target.Bytes, expected);

          // Import: foreign type s, image type d; image i from foreign
          // channel Inverse[i].
          SPitchedBuffer<ORVTD_IMPORT> source(1, 1, 4 * sSize, 4 * sSize,
                                              4 * sSize);
          source.Bytes = values;
          source.Texels.Data = source.Bytes.data();
          // The image changes its element type from s to d here, because it is now the
          // destination.
          Fill(image, {1, 1}, SVectorType(d, 4), Bytes(4 * dSize, 0));
          CopyConvertPitched(
              STexelConversionRequest<SPitchedSource>{image, 4, source.Texels,
                                                      kWhole, map},
              static_cast<std::uint8_t>(s), perTexel);
          for (std::size_t i = 0; i < 4; ++i)
            ConvertElement(s, d, values.data(), remapped ? map.Inverse[i] : i,
                           expected.data(), i);
          EXPECT_EQ(ImageBytes(image), expected);
        }
      }
    }
  }
}

// One texel layout: image channels, request channels, the two map tables,
// foreign texel bytes as elements (plus a byte count adjustment), stride
// padding, an offset of the buffer that breaks its alignment, and rows
// stored bottom-up.
struct SLayout {
  const char *Name;
  std::uint32_t ImageChannels;
  std::uint8_t ChannelCount;
  // Copied into the channel map as they stand, without the constructor's permutation check, so Map
  // may repeat a channel and Inverse need not be its inverse.
  Order Map;
  Order Inverse;
  // The texel size is this many elements of the foreign type plus TexelByteAdjustment bytes. It
  // may hold fewer elements than ChannelCount asks for.
  std::uint32_t TexelElements;
  std::int32_t TexelByteAdjustment;
  // Bytes between the end of one texel and the start of the next; they belong to no texel and must
  // survive an export.
  std::uint32_t StridePadding;
  // Bytes ahead of the first texel. An odd value puts elements wider than one byte off their
  // natural alignment.
  std::size_t Offset;
  bool BottomUp = false;
};

// "part of an element" has 3 elements less one byte: for 4-byte elements that is a texel of 11
// bytes at a stride of 13, so its last element is cut short. "short texel" asks for four channels
// where two are stored.
const SLayout kLayouts[] = {
    {"contiguous", 4, 4, {0, 1, 2, 3}, {0, 1, 2, 3}, 4, 0, 0, 0},
    {"bottom-up", 4, 4, {0, 1, 2, 3}, {0, 1, 2, 3}, 4, 0, 0, 0, true},
    {"bottom-up, blue-red", 3, 3, {2, 1, 0, 3}, {2, 1, 0, 3}, 3, 0, 0, 0, true},
    {"unaligned", 4, 4, {0, 1, 2, 3}, {0, 1, 2, 3}, 4, 0, 0, 1},
    {"blue-red", 4, 4, {2, 1, 0, 3}, {2, 1, 0, 3}, 4, 0, 0, 0},
    {"blue-red, three", 3, 3, {2, 1, 0, 3}, {2, 1, 0, 3}, 3, 0, 0, 0},
    {"blue-red, padded", 3, 3, {2, 1, 0, 3}, {2, 1, 0, 3}, 3, 0, 1, 0},
    {"blue-red, fewer image channels",
     2,
     4,
     {2, 1, 0, 3},
     {2, 1, 0, 3},
     4,
     0,
     0,
     3},
    {"default alpha", 3, 4, {0, 1, 2, 3}, {0, 1, 2, 3}, 4, 0, 0, 0},
    {"dropped alpha", 4, 3, {0, 1, 2, 3}, {0, 1, 2, 3}, 3, 0, 0, 0},
    {"two of four", 4, 2, {0, 1, 2, 3}, {0, 1, 2, 3}, 2, 0, 0, 0},
    {"short texel", 4, 4, {0, 1, 2, 3}, {0, 1, 2, 3}, 2, 0, 0, 0},
    {"{0, 0, 0, 3}", 1, 4, {0, 0, 0, 3}, {3, 2, 1, 0}, 4, 0, 0, 0},
    {"{1, 1, 1, 1}", 2, 4, {1, 1, 1, 1}, {1, 1, 1, 1}, 4, 0, 0, 0},
    {"{3, 2, 1, 0}, one channel", 4, 1, {3, 2, 1, 0}, {3, 2, 1, 0}, 1, 0, 0, 0},
    {"{0, 1, 3, 2}, two channels",
     4,
     2,
     {0, 1, 3, 2},
     {0, 1, 3, 2},
     2,
     0,
     0,
     0},
    {"five image channels", 5, 4, {0, 1, 2, 3}, {0, 1, 2, 3}, 4, 0, 0, 0},
    {"part of an element", 3, 3, {0, 1, 2, 3}, {0, 1, 2, 3}, 3, -1, 2, 0},
};

// A 9 x 4 image and buffer, region (1, 1, 7, 3).
constexpr std::uint32_t kColumns = 9, kRows = 4;
// Leaves out row 0 and columns 0 and 8. Being narrower than the image, it also keeps the rows from
// being joined into one run.
const SImageRegion kInner{1, 1, 7, 3};

// Builds a buffer of random bytes for a layout, where size is the foreign element's size in bytes.
// Data points into the buffer's own vector, which survives the return because a move keeps the
// vector's storage. A copy gets new storage, so callers that copy the result must set Data again.
template <ORV_TEXEL_DIRECTION D>
SPitchedBuffer<D> MakeBuffer(const SLayout &layout, std::uint32_t size,
                             std::mt19937 &random) {
  // Computed in signed arithmetic so that a negative adjustment cannot wrap around to a huge size.
  const std::uint32_t texelSize =
      static_cast<std::uint32_t>(std::max<std::int32_t>(
          0, static_cast<std::int32_t>(layout.TexelElements * size) +
                 layout.TexelByteAdjustment));
  const std::size_t stride = texelSize + layout.StridePadding;
  // The 5 extra bytes of pitch put a gap after each row, so rows do not follow end to end even
  // where the texels are contiguous.
  SPitchedBuffer<D> buffer(kColumns, kRows, texelSize, stride,
                           kColumns * stride + 5, 0, layout.Offset);
  const Bytes bytes = RandomBytes(random, buffer.Bytes.size());
  // Random contents replace the zero fill, so that bytes which should stay untouched differ from
  // place to place.
  buffer.Bytes = bytes;
  buffer.Texels.Data = buffer.Bytes.data() + layout.Offset;
  buffer.Texels.BottomUp = layout.BottomUp;
  return buffer;
}

// Runs each request through both loops from equal starting bytes and asks for equal results. A
// mistake shared by both loops would pass here; the single-texel test above is what checks the
// values themselves.
TEST(TexelConversionWiringTest, RowLoopsGiveThePerTexelBytesForEveryPair) {
  std::mt19937 random(34);
  for (const SLayout &layout : kLayouts) {
    for (std::uint32_t s = 0; s < 17; ++s) {
      for (std::uint32_t d = 0; d < 17; ++d) {
        SCOPED_TRACE(std::string(layout.Name) + ": " + std::to_string(s) +
                     " and " + std::to_string(d));
        SChannelMap map;
        map.Map = layout.Map;
        map.Inverse = layout.Inverse;
        const SVectorType format(s, layout.ImageChannels);
        const Bytes imageBytes = RandomBytes(
            random, std::size_t{kColumns} * kRows * format.GetSize());

        // Export: image type s into foreign type d.
        CImageData image;
        Fill(image, {kColumns, kRows}, format, imageBytes);
        auto rows =
            MakeBuffer<ORVTD_EXPORT>(layout, GetScalarTypeSize(d), random);
        // Copied before any conversion, so both buffers start with the same bytes.
        auto perTexel = rows;
        // The copied descriptor still points into rows.Bytes. Without this line both loops would
        // write to one buffer, and perTexel.Bytes would keep its initial contents.
        perTexel.Texels.Data = perTexel.Bytes.data() + layout.Offset;
        for (auto *buffer : {&rows, &perTexel})
          CopyConvertPitched(
              STexelConversionRequest<SPitchedTarget>{
                  image, layout.ChannelCount, buffer->Texels, kInner, map},
              static_cast<std::uint8_t>(d), buffer == &perTexel);
        // Compares the whole vectors, so a write into the offset, the stride padding, the row gap
        // or outside the region fails as well.
        EXPECT_EQ(rows.Bytes, perTexel.Bytes) << "export";

        // Import: foreign type d into image type s.
        const auto source =
            MakeBuffer<ORVTD_IMPORT>(layout, GetScalarTypeSize(d), random);
        // The export only read from image, so it still holds imageBytes and serves as the row
        // loops' target; this second image starts out equal to it.
        CImageData perTexelImage;
        Fill(perTexelImage, {kColumns, kRows}, format, imageBytes);
        for (CImageData *target : {&image, &perTexelImage})
          CopyConvertPitched(
              STexelConversionRequest<SPitchedSource>{
                  *target, layout.ChannelCount, source.Texels, kInner, map},
              static_cast<std::uint8_t>(d), target == &perTexelImage);
        EXPECT_EQ(ImageBytes(image), ImageBytes(perTexelImage)) << "import";
      }
    }
  }
}

// Covers texels of three and four bytes, one to four image channels and all 17 image types. The
// foreign type is fixed to unsigned char normalized by ReadPitchedBlueFirst.
TEST(TexelConversionWiringTest, BlueFirstFetchOfRowLoopsIsThePerTexelFetch) {
  std::mt19937 random(56);
  for (std::uint32_t texelBytes : {3u, 4u}) {
    for (std::uint32_t channels = 1; channels <= 4; ++channels) {
      for (std::uint32_t type = 0; type < 17; ++type) {
        SCOPED_TRACE(std::to_string(texelBytes) + " bytes into " +
                     std::to_string(channels) + " x " + std::to_string(type));
        // MakeBuffer reads only the texel and row fields, so the empty map tables have no effect.
        // Even channel counts take the rows bottom-up, which exercises both row orders.
        const SLayout layout{"",         channels, 4, {}, {},
                             texelBytes, 0,        0, 0,  channels % 2 == 0};
        // Element size 1 makes the texel exactly texelBytes long.
        const auto source = MakeBuffer<ORVTD_IMPORT>(layout, 1, random);
        const SVectorType format(type, channels);
        const Bytes imageBytes = RandomBytes(
            random, std::size_t{kColumns} * kRows * format.GetSize());
        CImageData rows, perTexel;
        Fill(rows, {kColumns, kRows}, format, imageBytes);
        Fill(perTexel, {kColumns, kRows}, format, imageBytes);
        // The request asks for four channels even when the texel has three bytes or the image has
        // fewer channels, so both limits are covered too.
        for (CImageData *image : {&rows, &perTexel})
          ReadPitchedBlueFirst(
              STexelConversionRequest<SPitchedSource>{
                  *image, 4, source.Texels, kInner, {}},
              image == &perTexel);
        EXPECT_EQ(ImageBytes(rows), ImageBytes(perTexel));
      }
    }
  }
}

// Regions as wide as the image into packed rows, which the row loops take
// as one run: from the top row and from the second, with the buffer aligned
// and one byte off (the converting runs then go through the scratch).
TEST(TexelConversionWiringTest, RowsEndToEndGiveThePerTexelBytesForEveryPair) {
  std::mt19937 random(91);
  // Both regions span the full width, which is what lets rows follow each other without a gap; the
  // second also needs a start address past the first row.
  const SImageRegion regions[] = {{0, 0, kColumns, kRows},
                                  {0, 1, kColumns, kRows - 1}};
  for (const SImageRegion &region : regions)
    for (std::size_t offset : {0, 1})
      for (std::uint32_t s = 0; s < 17; ++s)
        for (std::uint32_t d = 0; d < 17; ++d) {
          SCOPED_TRACE("top " + std::to_string(region.Top) + ", offset " +
                       std::to_string(offset) + ": " + std::to_string(s) +
                       " and " + std::to_string(d));
          const SVectorType format(s, 4);
          const Bytes imageBytes = RandomBytes(
              random, std::size_t{kColumns} * kRows * format.GetSize());
          const std::uint32_t texel = 4 * GetScalarTypeSize(d);
          CImageData image;
          Fill(image, {kColumns, kRows}, format, imageBytes);
          // Stride equals the texel size and pitch equals nine strides, so neither side has a byte
          // between its rows.
          SPitchedBuffer<ORVTD_EXPORT> rows(kColumns, kRows, texel, texel,
                                            kColumns * texel, 0, offset);
          rows.Bytes = RandomBytes(random, rows.Bytes.size());
          rows.Texels.Data = rows.Bytes.data() + offset;
          auto perTexel = rows;
          // The copy has storage of its own, and the offset has to be added again to keep both
          // buffers laid out alike.
          perTexel.Texels.Data = perTexel.Bytes.data() + offset;
          for (auto *buffer : {&rows, &perTexel})
            CopyConvertPitched(
                STexelConversionRequest<SPitchedTarget>{
                    image, 4, buffer->Texels, region, {}},
                static_cast<std::uint8_t>(d), buffer == &perTexel);
          // Includes the byte ahead of the data when offset is 1, and the first row when the
          // region starts at the second.
          EXPECT_EQ(rows.Bytes, perTexel.Bytes) << "export";

          SPitchedBuffer<ORVTD_IMPORT> source(kColumns, kRows, texel, texel,
                                              kColumns * texel, 0, offset);
          source.Bytes = RandomBytes(random, source.Bytes.size());
          source.Texels.Data = source.Bytes.data() + offset;
          CImageData perTexelImage;
          Fill(perTexelImage, {kColumns, kRows}, format, imageBytes);
          for (CImageData *target : {&image, &perTexelImage})
            CopyConvertPitched(
                STexelConversionRequest<SPitchedSource>{
                    *target, 4, source.Texels, region, {}},
                static_cast<std::uint8_t>(d), target == &perTexelImage);
          EXPECT_EQ(ImageBytes(image), ImageBytes(perTexelImage)) << "import";
        }
}

// A region of one element type large enough to stream its rows, at an odd
// offset and pitch so that each row starts and ends at another alignment.
TEST(TexelConversionWiringTest, StreamedRowsOfOneTypeAreThePerTexelBytes) {
  // The region has 1030 x 1020 texels of 16 bytes, 16,809,600 bytes in all.
  constexpr std::uint32_t kWide = 1031, kHigh = 1020;
  const SImageRegion region{1, 0, kWide - 1, kHigh};
  const SVectorType format(ORVST_FLOAT, 4);
  // Guards the premise of the test: if the threshold were raised above this size, the test would
  // stop here instead of passing without streaming.
  ASSERT_GE(std::uint64_t{kWide - 1} * kHigh * format.GetSize(),
            texel_detail::kStreamingBytes);
  std::mt19937 random(78);
  const Bytes imageBytes =
      RandomBytes(random, std::size_t{kWide} * kHigh * format.GetSize());
  CImageData image;
  Fill(image, {kWide, kHigh}, format, imageBytes);
  // 16501 bytes, which is 5 more than a multiple of 16. Each row therefore starts 5 bytes further
  // on modulo 16, and sixteen successive rows go through all sixteen alignments.
  const std::size_t pitch = std::size_t{kWide} * 16 + 5;

  SPitchedBuffer<ORVTD_EXPORT> rows(kWide, kHigh, 16, 16, pitch, 0, 3);
  auto perTexel = rows;
  perTexel.Texels.Data = perTexel.Bytes.data() + 3;
  for (auto *buffer : {&rows, &perTexel})
    CopyConvertPitched(
        STexelConversionRequest<SPitchedTarget>{
            image, 4, buffer->Texels, region, {}},
        ORVST_FLOAT, buffer == &perTexel);
  // Compared inside EXPECT_TRUE so that a failure reports just the mismatch and does not print
  // vectors of some 16 million bytes.
  EXPECT_TRUE(rows.Bytes == perTexel.Bytes) << "export";

  SPitchedBuffer<ORVTD_IMPORT> source(kWide, kHigh, 16, 16, pitch, 0, 3);
  source.Bytes = RandomBytes(random, source.Bytes.size());
  source.Texels.Data = source.Bytes.data() + 3;
  // Image row 0 is then read from the last buffer row, so the source addresses go down as the
  // image rows go up. Data still marks the lowest address.
  source.Texels.BottomUp = true;
  CImageData perTexelImage;
  Fill(perTexelImage, {kWide, kHigh}, format, imageBytes);
  for (CImageData *target : {&image, &perTexelImage})
    CopyConvertPitched(
        STexelConversionRequest<SPitchedSource>{
            *target, 4, source.Texels, region, {}},
        ORVST_FLOAT, target == &perTexelImage);
  EXPECT_TRUE(ImageBytes(image) == ImageBytes(perTexelImage)) << "import";
  // Shows that the import changed the image; two loops that both did nothing would also agree with
  // each other.
  EXPECT_FALSE(ImageBytes(image) == imageBytes);
}

} // namespace
