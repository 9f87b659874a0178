// D3D11VolumeUploadTest.cpp: the Direct3D 11 volume slice upload: where a
// slice goes, regions, channel maps, the 10-bit destinations, agreement
// with the 2D upload, whole volumes, and slices that do not fit the volume.
#include "tests/texel/D3D11UploadTestSupport.h"

#include "texel/D3D11TextureUpload.h"
#include "texel/D3D11VolumeUpload.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace texeltest;
using namespace d3d11upload;

// A volume buffer of `columns` x `rows` x `slices` texels of `texelSize`
// bytes, filled with the sentinel, and its descriptor for one slice.
struct SVolume {
  // The buffer is packed, without padding after rows or slices, so texel (x, y) of slice s starts
  // at s * SlicePitch + y * RowPitch + x * TexelSize. With 3 x 2 x 3 texels of 4 bytes the row
  // pitch is 12, the slice pitch 24 and the whole buffer 72 bytes.
  SVolume(std::uint32_t columns, std::uint32_t rows, std::uint32_t slices,
          std::uint32_t texelSize)
      : Bytes(std::size_t{columns} * rows * slices * texelSize, kSentinel) {
    Destination.TexelSize = texelSize;
    Destination.RowPitch = columns * texelSize;
    Destination.SlicePitch = Destination.RowPitch * rows;
    // Points into the member vector, so the vector must keep its storage after construction; a
    // copy of the struct would still write into the original's bytes.
    Destination.Data = Bytes.data();
  }

  // Only the slice index changes between calls, so one volume can take several uploads in turn.
  // The type is cut to one byte but not checked, which lets a test pass a code that is no element
  // type.
  void Upload(const CImageData &image, std::uint32_t slice, std::uint32_t type,
              std::uint8_t channelCount, const SChannelMap &map = {},
              const SImageRegion &region = kWhole) {
    Destination.SliceIndex = slice;
    CopyConvertImageRegion(
        STexelConversionRequest<SVolumeSliceDestination>{
            image, channelCount, Destination, region, map},
        static_cast<std::uint8_t>(type));
  }

  // The member hides the type of the same name inside the struct, hence the qualified name.
  texeltest::Bytes Bytes;
  SVolumeSliceDestination Destination;
};

TEST(D3D11VolumeUploadTest, SliceIndexPlacesTheSliceAndSparesTheOthers) {
  std::mt19937 random(1);
  CImageData image;
  Fill(image, {3, 2}, 0x0403, RandomBytes(random, 24));
  for (std::uint32_t slice = 0; slice < 3; ++slice) {
    SCOPED_TRACE(slice);
    // A fresh volume per slice, so that texels from an earlier round cannot hide a write into the
    // wrong slice.
    SVolume volume(3, 2, 3, 4);
    volume.Upload(image, slice, UCN, 4);
    Bytes expected(volume.Bytes.size(), kSentinel);
    // One slice takes 3 * 2 * 4 = 24 bytes, so slice 2 covers bytes 48 to 71, the end of the
    // buffer. The other two slices must still hold the sentinel.
    std::memcpy(expected.data() + slice * 24, image.Pixels.get(), 24);
    EXPECT_EQ(volume.Bytes, expected);
  }
}

TEST(D3D11VolumeUploadTest, RegionReadsAndWritesTheSameCoordinates) {
  // Region (5, 2, 2, 1) of an 8 x 4 image of one-byte texels.
  CImageData image;
  Bytes pixels(32);
  // Each texel holds its own index, so a byte found in the volume tells which image texel it came
  // from.
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint8_t>(i);
  Fill(image, {8, 4}, 0x0103, pixels);
  SVolume volume(8, 4, 2, 1);
  volume.Upload(image, 1, UCN, 1, {}, {5, 2, 2, 1});
  Bytes expected(volume.Bytes.size(), kSentinel);
  // Slice 0 takes 32 bytes, two rows 16 more and five columns 5 more, which gives byte 53. Image
  // texel (5, 2) has the index 2 * 8 + 5 = 21, so the region's offset counts on both sides.
  expected[32 + 2 * 8 + 5] = 21;
  expected[32 + 2 * 8 + 6] = 22;
  EXPECT_EQ(volume.Bytes, expected);
}

// Entry i of a map names the image channel that volume channel i takes: {0, 0, 0, 0} spreads the 9
// of {9, 8, 7, 6} over all four. Where the image has no fourth channel, entry 3 gives 255.
TEST(D3D11VolumeUploadTest, ChannelMapsOfTheSlice) {
  struct SCase {
    const char *Name;
    std::uint16_t Format;
    Bytes Texel;
    // Also the texel size in bytes of the volume below, because its elements are one byte wide.
    std::uint8_t ForeignChannelCount;
    std::array<std::uint8_t, 4> Map;
    Bytes Expected;
  };
  const SCase cases[] = {
      {"{0, 0, 0, 0}", 0x0403, {9, 8, 7, 6}, 4, {0, 0, 0, 0}, {9, 9, 9, 9}},
      {"{3, 3, 3, 3}, one channel",
       0x0103,
       {9},
       4,
       {3, 3, 3, 3},
       {255, 255, 255, 255}},
      {"{1, 0, 2, 3}, two channels",
       0x0403,
       {1, 2, 3, 4},
       2,
       {1, 0, 2, 3},
       {2, 1}},
      {"{2, 1, 0, 3}, three channels",
       0x0303,
       {1, 2, 3},
       4,
       {2, 1, 0, 3},
       {3, 2, 1, 255}},
      {"identity, two of four channels",
       0x0403,
       {1, 2, 3, 4},
       2,
       {0, 1, 2, 3},
       {1, 2}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    CImageData image;
    Fill(image, {1, 1}, c.Format, c.Texel);
    SVolume volume(1, 1, 1, c.ForeignChannelCount);
    volume.Upload(image, 0, UCN, c.ForeignChannelCount, Tables(c.Map));
    EXPECT_EQ(volume.Bytes, c.Expected);
  }
}

TEST(D3D11VolumeUploadTest, TenBitDestinationsAreWrittenAsSixteenBitOnes) {
  std::mt19937 random(10);
  // The high byte of a format word is the channel count and the low byte the element type, so
  // 0x020A means two channels of type 10.
  for (std::uint16_t format : {0x040F, 0x0303, 0x0409, 0x020A}) {
    SCOPED_TRACE(format);
    CImageData image;
    const SVectorType vector = SVectorType::FromWord(format);
    Fill(image, {5, 3}, format,
         RandomBytes(random, std::size_t{15} * vector.GetSize()));
    for (auto [tenBit, sixteenBit] :
         {std::pair{ORVST_UNSIGNED_INT_10BIT, ORVST_UNSIGNED_SHORT},
          std::pair{ORVST_UNSIGNED_INT_10BIT_NORMALIZED,
                    ORVST_UNSIGNED_SHORT_NORMALIZED}}) {
      // Eight bytes hold four 16-bit channels, so a 10-bit destination is expected unpacked, one
      // 16-bit element per channel. Slice 0 stays untouched in both volumes.
      SVolume a(5, 3, 2, 8), b(5, 3, 2, 8);
      a.Upload(image, 1, tenBit, 4);
      b.Upload(image, 1, sixteenBit, 4);
      EXPECT_EQ(a.Bytes, b.Bytes) << tenBit;
    }
  }
}

// A volume of one slice has the memory layout of a 2D texture, so the 2D upload can serve as the
// reference for the slice upload.
TEST(D3D11VolumeUploadTest, SliceZeroMatchesTheTwoDimensionalUpload) {
  std::mt19937 random(20);
  struct SCase {
    std::uint16_t Format;
    ORV_SCALAR_TYPE Destination;
    std::uint8_t Channels;
    std::array<std::uint8_t, 4> Map;
  };
  const SCase cases[] = {{0x0303, UCN, 4, {0, 1, 2, 3}},
                         {0x040F, ORVST_HALF, 4, {0, 1, 2, 3}},
                         {0x0207, ORVST_LONG, 3, {0, 1, 2, 3}},
                         {0x0403, ORVST_SHORT_NORMALIZED, 4, {2, 1, 0, 3}}};
  // Covers columns 1 to 5 and rows 1 to 3 of the 7 x 5 image, which leaves a border one texel wide
  // on all four sides to show stray writes.
  const SImageRegion region{1, 1, 5, 3};
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Format);
    CImageData image;
    const SVectorType format = SVectorType::FromWord(c.Format);
    Fill(image, {7, 5}, c.Format,
         RandomBytes(random, std::size_t{35} * format.GetSize()));
    const std::uint32_t texelSize =
        c.Channels * GetScalarTypeSize(c.Destination);
    SVolume volume(7, 5, 1, texelSize);
    volume.Upload(image, 0, c.Destination, c.Channels, Tables(c.Map), region);
    Bytes texels(volume.Bytes.size(), kSentinel);
    // Uses the volume's texel size, row pitch and sentinel fill, so the two buffers can be
    // compared whole, border included.
    const STexelBuffer buffer{texelSize, 7 * texelSize, texels.data(), 7, 5};
    CopyConvertImageRegion(
        STexelConversionRequest<STexelBuffer>{image, c.Channels, buffer, region,
                                              Tables(c.Map)},
        static_cast<std::uint8_t>(c.Destination));
    EXPECT_EQ(volume.Bytes, texels);
  }
}

TEST(D3D11VolumeUploadTest, FourSlicesFillAVolume) {
  // Built as the volume texture builds it: zero-filled, one call per slice
  // with the identity map and the whole image.
  std::mt19937 random(4);
  SVolume volume(8, 8, 4, 4);
  // Overwrites the sentinel in place; replacing the vector's storage would leave Destination.Data
  // dangling.
  std::fill(volume.Bytes.begin(), volume.Bytes.end(), 0);
  Bytes expected;
  for (std::uint32_t slice = 0; slice < 4; ++slice) {
    CImageData image;
    const Bytes pixels = RandomBytes(random, 8 * 8 * 4);
    Fill(image, {8, 8}, 0x0403, pixels);
    volume.Upload(image, slice, UCN, 4, {}, {0, 0, 8, 8});
    // The slices follow each other without gaps, 8 * 8 * 4 = 256 bytes each, so appending the
    // images in slice order gives the finished volume.
    expected.insert(expected.end(), pixels.begin(), pixels.end());
  }
  EXPECT_EQ(volume.Bytes, expected);
}

// --- Slices that do not fit ----------------------------------------------

TEST(D3D11VolumeUploadTest, OversizedSliceWritesOnlyTheTexelsOfItsSlice) {
  // An 8 x 8 image into a 4 x 4 x 2 volume, into either slice; the last
  // one ends the buffer, so a write past it would not go unnoticed.
  std::mt19937 random(8);
  CImageData image;
  Fill(image, {8, 8}, 0x0403, RandomBytes(random, 8 * 8 * 4));
  for (std::uint32_t slice = 0; slice < 2; ++slice) {
    SCOPED_TRACE(slice);
    SVolume volume(4, 4, 2, 4);
    volume.Upload(image, slice, UCN, 4);
    Bytes expected(volume.Bytes.size(), kSentinel);
    // Only the top left 4 x 4 texels are expected: the first 16 bytes of each 32-byte image row.
    // In slice 1 the last row ends at 64 + 48 + 16 = 128, the size of the buffer.
    for (std::size_t y = 0; y < 4; ++y)
      std::memcpy(expected.data() + slice * 64 + y * 16,
                  image.Pixels.get() + y * 32, 16);
    EXPECT_EQ(volume.Bytes, expected);
  }
}

TEST(D3D11VolumeUploadTest, SliceWiderOrTallerThanTheVolumeIsClipped) {
  std::mt19937 random(9);
  struct SCase {
    SSize Image;
    SImageRegion Region;
  };
  const SCase cases[] = {
      {{6, 2}, kWhole},       // wider: would run into the next row
      {{3, 7}, kWhole},       // taller: would run into the next slice
      {{9, 9}, {2, 1, 5, 5}}, // a region partly outside the slice
      {{9, 9}, {4, 4, 3, 3}}, // a region wholly outside it
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.Image.Width) + " x " +
                 std::to_string(c.Image.Height));
    CImageData image;
    Fill(image, c.Image, 0x0108,
         RandomBytes(random, std::size_t{c.Image.Width} * c.Image.Height * 2));
    // Texels of two unsigned short channels: the image's and the default 0.
    SVolume volume(4, 3, 2, 4);
    // Slice 1 is the target, so slice 0 shows any write that lands ahead of it.
    volume.Upload(image, 1, ORVST_UNSIGNED_SHORT, 2, {}, c.Region);

    SImageRegion clipped = c.Region;
    // The region is cut to the image here and to the 4 x 3 slice by the loops below. Region (2, 1,
    // 5, 5) passes this step whole, and the loops then keep columns 2 and 3 of rows 1 and 2.
    ClampRectToImage(image, clipped);
    Bytes expected(volume.Bytes.size(), kSentinel);
    for (std::int32_t y = clipped.Top;
         y < clipped.Top + clipped.Height && y < 3; ++y)
      for (std::int32_t x = clipped.Left;
           x < clipped.Left + clipped.Width && x < 4; ++x) {
        // 48 bytes are one slice of 4 x 3 texels of 4 bytes, and 16 bytes one row.
        std::uint8_t *texel = expected.data() + 48 + y * 16 + x * 4;
        std::memcpy(texel,
                    image.Pixels.get() +
                        (static_cast<std::size_t>(y) * c.Image.Width +
                         static_cast<std::size_t>(x)) *
                            2,
                    2);
        texel[2] = texel[3] = 0;
      }
    EXPECT_EQ(volume.Bytes, expected);
  }
}

TEST(D3D11VolumeUploadTest, DegenerateLayoutsWriteNothing) {
  CImageData image;
  Fill(image, {2, 2}, 0x0403, Bytes(16, 3));
  struct SCase {
    const char *Name;
    std::uint32_t TexelSize, RowPitch, SlicePitch;
  };
  // Each case spoils one field of a usable layout with 4-byte texels, 8-byte rows and 16-byte
  // slices, so a failure points at the field concerned.
  const SCase cases[] = {
      {"texel size 0", 0, 8, 16},
      {"row pitch 0", 4, 0, 16},
      {"slice pitch below a row", 4, 8, 7},
      {"row pitch below a texel", 4, 3, 16},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes bytes(64, kSentinel);
    const SVolumeSliceDestination destination{c.TexelSize, c.RowPitch,
                                              c.SlicePitch, bytes.data(), 1};
    CopyConvertImageRegion(
        STexelConversionRequest<SVolumeSliceDestination>{
            image, 4, destination, kWhole, {}},
        UCN);
    EXPECT_EQ(bytes, Bytes(64, kSentinel));
  }

  // No memory at all: nothing to write into, and no crash.
  const SVolumeSliceDestination none{4, 8, 16, nullptr, 3};
  CopyConvertImageRegion(
      STexelConversionRequest<SVolumeSliceDestination>{
          image, 4, none, kWhole, {}},
      UCN);
}

TEST(D3D11VolumeUploadTest, RequestsThatWriteNothingLeaveTheVolumeAsItWas) {
  CImageData image;
  Fill(image, {2, 2}, 0x0403, Bytes(16, 7));
  SVolume volume(2, 2, 2, 4);
  // The element types end at 16, so 17 is the first code past them.
  for (std::uint32_t type : {17u, 200u})
    volume.Upload(image, 1, type, 4);
  // A region of width 0, then one of height 0.
  volume.Upload(image, 1, UCN, 4, {}, {0, 0, 0, 2});
  volume.Upload(image, 1, UCN, 4, {}, {0, 0, 2, 0});
  // The first word has the element type 17, the second has no channels; neither image is given
  // pixel bytes.
  for (std::uint16_t format : {0x0411, 0x0003}) {
    CImageData empty;
    Fill(empty, {2, 2}, format, {});
    volume.Upload(empty, 1, UCN, 4);
  }
  // One comparison at the end serves for all requests, since a write by any of them would remain
  // visible unless it stored the sentinel itself.
  EXPECT_EQ(volume.Bytes, Bytes(32, kSentinel));
}

} // namespace
