// D3D9UploadTest.cpp: the Direct3D 9 2D upload instance into locked levels
// prefilled with a sentinel and padded beyond their rows: requests that
// write nothing, whole texels through the channel maps, tables of element
// values, every pair of element types, the row loops against the per-texel
// loop, regions, and the upload as the texture context data request it.
#include "texel/D3D9TextureUpload.h"

#include "tests/texel/D3D9UploadPerTexel.h"
#include "tests/texel/TexelTestSupport.h"

#include "foundation/ImageData.h"
#include "texel/ChannelConversion.h"
#include "texel/ScalarTypeDispatch.h"

#include <d3d9.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace texeltest;

constexpr std::uint8_t kAlpha = 255;  // the default alpha of 8-bit texels
constexpr std::uint32_t kPadding = 5; // bytes between a row's texels and Pitch
const SChannelMap kBlueRed = SChannelMap::BlueRedExchange();

// A locked level of `columns` x `rows` texels of `texelSize` bytes whose
// rows lie `pitch` bytes apart (by default kPadding more than the texels),
// starting `offset` bytes into a buffer prefilled with the sentinel.
struct SLockedLevel {
  SLockedLevel(std::uint32_t columns, std::uint32_t rows,
               std::uint32_t texelSize, std::int32_t pitch = -1,
               std::size_t offset = 0)
      : Pitch(pitch >= 0 ? static_cast<std::uint32_t>(pitch)
                         : columns * texelSize + kPadding),
        Offset(offset), Memory(offset + std::size_t{Pitch} * rows, kSentinel) {
    Target = {this, texelSize, Memory.data() + offset, static_cast<INT>(Pitch)};
  }
  SLockedLevel(const SLockedLevel &) = delete;

  // The level's bytes after texel (x, y) of the given bytes was stored.
  void Expect(std::uint32_t x, std::uint32_t y, const Bytes &texel) {
    std::copy(texel.begin(), texel.end(),
              Expected.begin() + static_cast<std::ptrdiff_t>(
                                     Offset + y * Pitch + x * texel.size()));
  }

  std::uint32_t Pitch;
  std::size_t Offset;
  Bytes Memory;
  Bytes Expected = Memory; // what Memory must hold
  SLockedTexelTarget Target;
};

void Upload(const CImageData &image, const SLockedLevel &level,
            std::uint8_t channelCount, const SChannelMap &map,
            std::uint8_t type, const SImageRegion &region = kWhole,
            bool perTexel = false) {
  const STexelConversionRequest<SLockedTexelTarget> request{
      image, channelCount, level.Target, region, map};
  if (perTexel)
    CopyConvertImageRegionPerTexel(request, type);
  else
    CopyConvertImageRegion(request, type);
}

// --- Requests that write nothing ------------------------------------------

TEST(D3D9UploadTest, EmptyRequestsAndUnknownTypesLeaveTheLevel) {
  struct SCase {
    const char *Name;
    std::uint16_t ImageFormat;
    std::uint8_t Type;
    SImageRegion Region;
    bool NoData = false;
    bool NegativePitch = false;
    bool WiderThanItsPixels = false;
  };
  // Three-channel images take the template's byte shuffle, four-channel
  // ones its blue-red exchange.
  const SCase cases[] = {
      {"height 0", 0x0403, UCN, {0, 0, 3, 0}},
      {"width 0", 0x0403, UCN, {0, 0, 0, 2}},
      {"region right of the image", 0x0403, UCN, {3, 0, 2, 2}},
      {"0-channel image", 0x0003, UCN, kWhole},
      {"destination type 17", 0x0403, 17, kWhole},
      {"destination type 255", 0x0403, 255, kWhole},
      {"image type 17", 0x0411, UCN, kWhole},
      {"no locked data", 0x0403, UCN, kWhole, true},
      {"negative pitch", 0x0403, UCN, kWhole, false, true},
      {"size beyond the pixels", 0x0403, UCN, kWhole, false, false, true},
      {"3 channels, height 0", 0x0303, UCN, {0, 0, 3, 0}},
      {"3 channels, region below the image", 0x0303, UCN, {0, 2, 3, 2}},
      {"3 channels, no locked data", 0x0303, UCN, kWhole, true},
      {"3 channels, negative pitch", 0x0303, UCN, kWhole, false, true},
      {"3 channels, size beyond the pixels", 0x0303, UCN, kWhole, false, false,
       true},
  };
  for (const SCase &c : cases) {
    for (bool perTexel : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (perTexel ? ", per texel" : ""));
      CImageData image;
      image.Resize({3, 2}, SVectorType::FromWord(c.ImageFormat));
      if (image.GetByteSize() != 0)
        std::memset(image.Pixels.get(), 0x11, image.GetByteSize());
      if (c.WiderThanItsPixels)
        image.Size.Width = 4;
      SLockedLevel level(4, 2, 4);
      if (c.NoData)
        level.Target.Data = nullptr;
      if (c.NegativePitch) {
        // Row 1 first: a bottom-up reading would stay inside the buffer.
        level.Target.Data = level.Memory.data() + level.Pitch;
        level.Target.Pitch = -level.Target.Pitch;
      }
      Upload(image, level, 4, kBlueRed, c.Type, c.Region, perTexel);
      EXPECT_EQ(level.Memory, level.Expected);
    }
  }
}

TEST(D3D9UploadTest, PitchShorterThanTheTexelsKeepsEveryRowWithinIt) {
  // A pitch of two texels for an image three texels wide: the third texel
  // of a row would overwrite the next row, and of the last row run past
  // the level.
  for (std::uint32_t channels : {4u, 3u}) {
    Bytes pixels(3 * 2 * channels);
    for (std::size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = static_cast<std::uint8_t>(i + 1);
    CImageData image;
    Fill(image, {3, 2}, SVectorType(UCN, channels), pixels);
    for (bool perTexel : {false, true}) {
      SCOPED_TRACE(std::to_string(channels) + (perTexel ? ", per texel" : ""));
      SLockedLevel level(3, 3, 4, 8); // one row more than the image
      Upload(image, level, 4, kBlueRed, UCN, kWhole, perTexel);
      for (std::uint32_t y = 0; y < 2; ++y) {
        for (std::uint32_t x = 0; x < 2; ++x) {
          const std::uint8_t *c = pixels.data() + (y * 3 + x) * channels;
          level.Expect(x, y, {c[2], c[1], c[0], channels == 4 ? c[3] : kAlpha});
        }
      }
      EXPECT_EQ(level.Memory, level.Expected);
    }
  }
}

// --- Whole texels through the channel maps --------------------------------

TEST(D3D9UploadTest, AMapThatActsAsTheIdentityIsStillRemapped) {
  EXPECT_EQ(SelectChannelMapping(Tables({0, 1, 2, 2}), 3),
            (STexelChannelSelection{ORVCM_REMAPPED, 3}));
  EXPECT_EQ(SelectChannelMapping(Tables({0, 1, 3, 2}), 2),
            (STexelChannelSelection{ORVCM_REMAPPED, 2}));
  EXPECT_EQ(SelectChannelMapping(kBlueRed, 4),
            (STexelChannelSelection{ORVCM_REMAPPED, 4}));
}

struct STexelCase {
  const char *Name;
  std::uint16_t ImageFormat;
  Bytes ImageTexel;
  std::uint8_t Type;
  std::uint8_t ChannelCount;
  SChannelMap Map;
  Bytes Expected; // one stored texel: ChannelCount elements of Type
};

TEST(D3D9UploadTest, TexelsThroughTheChannelMaps) {
  using U16 = std::uint16_t;
  const STexelCase cases[] = {
      // The upload of every texture: four 8-bit channels, blue first.
      {"4 UCN channels: c2, c1, c0, c3",
       0x0403,
       {10, 20, 30, 40},
       UCN,
       4,
       kBlueRed,
       {30, 20, 10, 40}},
      {"3 UCN channels: blue, green, red, 255",
       0x0303,
       {10, 20, 30},
       UCN,
       4,
       kBlueRed,
       {30, 20, 10, 255}},
      {"1 channel: the red byte only",
       0x0103,
       {77},
       UCN,
       4,
       kBlueRed,
       {0, 0, 77, 255}},
      {"float (1, 0.5, 0, 1)",
       0x040F,
       AsBytes<float>({1.0f, 0.5f, 0.0f, 1.0f}),
       UCN,
       4,
       kBlueRed,
       {0, 127, 255, 255}},
      {"1 USHN channel 32768",
       0x0109,
       AsBytes<U16>({32768}),
       UCN,
       4,
       kBlueRed,
       {0, 0, 127, 255}},
      {"1 USHN channel 65535",
       0x0109,
       AsBytes<U16>({65535}),
       UCN,
       4,
       kBlueRed,
       {0, 0, 255, 255}},
      {"float 1.5 wraps to 126",
       0x040F,
       AsBytes<float>({1.5f, 1.5f, 1.5f, 1.5f}),
       UCN,
       4,
       kBlueRed,
       {126, 126, 126, 126}},
      // Maps that act as the identity on the converted channels.
      {"{0, 1, 2, 2} with 3 channels",
       0x0303,
       {10, 20, 30},
       UCN,
       3,
       Tables({0, 1, 2, 2}),
       {10, 20, 30}},
      {"identity with 3 channels",
       0x0303,
       {10, 20, 30},
       UCN,
       3,
       {},
       {10, 20, 30}},
      {"{0, 1, 3, 2} with 2 channels",
       0x0403,
       {1, 2, 3, 4},
       UCN,
       2,
       Tables({0, 1, 3, 2}),
       {1, 2}},
      {"4 channels into 2", 0x0403, {1, 2, 3, 4}, UCN, 2, {}, {1, 2}},
      // 4 and 8, 5 and 9 store alike.
      {"UCN into type 4",
       0x0403,
       {255, 128, 1, 0},
       U10,
       4,
       {},
       AsBytes<U16>({1, 0, 0, 0})},
      {"UCN into type 8",
       0x0403,
       {255, 128, 1, 0},
       USH,
       4,
       {},
       AsBytes<U16>({1, 0, 0, 0})},
      {"UCN into type 5",
       0x0403,
       {255, 128, 1, 0},
       U10N,
       4,
       {},
       AsBytes<U16>({65535, 32896, 257, 0})},
      {"UCN into type 9",
       0x0403,
       {255, 128, 1, 0},
       USHN,
       4,
       {},
       AsBytes<U16>({65535, 32896, 257, 0})},
      // 16-bit destinations through the maps.
      {"3 UCN into USHN, blue-red",
       0x0303,
       {10, 20, 30},
       USHN,
       4,
       kBlueRed,
       AsBytes<U16>({7710, 5140, 2570, 65535})},
      {"3 UCN into type 5, blue-red",
       0x0303,
       {10, 20, 30},
       U10N,
       4,
       kBlueRed,
       AsBytes<U16>({7710, 5140, 2570, 65535})},
      {"{1, 2, 3, 0} into USH",
       0x0103,
       {128},
       USH,
       4,
       Tables({1, 2, 3, 0}),
       AsBytes<U16>({0, 0, 1, 0})},
      {"{1, 2, 3, 0} into USHN",
       0x0103,
       {128},
       USHN,
       4,
       Tables({1, 2, 3, 0}),
       AsBytes<U16>({0, 0, 65535, 32896})},
      {"{1, 2, 3, 0} into SH",
       0x0103,
       {255},
       SH,
       4,
       Tables({1, 2, 3, 0}),
       AsBytes<std::int16_t>({0, 0, 1, 1})},
      {"{1, 2, 3, 0} into SHN",
       0x0103,
       {128},
       SHN,
       4,
       Tables({1, 2, 3, 0}),
       AsBytes<std::int16_t>({0, 0, 32767, 16447})},
      // Default texels of the 8- and 16-bit destinations.
      {"2 channels into 4 CHN",
       0x0201,
       {5, 0xFA},
       CHN,
       4,
       {},
       {5, 0xFA, 0, 127}},
      {"3 UCH into 4 UCH, blue-red",
       0x0302,
       {1, 2, 3},
       UCH,
       4,
       kBlueRed,
       {3, 2, 1, 1}},
      {"default alpha of UCN", 0x0303, {1, 2, 3}, UCN, 4, {}, {1, 2, 3, 255}},
      {"default alpha of USH",
       0x0308,
       AsBytes<U16>({1, 2, 3}),
       USH,
       4,
       {},
       AsBytes<U16>({1, 2, 3, 1})},
      {"default alpha of USHN",
       0x0309,
       AsBytes<U16>({1, 2, 3}),
       USHN,
       4,
       {},
       AsBytes<U16>({1, 2, 3, 65535})},
      {"default alpha of SH",
       0x0306,
       AsBytes<U16>({1, 2, 3}),
       SH,
       4,
       {},
       AsBytes<U16>({1, 2, 3, 1})},
      {"default alpha of SHN",
       0x0307,
       AsBytes<U16>({1, 2, 3}),
       SHN,
       4,
       {},
       AsBytes<U16>({1, 2, 3, 32767})},
      // 32-bit integer destinations.
      {"a 4-byte texel takes entry 0",
       0x040A,
       AsBytes<std::int32_t>({-5, 6, 7, 8}),
       LG,
       1,
       {},
       AsBytes<std::int32_t>({-5})},
      {"an 8-byte texel takes entries 0 and 1",
       0x040A,
       AsBytes<std::int32_t>({-5, 6, 7, 8}),
       LG,
       2,
       {},
       AsBytes<std::int32_t>({-5, 6})},
      {"2 channels into 4 LG",
       0x020A,
       AsBytes<std::int32_t>({-5, 6}),
       LG,
       4,
       {},
       AsBytes<std::int32_t>({-5, 6, 0, 1})},
      {"{1, 2, 3, 0} into ULG", 0x010C, AsBytes<std::uint32_t>({7}), ULG, 4,
       Tables({1, 2, 3, 0}), AsBytes<std::uint32_t>({0, 0, 1, 7})},
      {"1 channel into 4 LGN",
       0x010F,
       AsBytes<float>({0.5f}),
       LGN,
       4,
       {},
       AsBytes<std::int32_t>({1073741823, 0, 0, 2147483647})},
      {"2 channels into 4 ULGN",
       0x020F,
       AsBytes<float>({1.0f, 0.5f}),
       ULGN,
       4,
       {},
       AsBytes<std::uint32_t>({4294967295u, 2147483647u, 0, 4294967295u})},
      {"{3, 0, 1, 2} into LGN", 0x010F, AsBytes<float>({0.5f}), LGN, 4,
       Tables({3, 0, 1, 2}),
       AsBytes<std::int32_t>({2147483647, 1073741823, 0, 0})},
      // Floating destinations.
      {"1 channel into 4 HF",
       0x010F,
       AsBytes<float>({0.5f}),
       HF,
       4,
       {},
       AsBytes<U16>({0x3800, 0, 0, 0x3C00})},
      {"{0, 0, 0, 3} of 2 channels into HF", 0x020F,
       AsBytes<float>({0.5f, 2.0f}), HF, 4, Tables({0, 0, 0, 3}),
       AsBytes<U16>({0x3800, 0x3800, 0x3800, 0x3C00})},
      {"blue-red of 4 HF", 0x040E,
       AsBytes<U16>({0x3C00, 0x4000, 0x4200, 0x4400}), HF, 4, kBlueRed,
       AsBytes<U16>({0x4200, 0x4000, 0x3C00, 0x4400})},
      {"1 channel into 4 FL",
       0x0109,
       AsBytes<U16>({65535}),
       FL,
       4,
       {},
       AsBytes<float>({1.0f, 0.0f, 0.0f, 1.0f})},
      {"{0, 0, 0, 3} of 2 channels into FL", 0x020F,
       AsBytes<float>({0.25f, 2.0f}), FL, 4, Tables({0, 0, 0, 3}),
       AsBytes<float>({0.25f, 0.25f, 0.25f, 1.0f})},
      {"blue-red of 3 channels into DB", 0x0306, AsBytes<U16>({1, 2, 3}), DB, 4,
       kBlueRed, AsBytes<double>({3.0, 2.0, 1.0, 1.0})},
      {"{1, 0, 2, 3} of 1 channel into DB", 0x0106, AsBytes<U16>({9}), DB, 4,
       Tables({1, 0, 2, 3}), AsBytes<double>({0.0, 9.0, 0.0, 1.0})},
  };
  for (const STexelCase &c : cases) {
    for (bool perTexel : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (perTexel ? ", per texel" : ""));
      const std::uint32_t texelSize =
          c.ChannelCount * GetScalarTypeSize(c.Type);
      ASSERT_EQ(c.Expected.size(), texelSize);
      CImageData image;
      FillRepeated(image, {3, 2}, c.ImageFormat, c.ImageTexel);
      SLockedLevel level(3, 2, texelSize);
      Upload(image, level, c.ChannelCount, c.Map, c.Type, kWhole, perTexel);
      for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 3; ++x)
          level.Expect(x, y, c.Expected);
      EXPECT_EQ(level.Memory, level.Expected);
    }
  }
}

// --- Element values through the entry -------------------------------------

struct SValueRow {
  ORV_SCALAR_TYPE Image;
  std::uint64_t Value; // stored bits, cut to the element size
  std::uint8_t Type;   // of the locked level
  std::uint64_t Expected;
};

const SValueRow kValueRows[] = {
    // Into the 8-bit types.
    {CHN, 127, CH, 1},
    {CHN, 126, CH, 0},
    {CHN, I(-127), CH, I(-1)},
    {CHN, I(-128), CH, I(-1)},
    {SH, 300, CH, 44},
    {SH, I(-1), CH, I(-1)},
    {FL, F(-0.7f), CH, 0},
    {HF, 0x3800, CH, 0},
    {CHN, I(-127), UCH, 255},
    {FL, F(300.0f), UCH, 44},
    {FL, F(-1.0f), UCH, 255},
    {UCH, 1, CHN, 127},
    {UCH, 2, CHN, I(-2)},
    {USHN, 65535, CHN, 127},
    {USHN, 32768, CHN, 63},
    {U10N, 65535, CHN, 127},
    {UCN, 255, CHN, 127},
    {UCN, 128, CHN, 63},
    {HF, 0x3800, CHN, 63},
    {FL, F(0.5f), CHN, 63},
    {HF, 0x3C00, CHN, 127},
    {FL, F(1.0f), CHN, 127},
    {HF, 0x3E00, CHN, I(-66)},
    {FL, F(1.5f), CHN, I(-66)},
    {FL, F(1.0f), UCN, 255},
    {FL, F(0.999f), UCN, 254},
    {FL, F(1.5f), UCN, 126},
    {FL, F(-0.5f), UCN, 129},
    {HF, 0x3800, UCN, 127},
    {CHN, I(-1), UCN, 254},
    {CHN, I(-127), UCN, 1},
    {CH, 2, UCN, 254},
    {USHN, 65535, UCN, 255},
    {U10N, 65535, UCN, 255},
    {U10N, 1023, UCN, 3},
    // Into the 16-bit types.
    {UCN, 255, USHN, 65535},
    {ULGN, 4294967295, USHN, 65535},
    {FL, F(0.5f), USHN, 32767},
    {FL, F(1.0f), USHN, 65535},
    {FL, F(1.0f), U10N, 65535},
    {CHN, I(-127), USHN, 1},
    {DB, D(0.5), SHN, 16383},
    {UCN, 255, SHN, 32767},
    {FL, F(2.0f), SHN, I(-2)},
    {CHN, I(-128), SHN, 32511},
    {UCN, 255, USH, 1},
    {UCN, 254, USH, 0},
    {CH, I(-1), USH, 65535},
    {LG, 65541, USH, 5},
    {HF, kHalfNaN, USH, 0},
    {HF, 0x7C00, U10, 0},
    {UCH, 255, SH, 255},
    {SHN, I(-32768), SH, I(-1)},
    {SHN, I(-32767), SH, I(-1)},
    {SHN, 32766, SH, 0},
    {FL, F(-1.9f), SH, I(-1)},
    {HF, 0xFC00, SH, 0},
    // Into long and unsigned long.
    {CH, I(-1), LG, I(-1)},
    {CH, I(-1), ULG, 4294967295},
    {SH, I(-1), LG, I(-1)},
    {SH, I(-1), ULG, 4294967295},
    {UCH, 255, LG, 255},
    {USH, 65535, ULG, 65535},
    {U10, 65535, LG, 65535},
    {U10N, 1023, LG, 0},
    {U10N, 65535, ULG, 1},
    {ULG, 4294967295, LG, I(-1)},
    {LG, I(-1), ULG, 4294967295},
    {CHN, I(-128), LG, I(-1)},
    {CHN, I(-127), ULG, 4294967295},
    {CHN, 127, LG, 1},
    {CHN, 126, LG, 0},
    {SHN, I(-32768), LG, I(-1)},
    {SHN, 32767, ULG, 1},
    {LGN, I(kMin32), LG, I(-1)},
    {LGN, I(kMin32 + 1), ULG, 4294967295},
    {LGN, 2147483647, LG, 1},
    {UCN, 255, ULG, 1},
    {ULGN, 4294967295, LG, 1},
    {ULGN, 4294967294, ULG, 0},
    {FL, F(-1.5f), LG, I(-1)},
    {DB, D(-1.5), ULG, 4294967295},
    {FL, F(0.99f), LG, 0},
    {DB, D(-0.99), ULG, 0},
    {DB, D(2147483647.9), LG, 2147483647},
    {DB, D(0x1p31), LG, I(kMin32)},
    {DB, D(0x1p31), ULG, 2147483648},
    {FL, F(0x1p32f), LG, I(kMin32)},
    {FL, F(0x1p32f), ULG, 0},
    {DB, D(0x1p32 + 5), LG, I(kMin32)},
    {DB, D(0x1p32 + 5), ULG, 5},
    {FL, F(kNaNF), LG, I(kMin32)},
    {DB, D(kNaN), ULG, 0},
    {HF, 0xFC00, LG, I(kMin32)},
    {DB, D(kInf), ULG, 0},
    {HF, 0x7BFF, LG, 65504},
    {HF, 0x8000, ULG, 0},
    {HF, 0xC100, LG, I(-2)},
    {HF, 0xC100, ULG, 4294967294},
    // Into long normalized and unsigned long normalized.
    {FL, F(1.0f), LGN, 2147483647},
    {FL, F(-1.0f), LGN, I(-2147483647)},
    {FL, F(1.5f), LGN, I(kMin32)},
    {FL, F(kNaNF), LGN, I(kMin32)},
    {FL, F(-kInfF), LGN, I(kMin32)},
    {CH, 1, LGN, 2147483647},
    {CH, I(-1), LGN, I(-2147483647)},
    {CH, 2, LGN, I(kMin32)},
    {CH, I(-2), LGN, I(kMin32)},
    {ULG, 1, LGN, 2147483647},
    {ULG, 2, LGN, I(kMin32)},
    {CHN, 127, LGN, 2147483647},
    {CHN, I(-127), LGN, I(-2147483647)},
    {CHN, I(-128), LGN, I(kMin32)},
    {SHN, 32767, LGN, 2147483647},
    {SHN, I(-32768), LGN, I(kMin32)},
    {UCN, 255, LGN, 2147483647},
    {USHN, 65535, LGN, 2147483647},
    {ULGN, 4294967295, LGN, 2147483647},
    {ULGN, 2, LGN, 0},
    {ULGN, 3, LGN, 1},
    {U10N, 1023, LGN, 33522175},
    {USHN, 1023, LGN, 33522175},
    {FL, F(1.0f), ULGN, 4294967295},
    {FL, F(-1.0f), ULGN, 1},
    {FL, F(2.0f), ULGN, 4294967294},
    {FL, F(3e9f), ULGN, 0},
    {FL, F(kInfF), ULGN, 0},
    {CH, I(-1), ULGN, 1},
    {LG, I(-2), ULGN, 2},
    {CH, 2, ULGN, 4294967294},
    {LGN, 2147483647, ULGN, 4294967295},
    {LGN, 1, ULGN, 2},
    {LGN, I(-1), ULGN, 4294967294},
    {LGN, I(-2147483647), ULGN, 1},
    {LGN, I(kMin32), ULGN, 4294967295},
    {CHN, I(-127), ULGN, 1},
    {ULG, 1, ULGN, 4294967295},
    {ULG, 4294967295, ULGN, 0},
    {UCN, 255, ULGN, 4294967295},
    {USHN, 65535, ULGN, 4294967295},
    // Into half.
    {UCN, 255, HF, 0x3C00},
    {UCN, 0, HF, 0x0000},
    {UCN, 128, HF, 0x3804},
    {UCN, 1, HF, 0x1C04},
    {USHN, 1, HF, 0x0100},
    {CHN, I(-127), HF, 0xBC00},
    {CHN, I(-128), HF, 0xBC08},
    {SHN, I(-32768), HF, 0xBC00},
    {U10N, 1023, HF, 0x23FE},
    {USH, 65519, HF, 0x7BFF},
    {U10, 65520, HF, 0x7C00},
    {USH, 2049, HF, 0x6800},
    {USH, 2051, HF, 0x6802},
    {U10, 1023, HF, 0x63FE},
    {SH, I(-32768), HF, 0xF800},
    {CH, I(-128), HF, 0xD800},
    {LG, I(-70000), HF, 0xFC00},
    {ULG, 4294967295, HF, 0x7C00},
    {ULG, 2147483648, HF, 0x7C00},
    {LGN, I(kMin32), HF, 0xBC00},
    {ULGN, 1, HF, 0x0000},
    {FL, F(-0.0f), HF, 0x8000},
    {FL, F(3e-8f), HF, 0x0001},
    {FL, F(1e-8f), HF, 0x0000},
    {FL, F(kNaNF), HF, 0x7E00},
    {FL, 0x7F800001, HF, 0x7C01},
    {FL, F(-kInfF), HF, 0xFC00},
    {FL, F(0.1f), HF, 0x2E66},
    {DB, D(65519.999), HF, 0x7C00},
    {DB, D(65519.99), HF, 0x7BFF},
    {DB, D(-0.0), HF, 0x8000},
    {HF, 0x7E01, HF, 0x7E01},
    {HF, 0x8000, HF, 0x8000},
    // Into float.
    {CHN, I(-128), FL, F(-1.0078740119934082f)},
    {SHN, I(-32768), FL, F(-1.000030517578125f)},
    {UCN, 128, FL, F(0.501960813999176f)},
    {U10N, 1023, FL, F(0.015609979629516602f)},
    {LG, 16777217, FL, F(16777216.0f)},
    {LG, 2147483647, FL, F(0x1p31f)},
    {ULG, 4294967295, FL, F(0x1p32f)},
    {ULGN, 2147483648, FL, F(0.5f)},
    {LGN, I(kMin32), FL, F(-1.0f)},
    {HF, 0x0001, FL, F(0x1p-24f)},
    {HF, 0x8000, FL, F(-0.0f)},
    {HF, 0xFE01, FL, 0xFFC02000},
    {FL, 0x7F800001, FL, 0x7F800001},
    {DB, D(1e39), FL, F(kInfF)},
    {DB, D(-1e39), FL, F(-kInfF)},
    {DB, D(0.1), FL, F(0.1f)},
    {DB, D(kNaN), FL, F(kNaNF)},
    // Into double.
    {LG, I(kMin32), DB, D(-2147483648.0)},
    {ULG, 4294967295, DB, D(4294967295.0)},
    {ULG, 2147483648, DB, D(2147483648.0)},
    {ULGN, 4294967295, DB, D(1.0)},
    {USHN, 65535, DB, D(1.0)},
    {CHN, I(-128), DB, D(-128.0 / 127.0)},
    {LGN, I(kMin32), DB, D(-2147483648.0 / 2147483647.0)},
    {U10N, 1023, DB, D(1023.0 / 65535.0)},
    {HF, 0x0001, DB, D(0x1p-24)},
    {HF, 0xFC00, DB, D(-kInf)},
    {HF, 0xFE00, DB, 0xFFF8000000000000},
    {FL, 0x7F800001, DB, 0x7FF8000020000000},
    {DB, 0x7FF0000000000001, DB, 0x7FF0000000000001},
    {DB, D(-0.0), DB, D(-0.0)},
};

TEST(D3D9UploadTest, ElementValuesThroughTheEntry) {
  for (const SValueRow &row : kValueRows) {
    const std::uint32_t imageSize = GetScalarTypeSize(row.Image);
    const std::uint32_t size = GetScalarTypeSize(row.Type);
    Bytes texel(imageSize);
    std::memcpy(texel.data(), &row.Value, imageSize);
    CImageData image;
    Fill(image, {1, 1}, SVectorType(row.Image, 1), texel);
    SLockedLevel level(1, 1, size);
    Upload(image, level, 1, {}, row.Type);
    Bytes expected(size);
    std::memcpy(expected.data(), &row.Expected, size);
    level.Expect(0, 0, expected);
    EXPECT_EQ(level.Memory, level.Expected)
        << ScalarTypeDisplayName(row.Image) << " 0x" << std::hex << row.Value
        << " into " << ScalarTypeDisplayName(row.Type);
  }
}

// --- Every pair, and the row loops against the per-texel loop -------------

TEST(D3D9UploadTest, EveryPairOfOneTexelIsConvertChannel) {
  std::mt19937 random(36);
  const SChannelMap maps[] = {{}, kBlueRed, {1, 3, 0, 2}};
  for (std::uint32_t s = 0; s < 17; ++s) {
    for (std::uint32_t d = 0; d < 17; ++d) {
      for (const SChannelMap &map : maps) {
        SCOPED_TRACE(std::to_string(s) + " into " + std::to_string(d) +
                     ", map " + std::to_string(map.Map[0]) +
                     std::to_string(map.Map[1]));
        const std::uint32_t size = GetScalarTypeSize(d);
        const Bytes values = RandomBytes(random, 4 * GetScalarTypeSize(s));
        CImageData image;
        Fill(image, {1, 1}, SVectorType(s, 4), values);
        SLockedLevel level(1, 1, 4 * size);
        Upload(image, level, 4, map, static_cast<std::uint8_t>(d));
        Bytes expected(4 * size);
        for (std::size_t j = 0; j < 4; ++j)
          ConvertElement(s, d, values.data(), map.Map[j], expected.data(), j);
        level.Expect(0, 0, expected);
        EXPECT_EQ(level.Memory, level.Expected);
      }
    }
  }
}

// Uploads `image` through the row loops and through the per-texel loop
// into two levels alike, and compares them.
void ExpectRowsAsPerTexel(const CImageData &image, std::uint32_t texelSize,
                          std::uint8_t channelCount, const SChannelMap &map,
                          std::uint8_t type, const SImageRegion &region,
                          std::size_t offset) {
  SLockedLevel rows(image.Size.Width, image.Size.Height, texelSize, -1, offset);
  SLockedLevel perTexel(image.Size.Width, image.Size.Height, texelSize, -1,
                        offset);
  Upload(image, rows, channelCount, map, type, region);
  Upload(image, perTexel, channelCount, map, type, region, true);
  EXPECT_EQ(rows.Memory, perTexel.Memory);
  EXPECT_NE(rows.Memory, rows.Expected) << "nothing written";
}

TEST(D3D9UploadTest, BlueRedWordSwizzleGivesThePerTexelBytes) {
  // Widths around the four-texel steps of the exchange, unaligned levels
  // and regions that start inside a row.
  std::mt19937 random(8);
  for (std::uint16_t format : {0x0403, 0x0303, 0x0103, 0x040F, 0x0309}) {
    for (std::uint32_t width = 1; width <= 19; ++width) {
      for (std::size_t offset : {0, 1, 3}) {
        for (std::int32_t left : {0, 1}) {
          SCOPED_TRACE(std::to_string(format) + ", width " +
                       std::to_string(width) + ", offset " +
                       std::to_string(offset) + ", left " +
                       std::to_string(left));
          const SVectorType type = SVectorType::FromWord(format);
          CImageData image;
          Fill(image, {width + 1, 2}, type,
               RandomBytes(random, (width + 1) * 2 * type.GetSize()));
          ExpectRowsAsPerTexel(image, 4, 4, kBlueRed, UCN,
                               {left, 0, static_cast<std::int32_t>(width), 2},
                               offset);
        }
      }
    }
  }
}

TEST(D3D9UploadTest, RowLoopsGiveThePerTexelBytesForEveryPair) {
  std::mt19937 random(9);
  const SChannelMap maps[] = {{}, kBlueRed, Tables({0, 0, 0, 3})};
  for (std::uint32_t s = 0; s < 17; ++s) {
    for (std::uint32_t channels = 1; channels <= 4; ++channels) {
      const SVectorType format(s, channels);
      CImageData image;
      Fill(image, {9, 4}, format, RandomBytes(random, 36 * format.GetSize()));
      for (std::uint32_t d = 0; d < 17; ++d) {
        for (const SChannelMap &map : maps) {
          for (std::uint8_t count : {std::uint8_t{4}, std::uint8_t{3}}) {
            SCOPED_TRACE(std::to_string(channels) + " x " + std::to_string(s) +
                         " into " + std::to_string(count) + " x " +
                         std::to_string(d) + ", map " +
                         std::to_string(map.Map[0]) +
                         std::to_string(map.Map[1]));
            ExpectRowsAsPerTexel(image, count * GetScalarTypeSize(d), count,
                                 map, static_cast<std::uint8_t>(d),
                                 {1, 1, 7, 3}, 0);
          }
        }
      }
    }
  }
}

// --- Regions --------------------------------------------------------------

TEST(D3D9UploadTest, RegionTexelsLandAtTheirImageCoordinates) {
  struct SCase {
    const char *Name;
    std::uint16_t ImageFormat;
    std::uint8_t Type;
    SChannelMap Map;
  };
  const SCase cases[] = {
      {"UCN, blue-red", 0x0403, UCN, kBlueRed},
      {"USH", 0x0408, USH, {}},
      {"HF", 0x040E, HF, {}},
      {"DB, blue-red", 0x0410, DB, kBlueRed},
  };
  for (const SCase &c : cases) {
    // The region of texels 2 and 3 of rows 1 and 2, and the same region
    // running past the image.
    for (const SImageRegion &region :
         {SImageRegion{2, 1, 2, 2}, SImageRegion{2, 1, 100, 100}}) {
      SCOPED_TRACE(std::string(c.Name) + ", width " +
                   std::to_string(region.Width));
      const SVectorType format = SVectorType::FromWord(c.ImageFormat);
      const std::uint32_t size = GetScalarTypeSize(format.ScalarType);
      CImageData image;
      Bytes pixels(4 * 3 * format.GetSize());
      for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i + 1);
      Fill(image, {4, 3}, format, pixels);
      SLockedLevel level(4, 3, 4 * size);
      Upload(image, level, 4, c.Map, c.Type, region);
      for (std::uint32_t y = 1; y < 3; ++y) {
        for (std::uint32_t x = 2; x < 4; ++x) {
          const std::uint8_t *source =
              pixels.data() + (y * 4 + x) * format.GetSize();
          Bytes texel;
          for (std::uint8_t channel : c.Map.Map)
            texel.insert(texel.end(), source + channel * size,
                         source + (channel + 1) * size);
          level.Expect(x, y, texel);
        }
      }
      EXPECT_EQ(level.Memory, level.Expected);
    }
  }
}

// --- The upload of the texture context data -------------------------------

// The request the texture context data build for an image: four UCN
// channels of D3DFMT_A8R8G8B8, blue first, the whole image, the locked
// rectangle's bits and pitch.
void UploadAsTheTextureDoes(const CImageData &image,
                            const D3DLOCKED_RECT &locked) {
  const SChannelMap map = kBlueRed; // of D3DFMT_A8R8G8B8
  SImageRegion region = kWhole;
  ClampRectToImage(image, region);
  int owner = 0;
  const SLockedTexelTarget target{&owner, 4 * GetScalarTypeSize(UCN),
                                  locked.pBits, locked.Pitch};
  CopyConvertImageRegion(
      STexelConversionRequest<SLockedTexelTarget>{image, 4, target, region,
                                                  map},
      UCN);
}

TEST(D3D9UploadTest, TheTextureUploadStoresBlueGreenRedAlpha) {
  // 5 x 3 texels of each image format; every texel has its own values.
  const float floats[] = {0.0f, 0.5f, 1.0f, 0.25f, 1.5f, -0.5f, 0.999f};
  const std::uint8_t floatBytes[] = {0, 127, 255, 63, 126, 129, 254};
  for (std::uint16_t formatWord : {0x0303, 0x0403, 0x040F}) {
    SCOPED_TRACE(formatWord);
    const SVectorType format = SVectorType::FromWord(formatWord);
    const std::uint32_t channels = format.EntrySet;
    const bool isFloat = format.ScalarType == FL;
    CImageData image;
    Bytes pixels;
    std::vector<Bytes> channelValues; // per texel, the stored value of each
    for (std::uint32_t t = 0; t < 15; ++t) {
      Bytes values;
      for (std::uint32_t c = 0; c < channels; ++c) {
        const std::uint32_t i = t * channels + c;
        if (isFloat) {
          const Bytes value = AsBytes<float>({floats[i % 7]});
          pixels.insert(pixels.end(), value.begin(), value.end());
          values.push_back(floatBytes[i % 7]);
        } else {
          pixels.push_back(static_cast<std::uint8_t>(i * 17 + 3));
          values.push_back(pixels.back());
        }
      }
      channelValues.push_back(values);
    }
    Fill(image, {5, 3}, format, pixels);
    SLockedLevel level(5, 3, 4, 5 * 4 + 12);
    const D3DLOCKED_RECT locked{static_cast<INT>(level.Pitch),
                                level.Memory.data()};
    UploadAsTheTextureDoes(image, locked);
    for (std::uint32_t t = 0; t < 15; ++t) {
      const Bytes &v = channelValues[t];
      level.Expect(t % 5, t / 5,
                   {v[2], v[1], v[0], channels == 4 ? v[3] : kAlpha});
    }
    EXPECT_EQ(level.Memory, level.Expected);
  }
}

} // namespace
