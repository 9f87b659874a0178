// TexelFormatsD3D9Test.cpp: the Direct3D 9 format of every texel format
// with the texel format it stores, the fall-back element types, and the
// texel format of every surface format read back.
#include "d3d9/TexelFormatsD3D9.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

const SChannelMap kIdentity;
const SChannelMap kBlueFirst(2, 1, 0, 3);

// A map that no lookup writes, to see that both tables are written.
SChannelMap Scribbled() {
  SChannelMap map;
  map.Map = {9, 9, 9, 9};
  map.Inverse = {9, 9, 9, 9};
  return map;
}

// The texture format and stored texel format word per channel count.
struct STextureRow {
  std::uint8_t Type;
  D3DFORMAT Formats[4];
  std::uint16_t Stored[4];
};

// Written from the texture table by hand; the two-channel unsigned 8-bit
// cells store four channels, the three-channel 10-bit cells four 16-bit
// channels in D3DFMT_A16B16G16R16.
const STextureRow kTextureRows[] = {
    {ORVST_CHAR,
     {D3DFMT_V8U8, D3DFMT_V8U8, D3DFMT_Q8W8V8U8, D3DFMT_Q8W8V8U8},
     {0x0200, 0x0200, 0x0400, 0x0400}},
    {ORVST_CHAR_NORMALIZED,
     {D3DFMT_V8U8, D3DFMT_V8U8, D3DFMT_Q8W8V8U8, D3DFMT_Q8W8V8U8},
     {0x0201, 0x0201, 0x0401, 0x0401}},
    {ORVST_UNSIGNED_CHAR,
     {D3DFMT_L8, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8},
     {0x0102, 0x0402, 0x0402, 0x0402}},
    {ORVST_UNSIGNED_CHAR_NORMALIZED,
     {D3DFMT_L8, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8},
     {0x0103, 0x0403, 0x0403, 0x0403}},
    {ORVST_UNSIGNED_INT_10BIT,
     {D3DFMT_L16, D3DFMT_G16R16, D3DFMT_A16B16G16R16, D3DFMT_A16B16G16R16},
     {0x0108, 0x0208, 0x0408, 0x0408}},
    {ORVST_UNSIGNED_INT_10BIT_NORMALIZED,
     {D3DFMT_L16, D3DFMT_G16R16, D3DFMT_A16B16G16R16, D3DFMT_A16B16G16R16},
     {0x0109, 0x0209, 0x0409, 0x0409}},
    {ORVST_SHORT,
     {D3DFMT_V16U16, D3DFMT_V16U16, D3DFMT_Q16W16V16U16, D3DFMT_Q16W16V16U16},
     {0x0206, 0x0206, 0x0406, 0x0406}},
    {ORVST_SHORT_NORMALIZED,
     {D3DFMT_V16U16, D3DFMT_V16U16, D3DFMT_Q16W16V16U16, D3DFMT_Q16W16V16U16},
     {0x0207, 0x0207, 0x0407, 0x0407}},
    {ORVST_UNSIGNED_SHORT,
     {D3DFMT_L16, D3DFMT_G16R16, D3DFMT_A16B16G16R16, D3DFMT_A16B16G16R16},
     {0x0108, 0x0208, 0x0408, 0x0408}},
    {ORVST_UNSIGNED_SHORT_NORMALIZED,
     {D3DFMT_L16, D3DFMT_G16R16, D3DFMT_A16B16G16R16, D3DFMT_A16B16G16R16},
     {0x0109, 0x0209, 0x0409, 0x0409}},
    {ORVST_LONG,
     {D3DFMT_V16U16, D3DFMT_V16U16, D3DFMT_Q16W16V16U16, D3DFMT_Q16W16V16U16},
     {0x0206, 0x0206, 0x0406, 0x0406}},
    {ORVST_LONG_NORMALIZED,
     {D3DFMT_V16U16, D3DFMT_V16U16, D3DFMT_Q16W16V16U16, D3DFMT_Q16W16V16U16},
     {0x0207, 0x0207, 0x0407, 0x0407}},
    {ORVST_UNSIGNED_LONG,
     {D3DFMT_L16, D3DFMT_G16R16, D3DFMT_A16B16G16R16, D3DFMT_A16B16G16R16},
     {0x0108, 0x0208, 0x0408, 0x0408}},
    {ORVST_UNSIGNED_LONG_NORMALIZED,
     {D3DFMT_L16, D3DFMT_G16R16, D3DFMT_A16B16G16R16, D3DFMT_A16B16G16R16},
     {0x0109, 0x0209, 0x0409, 0x0409}},
    {ORVST_HALF,
     {D3DFMT_R16F, D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_A16B16G16R16F},
     {0x010E, 0x020E, 0x040E, 0x040E}},
    {ORVST_FLOAT,
     {D3DFMT_R32F, D3DFMT_G32R32F, D3DFMT_A32B32G32R32F, D3DFMT_A32B32G32R32F},
     {0x010F, 0x020F, 0x040F, 0x040F}},
    {ORVST_DOUBLE,
     {D3DFMT_R32F, D3DFMT_G32R32F, D3DFMT_A32B32G32R32F, D3DFMT_A32B32G32R32F},
     {0x010F, 0x020F, 0x040F, 0x040F}},
};
static_assert(std::size(kTextureRows) == kScalarTypeCount);

TEST(TexelFormatsD3D9, EveryTexelFormatHasItsTextureFormat) {
  for (const STextureRow &row : kTextureRows)
    for (std::uint8_t channels = 1; channels <= 4; ++channels) {
      SCOPED_TRACE(::testing::Message()
                   << "type " << int(row.Type) << ", " << int(channels));
      SVectorType format(row.Type, channels);
      SChannelMap map = Scribbled();
      const D3DFORMAT result = GetD3D9TextureFormat(format, map);
      EXPECT_EQ(result, row.Formats[channels - 1]);
      EXPECT_EQ(format.ToWord(), row.Stored[channels - 1]);
      EXPECT_EQ(map, result == D3DFMT_A8R8G8B8 ? kBlueFirst : kIdentity);
      // A stored format is its own storage.
      SVectorType again = format;
      EXPECT_EQ(GetD3D9TextureFormat(again, map), result);
      EXPECT_EQ(again, format);
    }
}

// Every texture texel holds exactly the bytes of its format, so uploads
// and read-backs stay inside each texel.
TEST(TexelFormatsD3D9, StoredTexelsFillTheirFormats) {
  for (const STextureRow &row : kTextureRows)
    for (std::uint8_t channels = 1; channels <= 4; ++channels) {
      SVectorType format(row.Type, channels);
      SChannelMap map;
      const D3DFORMAT result = GetD3D9TextureFormat(format, map);
      std::uint32_t bytes = 0;
      SChannelMap readMap;
      const SVectorType read =
          GetTexelTypeFromD3D9Format(result, bytes, readMap);
      EXPECT_EQ(format.GetSize(), bytes)
          << int(row.Type) << ", " << int(channels);
      EXPECT_EQ(readMap, map);
      EXPECT_EQ(read.EntrySet, format.EntrySet);
    }
}

TEST(TexelFormatsD3D9, NamedCases) {
  SChannelMap map = Scribbled();
  SVectorType format(ORVST_UNSIGNED_CHAR_NORMALIZED, 3);
  EXPECT_EQ(GetD3D9TextureFormat(format, map), D3DFMT_A8R8G8B8);
  EXPECT_EQ(format.ToWord(), 0x0403);
  EXPECT_EQ(map.Map, (std::array<std::uint8_t, 4>{2, 1, 0, 3}));
  EXPECT_EQ(map.Inverse, (std::array<std::uint8_t, 4>{2, 1, 0, 3}));
  std::uint32_t bytes = 0;
  EXPECT_EQ(GetTexelTypeFromD3D9Format(D3DFMT_A8R8G8B8, bytes, map).ToWord(),
            0x0403);
  EXPECT_EQ(bytes, 4u);

  format = SVectorType(ORVST_CHAR, 1);
  EXPECT_EQ(GetD3D9TextureFormat(format, map), D3DFMT_V8U8);
  EXPECT_EQ(format.EntrySet, 2);
  format = SVectorType(ORVST_FLOAT, 1);
  EXPECT_EQ(GetD3D9TextureFormat(format, map), D3DFMT_R32F);
  EXPECT_EQ(format.EntrySet, 1);
  format = SVectorType(ORVST_DOUBLE, 4);
  EXPECT_EQ(GetD3D9TextureFormat(format, map), D3DFMT_A32B32G32R32F);
  EXPECT_EQ(format, SVectorType(ORVST_FLOAT, 4));
  format = SVectorType(ORVST_UNSIGNED_LONG_NORMALIZED, 2);
  EXPECT_EQ(GetD3D9TextureFormat(format, map), D3DFMT_G16R16);
  EXPECT_EQ(format, SVectorType(ORVST_UNSIGNED_SHORT_NORMALIZED, 2));
}

// Mended: two unsigned 8-bit channels are stored as four, so that a texel
// fills the 4 bytes of D3DFMT_A8R8G8B8 and the exchange of red and blue
// keeps channel 0.
TEST(TexelFormatsD3D9, TwoUnsignedByteChannelsFillTheWholeTexel) {
  for (const std::uint8_t type :
       {std::uint8_t{ORVST_UNSIGNED_CHAR},
        std::uint8_t{ORVST_UNSIGNED_CHAR_NORMALIZED}}) {
    SVectorType format(type, 2);
    SChannelMap map;
    EXPECT_EQ(GetD3D9TextureFormat(format, map), D3DFMT_A8R8G8B8);
    EXPECT_EQ(format, SVectorType(type, 4));
    EXPECT_EQ(format.GetSize(), 4u);
    EXPECT_EQ(map, kBlueFirst);
    // Image channel 0 (red) has a stored channel to go to.
    EXPECT_LT(map.Inverse[0], format.EntrySet);
  }
}

// Mended: three 10-bit channels are whole 16-bit values of scale 65535;
// they go into four 16-bit channels, not into the packed 2:10:10:10
// format that cannot hold a 6-byte texel.
TEST(TexelFormatsD3D9, ThreeTenBitChannelsKeepSixteenBitsEach) {
  const std::pair<std::uint8_t, std::uint8_t> cases[] = {
      {ORVST_UNSIGNED_INT_10BIT, ORVST_UNSIGNED_SHORT},
      {ORVST_UNSIGNED_INT_10BIT_NORMALIZED, ORVST_UNSIGNED_SHORT_NORMALIZED}};
  for (const auto &[type, stored] : cases) {
    SVectorType format(type, 3);
    SChannelMap map;
    EXPECT_EQ(GetD3D9TextureFormat(format, map), D3DFMT_A16B16G16R16);
    EXPECT_EQ(format, SVectorType(stored, 4));
    EXPECT_EQ(map, kIdentity);
  }
}

// Outside the table: no format, the word as it was, identity maps.
TEST(TexelFormatsD3D9, FormatsOutsideTheTableGiveUnknown) {
  const SVectorType cases[] = {SVectorType(ORVST_FLOAT, 0),
                               SVectorType(ORVST_FLOAT, 5),
                               SVectorType(ORVST_UNSIGNED_CHAR, 255),
                               SVectorType(17, 4), SVectorType(255, 1)};
  for (const SVectorType &input : cases) {
    SVectorType format = input;
    SChannelMap map = Scribbled();
    EXPECT_EQ(GetD3D9TextureFormat(format, map), D3DFMT_UNKNOWN)
        << std::hex << input.ToWord();
    EXPECT_EQ(format, input);
    EXPECT_EQ(map, kIdentity);
  }
  // The fall-back sets four channels itself: only the element type can be
  // outside.
  for (const std::uint8_t type : {17, 255}) {
    SVectorType format(type, 1);
    SChannelMap map = Scribbled();
    EXPECT_EQ(GetD3D9FallbackTextureFormat(format, map), D3DFMT_UNKNOWN);
    EXPECT_EQ(format, SVectorType(type, 1));
    EXPECT_EQ(map, kIdentity);
  }
}

TEST(TexelFormatsD3D9, FallbackElementTypes) {
  const std::uint8_t expected[] = {
      ORVST_HALF,                     // ORVST_CHAR
      ORVST_HALF,                     // ORVST_CHAR_NORMALIZED
      ORVST_UNSIGNED_CHAR,            // ORVST_UNSIGNED_CHAR
      ORVST_UNSIGNED_CHAR_NORMALIZED, // ORVST_UNSIGNED_CHAR_NORMALIZED
      ORVST_UNSIGNED_CHAR,            // ORVST_UNSIGNED_INT_10BIT
      ORVST_UNSIGNED_CHAR_NORMALIZED, // ORVST_UNSIGNED_INT_10BIT_NORMALIZED
      ORVST_HALF,                     // ORVST_SHORT
      ORVST_HALF,                     // ORVST_SHORT_NORMALIZED
      ORVST_HALF,                     // ORVST_UNSIGNED_SHORT
      ORVST_HALF,                     // ORVST_UNSIGNED_SHORT_NORMALIZED
      ORVST_FLOAT,                    // ORVST_LONG
      ORVST_FLOAT,                    // ORVST_LONG_NORMALIZED
      ORVST_FLOAT,                    // ORVST_UNSIGNED_LONG
      ORVST_FLOAT,                    // ORVST_UNSIGNED_LONG_NORMALIZED
      ORVST_FLOAT,                    // ORVST_HALF
      ORVST_HALF,                     // ORVST_FLOAT
      ORVST_FLOAT,                    // ORVST_DOUBLE
  };
  static_assert(std::size(expected) == kScalarTypeCount);
  for (std::uint8_t type = 0; type < kScalarTypeCount; ++type)
    EXPECT_EQ(GetD3D9FallbackScalarType(type), expected[type]) << int(type);
  EXPECT_EQ(GetD3D9FallbackScalarType(17), 17);
  EXPECT_EQ(GetD3D9FallbackScalarType(255), 255);
}

// The fall-back goes from the stored element type, with four channels, and
// reads the table again.
TEST(TexelFormatsD3D9, FallbackFormatsReadTheTableAgain) {
  struct SRow {
    std::uint16_t Stored;
    D3DFORMAT Format;
    std::uint16_t Fallback;
  };
  const SRow rows[] = {
      {0x0201, D3DFMT_A16B16G16R16F, 0x040E},
      {0x0108, D3DFMT_A16B16G16R16F, 0x040E},
      {0x0403, D3DFMT_A8R8G8B8, 0x0403},
      {0x0102, D3DFMT_A8R8G8B8, 0x0402},
      {0x0207, D3DFMT_A16B16G16R16F, 0x040E},
      {0x010E, D3DFMT_A32B32G32R32F, 0x040F},
      {0x020F, D3DFMT_A16B16G16R16F, 0x040E},
  };
  for (const SRow &row : rows) {
    SVectorType format = SVectorType::FromWord(row.Stored);
    SChannelMap map = Scribbled();
    EXPECT_EQ(GetD3D9FallbackTextureFormat(format, map), row.Format)
        << std::hex << row.Stored;
    EXPECT_EQ(format.ToWord(), row.Fallback);
    EXPECT_EQ(map, row.Format == D3DFMT_A8R8G8B8 ? kBlueFirst : kIdentity);
  }
  // From an image type: the stored type falls back, not the image's.
  SVectorType format(ORVST_UNSIGNED_INT_10BIT_NORMALIZED, 3);
  SChannelMap map;
  GetD3D9TextureFormat(format, map);
  EXPECT_EQ(GetD3D9FallbackTextureFormat(format, map), D3DFMT_A16B16G16R16F);
  EXPECT_EQ(format, SVectorType(ORVST_HALF, 4));
}

TEST(TexelFormatsD3D9, EverySurfaceFormatReadsBack) {
  struct SRow {
    D3DFORMAT Format;
    std::uint16_t Word;
    std::uint32_t Bytes;
  };
  const SRow rows[] = {
      {D3DFMT_R8G8B8, 0x0303, 3},
      {D3DFMT_A8R8G8B8, 0x0403, 4},
      {D3DFMT_X8R8G8B8, 0x0303, 4},
      // Kept as the table has it: no texture of the engine has the format.
      {D3DFMT_A2B10G10R10, 0x0305, 4},
      {D3DFMT_G16R16, 0x0209, 4},
      {D3DFMT_A16B16G16R16, 0x0409, 8},
      {D3DFMT_L8, 0x0103, 1},
      {D3DFMT_A8L8, 0x0203, 2},
      {D3DFMT_V8U8, 0x0201, 2},
      {D3DFMT_Q8W8V8U8, 0x0401, 4},
      {D3DFMT_V16U16, 0x0207, 4},
      {D3DFMT_L16, 0x0109, 2},
      {D3DFMT_Q16W16V16U16, 0x0407, 8},
      {D3DFMT_R16F, 0x010E, 2},
      {D3DFMT_G16R16F, 0x020E, 4},
      {D3DFMT_A16B16G16R16F, 0x040E, 8},
      {D3DFMT_R32F, 0x010F, 4},
      {D3DFMT_G32R32F, 0x020F, 8},
      {D3DFMT_A32B32G32R32F, 0x040F, 16},
      // Formats the engine cannot read.
      {D3DFMT_A2R10G10B10, 0x0003, 0},
      {D3DFMT_D24S8, 0x0003, 0},
      {D3DFMT_UNKNOWN, 0x0003, 0},
      {D3DFMT_DXT1, 0x0003, 0},
      {static_cast<D3DFORMAT>(-1), 0x0003, 0},
  };
  for (const SRow &row : rows) {
    std::uint32_t bytes = 99;
    SChannelMap map = Scribbled();
    EXPECT_EQ(GetTexelTypeFromD3D9Format(row.Format, bytes, map).ToWord(),
              row.Word)
        << row.Format;
    EXPECT_EQ(bytes, row.Bytes) << row.Format;
    const bool blueFirst = row.Format == D3DFMT_R8G8B8 ||
                           row.Format == D3DFMT_A8R8G8B8 ||
                           row.Format == D3DFMT_X8R8G8B8;
    EXPECT_EQ(map, blueFirst ? kBlueFirst : kIdentity) << row.Format;
  }
}

} // namespace
