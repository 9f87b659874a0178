// TexelConversionFrameTest.cpp: the frame of the texel conversion template
// through the test-only pitched instance: channel maps and their selection,
// default channels, remapped stores and fetches, regions, extents and the
// requests that convert nothing; every case through the row loops and the
// per-texel loop.
#include "tests/texel/PitchedTexels.h"
#include "tests/texel/TexelTestSupport.h"

#include "foundation/ImageData.h"
#include "texel/ScalarTypeConversionMatrix.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace texeltest;

// --- Channel maps and their selection ------------------------------------

TEST(ChannelMapTest, ConstructionAcceptsPermutationsOnly) {
  // Entries are the constructor's arguments, Map and Inverse the tables expected from them.
  // Inverse[Map[i]] is i: for {1, 2, 3, 0}, Map[3] is 0, so Inverse[0] is 3. Entries that are no
  // permutation leave both tables at the identity, with no valid entry kept.
  struct SCase {
    std::array<std::uint8_t, 4> Entries;
    std::array<std::uint8_t, 4> Map;
    std::array<std::uint8_t, 4> Inverse;
  };
  // {1, 2, 3, 0} is the only case whose two tables differ, so it alone would show them exchanged;
  // the other permutations are their own inverses.
  const SCase cases[] = {
      {{2, 1, 0, 3}, {2, 1, 0, 3}, {2, 1, 0, 3}},
      {{1, 2, 3, 0}, {1, 2, 3, 0}, {3, 0, 1, 2}},
      {{3, 2, 1, 0}, {3, 2, 1, 0}, {3, 2, 1, 0}},
      {{0, 0, 0, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}}, // repeats a channel
      {{0, 1, 2, 4}, {0, 1, 2, 3}, {0, 1, 2, 3}}, // beyond 3
      {{255, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}},
  };
  for (const SCase &c : cases) {
    const SChannelMap map(c.Entries[0], c.Entries[1], c.Entries[2],
                          c.Entries[3]);
    EXPECT_EQ(map.Map, c.Map);
    EXPECT_EQ(map.Inverse, c.Inverse);
  }
}

// The first half needs a permutation that is not its own inverse, or the exchange of the tables
// could not be seen.
TEST(ChannelMapTest, InvertExchangesTablesAndIdentityLooksAtMapOnly) {
  SChannelMap map(1, 2, 3, 0);
  map.Invert();
  EXPECT_EQ(map.Map, (std::array<std::uint8_t, 4>{3, 0, 1, 2}));
  EXPECT_EQ(map.Inverse, (std::array<std::uint8_t, 4>{1, 2, 3, 0}));

  // The image file output builds the blue-red exchange and inverts it.
  SChannelMap blueRed(2, 1, 0, 3);
  blueRed.Invert();
  // Blue-red is its own inverse, so inverting it must give back an equal map.
  EXPECT_EQ(blueRed, SChannelMap::BlueRedExchange());

  EXPECT_TRUE(SChannelMap().IsIdentity());
  // The two tables do not belong to one permutation here, which shows that Inverse has no say in
  // the answer.
  EXPECT_TRUE(Tables({0, 1, 2, 3}, {3, 2, 1, 0}).IsIdentity());
  EXPECT_FALSE(Tables({0, 1, 3, 2}, {0, 1, 2, 3}).IsIdentity());
}

// An identity map keeps the requested count as it is, even 0. For another map the count becomes
// the highest of the first ChannelCount entries plus one, since a remapped texel needs the
// channels up to that entry.
TEST(ChannelSelectionTest, IdentityMapIsDirectOtherwiseHighestEntryPlusOne) {
  struct SCase {
    std::array<std::uint8_t, 4> Map;
    std::uint8_t ChannelCount;
    STexelChannelSelection Expected;
  };
  // {3, 2, 1, 0} with count 1 looks at Map[0] = 3 alone and gives 4. With count 0 no entry is
  // looked at, the highest stays 0 and the result is 1. The sum wraps in 8 bits, so 255 + 1 gives
  // 0.
  const SCase cases[] = {
      {{0, 1, 2, 3}, 2, {ORVCM_DIRECT, 2}},
      {{0, 1, 2, 3}, 0, {ORVCM_DIRECT, 0}},
      {{2, 1, 0, 3}, 4, {ORVCM_REMAPPED, 4}},
      {{2, 1, 0, 3}, 3, {ORVCM_REMAPPED, 3}},
      {{0, 0, 0, 3}, 4, {ORVCM_REMAPPED, 4}},
      {{0, 0, 0, 0}, 4, {ORVCM_REMAPPED, 1}},
      {{1, 1, 1, 1}, 4, {ORVCM_REMAPPED, 2}},
      {{3, 2, 1, 0}, 1, {ORVCM_REMAPPED, 4}}, // from Map[0] alone
      {{1, 0, 2, 3}, 2, {ORVCM_REMAPPED, 2}},
      {{0, 1, 3, 2}, 2, {ORVCM_REMAPPED, 2}}, // acts as the identity
      {{2, 1, 0, 3}, 0, {ORVCM_REMAPPED, 1}},
      {{0, 1, 3, 2}, 9, {ORVCM_REMAPPED, 4}},   // four entries at most
      {{255, 0, 0, 0}, 1, {ORVCM_REMAPPED, 0}}, // an 8-bit sum
  };
  // Inverse is the identity throughout, so the expected kind can come from Map alone. The entries
  // are cast to int for the message because a stream would print std::uint8_t as a character.
  for (const SCase &c : cases)
    EXPECT_EQ(SelectChannelMapping(Tables(c.Map, {0, 1, 2, 3}), c.ChannelCount),
              c.Expected)
        << int(c.Map[0]) << int(c.Map[1]) << int(c.Map[2]) << int(c.Map[3])
        << " count " << int(c.ChannelCount);
}

// --- Export direction -----------------------------------------------------

struct SExportCase {
  const char *Name;
  // The high byte is the channel count and the low byte the element type: 0x0403 is four channels
  // of type 3.
  std::uint16_t ImageFormat; // one texel
  Bytes ImageTexel;
  std::uint8_t ChannelCount;
  SChannelMap Map;
  std::uint8_t ForeignType;
  // Also serves as stride and pitch of the one-texel buffer, so it must equal the length of
  // Expected or the comparison fails on size.
  std::uint32_t TexelSize;
  Bytes Expected; // the foreign texel
};

// Foreign channel j is image channel Map[j]; a channel the image lacks comes from the default (0,
// 0, 0, 1) in the foreign type, where 1 is 255 for unsigned char normalized. Blue-red from one
// channel of 77 thus gives {0, 0, 77}: channels 0 and 1 ask for image channels 2 and 1, which are
// missing, and channel 2 asks for channel 0. The 10-bit type is scaled over the full 16 bits: 1023
// * 255 / 65535 is just under 4 and is cut to 3.
TEST(TexelExportFrameTest, DefaultsAndChannelMaps) {
  const SExportCase cases[] = {
      {"three channels into four: default alpha",
       0x0303,
       {10, 20, 30},
       4,
       {},
       UCN,
       4,
       {10, 20, 30, 255}},
      {"plain unsigned char default is 1",
       0x0302,
       {10, 20, 30},
       4,
       {},
       ORVST_UNSIGNED_CHAR,
       4,
       {10, 20, 30, 1}},
      {"float default is 1.0",
       0x0303,
       {255, 0, 255},
       4,
       {},
       ORVST_FLOAT,
       16,
       AsBytes<float>({1.0f, 0.0f, 1.0f, 1.0f})},
      {"one channel into float: (v, 0, 0, 1)",
       0x0103,
       {255},
       4,
       {},
       ORVST_FLOAT,
       16,
       AsBytes<float>({1.0f, 0.0f, 0.0f, 1.0f})},
      {"blue-red, four channels",
       0x0403,
       {10, 20, 30, 40},
       4,
       SChannelMap::BlueRedExchange(),
       UCN,
       4,
       {30, 20, 10, 40}},
      {"blue-red, three channels",
       0x0303,
       {10, 20, 30},
       3,
       SChannelMap::BlueRedExchange(),
       UCN,
       3,
       {30, 20, 10}},
      {"blue-red, three channels into four",
       0x0303,
       {10, 20, 30},
       4,
       SChannelMap::BlueRedExchange(),
       UCN,
       4,
       {30, 20, 10, 255}},
      {"blue-red, one channel: no grey",
       0x0103,
       {77},
       3,
       SChannelMap::BlueRedExchange(),
       UCN,
       3,
       {0, 0, 77}},
      {"{0, 0, 0, 3}: channel 3 from the default",
       0x0103,
       {77},
       4,
       Tables({0, 0, 0, 3}, {0, 1, 2, 3}),
       UCN,
       4,
       {77, 77, 77, 255}},
      {"{1, 1, 1, 1}",
       0x0203,
       {5, 6},
       4,
       Tables({1, 1, 1, 1}, {0, 1, 2, 3}),
       UCN,
       4,
       {6, 6, 6, 6}},
      {"{3, 2, 1, 0} with one channel",
       0x0403,
       {1, 2, 3, 4},
       1,
       Tables({3, 2, 1, 0}, {3, 2, 1, 0}),
       UCN,
       1,
       {4}},
      {"{3, 2, 1, 0} beyond the image",
       0x0203,
       {1, 2},
       1,
       Tables({3, 2, 1, 0}, {3, 2, 1, 0}),
       UCN,
       1,
       {255}},
      {"two of four channels", 0x0403, {1, 2, 3, 4}, 2, {}, UCN, 2, {1, 2}},
      {"{0, 1, 3, 2} acts as the identity on two",
       0x0403,
       {1, 2, 3, 4},
       2,
       Tables({0, 1, 3, 2}, {0, 1, 3, 2}),
       UCN,
       2,
       {1, 2}},
      {"identity Map, any Inverse: direct",
       0x0303,
       {1, 2, 3},
       4,
       Tables({0, 1, 2, 3}, {3, 2, 1, 0}),
       UCN,
       4,
       {1, 2, 3, 255}},
      {"10-bit normalized 1023 is 3",
       0x0105,
       AsBytes<std::uint16_t>({1023}),
       1,
       {},
       UCN,
       1,
       {3}},
      {"unsigned short normalized as float",
       0x0209,
       AsBytes<std::uint16_t>({65535, 0}),
       2,
       {},
       ORVST_HALF,
       4,
       AsBytes<std::uint16_t>({0x3C00, 0})},
  };
  for (const SExportCase &c : cases) {
    for (bool perTexel : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (perTexel ? ", per texel" : ""));
      CImageData image;
      Fill(image, {1, 1}, c.ImageFormat, c.ImageTexel);
      // Filled with 0xCD by default, so a foreign byte that the conversion leaves out shows up in
      // the comparison.
      SPitchedBuffer<ORVTD_EXPORT> buffer(1, 1, c.TexelSize, c.TexelSize,
                                          c.TexelSize);
      const STexelConversionRequest<SPitchedTarget> request{
          image, c.ChannelCount, buffer.Texels, kWhole, c.Map};
      CopyConvertPitched(request, c.ForeignType, perTexel);
      EXPECT_EQ(buffer.Bytes, c.Expected);
    }
  }
}

// --- Read-back direction --------------------------------------------------

struct SImportCase {
  const char *Name;
  std::uint8_t ForeignType;
  Bytes ForeignTexel;
  // Must equal the length of ForeignTexel, which replaces the buffer's bytes and is then read with
  // this size.
  std::uint32_t TexelSize;
  // Limits the image channels written as well: those from this count on keep the sentinel.
  std::uint8_t ChannelCount;
  SChannelMap Map;
  std::uint16_t ImageFormat;
  Bytes Expected; // the image texel, prefilled with kSentinel
};

TEST(TexelReadBackFrameTest, DirectAndRemappedFetches) {
  const SImportCase cases[] = {
      {"direct copy", UCN, {1, 2, 3, 4}, 4, 4, {}, 0x0403, {1, 2, 3, 4}},
      {"image channels from n keep their contents",
       UCN,
       {1, 2, 3},
       3,
       3,
       {},
       0x0403,
       {1, 2, 3, kSentinel}},
      {"identity Map, any Inverse: direct",
       UCN,
       {1, 2, 3, 4},
       4,
       4,
       Tables({0, 1, 2, 3}, {3, 2, 1, 0}),
       0x0403,
       {1, 2, 3, 4}},
      {"blue-red through Inverse",
       UCN,
       {1, 2, 3, 4},
       4,
       4,
       SChannelMap::BlueRedExchange(),
       0x0403,
       {3, 2, 1, 4}},
      {"temporary channel i from raw Inverse[i], i below c",
       UCN,
       {1, 2, 3, 4},
       4,
       2,
       Tables({1, 0, 2, 3}, {1, 0, 2, 3}),
       0x0403,
       {2, 1, kSentinel, kSentinel}},
      {"direct: the preset shows beyond the fetched bytes",
       UCN,
       {1, 2},
       2,
       4,
       {},
       0x0403,
       {1, 2, 0, 255}},
      {"float into unsigned char normalized",
       ORVST_FLOAT,
       AsBytes<float>({1.0f, 0.5f}),
       8,
       2,
       {},
       0x0203,
       {255, 127}},
      {"16-bit into float",
       ORVST_UNSIGNED_INT_10BIT_NORMALIZED,
       AsBytes<std::uint16_t>({65535}),
       2,
       1,
       {},
       0x010F,
       AsBytes<float>({1.0f})},
  };
  for (const SImportCase &c : cases) {
    for (bool perTexel : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (perTexel ? ", per texel" : ""));
      SPitchedBuffer<ORVTD_IMPORT> buffer(1, 1, c.TexelSize, c.TexelSize,
                                          c.TexelSize);
      buffer.Bytes = c.ForeignTexel;
      // Assigning to Bytes may move its storage, so the descriptor has to be pointed at it again
      // before the request is built.
      buffer.Texels.Data = buffer.Bytes.data();
      CImageData image;
      // The image is sized by its format and filled with as many sentinels as Expected has bytes,
      // so the two sizes must agree for each case.
      Fill(image, {1, 1}, c.ImageFormat, Bytes(c.Expected.size(), kSentinel));
      const STexelConversionRequest<SPitchedSource> request{
          image, c.ChannelCount, buffer.Texels, kWhole, c.Map};
      CopyConvertPitched(request, c.ForeignType, perTexel);
      EXPECT_EQ(ImageBytes(image), c.Expected);
    }
  }
}

TEST(TexelReadBackFrameTest, BlueFirstSurfaceWithPaddingByte) {
  // Blue, green, red and an unread fourth byte per texel: 3 bytes copied
  // out of every 4, both maps the blue-red exchange.
  for (bool perTexel : {false, true}) {
    // Texel size 3, stride 4 and pitch 8: the size limits what is fetched, while the stride steps
    // over the padding byte to the next texel.
    SPitchedBuffer<ORVTD_IMPORT> buffer(2, 1, 3, 4, 8);
    buffer.Bytes = {10, 20, 30, 99, 40, 50, 60, 99};
    buffer.Texels.Data = buffer.Bytes.data();
    CImageData image;
    Fill(image, {2, 1}, 0x0303, Bytes(6, kSentinel));
    const STexelConversionRequest<SPitchedSource> request{
        image, 3, buffer.Texels, kWhole, SChannelMap::BlueRedExchange()};
    CopyConvertPitched(request, UCN, perTexel);
    // In the first texel, image channel 0 takes foreign byte 2, which is 30, and channel 2 takes
    // byte 0, which is 10. A 99 in the result would mean that the padding had been read.
    EXPECT_EQ(ImageBytes(image), (Bytes{30, 20, 10, 60, 50, 40}));
  }
}

// --- Regions, extents and requests that convert nothing -------------------

// A 4 x 3 one-channel image with texel (x, y) = 10 * y + x + 1.
void FillGrid(CImageData &image) {
  Bytes bytes;
  // The rows hold 1 to 4, 11 to 14 and 21 to 24, so a wrong value tells which column and row it
  // came from.
  for (std::uint8_t y = 0; y < 3; ++y)
    for (std::uint8_t x = 0; x < 4; ++x)
      bytes.push_back(static_cast<std::uint8_t>(10 * y + x + 1));
  Fill(image, {4, 3}, 0x0103, bytes);
}

// A region is clipped to the image without moving the texels that remain, and each texel lands at
// its own position in the buffer rather than at the buffer's start.
TEST(TexelExportFrameTest, RegionWritesTheSameTexelsOnBothSides) {
  struct SCase {
    SImageRegion Region;
    Bytes Expected; // rows of a 4 x 3 buffer with a pitch of 5
  };
  const std::uint8_t s = 0xCD; // the buffer's fill
  // With stride 1 and pitch 5, texel (x, y) is byte 5 * y + x. Region {1, 1, 2, 2} writes 12 and
  // 13 at bytes 6 and 7, then 22 and 23 at 11 and 12. {-1, 0, 3, 1} covers columns -1 to 1 and
  // keeps 0 and 1. {3, 2, 9, 9} keeps the last texel alone, 24 at byte 13. Bytes 4, 9 and 14 lie
  // between the rows and keep the fill.
  const SCase cases[] = {
      {{1, 1, 2, 2}, {s, s, s, s, s, s, 12, 13, s, s, s, 22, 23, s, s}},
      {{-1, 0, 3, 1}, {1, 2, s, s, s, s, s, s, s, s, s, s, s, s, s}},
      {{3, 2, 9, 9}, {s, s, s, s, s, s, s, s, s, s, s, s, s, 24, s}},
      {{4, 0, 1, 1}, Bytes(15, s)},
      {{0, 0, 0, 3}, Bytes(15, s)},
      {{0, 0, 4, 0}, Bytes(15, s)},
  };
  for (const SCase &c : cases) {
    for (bool perTexel : {false, true}) {
      CImageData image;
      FillGrid(image);
      // A new buffer for each loop, since bytes left by the first run would hide texels that the
      // second fails to write.
      SPitchedBuffer<ORVTD_EXPORT> buffer(4, 3, 1, 1, 5);
      const STexelConversionRequest<SPitchedTarget> request{
          image, 1, buffer.Texels, c.Region, {}};
      CopyConvertPitched(request, UCN, perTexel);
      EXPECT_EQ(buffer.Bytes, c.Expected)
          << c.Region.Left << ", " << c.Region.Top << ", " << c.Region.Width
          << ", " << c.Region.Height << (perTexel ? ", per texel" : "");
    }
  }
}

TEST(TexelExportFrameTest, ForeignExtentClipsTheRegion) {
  for (bool perTexel : {false, true}) {
    CImageData image;
    FillGrid(image);
    // Room for 2 x 2 texels only: the image is larger than the buffer.
    SPitchedBuffer<ORVTD_EXPORT> buffer(2, 2, 1, 1, 2);
    const STexelConversionRequest<SPitchedTarget> request{
        image, 1, buffer.Texels, kWhole, {}};
    CopyConvertPitched(request, UCN, perTexel);
    EXPECT_EQ(buffer.Bytes, (Bytes{1, 2, 11, 12}));
  }
}

// Such requests must return without touching either side, so each case runs in both directions and
// the destination is compared with its earlier contents.
TEST(TexelConversionFrameTest, RequestsOutsideTheTypesOrBuffersConvertNothing) {
  struct SCase {
    const char *Name;
    std::uint16_t ImageFormat;
    std::uint8_t ForeignType;
    bool Shrunk; // Size set beyond the buffer without reallocating
  };
  const SCase cases[] = {
      {"foreign type 17", 0x0103, 17, false},
      {"foreign type 255", 0x0103, 255, false},
      {"image type 17", 0x0111, UCN, false},
      {"image without channels", 0x0003, UCN, false},
      {"image buffer smaller than its size", 0x0103, UCN, true},
  };
  for (const SCase &c : cases) {
    for (bool perTexel : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (perTexel ? ", per texel" : ""));
      CImageData image;
      // A shrunk case allocates for one texel; Size is then raised to 4 x 3, so that it claims 12
      // texels which the buffer does not hold.
      image.Resize({c.Shrunk ? 1u : 4u, c.Shrunk ? 1u : 3u},
                   SVectorType::FromWord(c.ImageFormat));
      // Comes before Size is raised, while size and buffer still agree. A format without any bytes
      // leaves nothing to fill, and memset must not be given a null pointer even for length 0.
      if (image.GetByteSize() != 0)
        std::memset(image.Pixels.get(), kSentinel, image.GetByteSize());
      if (c.Shrunk)
        image.Size = {4, 3};

      SPitchedBuffer<ORVTD_EXPORT> target(4, 3, 1, 1, 4);
      CopyConvertPitched(
          STexelConversionRequest<SPitchedTarget>{
              image, 1, target.Texels, kWhole, {}},
          c.ForeignType, perTexel);
      EXPECT_EQ(target.Bytes, Bytes(12, 0xCD));

      SPitchedBuffer<ORVTD_IMPORT> source(4, 3, 1, 1, 4);
      // Taken after the export, so that a difference found below can only come from the import.
      const Bytes before =
          image.GetByteSize() != 0 ? ImageBytes(image) : Bytes{};
      CopyConvertPitched(
          STexelConversionRequest<SPitchedSource>{
              image, 1, source.Texels, kWhole, {}},
          c.ForeignType, perTexel);
      EXPECT_EQ(image.GetByteSize() != 0 ? ImageBytes(image) : Bytes{}, before);
    }
  }
}

} // namespace
