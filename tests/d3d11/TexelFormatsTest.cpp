// TexelFormatsTest.cpp: the DXGI format and storage format of every engine
// format, the reverse mapping and the fallback.
#include "d3d11/TexelFormats.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The expected DXGI format and storage format word per channel count.
struct SRow {
  // The requested element type, before any change to a storage format.
  std::uint8_t Type;
  // Indexed by channel count minus one. Where DXGI has no three-channel format of that element
  // size, the third entry repeats the four-channel one, or is a 10:10:10:2 format for the 10-bit
  // types.
  DXGI_FORMAT Formats[4];
  // Same index as Formats. The high byte is the channel count and the low byte the element type,
  // so a three-channel request widened to four shows 04 in the high byte.
  std::uint16_t Storage[4];
};

// One row per element type, written from the format table by hand.
const SRow kRows[] = {
    {ORVST_CHAR,
     {DXGI_FORMAT_R8_SINT, DXGI_FORMAT_R8G8_SINT, DXGI_FORMAT_R8G8B8A8_SINT,
      DXGI_FORMAT_R8G8B8A8_SINT},
     {0x0100, 0x0200, 0x0400, 0x0400}},
    {ORVST_CHAR_NORMALIZED,
     {DXGI_FORMAT_R8_SNORM, DXGI_FORMAT_R8G8_SNORM, DXGI_FORMAT_R8G8B8A8_SNORM,
      DXGI_FORMAT_R8G8B8A8_SNORM},
     {0x0101, 0x0201, 0x0401, 0x0401}},
    {ORVST_UNSIGNED_CHAR,
     {DXGI_FORMAT_R8_UINT, DXGI_FORMAT_R8G8_UINT, DXGI_FORMAT_R8G8B8A8_UINT,
      DXGI_FORMAT_R8G8B8A8_UINT},
     {0x0102, 0x0202, 0x0402, 0x0402}},
    {ORVST_UNSIGNED_CHAR_NORMALIZED,
     {DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8G8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM,
      DXGI_FORMAT_R8G8B8A8_UNORM},
     {0x0103, 0x0203, 0x0403, 0x0403}},
    {ORVST_UNSIGNED_INT_10BIT,
     {DXGI_FORMAT_R16_UINT, DXGI_FORMAT_R16G16_UINT,
      DXGI_FORMAT_R10G10B10A2_UINT, DXGI_FORMAT_R16G16B16A16_UINT},
     {0x0108, 0x0208, 0x0304, 0x0408}},
    {ORVST_UNSIGNED_INT_10BIT_NORMALIZED,
     {DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16G16_UNORM,
      DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R16G16B16A16_UNORM},
     {0x0109, 0x0209, 0x0305, 0x0409}},
    {ORVST_SHORT,
     {DXGI_FORMAT_R16_SINT, DXGI_FORMAT_R16G16_SINT,
      DXGI_FORMAT_R16G16B16A16_SINT, DXGI_FORMAT_R16G16B16A16_SINT},
     {0x0106, 0x0206, 0x0406, 0x0406}},
    {ORVST_SHORT_NORMALIZED,
     {DXGI_FORMAT_R16_SNORM, DXGI_FORMAT_R16G16_SNORM,
      DXGI_FORMAT_R16G16B16A16_SNORM, DXGI_FORMAT_R16G16B16A16_SNORM},
     {0x0107, 0x0207, 0x0407, 0x0407}},
    {ORVST_UNSIGNED_SHORT,
     {DXGI_FORMAT_R16_UINT, DXGI_FORMAT_R16G16_UINT,
      DXGI_FORMAT_R16G16B16A16_UINT, DXGI_FORMAT_R16G16B16A16_UINT},
     {0x0108, 0x0208, 0x0408, 0x0408}},
    {ORVST_UNSIGNED_SHORT_NORMALIZED,
     {DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16G16_UNORM,
      DXGI_FORMAT_R16G16B16A16_UNORM, DXGI_FORMAT_R16G16B16A16_UNORM},
     {0x0109, 0x0209, 0x0409, 0x0409}},
    {ORVST_LONG,
     {DXGI_FORMAT_R32_SINT, DXGI_FORMAT_R32G32_SINT, DXGI_FORMAT_R32G32B32_SINT,
      DXGI_FORMAT_R32G32B32A32_SINT},
     {0x010A, 0x020A, 0x030A, 0x040A}},
    {ORVST_LONG_NORMALIZED,
     {DXGI_FORMAT_R32_SINT, DXGI_FORMAT_R32G32_SINT, DXGI_FORMAT_R32G32B32_SINT,
      DXGI_FORMAT_R32G32B32A32_SINT},
     {0x010A, 0x020A, 0x030A, 0x040A}},
    {ORVST_UNSIGNED_LONG,
     {DXGI_FORMAT_R32_UINT, DXGI_FORMAT_R32G32_UINT, DXGI_FORMAT_R32G32B32_UINT,
      DXGI_FORMAT_R32G32B32A32_UINT},
     {0x010C, 0x020C, 0x030C, 0x040C}},
    {ORVST_UNSIGNED_LONG_NORMALIZED,
     {DXGI_FORMAT_R32_UINT, DXGI_FORMAT_R32G32_UINT, DXGI_FORMAT_R32G32B32_UINT,
      DXGI_FORMAT_R32G32B32A32_UINT},
     {0x010C, 0x020C, 0x030C, 0x040C}},
    {ORVST_HALF,
     {DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16G16_FLOAT,
      DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT},
     {0x010E, 0x020E, 0x040E, 0x040E}},
    {ORVST_FLOAT,
     {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32G32_FLOAT,
      DXGI_FORMAT_R32G32B32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT},
     {0x010F, 0x020F, 0x030F, 0x040F}},
    {ORVST_DOUBLE,
     {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32G32_FLOAT,
      DXGI_FORMAT_R32G32B32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT},
     {0x010F, 0x020F, 0x030F, 0x040F}},
};
// The array takes its length from its initializers, so an element type added to the engine without
// a row here stops the build.
static_assert(std::size(kRows) == kScalarTypeCount, "one row per type");

// The fallback DXGI format and storage word per storage element type.
struct SFallback {
  // Only types that occur in the storage words of kRows are listed. The normalized longs and
  // double have no row, because they are stored as the plain longs and float.
  std::uint8_t StorageType;
  DXGI_FORMAT Format;
  std::uint16_t Storage;
};

// Each fallback has four channels, whatever was asked for. Half and float point at each other:
// half falls back to 32-bit float, and float to half.
const SFallback kFallbacks[] = {
    {ORVST_CHAR, DXGI_FORMAT_R16G16B16A16_FLOAT, 0x040E},
    {ORVST_CHAR_NORMALIZED, DXGI_FORMAT_R16G16B16A16_FLOAT, 0x040E},
    {ORVST_UNSIGNED_CHAR, DXGI_FORMAT_R8G8B8A8_UINT, 0x0402},
    {ORVST_UNSIGNED_CHAR_NORMALIZED, DXGI_FORMAT_R8G8B8A8_UNORM, 0x0403},
    {ORVST_UNSIGNED_INT_10BIT, DXGI_FORMAT_R8G8B8A8_UINT, 0x0402},
    {ORVST_UNSIGNED_INT_10BIT_NORMALIZED, DXGI_FORMAT_R8G8B8A8_UNORM, 0x0403},
    {ORVST_SHORT, DXGI_FORMAT_R16G16B16A16_FLOAT, 0x040E},
    {ORVST_SHORT_NORMALIZED, DXGI_FORMAT_R16G16B16A16_FLOAT, 0x040E},
    {ORVST_UNSIGNED_SHORT, DXGI_FORMAT_R16G16B16A16_FLOAT, 0x040E},
    {ORVST_UNSIGNED_SHORT_NORMALIZED, DXGI_FORMAT_R16G16B16A16_FLOAT, 0x040E},
    {ORVST_LONG, DXGI_FORMAT_R32G32B32A32_FLOAT, 0x040F},
    {ORVST_UNSIGNED_LONG, DXGI_FORMAT_R32G32B32A32_FLOAT, 0x040F},
    {ORVST_HALF, DXGI_FORMAT_R32G32B32A32_FLOAT, 0x040F},
    {ORVST_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT, 0x040E},
};

// Walks 17 element types with 1 to 4 channels, 68 formats in all, and checks three things for
// each: the forward mapping, that a storage format is stable under it, and the way back from DXGI.
TEST(TexelFormats, EveryFormatMapsToItsDXGIFormatAndStorageFormat) {
  for (const SRow &row : kRows)
    for (std::uint8_t channels = 1; channels <= 4; ++channels) {
      SCOPED_TRACE(::testing::Message() << "type " << int(row.Type) << ", "
                                        << int(channels) << " channels");
      // Not const, because GetDXGIFormat writes the storage format back into its argument. The
      // word is therefore compared only after the call. For ORVST_CHAR_NORMALIZED with 3 channels,
      // index 2 expects DXGI_FORMAT_R8G8B8A8_SNORM and the word changes from 0x0301 to 0x0401.
      SVectorType format(row.Type, channels);
      const SVectorType storage =
          SVectorType::FromWord(row.Storage[channels - 1]);
      EXPECT_EQ(GetDXGIFormat(format), row.Formats[channels - 1]);
      EXPECT_EQ(format.ToWord(), storage.ToWord());

      // A storage format maps onto itself, and back from its DXGI format.
      SVectorType again = storage;
      EXPECT_EQ(GetDXGIFormat(again), row.Formats[channels - 1]);
      EXPECT_EQ(again.ToWord(), storage.ToWord());
      // Several requests share one DXGI format, so the way back can give only the storage format,
      // not the request. Two doubles map to DXGI_FORMAT_R32G32_FLOAT, which reads back as 0x020F,
      // two floats.
      EXPECT_EQ(GetTexelFormatFromDXGI(row.Formats[channels - 1]).ToWord(),
                storage.ToWord());
    }
}

// The first format is the true partner of 0x0403. The rest, which include sRGB, swapped channel
// order, depth formats and a value outside the enumeration, are not in kRows and have to give the
// same default.
TEST(TexelFormats, OtherDXGIFormatsReadAsFourUnsignedNormalizedBytes) {
  for (const DXGI_FORMAT format :
       {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM,
        DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_D32_FLOAT,
        DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_D16_UNORM,
        DXGI_FORMAT_D32_FLOAT_S8X24_UINT, DXGI_FORMAT_UNKNOWN,
        static_cast<DXGI_FORMAT>(500)})
    EXPECT_EQ(GetTexelFormatFromDXGI(format).ToWord(), 0x0403) << format;
}

// The channel count must not affect the result: a single ORVST_SHORT and four of them both give
// four half floats, 0x040E.
TEST(TexelFormats, FallbacksFollowTheStorageElementType) {
  for (const SFallback &fallback : kFallbacks) {
    SCOPED_TRACE(int(fallback.StorageType));
    for (std::uint8_t channels = 1; channels <= 4; ++channels) {
      // Made anew for each channel count, since the call below overwrites it with the fallback's
      // storage format. Reusing it would test the fallback of a fallback.
      SVectorType format(fallback.StorageType, channels);
      EXPECT_EQ(GetFallbackDXGIFormat(format), fallback.Format);
      EXPECT_EQ(format.ToWord(), fallback.Storage);
    }
  }
}

// The domain is 1 to 4 channels and element types 0 to 16. The cases stand just outside each
// channel limit, at the first type past the end, and at the largest value a byte can hold.
TEST(TexelFormats, FormatsOutsideTheDomainGiveUnknownAndStayUnchanged) {
  for (const SVectorType outside :
       {SVectorType(ORVST_FLOAT, 0), SVectorType(ORVST_FLOAT, 5),
        SVectorType(17, 4), SVectorType(255, 1)}) {
    SVectorType format = outside;
    EXPECT_EQ(GetDXGIFormat(format), DXGI_FORMAT_UNKNOWN);
    EXPECT_EQ(format.ToWord(), outside.ToWord());
    // Takes the same variable as the call before, so it sees the outside format only because that
    // call left it unchanged.
    EXPECT_EQ(GetFallbackDXGIFormat(format), DXGI_FORMAT_UNKNOWN);
    EXPECT_EQ(format.ToWord(), outside.ToWord());
  }
}

} // namespace
