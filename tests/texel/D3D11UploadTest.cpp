// D3D11UploadTest.cpp: the Direct3D 11 2D upload: channel counts, channel
// maps and default channels, regions and untouched bytes, requests that
// write nothing, every pair of element types, and whole images as the
// texture upload hands them over.
#include "tests/texel/D3D11UploadTestSupport.h"

#include "texel/ChannelConversion.h"
#include "texel/D3D11TextureUpload.h"
#include "texel/D3D11VolumeUpload.h"
#include "texel/ScalarTypeDispatch.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace texeltest;
using namespace d3d11upload;

// Uploads the region of `image` into `rows` rows of `rowPitch` bytes filled
// with the sentinel, a texture as wide as whole texels fit into a row, and
// returns them.
Bytes Upload(const CImageData &image, std::uint8_t channelCount,
             std::uint32_t foreignType, std::uint32_t texelSize,
             std::uint32_t rowPitch, std::uint32_t rows,
             const SChannelMap &map = {}, const SImageRegion &region = kWhole) {
  // The sentinel fill lets a caller tell bytes the upload wrote from bytes it left alone, so row
  // padding and texels outside the region can be checked along with the converted ones.
  Bytes texels(std::size_t{rowPitch} * rows, kSentinel);
  // The width is the number of whole texels in a row: a pitch of 27 with 4-byte texels gives 6,
  // and the 3 bytes left over count as padding. A texel size of 0 gives width 0 instead of a
  // division by zero.
  const STexelBuffer buffer{texelSize, rowPitch, texels.data(),
                            texelSize ? rowPitch / texelSize : 0, rows};
  // The call's result is dropped here, so the tests that go through this helper judge a request by
  // the bytes alone; the extent test calls the conversion itself to check the result.
  CopyConvertImageRegion(
      STexelConversionRequest<STexelBuffer>{image, channelCount, buffer, region,
                                            map},
      static_cast<std::uint8_t>(foreignType));
  return texels;
}

// --- Channel counts, maps and defaults ------------------------------------

struct SChannelCase {
  const char *Name;
  // The high byte is the channel count and the low byte the element type, so 0x0303 is three
  // channels of type 3.
  std::uint16_t Format; // of a 1 x 1 image
  // The image's stored bytes, as many as Format asks for; AsBytes builds them for elements wider
  // than a byte.
  Bytes Texel;
  std::uint8_t ChannelCount;
  // Entry i names the image channel that destination channel i receives.
  Order Map;
  ORV_SCALAR_TYPE Destination;
  std::uint32_t TexelSize;
  // Must be TexelSize bytes long, because it is compared with the whole one-texel buffer.
  Bytes Expected;
};

TEST(D3D11UploadTest, ChannelCountsMapsAndDefaultChannels) {
  constexpr ORV_SCALAR_TYPE UCN = ORVST_UNSIGNED_CHAR_NORMALIZED;
  const Order identity = {0, 1, 2, 3};
  // A mapped channel the image lacks comes from the default texel (0, 0, 0, one) in the
  // destination's type. With {3, 2, 1, 0} and one channel, destination channel 0 asks for channel
  // 3: a three-channel image gives 255 for the normalised type, and a two-channel one gives 1 for
  // plain unsigned char. Float values are scaled and truncated, so 0.5 becomes 127 of 255 (from
  // 127.5) and 32767 of 65535.
  const SChannelCase cases[] = {
      {"three channels into four",
       0x0303,
       {10, 20, 30},
       4,
       identity,
       UCN,
       4,
       {10, 20, 30, 255}},
      {"one channel into four floats", 0x010F, AsBytes({0.25f}), 4, identity,
       ORVST_FLOAT, 16, AsBytes({0.25f, 0.0f, 0.0f, 1.0f})},
      // Direct: the texel past ChannelCount holds the defaults, which the
      // remapped store would not have written.
      {"identity map with two channels is direct",
       0x0403,
       {1, 2, 3, 4},
       2,
       identity,
       UCN,
       4,
       {1, 2, 0, 255}},
      {"two of four channels",
       0x0403,
       {1, 2, 3, 4},
       2,
       identity,
       UCN,
       2,
       {1, 2}},
      {"{2, 1, 0, 3}",
       0x0406,
       AsBytes<std::int16_t>({10, 20, 30, 40}),
       4,
       {2, 1, 0, 3},
       ORVST_LONG,
       16,
       AsBytes<std::int32_t>({30, 20, 10, 40})},
      {"{2, 1, 0, 3}, floats into bytes",
       0x040F,
       AsBytes({1.0f, 0.5f, 0.0f, 1.0f}),
       4,
       {2, 1, 0, 3},
       UCN,
       4,
       {0, 127, 255, 255}},
      {"{2, 1, 0, 3}, floats into shorts",
       0x040F,
       AsBytes({1.0f, 0.5f, 0.0f, 1.0f}),
       4,
       {2, 1, 0, 3},
       ORVST_UNSIGNED_SHORT_NORMALIZED,
       8,
       AsBytes<std::uint16_t>({0, 32767, 65535, 65535})},
      {"{2, 1, 0, 3}, three floats",
       0x030F,
       AsBytes({0.5f, 0.25f, 2.0f}),
       4,
       {2, 1, 0, 3},
       ORVST_FLOAT,
       16,
       AsBytes({2.0f, 0.25f, 0.5f, 1.0f})},
      {"{0, 0, 0, 3}, one channel",
       0x0103,
       {77},
       4,
       {0, 0, 0, 3},
       UCN,
       4,
       {77, 77, 77, 255}},
      {"{0, 0, 0, 3}, two halves",
       0x020E,
       AsBytes<std::uint16_t>({0x4000, 0x3800}),
       4,
       {0, 0, 0, 3},
       ORVST_HALF,
       8,
       AsBytes<std::uint16_t>({0x4000, 0x4000, 0x4000, 0x3C00})},
      {"{0, 0, 0, 3}, into short normalised",
       0x0207,
       AsBytes<std::int16_t>({-5, 9}),
       4,
       {0, 0, 0, 3},
       ORVST_SHORT_NORMALIZED,
       8,
       AsBytes<std::int16_t>({-5, -5, -5, 32767})},
      {"{0, 0, 0, 3}, into unsigned long normalised",
       0x020D,
       AsBytes<std::uint32_t>({123, 456}),
       4,
       {0, 0, 0, 3},
       ORVST_UNSIGNED_LONG_NORMALIZED,
       16,
       AsBytes<std::uint32_t>({123, 123, 123, 4294967295u})},
      {"{1, 1, 1, 1}", 0x0203, {5, 6}, 4, {1, 1, 1, 1}, UCN, 4, {6, 6, 6, 6}},
      {"{3, 2, 1, 0} with one channel",
       0x0403,
       {1, 2, 3, 4},
       1,
       {3, 2, 1, 0},
       UCN,
       1,
       {4}},
      {"{3, 2, 1, 0}, image without channel 3",
       0x0303,
       {1, 2, 3},
       1,
       {3, 2, 1, 0},
       UCN,
       1,
       {255}},
      {"{3, 2, 1, 0}, plain default",
       0x0202,
       {1, 2},
       1,
       {3, 2, 1, 0},
       ORVST_UNSIGNED_CHAR,
       1,
       {1}},
      {"{0, 0, 0, 0}",
       0x0403,
       {9, 8, 7, 6},
       4,
       {0, 0, 0, 0},
       UCN,
       4,
       {9, 9, 9, 9}},
      {"{3, 3, 3, 3}, one channel",
       0x0103,
       {9},
       4,
       {3, 3, 3, 3},
       UCN,
       4,
       {255, 255, 255, 255}},
      {"{1, 0, 2, 3} with two channels",
       0x0403,
       {1, 2, 3, 4},
       2,
       {1, 0, 2, 3},
       UCN,
       2,
       {2, 1}},
  };
  for (const SChannelCase &c : cases) {
    SCOPED_TRACE(c.Name);
    CImageData image;
    Fill(image, {1, 1}, c.Format, c.Texel);
    // The pitch equals the texel size and there is one row, so the buffer is exactly one texel and
    // a stray or missing byte in it shows up in the comparison.
    EXPECT_EQ(Upload(image, c.ChannelCount, c.Destination, c.TexelSize,
                     c.TexelSize, 1, Tables(c.Map)),
              c.Expected);
  }
}

TEST(D3D11UploadTest, ChannelCountOfTheSelection) {
  // c, the channels converted: ChannelCount when direct, the highest map
  // entry that counts plus one otherwise.
  EXPECT_EQ(SelectChannelMapping(SChannelMap(), 2),
            (STexelChannelSelection{ORVCM_DIRECT, 2}));
  // The highest of the four entries is 1, so two channels are converted although four are written.
  EXPECT_EQ(SelectChannelMapping(Tables({1, 1, 1, 1}), 4),
            (STexelChannelSelection{ORVCM_REMAPPED, 2}));
  // Just the first entry counts with a ChannelCount of 1, but it names channel 3, so all four
  // channels have to be converted to reach it.
  EXPECT_EQ(SelectChannelMapping(Tables({3, 2, 1, 0}), 1),
            (STexelChannelSelection{ORVCM_REMAPPED, 4}));
  EXPECT_EQ(SelectChannelMapping(Tables({0, 0, 0, 0}), 4),
            (STexelChannelSelection{ORVCM_REMAPPED, 1}));
  // Entries 2 and 3 lie past ChannelCount and are ignored; counting them would give 4 instead of
  // 2.
  EXPECT_EQ(SelectChannelMapping(Tables({1, 0, 2, 3}), 2),
            (STexelChannelSelection{ORVCM_REMAPPED, 2}));
}

TEST(D3D11UploadTest, OneChannelIntoFourTakesTheDefaultsOfEveryType) {
  // Element 3 of the default texel: 1, the full scale, or 1.0.
  const std::uint64_t one[17] = {1,
                                 127,
                                 1,
                                 255,
                                 1,
                                 65535,
                                 1,
                                 32767,
                                 1,
                                 65535,
                                 1,
                                 2147483647,
                                 1,
                                 4294967295,
                                 0x3C00,
                                 std::bit_cast<std::uint32_t>(1.0f),
                                 std::bit_cast<std::uint64_t>(1.0)};
  CImageData image;
  Fill(image, {1, 1}, 0x0102, {1}); // unsigned char 1
  for (std::uint32_t type = 0; type < 17; ++type) {
    SCOPED_TRACE(type);
    const std::uint32_t size = GetScalarTypeSize(type);
    // Zero bytes are already the right default for channels 1 and 2, since zero is all zero bits
    // in the integer and floating types alike. Only channels 0 and 3 need to be filled in below.
    Bytes expected(4 * size, 0);
    // The dispatch turns the run-time type number into a compile-time tag, which ConvertChannel
    // needs as a template argument. Channel 0 is the one value that comes from the image, so its
    // expectation is converted rather than taken from the table.
    DispatchScalarType(type, [&](auto tag) {
      constexpr ORV_SCALAR_TYPE D = decltype(tag)::value;
      const auto value = ConvertChannel<ORVST_UNSIGNED_CHAR, D>(1);
      std::memcpy(expected.data(), &value, size);
    });
    // Copies the low `size` bytes of the 64-bit entry, which relies on little-endian storage: for
    // half, 0x3C00 is taken as the bytes 00 3C.
    std::memcpy(expected.data() + 3 * size, &one[type], size);
    EXPECT_EQ(Upload(image, 4, type, 4 * size, 4 * size, 1), expected);
  }
}

// --- Regions, untouched bytes and requests that write nothing -------------

TEST(D3D11UploadTest, RegionTexelsOnlyAndRowPaddingKeepsTheSentinel) {
  // A 6 x 5 image, region (1, 2, 4, 2), rows padded by 3 bytes.
  std::mt19937 random(3);
  struct SCase {
    std::uint16_t Format;
    ORV_SCALAR_TYPE Destination;
    std::uint8_t Channels;
  };
  const SCase cases[] = {{0x0403, ORVST_UNSIGNED_CHAR_NORMALIZED, 4},
                         {0x0303, ORVST_UNSIGNED_CHAR_NORMALIZED, 4},
                         {0x040F, ORVST_UNSIGNED_SHORT_NORMALIZED, 3},
                         {0x0209, ORVST_FLOAT, 4}};
  // Left 1, top 2, width 4, height 2: columns 1 to 4 of rows 2 and 3, which leaves untouched
  // texels on all four sides.
  const SImageRegion region{1, 2, 4, 2};
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Format);
    CImageData image;
    const SVectorType format = SVectorType::FromWord(c.Format);
    Fill(image, {6, 5}, c.Format,
         RandomBytes(random, std::size_t{30} * format.GetSize()));
    const std::uint32_t texelSize =
        c.Channels * GetScalarTypeSize(c.Destination);
    // The 3 extra bytes must stay fewer than a texel, or Upload would derive a wider texture than
    // the reference's 6. The smallest texel here has 4 bytes: a pitch of 27 still gives 27 / 4 =
    // 6.
    const std::uint32_t pitch = 6 * texelSize + 3;
    const Bytes texels = Upload(image, c.Channels, c.Destination, texelSize,
                                pitch, 5, {}, region);

    Bytes expected(texels.size(), kSentinel);
    const STexelBuffer reference{texelSize, pitch, expected.data(), 6, 5};
    // The reference goes through the plain per-texel loop, so the comparison holds whatever faster
    // path the tested call takes to the same result, padding bytes included.
    CopyConvertImageRegionPerTexel({image, c.Channels, reference, region, {}},
                                   static_cast<std::uint8_t>(c.Destination));
    EXPECT_EQ(texels, expected);
    // Exactly the region's texels changed.
    std::size_t written = 0;
    // Each byte's row and column follow from its index. With 4-byte texels and a pitch of 27, byte
    // 58 is 2 * 27 + 4, so row 2, column 1, the first byte of the region. Checking the reference
    // is enough, because the upload was just found equal to it.
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const std::size_t row = i / pitch, column = i % pitch / texelSize;
      const bool inside = row >= 2 && row < 4 && column >= 1 && column < 5 &&
                          i % pitch < 6 * texelSize;
      written += inside;
      // Bytes inside are not compared with the sentinel, as converted random data may happen to
      // have that value.
      if (!inside) {
        EXPECT_EQ(expected[i], kSentinel) << i;
      }
    }
    // The region has 4 x 2 = 8 texels, so 32 byte positions for a 4-byte texel. This confirms that
    // the test's own inside condition covers the whole region.
    EXPECT_EQ(written, std::size_t{8} * texelSize);
  }
}

TEST(D3D11UploadTest, RequestsThatWriteNothingLeaveTheBufferAsItWas) {
  CImageData image;
  Fill(image, {2, 2}, 0x0403, Bytes(16, 7));
  // Four rows of 8 bytes, the buffer that each Upload call below returns.
  const Bytes untouched(32, kSentinel);
  // The element types are numbered 0 to 16, so 17 is the first number without a type and 255 the
  // last that fits the byte passed on.
  for (std::uint32_t type : {17u, 18u, 255u})
    EXPECT_EQ(Upload(image, 4, type, 4, 8, 4), untouched) << type;
  EXPECT_EQ(Upload(image, 4, ORVST_UNSIGNED_CHAR_NORMALIZED, 4, 8, 4, {},
                   {0, 0, 0, 2}),
            untouched);
  EXPECT_EQ(Upload(image, 4, ORVST_UNSIGNED_CHAR_NORMALIZED, 4, 8, 4, {},
                   {0, 0, 2, 0}),
            untouched);

  // Image element types above 16 and images without channels have no
  // pixels.
  for (std::uint16_t format : {0x0411, 0x04FF, 0x0003, 0x0000}) {
    SCOPED_TRACE(format);
    CImageData empty;
    // No bytes are given because these formats have no texel size: types 17 and 255 are not
    // element types, and the last two have a channel count of 0.
    Fill(empty, {2, 2}, format, {});
    for (std::uint32_t type : {0u, 3u, 15u, 16u})
      EXPECT_EQ(Upload(empty, 4, type, 4, 8, 4), untouched);
  }
}

// --- The texture's extent and unusable buffers -----------------------------

// An 8 x 8 RGBA8 image into a 4 x 4 texture of RGBA8 texels whose buffer is
// followed by guard bytes: only texels inside both are written; a buffer
// that cannot take the clipped region makes the call false and stays as it
// was; a clipped region without texels is true.
TEST(D3D11UploadTest, TheTextureExtentBoundsEveryWrite) {
  std::mt19937 random(48);
  CImageData image;
  Fill(image, {8, 8}, 0x0403, RandomBytes(random, 8 * 8 * 4));
  constexpr std::uint32_t kGuard = 64;
  for (const SExtentCase &c : kExtentCases) {
    SCOPED_TRACE(c.Name);
    // The sum is formed in signed arithmetic so that a negative PitchChange shortens the row:
    // width 4 with a change of -1 gives 15 bytes.
    const std::uint32_t pitch = static_cast<std::uint32_t>(
        static_cast<std::int32_t>(4 * c.Width) + c.PitchChange);
    // Sixteen 4-byte texels take 64 bytes when packed. Four times that, 256, leaves room for
    // padded rows, and the 64 guard bytes follow.
    Bytes texels(std::size_t{4 * 4 * 4} * 4 + kGuard, kSentinel);
    const STexelBuffer buffer{c.TexelSize, pitch,
                              c.NullData ? nullptr : texels.data(), c.Width,
                              c.Height};
    EXPECT_EQ(CopyConvertImageRegion(
                  STexelConversionRequest<STexelBuffer>{
                      image, 4, buffer, c.Region, {}},
                  UCN),
              c.Result);
    // Inside is the part of the region that should be written. Where the call must fail it has to
    // be without texels, so that the expectation stays all sentinel.
    Bytes expected(texels.size(), kSentinel);
    for (std::int32_t y = c.Inside.Top; y < c.Inside.Top + c.Inside.Height; ++y)
      for (std::int32_t x = c.Inside.Left; x < c.Inside.Left + c.Inside.Width;
           ++x)
        std::copy_n(image.Pixels.get() + (std::size_t(y) * 8 + x) * 4, 4,
                    expected.begin() + std::size_t(y) * pitch + x * 4);
    EXPECT_EQ(texels, expected);
  }
}

// --- Every pair of element types ------------------------------------------

TEST(D3D11UploadTest, EveryPairOfOneTexelIsConvertChannelThroughBothEntries) {
  std::mt19937 random(34);
  // This order leaves no channel in place and differs from its inverse (2, 0, 3, 1), so a map
  // applied in the wrong direction gives different channels.
  const Order permutation = {1, 3, 0, 2};
  for (std::uint32_t s = 0; s < 17; ++s) {
    for (std::uint32_t d = 0; d < 17; ++d) {
      const std::uint32_t size = GetScalarTypeSize(d);
      const Bytes values = RandomBytes(random, 4 * GetScalarTypeSize(s));
      CImageData image;
      Fill(image, {1, 1}, SVectorType(s, 4).ToWord(), values);
      for (bool remapped : {false, true}) {
        SCOPED_TRACE(std::to_string(s) + " into " + std::to_string(d) +
                     (remapped ? ", remapped" : ", direct"));
        const SChannelMap map = remapped ? Tables(permutation) : SChannelMap();
        Bytes expected(4 * size);
        // Destination channel j is expected to hold image channel permutation[j], or j itself when
        // direct, converted by itself without regard to its neighbours.
        for (std::size_t j = 0; j < 4; ++j)
          ConvertElement(s, d, values.data(), remapped ? permutation[j] : j,
                         expected.data(), j);
        EXPECT_EQ(Upload(image, 4, d, 4 * size, 4 * size, 1, map), expected)
            << "2D";

        Bytes volume(4 * size, kSentinel);
        // The volume is a single texel, so texel, row and slice all have the same size in bytes
        // and the result must equal that of the 2D upload.
        const SVolumeSliceDestination slice{4 * size, 4 * size, 4 * size,
                                            volume.data(), 0};
        CopyConvertImageRegion(
            STexelConversionRequest<SVolumeSliceDestination>{image, 4, slice,
                                                             kWhole, map},
            static_cast<std::uint8_t>(d));
        EXPECT_EQ(volume, expected) << "volume";
      }
    }
  }
}

// --- Whole images as the texture upload hands them over -------------------

// A zero-filled buffer of width x height x texelSize bytes, the identity
// map and the whole image.
Bytes UploadAsTexture(const CImageData &image, std::uint8_t channels,
                      std::uint32_t type) {
  const std::uint32_t texelSize = channels * GetScalarTypeSize(type);
  // Zero-filled rather than set to the sentinel. Rows are packed and the region covers the whole
  // image, so there is no padding whose contents would need checking.
  Bytes texels(std::size_t{image.Size.Width} * image.Size.Height * texelSize);
  const STexelBuffer buffer{texelSize, image.Size.Width * texelSize,
                            texels.data(), image.Size.Width, image.Size.Height};
  const SImageRegion region{0, 0, static_cast<std::int32_t>(image.Size.Width),
                            static_cast<std::int32_t>(image.Size.Height)};
  CopyConvertImageRegion(
      STexelConversionRequest<STexelBuffer>{
          image, channels, buffer, region, {}},
      static_cast<std::uint8_t>(type));
  return texels;
}

TEST(D3D11UploadTest, TwentyFourBitImageBecomesFourChannelTexels) {
  std::mt19937 random(24);
  CImageData image;
  Fill(image, {37, 5}, 0x0303, RandomBytes(random, 37 * 5 * 3));
  const Bytes texels =
      UploadAsTexture(image, 4, ORVST_UNSIGNED_CHAR_NORMALIZED);
  ASSERT_EQ(texels.size(), std::size_t{37} * 5 * 4);
  for (std::size_t t = 0; t < std::size_t{37} * 5; ++t) {
    const std::uint8_t *rgb = image.Pixels.get() + t * 3;
    // The fourth channel is missing from the image and takes the normalised default, 255. ASSERT
    // stops at the first wrong texel instead of reporting up to 185 of them.
    ASSERT_EQ(Slice(texels, t * 4, 4), (Bytes{rgb[0], rgb[1], rgb[2], 255}))
        << t;
  }
}

TEST(D3D11UploadTest, FloatImageIntoFloatStorageIsBitIdentical) {
  std::mt19937 random(15);
  CImageData image;
  Bytes bits = RandomBytes(random, 19 * 6 * 16);
  // NaNs with payloads and signalling NaNs among them.
  const Bytes nans = AsBytes<std::uint32_t>({0x7FA00001, 0xFFC12345});
  // Texels have 16 bytes, so offset 40 is 8 bytes into texel 2 and the two NaNs replace its
  // channels 2 and 3. The offset must stay a multiple of 4 for the patterns to fall on whole
  // floats.
  std::copy(nans.begin(), nans.end(), bits.begin() + 40);
  Fill(image, {19, 6}, 0x040F, bits);
  // Compared as bytes, since a NaN is unequal to itself as a float and a changed payload or quiet
  // bit would go unnoticed.
  EXPECT_EQ(UploadAsTexture(image, 4, ORVST_FLOAT), bits);
}

TEST(D3D11UploadTest, ThreeIntoFourChannelsGivesThePerTexelBytes) {
  // The common road of 24-bit files, over widths that end in every phase
  // of a vectorised row, with regions that start anywhere and padded rows.
  std::mt19937 random(7);
  for (std::uint32_t width :
       {1u, 2u, 3u, 4u, 5u, 7u, 8u, 15u, 16u, 17u, 31u, 33u, 64u, 67u}) {
    for (std::int32_t left : {0, 1, 3}) {
      for (std::uint32_t padding : {0u, 1u, 5u}) {
        SCOPED_TRACE(std::to_string(width) + " wide from " +
                     std::to_string(left) + ", padding " +
                     std::to_string(padding));
        CImageData image;
        Fill(image, {width, 3}, 0x0303, RandomBytes(random, width * 3 * 3));
        // The width reaches far past the image and has to be clipped. For a left edge of 1 or 3,
        // left + width exceeds the 32-bit signed range, so the clipping must cope with that sum.
        // Where left is not below the image width, as with 3 in a 2-wide image, no texel remains
        // and the buffer must stay all sentinel. Row 0 lies above the region.
        const SImageRegion region{left, 1, 0x7FFFFFFF, 2};
        // The two types differ in the channel that is filled in: 255 for the normalised one, 1 for
        // the plain one.
        for (ORV_SCALAR_TYPE type :
             {ORVST_UNSIGNED_CHAR_NORMALIZED, ORVST_UNSIGNED_CHAR}) {
          const Bytes texels =
              Upload(image, 4, type, 4, width * 4 + padding, 3, {}, region);
          Bytes expected(texels.size(), kSentinel);
          // With 5 bytes of padding Upload derives a texture one texel wider than this one: an
          // image 1 wide has a pitch of 9, and 9 / 4 = 2. The bytes still agree, because the
          // region is clipped to the image as well.
          const STexelBuffer reference{4, width * 4 + padding, expected.data(),
                                       width, 3};
          CopyConvertImageRegionPerTexel({image, 4, reference, region, {}},
                                         static_cast<std::uint8_t>(type));
          EXPECT_EQ(texels, expected) << type;
        }
      }
    }
  }
}

} // namespace
