// D3D9UploadTest.cpp: the Direct3D 9 2D upload instance into locked levels
// prefilled with a sentinel and padded beyond their rows: requests that
// write nothing, whole texels through the channel maps, tables of element
// values, every pair of element types, the row loops against the per-texel
// loop, regions, and the upload as the texture context data request it.
#include "texel/D3D9TextureUpload.h"

#include "tests/texel/D3D9UploadPerTexel.h"
#include "tests/texel/TexelTestSupport.h"
#include "tests/texel/UploadCases.h"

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

TEST(D3D9UploadTest, TexelsThroughTheChannelMaps) {
  for (const STexelCase &c : TexelCases()) {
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

TEST(D3D9UploadTest, ElementValuesThroughTheEntry) {
  for (const SElementValueRow &row : ElementValueRows()) {
    const std::uint32_t imageSize = GetScalarTypeSize(row.Image);
    const std::uint32_t size = GetScalarTypeSize(row.Destination);
    Bytes texel(imageSize);
    std::memcpy(texel.data(), &row.Value, imageSize);
    CImageData image;
    Fill(image, {1, 1}, SVectorType(row.Image, 1), texel);
    SLockedLevel level(1, 1, size);
    Upload(image, level, 1, {}, row.Destination);
    Bytes expected(size);
    std::memcpy(expected.data(), &row.Expected, size);
    level.Expect(0, 0, expected);
    EXPECT_EQ(level.Memory, level.Expected)
        << ScalarTypeDisplayName(row.Image) << " 0x" << std::hex << row.Value
        << " into " << ScalarTypeDisplayName(row.Destination);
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
