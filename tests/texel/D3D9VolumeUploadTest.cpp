// D3D9VolumeUploadTest.cpp: the volume upload instance into padded locked
// boxes: the requests that write nothing, routing and defaults, one table of
// element values through the entry, every pair of element types, whole
// volumes filled slice by slice, and slices or texels too large for the box.
#include "texel/D3D9VolumeUpload.h"

#include "tests/texel/TexelTestSupport.h"

#include "foundation/ImageData.h"
#include "texel/ChannelConversion.h"
#include "texel/ScalarTypeDispatch.h"

#include <d3d9.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace texeltest;

// A locked box as the staging volume's lock returns it: Depth slices of
// Rows rows of RowPitch bytes plus SlicePadding bytes, exactly as large as
// that, filled with the sentinel.
struct SBox {
  SBox(std::uint32_t rowPitch, std::uint32_t rows, std::uint32_t slicePadding,
       std::uint32_t depth)
      : Bytes(std::size_t{rowPitch * rows + slicePadding} * depth, kSentinel) {
    Locked.RowPitch = static_cast<INT>(rowPitch);
    Locked.SlicePitch = static_cast<INT>(rowPitch * rows + slicePadding);
    Locked.pBits = Bytes.data();
  }

  SLockedVolumeSlice Slice(std::uint32_t texelSize, std::uint32_t index) {
    SLockedVolumeSlice slice;
    slice.TexelSize = texelSize;
    slice.Data = Bytes.data();
    slice.Box = Locked;
    slice.SliceIndex = index;
    return slice;
  }

  // Offset of byte 0 of texel (x, y) of slice `index`.
  std::size_t At(std::uint32_t x, std::uint32_t y, std::uint32_t index,
                 std::uint32_t texelSize) const {
    return std::size_t{index} * Locked.SlicePitch +
           std::size_t{y} * Locked.RowPitch + std::size_t{x} * texelSize;
  }

  std::vector<std::uint8_t> Bytes;
  D3DLOCKED_BOX Locked{};
};

// One call of the entry, as the volume texture's context data make it.
void Upload(const CImageData &image, const SLockedVolumeSlice &slice,
            std::uint32_t destinationType, std::uint8_t channelCount,
            SChannelMap map, SImageRegion region = kWhole) {
  ClampRectToImage(image, region);
  CopyConvertImageRegion(
      STexelConversionRequest<SLockedVolumeSlice>{image, channelCount, slice,
                                                  region, map},
      static_cast<std::uint8_t>(destinationType));
}

// --- Requests, routing and defaults ----------------------------------------

TEST(D3D9VolumeUploadTest, RoutingCountsFollowTheMap) {
  EXPECT_EQ(SelectChannelMapping(SChannelMap(0, 1, 3, 2), 2),
            (STexelChannelSelection{ORVCM_REMAPPED, 2}));
  EXPECT_EQ(SelectChannelMapping(SChannelMap::BlueRedExchange(), 0),
            (STexelChannelSelection{ORVCM_REMAPPED, 1}));
  EXPECT_EQ(SelectChannelMapping(SChannelMap(), 2),
            (STexelChannelSelection{ORVCM_DIRECT, 2}));
}

// Each case converts a 2 x 2 image whose texels are all ImageTexel into
// slice 1 of a box of three slices with padded rows and slices; every texel
// of that slice must be Expected and every other byte the sentinel.
struct SEntryCase {
  const char *Name;
  std::uint16_t ImageFormat;
  Bytes ImageTexel;
  std::uint32_t DestinationType;
  std::uint8_t ChannelCount;
  std::uint32_t TexelSize;
  SChannelMap Map;
  Bytes Expected; // empty: nothing is written
  SImageRegion Region = kWhole;
};

TEST(D3D9VolumeUploadTest, EntryWritesTheRoutedTexelsOfItsSliceOnly) {
  const SChannelMap blueRed = SChannelMap::BlueRedExchange();
  const SEntryCase cases[] = {
      {"destination type 17", 0x0403, {1, 2, 3, 4}, 17, 4, 4, {}, {}},
      {"destination type 255", 0x0403, {1, 2, 3, 4}, 255, 4, 4, blueRed, {}},
      {"image type 17", 0x0411, {}, UCN, 4, 4, {}, {}},
      {"width 0", 0x0403, {1, 2, 3, 4}, UCN, 4, 4, {}, {}, {0, 0, 0, 2}},
      {"height 0", 0x0403, {1, 2, 3, 4}, UCN, 4, 4, blueRed, {}, {0, 0, 2, 0}},
      {"image of 0 channels", 0x0003, {}, UCN, 4, 4, {}, {}},
      {"n = 0 with the blue-red map: count 1, texel size 0",
       0x0403,
       {1, 2, 3, 4},
       UCN,
       0,
       0,
       blueRed,
       {}},
      {"identity map with n = 2: direct",
       0x0403,
       {10, 20, 30, 40},
       UCN,
       2,
       2,
       {},
       {10, 20}},
      {"{0, 1, 3, 2} with n = 2: remapped, the same texels",
       0x0403,
       {10, 20, 30, 40},
       UCN,
       2,
       2,
       SChannelMap(0, 1, 3, 2),
       {10, 20}},
      {"one channel: (v, 0, 0, 255)",
       0x0103,
       {77},
       UCN,
       4,
       4,
       {},
       {77, 0, 0, 255}},
      {"one channel, blue-red: (0, 0, v, 255)",
       0x0103,
       {77},
       UCN,
       4,
       4,
       blueRed,
       {0, 0, 77, 255}},
      {"one char into plain bytes, blue-red: (0, 0, v, 1)",
       0x0100,
       {0xF6},
       UCH,
       4,
       4,
       blueRed,
       {0, 0, 0xF6, 1}},
      {"(r, g, b) blue-red into four: (b, g, r, 255)",
       0x0303,
       {10, 20, 30},
       UCN,
       4,
       4,
       blueRed,
       {30, 20, 10, 255}},
      {"(r, g, b) blue-red into three: (b, g, r)",
       0x0303,
       {10, 20, 30},
       UCN,
       3,
       3,
       blueRed,
       {30, 20, 10}},
      {"(r, g, b, a) blue-red: (b, g, r, a)",
       0x0403,
       {10, 20, 30, 40},
       UCN,
       4,
       4,
       blueRed,
       {30, 20, 10, 40}},
      {"four channels into two: channels 0 and 1",
       0x040F,
       AsBytes<float>({0.5f, 0.25f, 7.0f, 9.0f}),
       FL,
       2,
       8,
       {},
       AsBytes<float>({0.5f, 0.25f})},
      {"two channels into four: (a, b, 0, 1)",
       0x0208,
       AsBytes<std::uint16_t>({5, 6}),
       USH,
       4,
       8,
       {},
       AsBytes<std::uint16_t>({5, 6, 0, 1})},
      {"{0, 0, 0, 3} of two floats: entry 3 keeps 1.0", 0x020F,
       AsBytes<float>({0.5f, 0.75f}), FL, 4, 16, Tables({0, 0, 0, 3}),
       AsBytes<float>({0.5f, 0.5f, 0.5f, 1.0f})},
      {"{1, 0, 2, 3} of one double: (0, c0, 0, 1)", 0x0110,
       AsBytes<double>({-2.5}), DB, 4, 32, Tables({1, 0, 2, 3}),
       AsBytes<double>({0.0, -2.5, 0.0, 1.0})},
      {"blue-red of one short (normalized) into half", 0x0107,
       AsBytes<std::int16_t>({32767}), HF, 4, 8, blueRed,
       AsBytes<std::uint16_t>({0, 0, 0x3C00, 0x3C00})},
      {"defaults of 5: (v, 0, 0, 65535)",
       0x010F,
       AsBytes<float>({0.5f}),
       U10N,
       4,
       8,
       {},
       AsBytes<std::uint16_t>({32767, 0, 0, 65535})},
      {"defaults of 7: (v, 0, 0, 32767)",
       0x010F,
       AsBytes<float>({0.5f}),
       SHN,
       4,
       8,
       {},
       AsBytes<std::uint16_t>({16383, 0, 0, 32767})},
      {"defaults of 13: (v, 0, 0, 4294967295)",
       0x010F,
       AsBytes<float>({0.5f}),
       ULGN,
       4,
       16,
       {},
       AsBytes<std::uint32_t>({2147483647, 0, 0, 4294967295u})},
      {"defaults of 11 through the map",
       0x0200,
       {1, 0xFF},
       LGN,
       4,
       16,
       blueRed,
       AsBytes<std::int32_t>({0, -2147483647, 2147483647, 2147483647})},
      {"a texel size of 4 takes entry 0 only",
       0x020A,
       AsBytes<std::int32_t>({-7, 9}),
       ULG,
       2,
       4,
       {},
       AsBytes<std::uint32_t>({4294967289u})},
  };
  for (const SEntryCase &c : cases) {
    SCOPED_TRACE(c.Name);
    CImageData image;
    FillRepeated(image, {2, 2}, c.ImageFormat, c.ImageTexel);
    SBox box(2 * c.TexelSize + 3, 2, 5, 3);
    Upload(image, box.Slice(c.TexelSize, 1), c.DestinationType, c.ChannelCount,
           c.Map, c.Region);
    Bytes expected(box.Bytes.size(), kSentinel);
    if (!c.Expected.empty()) {
      ASSERT_EQ(c.Expected.size(), c.TexelSize);
      for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 2; ++x)
          std::memcpy(expected.data() + box.At(x, y, 1, c.TexelSize),
                      c.Expected.data(), c.TexelSize);
    }
    EXPECT_EQ(box.Bytes, expected);
  }
}

TEST(D3D9VolumeUploadTest, TenBitDestinationsGiveTheSixteenBitBytes) {
  std::mt19937 random(37);
  for (std::uint32_t s = 0; s < 17; ++s) {
    for (const SChannelMap &map : {SChannelMap(), SChannelMap(3, 1, 0, 2)}) {
      SCOPED_TRACE("image type " + std::to_string(s));
      CImageData image;
      Fill(image, {3, 2}, static_cast<std::uint16_t>(0x0400 | s),
           RandomBytes(random, 3 * 2 * 4 * GetScalarTypeSize(s)));
      for (const auto &[tenBit, sixteenBit] :
           {std::pair{U10, USH}, std::pair{U10N, USHN}}) {
        SBox a(3 * 8 + 1, 2, 0, 1), b(3 * 8 + 1, 2, 0, 1);
        Upload(image, a.Slice(8, 0), tenBit, 4, map);
        Upload(image, b.Slice(8, 0), sixteenBit, 4, map);
        EXPECT_EQ(a.Bytes, b.Bytes) << "destination " << tenBit;
        EXPECT_NE(a.Bytes, Bytes(a.Bytes.size(), kSentinel));
      }
    }
  }
}

// --- Element values through the entry -------------------------------------

constexpr double k2p31 = 2147483648.0;
constexpr double k2p32 = 4294967296.0;

struct SVolumeValueRow {
  ORV_SCALAR_TYPE Image;
  std::uint64_t Value; // stored bits, cut to the element size
  ORV_SCALAR_TYPE Destination;
  std::uint64_t Expected;
};

const SVolumeValueRow kVolumeValueRows[] = {
    // Plain bytes: low bits, no saturation.
    {SH, I(300), CH, 44},
    {SH, I(300), UCH, 44},
    {ULG, 511, CH, 0xFF},
    {SH, I(-1), UCH, 0xFF},
    {FL, F(300.7f), CH, 44},
    {DB, D(-1.5), CH, 0xFF},
    {DB, D(-1.5), UCH, 0xFF},
    {CH, I(-5), UCH, 251},
    {FL, F(-0.5f), UCH, 0},
    {FL, F(-1.0f), UCH, 255},
    {UCN, 255, CH, 1},
    {UCN, 254, UCH, 0},
    {CHN, 127, UCH, 1},
    {CHN, I(-127), CH, 0xFF},
    {CHN, I(-128), UCH, 0xFF},
    {CHN, I(-126), CH, 0},
    {ULGN, 4294967295u, UCH, 1},
    {ULGN, 4294967294u, CH, 0},
    {U10N, 65535, UCH, 1},
    {U10N, 1023, UCH, 0},
    {HF, 0x3C00, CH, 1},
    {HF, 0x7BFF, UCH, 0xE0},
    {HF, kHalfInf, CH, 0},
    {HF, kHalfNaN, UCH, 0},
    {FL, F(3e9f), CH, 0},
    {FL, F(3e9f), UCH, 0},
    {DB, D(k2p32 + 7), CH, 0},
    {DB, D(k2p32 + 7), UCH, 7},
    {DB, D(-(k2p31 + 1)), CH, 0},
    {DB, D(-(k2p31 + 1)), UCH, 0xFF},
    {DB, D(1e20), CH, 0},
    {DB, D(1e20), UCH, 0},
    {FL, F(kNaNF), CH, 0},
    {DB, D(-kInf), UCH, 0},

    // Normalised bytes.
    {CHN, I(-128), CHN, I(-128)},
    {UCN, 200, UCN, 200},
    {UCH, 1, UCN, 255},
    {UCH, 2, UCN, 254},
    {UCH, 3, UCN, 253},
    {UCH, 255, UCN, 1},
    {CH, I(-1), UCN, 1},
    {CH, I(-128), UCN, 128},
    {ULG, 4294967295u, UCN, 1},
    {LG, (1 << 24) + 1, UCN, 255},
    {LG, (1 << 25) + 1, UCN, 255},
    {UCH, 1, CHN, 127},
    {CH, 2, CHN, I(-2)},
    {CH, 3, CHN, 125},
    {CH, I(-1), CHN, I(-127)},
    {CH, I(-128), CHN, I(-128)},
    {UCH, 255, CHN, I(-127)},
    {LG, (1 << 24) + 1, CHN, 127},
    {LG, (1 << 25) + 1, CHN, 0},
    {UCN, 255, CHN, 127},
    {UCN, 254, CHN, 126},
    {UCN, 128, CHN, 63},
    {UCN, 2, CHN, 0},
    {UCN, 1, CHN, 0},
    {CHN, 127, UCN, 255},
    {CHN, 64, UCN, 128},
    {CHN, 63, UCN, 126},
    {CHN, 1, UCN, 2},
    {CHN, I(-1), UCN, 254},
    {CHN, I(-127), UCN, 1},
    {CHN, I(-128), UCN, 255},
    {SHN, I(-32768), CHN, I(-127)},
    {SHN, I(-32768), UCN, 1},
    {SHN, I(-1), CHN, 0},
    {SHN, I(-1), UCN, 0},
    {SHN, 32767, CHN, 127},
    {SHN, 32767, UCN, 255},
    {LGN, I(kMin32), CHN, I(-127)},
    {LGN, I(kMin32), UCN, 1},
    {ULGN, 4294967295u, CHN, 127},
    {ULGN, 4294967295u, UCN, 255},
    {ULGN, 2147483648u, CHN, 63},
    {ULGN, 2147483648u, UCN, 127},
    {U10N, 1023, CHN, 1},
    {U10N, 1023, UCN, 3},
    {FL, F(0.5f), CHN, 63},
    {FL, F(1.0f), CHN, 127},
    {FL, F(1.5f), CHN, I(-66)},
    {FL, F(2.0f), CHN, I(-2)},
    {FL, F(3.0f), CHN, 125},
    {FL, F(-1.0f), CHN, I(-127)},
    {FL, F(-1.5f), CHN, 66},
    {FL, F(0.5f), UCN, 127},
    {FL, F(1.0f), UCN, 255},
    {FL, F(1.5f), UCN, 126},
    {FL, F(2.0f), UCN, 254},
    {FL, F(3.0f), UCN, 253},
    {FL, F(-0.5f), UCN, 129},
    {FL, F(-1.0f), UCN, 1},
    {FL, F(-0.0f), CHN, 0},
    {FL, F(-0.0f), UCN, 0},
    {HF, 0x3C00, CHN, 127},
    {HF, 0x3C00, UCN, 255},
    {HF, kHalfNaN, CHN, 0},
    {HF, kHalfNegInf, UCN, 0},
    {FL, F(kInfF), CHN, 0},
    {DB, D(kNaN), UCN, 0},
    {DB, D(33554433.0), CHN, 0},
    {DB, D(33554433.0), UCN, 255},
    {DB, D(4e16), UCN, 0},

    // 16 bits: paths 4/8, 5/9, 6 and 7.
    {CH, I(-1), USH, 65535},
    {SH, I(-1), USH, 65535},
    {LG, 65537, USH, 1},
    {USH, 65535, U10, 65535},
    {CHN, 127, USH, 1},
    {CHN, 127, SH, 1},
    {CHN, I(-127), USH, 65535},
    {CHN, I(-128), SH, 0xFFFF},
    {CHN, 126, USH, 0},
    {USHN, 65535, USH, 1},
    {U10N, 65535, U10, 1},
    {USHN, 65534, USH, 0},
    {FL, F(1.0f), USHN, 65535},
    {FL, F(1.0f), U10N, 65535},
    {FL, F(0.5f), USHN, 32767},
    {FL, F(2.0f), USHN, 65534},
    {FL, F(2.0f), U10N, 65534},
    {FL, F(-1.0f), USHN, 1},
    {UCH, 1, U10N, 65535},
    {UCH, 2, USHN, 65534},
    {SHN, I(-32768), USHN, 65535},
    {CHN, 127, USHN, 65535},
    {CHN, 127, SHN, 32767},
    {UCN, 255, USHN, 65535},
    {UCN, 255, SHN, 32767},
    {USHN, 65535, SHN, 32767},
    {LGN, I(kMin32), SHN, I(-32767) & 0xFFFF},
    {ULGN, 4294967295u, USHN, 65535},
    {ULGN, 4294967295u, SHN, 32767},
    {FL, F(3e9f), SH, 0},
    {FL, F(3e9f), USH, 0x5E00},
    {LG, 65538, SHN, 0xFFFE},
    {LG, 65539, SHN, 0},
    {FL, F(32768.0f), SH, 0x8000},
    {HF, 0x7BFF, USH, 65504},
    {HF, 0x7BFF, SH, 0xFFE0},
    {HF, 0xFBFF, USH, 32},
    {HF, 0xFBFF, SH, 32},
    {HF, kHalfNaN, USHN, 0},
    {FL, F(-kInfF), SHN, 0},
    {DB, D(kNaN), SH, 0},
    {DB, D(1e300), USH, 0},

    // Plain 32 bits.
    {CH, I(-1), LG, I(-1) & 0xFFFFFFFF},
    {SH, I(-1), ULG, 4294967295u},
    {UCH, 255, ULG, 255},
    {USH, 65535, LG, 65535},
    {U10, 65535, ULG, 65535},
    {U10N, 1023, LG, 0},
    {U10N, 65535, ULG, 1},
    {ULG, 4294967295u, LG, 0xFFFFFFFF},
    {LG, I(-1), ULG, 4294967295u},
    {CHN, I(-128), LG, 0xFFFFFFFF},
    {CHN, I(-127), ULG, 4294967295u},
    {CHN, 127, LG, 1},
    {CHN, 1, LG, 0},
    {SHN, I(-32768), LG, 0xFFFFFFFF},
    {SHN, I(-32767), ULG, 4294967295u},
    {SHN, 32767, LG, 1},
    {LGN, I(kMin32), ULG, 4294967295u},
    {LGN, I(-2147483647), LG, 0xFFFFFFFF},
    {LGN, 2147483647, LG, 1},
    {UCN, 255, LG, 1},
    {USHN, 65535, ULG, 1},
    {ULGN, 4294967295u, LG, 1},
    {ULGN, 4294967294u, ULG, 0},
    {FL, F(-1.5f), LG, 0xFFFFFFFF},
    {DB, D(-1.5), ULG, 4294967295u},
    {FL, F(0.99f), ULG, 0},
    {DB, D(-0.99), LG, 0},
    {DB, D(2147483647.9), LG, 2147483647},
    {DB, D(k2p31), LG, 0x80000000},
    {DB, D(k2p31), ULG, 2147483648u},
    {FL, F(4294967296.0f), LG, 0x80000000},
    {FL, F(4294967296.0f), ULG, 0},
    {DB, D(k2p32 + 5), LG, 0x80000000},
    {DB, D(k2p32 + 5), ULG, 5},
    {FL, F(kNaNF), LG, 0x80000000},
    {DB, D(kInf), LG, 0x80000000},
    {HF, kHalfNegInf, LG, 0x80000000},
    {HF, kHalfNaN, ULG, 0},
    {DB, D(-kInf), ULG, 0},
    {HF, 0x7BFF, LG, 65504},
    {HF, 0x8000, ULG, 0},
    {HF, 0xC100, LG, I(-2) & 0xFFFFFFFF},
    {HF, 0xC100, ULG, 4294967294u},

    // Normalised 32 bits.
    {FL, F(1.0f), LGN, 2147483647},
    {FL, F(-1.0f), LGN, I(-2147483647) & 0xFFFFFFFF},
    {FL, F(1.5f), LGN, 0x80000000},
    {FL, F(kNaNF), LGN, 0x80000000},
    {FL, F(kInfF), LGN, 0x80000000},
    {FL, F(-kInfF), LGN, 0x80000000},
    {CH, 1, LGN, 2147483647},
    {CH, I(-1), LGN, I(-2147483647) & 0xFFFFFFFF},
    {CH, 2, LGN, 0x80000000},
    {CH, I(-2), LGN, 0x80000000},
    {ULG, 1, LGN, 2147483647},
    {ULG, 2, LGN, 0x80000000},
    {ULG, 4294967295u, LGN, 0x80000000},
    {CHN, 127, LGN, 2147483647},
    {CHN, I(-127), LGN, I(-2147483647) & 0xFFFFFFFF},
    {CHN, I(-128), LGN, 0x80000000},
    {SHN, 32767, LGN, 2147483647},
    {SHN, I(-32768), LGN, 0x80000000},
    {UCN, 255, LGN, 2147483647},
    {USHN, 65535, LGN, 2147483647},
    {ULGN, 4294967295u, LGN, 2147483647},
    {ULGN, 1, LGN, 0},
    {ULGN, 2, LGN, 0},
    {ULGN, 3, LGN, 1},
    {U10N, 1023, LGN, 33522175},
    {USHN, 1023, LGN, 33522175},
    {FL, F(1.0f), ULGN, 4294967295u},
    {FL, F(-1.0f), ULGN, 1},
    {FL, F(2.0f), ULGN, 4294967294u},
    {FL, F(kNaNF), ULGN, 0},
    {FL, F(kInfF), ULGN, 0},
    {FL, F(-kInfF), ULGN, 0},
    {FL, F(3e9f), ULGN, 0},
    {CH, I(-1), ULGN, 1},
    {LG, I(-1), ULGN, 1},
    {LG, I(-2), ULGN, 2},
    {CH, 2, ULGN, 4294967294u},
    {LGN, 2147483647, ULGN, 4294967295u},
    {LGN, 1, ULGN, 2},
    {LGN, I(-1), ULGN, 4294967294u},
    {LGN, I(-2147483647), ULGN, 1},
    {LGN, I(kMin32), ULGN, 4294967295u},
    {CHN, I(-127), ULGN, 1},
    {ULG, 1, ULGN, 4294967295u},
    {ULG, 2, ULGN, 4294967294u},
    {ULG, 4294967295u, ULGN, 0},
    {UCN, 255, ULGN, 4294967295u},
    {USHN, 65535, ULGN, 4294967295u},

    // Half.
    {UCN, 255, HF, 0x3C00},
    {UCN, 0, HF, 0x0000},
    {UCN, 128, HF, 0x3804},
    {UCN, 1, HF, 0x1C04},
    {USHN, 65535, HF, 0x3C00},
    {USHN, 1, HF, 0x0100},
    {CHN, 127, HF, 0x3C00},
    {CHN, I(-127), HF, 0xBC00},
    {CHN, I(-128), HF, 0xBC08},
    {SHN, I(-32768), HF, 0xBC00},
    {U10N, 1023, HF, 0x23FE},
    {USH, 65504, HF, 0x7BFF},
    {U10, 65519, HF, 0x7BFF},
    {USH, 65520, HF, 0x7C00},
    {U10, 65535, HF, 0x7C00},
    {USH, 2049, HF, 0x6800},
    {USH, 2051, HF, 0x6802},
    {U10, 1023, HF, 0x63FE},
    {SH, I(-32768), HF, 0xF800},
    {CH, I(-128), HF, 0xD800},
    {LG, I(-70000), HF, 0xFC00},
    {ULG, 4294967295u, HF, 0x7C00},
    {ULG, 0x80000000, HF, 0x7C00},
    {LGN, I(kMin32), HF, 0xBC00},
    {LGN, 2147483647, HF, 0x3C00},
    {ULGN, 4294967295u, HF, 0x3C00},
    {ULGN, 1, HF, 0x0000},
    {FL, F(-0.0f), HF, 0x8000},
    {FL, F(3e-8f), HF, 0x0001},
    {FL, F(1e-8f), HF, 0x0000},
    {FL, 0x7FC00000, HF, 0x7E00},
    {FL, 0x7F800001, HF, 0x7C01},
    {FL, F(kInfF), HF, 0x7C00},
    {FL, F(-kInfF), HF, 0xFC00},
    {FL, F(0.1f), HF, 0x2E66},
    {DB, D(65519.999), HF, 0x7C00},
    {DB, D(65519.99), HF, 0x7BFF},
    {DB, D(1e300), HF, 0x7C00},
    {DB, D(-0.0), HF, 0x8000},
    {HF, 0x7E01, HF, 0x7E01},
    {HF, 0x7C01, HF, 0x7C01},
    {HF, 0x8000, HF, 0x8000},
    {HF, 0xFC00, HF, 0xFC00},

    // Float.
    {CHN, 127, FL, F(1.0f)},
    {CHN, I(-127), FL, F(-1.0f)},
    {CHN, I(-128), FL, F(static_cast<float>(-128 / 127.0))},
    {SHN, I(-32768), FL, F(static_cast<float>(-32768 / 32767.0))},
    {UCN, 255, FL, F(1.0f)},
    {UCN, 0, FL, F(0.0f)},
    {UCN, 128, FL, F(static_cast<float>(128 / 255.0))},
    {USHN, 65535, FL, F(1.0f)},
    {U10N, 1023, FL, F(static_cast<float>(1023 / 65535.0))},
    {LG, (1 << 24) + 1, FL, F(16777216.0f)},
    {LG, 2147483647, FL, F(2147483648.0f)},
    {LG, I(kMin32), FL, F(-2147483648.0f)},
    {ULG, 4294967295u, FL, F(4294967296.0f)},
    {ULG, 0x80000000, FL, F(2147483648.0f)},
    {LGN, I(kMin32), FL, F(-1.0f)},
    {LGN, 2147483647, FL, F(1.0f)},
    {ULGN, 4294967295u, FL, F(1.0f)},
    {ULGN, 0x80000000, FL, F(0.5f)},
    {HF, 0x3C00, FL, F(1.0f)},
    {HF, 0x8000, FL, F(-0.0f)},
    {HF, 0x0001, FL, F(0x1p-24f)},
    {HF, kHalfInf, FL, F(kInfF)},
    {HF, kHalfNegInf, FL, F(-kInfF)},
    {HF, 0xFE01, FL, 0xFFC02000},
    {FL, 0x7F800001, FL, 0x7F800001}, // signalling: bit for bit
    {FL, 0xFFC00123, FL, 0xFFC00123},
    {DB, D(1e39), FL, F(kInfF)},
    {DB, D(-1e39), FL, F(-kInfF)},
    {DB, D(0.1), FL, 0x3DCCCCCD},
    {DB, 0x7FF0000000000001, FL, 0x7FC00000}, // quietened
    {DB, 0xFFF4000000000000, FL, 0xFFE00000},
    {DB, D(kNaN), FL, F(kNaNF)},

    // Double.
    {LG, I(kMin32), DB, D(-2147483648.0)},
    {ULG, 4294967295u, DB, D(4294967295.0)},
    {ULG, 2147483648u, DB, D(2147483648.0)},
    {UCN, 255, DB, D(1.0)},
    {USHN, 65535, DB, D(1.0)},
    {ULGN, 4294967295u, DB, D(1.0)},
    {ULGN, 0, DB, D(0.0)},
    {CHN, I(-128), DB, D(-128 / 127.0)},
    {SHN, I(-32768), DB, D(-32768 / 32767.0)},
    {LGN, I(kMin32), DB, D(-2147483648.0 / 2147483647.0)},
    {U10N, 1023, DB, D(1023 / 65535.0)},
    {HF, 0x3C00, DB, D(1.0)},
    {HF, 0x0001, DB, D(0x1p-24)},
    {HF, kHalfInf, DB, D(kInf)},
    {HF, kHalfNegInf, DB, D(-kInf)},
    {HF, 0xFE01, DB, 0xFFF8040000000000},
    {HF, 0x7C01, DB, 0x7FF8040000000000}, // quietened
    {FL, F(-kInfF), DB, D(-kInf)},
    {FL, 0x7F800001, DB, 0x7FF8000020000000}, // quietened
    {FL, F(kNaNF), DB, D(kNaN)},
    {DB, 0x7FF0000000000001, DB, 0x7FF0000000000001},
    {DB, D(-0.0), DB, D(-0.0)},
};

TEST(D3D9VolumeUploadTest, ElementValuesThroughTheEntry) {
  std::vector<SVolumeValueRow> rows(std::begin(kVolumeValueRows),
                                    std::end(kVolumeValueRows));
  // Every multiple of 257 lands on its byte.
  for (std::uint64_t j = 0; j < 256; ++j)
    rows.push_back({USHN, 257 * j, UCN, j});
  for (const SVolumeValueRow &row : rows) {
    const std::uint32_t in = GetScalarTypeSize(row.Image);
    const std::uint32_t out = GetScalarTypeSize(row.Destination);
    for (const SChannelMap &map : {SChannelMap(), Tables({0, 0, 0, 3})}) {
      SCOPED_TRACE(std::to_string(row.Image) + " 0x" +
                   (std::ostringstream() << std::hex << row.Value).str() +
                   " into " + std::to_string(row.Destination) +
                   (map.IsIdentity() ? ", direct" : ", remapped"));
      CImageData image;
      Bytes value(in);
      std::memcpy(value.data(), &row.Value, in);
      Fill(image, {1, 1}, static_cast<std::uint16_t>(0x0100 | row.Image),
           value);
      SBox box(out + 2, 1, 3, 1);
      Upload(image, box.Slice(out, 0), row.Destination, 1, map);
      Bytes expected(box.Bytes.size(), kSentinel);
      std::memcpy(expected.data(), &row.Expected, out);
      EXPECT_EQ(box.Bytes, expected);
    }
  }
}

// --- Wiring ------------------------------------------------------------------

TEST(D3D9VolumeUploadTest, EveryPairOfOneTexelIsConvertChannel) {
  std::mt19937 random(6);
  const std::array<std::uint8_t, 4> permutation = {1, 3, 0, 2};
  for (std::uint32_t s = 0; s < 17; ++s) {
    for (std::uint32_t d = 0; d < 17; ++d) {
      for (bool remapped : {false, true}) {
        SCOPED_TRACE(std::to_string(s) + " into " + std::to_string(d) +
                     (remapped ? ", remapped" : ", direct"));
        const std::uint32_t texelSize = 4 * GetScalarTypeSize(d);
        const Bytes values = RandomBytes(random, 4 * GetScalarTypeSize(s));
        CImageData image;
        Fill(image, {1, 1}, static_cast<std::uint16_t>(0x0400 | s), values);
        SBox box(texelSize + 1, 1, 2, 2);
        Upload(image, box.Slice(texelSize, 1), d, 4,
               remapped ? SChannelMap(1, 3, 0, 2) : SChannelMap());
        Bytes expected(box.Bytes.size(), kSentinel);
        for (std::size_t j = 0; j < 4; ++j)
          ConvertElement(s, d, values.data(), remapped ? permutation[j] : j,
                         expected.data() + box.At(0, 0, 1, texelSize), j);
        EXPECT_EQ(box.Bytes, expected);
      }
    }
  }
}

// --- Whole volumes, slice by slice
// --------------------------------------------

// What the volume texture's context data derive from their format choice.
struct SFormatChoice {
  std::uint8_t ElementType;
  std::uint8_t ChannelCount;
  SChannelMap Map;
};

SFormatChoice ChooseFormat(D3DFORMAT format) {
  switch (format) {
  case D3DFMT_A8R8G8B8:
  case D3DFMT_X8R8G8B8:
    return {UCN, 4, SChannelMap(2, 1, 0, 3)};
  case D3DFMT_R8G8B8:
    return {UCN, 3, SChannelMap(2, 1, 0, 3)};
  default:
    return {FL, 4, SChannelMap()};
  }
}

// Locks the whole box once and converts slice i from images[i], with one
// descriptor whose slice index alone changes.
void FillVolume(const std::vector<CImageData> &images, SFormatChoice choice,
                SBox &box) {
  SLockedVolumeSlice slice =
      box.Slice(choice.ChannelCount * GetScalarTypeSize(choice.ElementType), 0);
  for (std::uint32_t i = 0; i < images.size(); ++i) {
    slice.SliceIndex = i;
    Upload(images[i], slice, choice.ElementType, choice.ChannelCount,
           choice.Map);
  }
}

TEST(D3D9VolumeUploadTest, ColourSlicesFillAnArgbVolume) {
  std::mt19937 random(9);
  std::vector<CImageData> images(4);
  for (CImageData &image : images)
    Fill(image, {8, 8}, 0x0303, RandomBytes(random, 8 * 8 * 3));
  SBox box(8 * 4 + 4, 8, 12, 4);
  FillVolume(images, ChooseFormat(D3DFMT_A8R8G8B8), box);
  Bytes expected(box.Bytes.size(), kSentinel);
  for (std::uint32_t i = 0; i < 4; ++i)
    for (std::uint32_t y = 0; y < 8; ++y)
      for (std::uint32_t x = 0; x < 8; ++x) {
        const std::uint8_t *rgb = images[i].Pixels.get() + (y * 8 + x) * 3;
        const std::uint8_t bgra[] = {rgb[2], rgb[1], rgb[0], 255};
        std::memcpy(expected.data() + box.At(x, y, i, 4), bgra, 4);
      }
  EXPECT_EQ(box.Bytes, expected);
}

TEST(D3D9VolumeUploadTest, FloatSlicesArriveBitForBit) {
  std::mt19937 random(10);
  std::vector<CImageData> images(3);
  std::vector<Bytes> texels;
  for (CImageData &image : images) {
    texels.push_back(RandomBytes(random, 5 * 4 * 16)); // NaNs among them
    Fill(image, {5, 4}, 0x040F, texels.back());
  }
  SBox box(5 * 16 + 16, 4, 0, 3);
  FillVolume(images, {FL, 4, SChannelMap()}, box);
  Bytes expected(box.Bytes.size(), kSentinel);
  for (std::uint32_t i = 0; i < 3; ++i)
    for (std::uint32_t y = 0; y < 4; ++y)
      std::memcpy(expected.data() + box.At(0, y, i, 16),
                  texels[i].data() + y * 5 * 16, 5 * 16);
  EXPECT_EQ(box.Bytes, expected);
}

// --- Requests larger than the box ------------------------------------------

TEST(D3D9VolumeUploadTest, LargerSliceWritesOnlyItsOwnSlice) {
  // An 8 x 8 x 2 box without padding, so that a texel past a slice is
  // either the other slice's or outside the buffer.
  CImageData image;
  FillRepeated(image, {16, 16}, 0x0403, {1, 2, 3, 4});
  for (std::uint32_t index : {0u, 1u}) {
    SCOPED_TRACE("slice " + std::to_string(index));
    SBox box(8 * 4, 8, 0, 2);
    Upload(image, box.Slice(4, index), UCN, 4, SChannelMap(2, 1, 0, 3));
    Bytes expected(box.Bytes.size(), kSentinel);
    for (std::uint32_t y = 0; y < 8; ++y)
      for (std::uint32_t x = 0; x < 8; ++x) {
        const std::uint8_t bgra[] = {3, 2, 1, 4};
        std::memcpy(expected.data() + box.At(x, y, index, 4), bgra, 4);
      }
    EXPECT_EQ(box.Bytes, expected);
  }
}

TEST(D3D9VolumeUploadTest, WideTexelsStayInsideTheirRowsAndSlice) {
  // Three 16-bit channels (6 bytes) into the last slice of a box whose rows
  // hold 4-byte texels: 5 texels of 6 bytes fit in a row pitch of 32.
  CImageData image;
  const Bytes texel = AsBytes<std::uint16_t>({0x1111, 0x2222, 0x3333});
  FillRepeated(image, {8, 3}, 0x0309, texel);
  SBox box(8 * 4, 3, 0, 2);
  Upload(image, box.Slice(6, 1), USHN, 3, SChannelMap());
  Bytes expected(box.Bytes.size(), kSentinel);
  for (std::uint32_t y = 0; y < 3; ++y)
    for (std::uint32_t x = 0; x < 5; ++x)
      std::memcpy(expected.data() + box.At(x, y, 1, 6), texel.data(), 6);
  EXPECT_EQ(box.Bytes, expected);
}

TEST(D3D9VolumeUploadTest, DescriptorsThatHoldNoTexelWriteNothing) {
  struct SCase {
    const char *Name;
    std::uint32_t TexelSize;
    INT RowPitch;
    INT SlicePitch;
    bool NoData = false;
  };
  const SCase cases[] = {
      {"texel size 0", 0, 16, 32},
      {"row pitch 0", 4, 0, 32},
      {"slice pitch 0", 4, 16, 0},
      {"slice pitch below the row pitch", 4, 16, 15},
      {"row pitch below the texel size", 4, 3, 32},
      {"negative row pitch", 4, -16, 32},
      {"negative slice pitch", 4, 16, -32},
      {"no data", 4, 16, 32, true},
  };
  CImageData image;
  FillRepeated(image, {2, 2}, 0x0403, {1, 2, 3, 4});
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    SBox box(16, 2, 0, 2);
    SLockedVolumeSlice slice = box.Slice(c.TexelSize, 0);
    slice.Box.RowPitch = c.RowPitch;
    slice.Box.SlicePitch = c.SlicePitch;
    if (c.NoData)
      slice.Data = nullptr;
    Upload(image, slice, UCN, 4, SChannelMap(2, 1, 0, 3));
    EXPECT_EQ(box.Bytes, Bytes(box.Bytes.size(), kSentinel));
    const SSize extent = CLockedVolumeSliceAccess(slice).Extent();
    EXPECT_TRUE(extent.Width == 0 || extent.Height == 0);
  }
}

TEST(D3D9VolumeUploadTest, AddressesAreNotCutToThirtyTwoBits) {
  // A volume of more than 4 GiB: slice 5 of 0x7FFFFFFF bytes, row 3 of
  // 0x40000000 bytes. Only addresses are formed, nothing is written.
  std::uint8_t byte = 0;
  SLockedVolumeSlice slice;
  slice.TexelSize = 16;
  slice.Data = &byte;
  slice.Box = {0x40000000, 0x7FFFFFFF, &byte};
  slice.SliceIndex = 5;
  const CLockedVolumeSliceAccess access(slice);
  const auto base = reinterpret_cast<std::uintptr_t>(&byte);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(access.Row(3)) - base,
            5 * std::uint64_t{0x7FFFFFFF} + 3 * std::uint64_t{0x40000000});
  EXPECT_EQ(access.Extent(), (SSize{0x40000000 / 16, 1}));
}

} // namespace
