// D3D11ReadBackTest.cpp: the Direct3D 11 read-back instance: read-backs built
// as the back end builds them, the values of pairs of element types through
// both fetch kinds, channel counts and maps, the preset, regions, the
// requests that convert nothing, and every pair against the channel rule.
#include "texel/D3D11ReadBack.h"

#include "tests/texel/TexelTestSupport.h"

#include "foundation/ImageData.h"
#include "texel/ChannelConversion.h"
#include "texel/ScalarTypeDispatch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace texeltest;

constexpr std::uint8_t kPadding = 0xAB;

// A mapping of `rows` rows of `pitch` bytes each, texels packed from the
// start of each row and the rest padding, of a texture as wide as whole
// texels fit into a row; Data lies `offset` bytes into the buffer.
struct SMappedRows {
  SMappedRows(std::uint32_t texelSize, std::uint32_t pitch, std::uint32_t rows,
              std::size_t offset = 0)
      : Buffer(offset + std::size_t{pitch} * rows, kPadding),
        Texture{Buffer.data() + offset, texelSize, pitch,
                texelSize ? pitch / texelSize : 0, rows} {}
  SMappedRows(const SMappedRows &) = delete;
  SMappedRows &operator=(const SMappedRows &) = delete;

  std::uint8_t *Texel(std::uint32_t x, std::uint32_t y) {
    return const_cast<std::uint8_t *>(
               static_cast<const std::uint8_t *>(Texture.Data)) +
           std::size_t{y} * Texture.RowPitch +
           std::size_t{x} * Texture.TexelSize;
  }
  template <class T>
  void SetTexel(std::uint32_t x, std::uint32_t y,
                std::initializer_list<T> channels) {
    std::memcpy(Texel(x, y), std::data(channels), channels.size() * sizeof(T));
  }

  Bytes Buffer;
  SMappedTexture Texture;
};

template <class T> T ImageElement(const CImageData &image, std::size_t index) {
  T value;
  std::memcpy(&value, image.Pixels.get() + index * sizeof(T), sizeof(T));
  return value;
}

void ReadBack(CImageData &image, std::uint8_t channelCount,
              const SMappedTexture &texture, std::uint8_t textureType,
              const SChannelMap &map = {},
              const SImageRegion &region = kWhole) {
  CopyConvertImageRegion(
      STexelConversionRequest<SMappedTexture>{image, channelCount, texture,
                                              region, map},
      textureType);
}

// --- Read-backs as the Direct3D 11 back end builds them -------------------

// The image takes the texture's size and format, the texel size is the
// format's, both maps are the identity and the region is the whole image
// clipped to it. The image is prefilled after sizing so that every byte
// must be written.
void ReadBackAsTheBackEnd(CImageData &image, SSize size, SVectorType format,
                          const void *mapped, std::uint32_t rowPitch) {
  SentinelImage(image, size, format.ToWord());
  const SMappedTexture texture{mapped, format.GetSize(), rowPitch, size.Width,
                               size.Height};
  SImageRegion region = kWhole;
  ClampRectToImage(image, region);
  CopyConvertImageRegion(
      STexelConversionRequest<SMappedTexture>{
          image, format.EntrySet, texture, region, {}},
      format.ScalarType);
}

TEST(D3D11ReadBackTest, BackEndReadBackGivesUnpaddedTexels) {
  struct SCase {
    const char *Name;
    SSize Size;
    std::uint16_t Format;
    std::uint32_t RowPitch;
  };
  const SCase cases[] = {
      {"RGBA8 back buffer", {37, 5}, 0x0403, 256},
      {"R32G32B32A32 float", {16, 16}, 0x040F, 320},
      {"R16G16B16A16 half", {16, 16}, 0x040E, 256},
      {"R32G32B32 float", {7, 3}, 0x030F, 96},
      {"R8 unorm, odd width", {13, 4}, 0x0103, 16},
  };
  std::mt19937 random(35);
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    const SVectorType format = SVectorType::FromWord(c.Format);
    const std::size_t rowBytes = std::size_t{c.Size.Width} * format.GetSize();
    SMappedRows mapped(format.GetSize(), c.RowPitch, c.Size.Height);
    Bytes expected;
    for (std::uint32_t y = 0; y < c.Size.Height; ++y) {
      std::uint8_t *row = mapped.Texel(0, y);
      for (std::size_t i = 0; i < rowBytes; ++i) {
        row[i] = static_cast<std::uint8_t>(random());
        if (row[i] == kSentinel)
          row[i] = 0x5A;
      }
      expected.insert(expected.end(), row, row + rowBytes);
    }
    CImageData image;
    ReadBackAsTheBackEnd(image, c.Size, format, mapped.Texture.Data,
                         c.RowPitch);
    EXPECT_EQ(image.Size, c.Size);
    EXPECT_EQ(image.Format, format);
    EXPECT_EQ(ImageBytes(image), expected);
  }
}

// --- Values of pairs of element types --------------------------------------

// One texel of one channel (direct), or of two with the value in the
// second, which the remapped fetch brings to the image's only channel.
// Values and results as stored bits.
TEST(D3D11ReadBackTest, ValuesOfPairsThroughBothFetchKinds) {
  struct SCase {
    ORV_SCALAR_TYPE Texture;
    ORV_SCALAR_TYPE Image;
    ORV_CHANNEL_MAPPING Fetch;
    std::uint64_t Value;
    std::uint64_t Expected;
  };
  constexpr ORV_SCALAR_TYPE UCN = ORVST_UNSIGNED_CHAR_NORMALIZED;
  const SCase cases[] = {
      // From char: the byte, sign-extended; into half through float.
      {ORVST_CHAR, ORVST_UNSIGNED_CHAR, ORVCM_DIRECT, 0xFF, 255},
      {ORVST_CHAR, ORVST_UNSIGNED_SHORT, ORVCM_REMAPPED, 0xFF, 65535},
      {ORVST_CHAR, ORVST_UNSIGNED_INT_10BIT, ORVCM_DIRECT, 0xFF, 65535},
      {ORVST_CHAR, ORVST_UNSIGNED_LONG, ORVCM_REMAPPED, 0xFF, 0xFFFFFFFF},
      {ORVST_CHAR, ORVST_HALF, ORVCM_DIRECT, 1, 0x3C00},
      {ORVST_CHAR, ORVST_HALF, ORVCM_REMAPPED, 1, 0x3C00},
      {ORVST_CHAR, ORVST_HALF, ORVCM_DIRECT, 0, 0x0000},
      {ORVST_CHAR_NORMALIZED, ORVST_HALF, ORVCM_REMAPPED, 0x80, 0xBC08},
      // Float into integers: truncation, low bits, no clamping.
      {ORVST_FLOAT, UCN, ORVCM_DIRECT, F(1.0f), 255},
      {ORVST_FLOAT, UCN, ORVCM_REMAPPED, F(0.999f), 254},
      {ORVST_FLOAT, UCN, ORVCM_DIRECT, F(0.5f), 127},
      {ORVST_FLOAT, UCN, ORVCM_REMAPPED, F(-0.5f), 129},
      {ORVST_FLOAT, ORVST_UNSIGNED_CHAR, ORVCM_DIRECT, F(-1.0f), 255},
      {ORVST_FLOAT, ORVST_UNSIGNED_CHAR, ORVCM_REMAPPED, F(300.7f), 44},
      {ORVST_FLOAT, ORVST_SHORT, ORVCM_DIRECT, F(40000.0f), 0x9C40}, // -25536
      {ORVST_FLOAT, ORVST_CHAR_NORMALIZED, ORVCM_REMAPPED, F(1.5f),
       0xBE}, // -66
      {ORVST_FLOAT, ORVST_LONG_NORMALIZED, ORVCM_DIRECT, F(1.0f), 0x7FFFFFFF},
      {ORVST_FLOAT, ORVST_UNSIGNED_LONG_NORMALIZED, ORVCM_DIRECT, F(1.0f),
       0xFFFFFFFF},
      {ORVST_FLOAT, ORVST_UNSIGNED_LONG_NORMALIZED, ORVCM_REMAPPED, F(2.0f),
       0xFFFFFFFE},
      {ORVST_FLOAT, ORVST_UNSIGNED_INT_10BIT_NORMALIZED, ORVCM_DIRECT, F(1.0f),
       65535},
      {ORVST_HALF, UCN, ORVCM_DIRECT, 0x3C00, 255},
      {ORVST_HALF, UCN, ORVCM_REMAPPED, 0x3C00, 255},
      {ORVST_HALF, ORVST_SHORT, ORVCM_REMAPPED, 0xC500, 0xFFFB}, // -5.0
      // Into half: nearest, beyond the range infinity; double via float.
      {ORVST_FLOAT, ORVST_HALF, ORVCM_DIRECT, F(65519.0f), 0x7BFF}, // 65504
      {ORVST_FLOAT, ORVST_HALF, ORVCM_REMAPPED, F(65520.0f), 0x7C00},
      {ORVST_DOUBLE, ORVST_HALF, ORVCM_DIRECT, D(0.1),
       0x2E66}, // 0.0999755859375
      {ORVST_HALF, ORVST_FLOAT, ORVCM_REMAPPED, 0x2E66, F(0.0999755859375f)},
      // From 32-bit integers into floating types.
      {ORVST_UNSIGNED_LONG, ORVST_FLOAT, ORVCM_DIRECT, 0xFFFFFFFF,
       F(4294967296.0f)},
      {ORVST_UNSIGNED_LONG, ORVST_HALF, ORVCM_REMAPPED, 0xFFFFFFFF, 0x7C00},
      {ORVST_LONG, ORVST_FLOAT, ORVCM_DIRECT, 0x7FFFFFFF, F(2147483648.0f)},
      {ORVST_LONG_NORMALIZED, ORVST_DOUBLE, ORVCM_REMAPPED, 0x80000000,
       D(-1.0000000004656613)},
      {ORVST_UNSIGNED_LONG_NORMALIZED, ORVST_DOUBLE, ORVCM_DIRECT, 0xFFFFFFFF,
       D(1.0)},
      // Same type: the bits, NaN payloads included.
      {ORVST_HALF, ORVST_HALF, ORVCM_DIRECT, 0xFC01, 0xFC01},
      {ORVST_HALF, ORVST_HALF, ORVCM_REMAPPED, 0x7E01, 0x7E01},
      {ORVST_FLOAT, ORVST_FLOAT, ORVCM_DIRECT, 0x7FA00001, 0x7FA00001},
      {ORVST_FLOAT, ORVST_FLOAT, ORVCM_REMAPPED, 0xFFC00123, 0xFFC00123},
      {ORVST_DOUBLE, ORVST_DOUBLE, ORVCM_REMAPPED, 0x7FF4000000000001,
       0x7FF4000000000001},
      // The 10-bit types read whole 16-bit words.
      {ORVST_UNSIGNED_INT_10BIT, ORVST_UNSIGNED_LONG, ORVCM_DIRECT, 0xFFFF,
       65535},
      {ORVST_UNSIGNED_INT_10BIT, ORVST_UNSIGNED_SHORT, ORVCM_REMAPPED, 0x0400,
       0x0400},
      {ORVST_UNSIGNED_INT_10BIT_NORMALIZED, ORVST_FLOAT, ORVCM_DIRECT, 0xFFFF,
       F(1.0f)},
      // Truncations that leave the intermediate integer give its most
      // negative value, of which the destination keeps the low bits.
      {ORVST_FLOAT, ORVST_LONG, ORVCM_DIRECT, 0x7FC00000, 0x80000000}, // NaN
      {ORVST_FLOAT, ORVST_LONG_NORMALIZED, ORVCM_REMAPPED, 0x7F800000,
       0x80000000},
      {ORVST_FLOAT, ORVST_SHORT, ORVCM_DIRECT, F(3.0e9f), 0x0000},
      {ORVST_DOUBLE, ORVST_UNSIGNED_LONG, ORVCM_REMAPPED, D(1.0e19),
       0x00000000},
      {ORVST_DOUBLE, ORVST_UNSIGNED_CHAR, ORVCM_DIRECT, D(-1.0e300), 0x00},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.Texture) + " into " +
                 std::to_string(c.Image) +
                 (c.Fetch == ORVCM_REMAPPED ? ", remapped" : ", direct") +
                 ", value bits " + std::to_string(c.Value));
    const std::uint32_t size = GetScalarTypeSize(c.Texture);
    const std::uint32_t channels = c.Fetch == ORVCM_REMAPPED ? 2 : 1;
    SMappedRows mapped(channels * size, channels * size, 1);
    std::memset(mapped.Texel(0, 0), 0x11, channels * size);
    std::memcpy(mapped.Texel(0, 0) + (channels - 1) * size, &c.Value, size);
    // Map (1, 0, 2, 3) over two channels: remapped with c = 2.
    const SChannelMap map =
        c.Fetch == ORVCM_REMAPPED ? SChannelMap(1, 0, 2, 3) : SChannelMap();

    CImageData image;
    SentinelImage(image, {1, 1}, SVectorType(c.Image, 1).ToWord());
    ReadBack(image, static_cast<std::uint8_t>(channels), mapped.Texture,
             static_cast<std::uint8_t>(c.Texture), map);
    std::uint64_t result = 0;
    std::memcpy(&result, image.Pixels.get(), image.GetByteSize());
    EXPECT_EQ(result, c.Expected);
  }
}

// --- Channel counts, maps and the preset -----------------------------------

// A texture of unsigned chars, texel t channel k holding 16 t + k + 1, read
// into unsigned char and unsigned short images: image channel i must hold
// texture channel Source[i], or the sentinel where Source[i] is -1.
void ExpectChannels(std::uint32_t textureChannels, std::uint8_t channelCount,
                    const SChannelMap &map, std::uint32_t imageChannels,
                    const std::array<int, 4> &source) {
  constexpr SSize kSize{3, 2};
  SMappedRows mapped(textureChannels, 4 * textureChannels + 5, kSize.Height);
  for (std::uint32_t y = 0; y < kSize.Height; ++y)
    for (std::uint32_t x = 0; x < kSize.Width; ++x)
      for (std::uint32_t k = 0; k < textureChannels; ++k)
        mapped.Texel(x, y)[k] =
            static_cast<std::uint8_t>(16 * (y * kSize.Width + x) + k + 1);

  for (ORV_SCALAR_TYPE type : {ORVST_UNSIGNED_CHAR, ORVST_UNSIGNED_SHORT}) {
    SCOPED_TRACE("image type " + std::to_string(type));
    CImageData image;
    SentinelImage(image, kSize, SVectorType(type, imageChannels).ToWord());
    ReadBack(image, channelCount, mapped.Texture, ORVST_UNSIGNED_CHAR, map);
    for (std::uint32_t t = 0; t < kSize.Width * kSize.Height; ++t) {
      for (std::uint32_t i = 0; i < imageChannels; ++i) {
        const std::size_t index = t * imageChannels + i;
        const std::uint32_t actual =
            type == ORVST_UNSIGNED_CHAR
                ? ImageElement<std::uint8_t>(image, index)
                : ImageElement<std::uint16_t>(image, index);
        const std::uint32_t expected =
            source[i] < 0 ? (type == ORVST_UNSIGNED_CHAR ? 0xEEu : 0xEEEEu)
                          : 16 * t + static_cast<std::uint32_t>(source[i]) + 1;
        EXPECT_EQ(actual, expected) << "texel " << t << ", channel " << i;
      }
    }
  }
}

TEST(D3D11ReadBackTest, ImageReceivesItsFirstChannelsAndKeepsTheRest) {
  struct SCase {
    std::uint32_t TextureChannels;
    std::uint32_t ImageChannels;
    std::array<int, 4> Source;
  };
  const SCase cases[] = {
      {2, 4, {0, 1, -1, -1}}, // extra channels keep their contents
      {3, 4, {0, 1, 2, -1}},   {1, 4, {0, -1, -1, -1}},
      {4, 2, {0, 1, -1, -1}}, // the texture's channels 2 and 3 unread
      {4, 1, {0, -1, -1, -1}}, {4, 4, {0, 1, 2, 3}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.TextureChannels) + " into " +
                 std::to_string(c.ImageChannels));
    ExpectChannels(c.TextureChannels,
                   static_cast<std::uint8_t>(c.TextureChannels), {},
                   c.ImageChannels, c.Source);
  }
}

// The write map decides the variant and the count c; the read map places
// the channels. Callers that set only one of them get exactly that.
TEST(D3D11ReadBackTest, WriteMapDecidesVariantAndCountReadMapPlaces) {
  struct SCase {
    std::array<std::uint8_t, 4> WriteMap;
    std::array<std::uint8_t, 4> ReadMap;
    std::uint8_t ChannelCount;
    std::array<int, 4> Source;
  };
  const SCase cases[] = {
      // Remapped, c = 3; image channel i from texture channel ReadMap[i].
      {{2, 0, 1, 3}, {1, 2, 0, 3}, 3, {1, 2, 0, -1}},
      {{2, 0, 1, 7}, {1, 2, 0, 3}, 3, {1, 2, 0, -1}},  // fourth entry unread
      {{2, 0, 1, 3}, {2, 2, 0, 3}, 3, {2, 2, 0, -1}},  // the read map alone
      {{1, 0, 1, 1}, {1, 0, 2, 3}, 4, {1, 0, -1, -1}}, // c = 2 of 4
      // The identity write map is direct whatever the read map holds.
      {{0, 1, 2, 3}, {3, 2, 1, 0}, 4, {0, 1, 2, 3}},
      {{0, 1, 2, 3}, {3, 2, 1, 0}, 2, {0, 1, -1, -1}},
  };
  for (const SCase &c : cases) {
    const auto &m = c.WriteMap;
    SCOPED_TRACE("write map " + std::to_string(m[0]) + std::to_string(m[1]) +
                 std::to_string(m[2]) + std::to_string(m[3]) + ", count " +
                 std::to_string(c.ChannelCount));
    ExpectChannels(c.ChannelCount, c.ChannelCount,
                   Tables(c.WriteMap, c.ReadMap), 4, c.Source);
  }
}

// A direct fetch of fewer channels than are converted leaves the rest of
// the temporary at the texture type's default texel (0, 0, 0, one).
TEST(D3D11ReadBackTest, PresetFillsChannelsBeyondTheTexelSize) {
  constexpr SSize kSize{5, 2};
  SMappedRows mapped(2 * sizeof(float), 48, kSize.Height);
  for (std::uint32_t y = 0; y < kSize.Height; ++y)
    for (std::uint32_t x = 0; x < kSize.Width; ++x)
      mapped.SetTexel<float>(x, y, {1.0f, 0.5f});

  CImageData bytes;
  SentinelImage(bytes, kSize, 0x0403);
  ReadBack(bytes, 4, mapped.Texture, ORVST_FLOAT);
  for (std::uint32_t t = 0; t < kSize.Width * kSize.Height; ++t)
    EXPECT_EQ(Bytes(bytes.Pixels.get() + 4 * t, bytes.Pixels.get() + 4 * t + 4),
              (Bytes{255, 127, 0, 255}))
        << "texel " << t;

  CImageData floats;
  SentinelImage(floats, kSize, 0x040F);
  ReadBack(floats, 4, mapped.Texture, ORVST_FLOAT);
  for (std::uint32_t t = 0; t < kSize.Width * kSize.Height; ++t)
    for (std::uint32_t k = 0; k < 4; ++k)
      EXPECT_EQ(ImageElement<float>(floats, 4 * t + k),
                (std::array{1.0f, 0.5f, 0.0f, 1.0f})[k])
          << "texel " << t << ", channel " << k;
}

// --- Regions and requests that convert nothing -----------------------------

TEST(D3D11ReadBackTest, RegionReadsTheSameTexelsOfTextureAndImage) {
  constexpr SSize kSize{6, 4};
  SMappedRows mapped(2, 16, kSize.Height);
  for (std::uint32_t y = 0; y < kSize.Height; ++y)
    for (std::uint32_t x = 0; x < kSize.Width; ++x)
      mapped.SetTexel<std::uint8_t>(
          x, y, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)});
  const SImageRegion regions[] = {
      {2, 1, 3, 2}, {4, 2, 100, 100}, {-1, -2, 2, 4}, {0, 0, 6, 4}};
  for (const SImageRegion &region : regions) {
    SCOPED_TRACE(
        std::to_string(region.Left) + ", " + std::to_string(region.Top) + ", " +
        std::to_string(region.Width) + ", " + std::to_string(region.Height));
    SImageRegion inside = region;
    CImageData image;
    SentinelImage(image, kSize, 0x0202);
    ClampRectToImage(image, inside);
    ReadBack(image, 2, mapped.Texture, ORVST_UNSIGNED_CHAR, {}, region);
    for (std::uint32_t y = 0; y < kSize.Height; ++y) {
      for (std::uint32_t x = 0; x < kSize.Width; ++x) {
        const bool in = std::int64_t{x} >= inside.Left &&
                        std::int64_t{x} < inside.Left + inside.Width &&
                        std::int64_t{y} >= inside.Top &&
                        std::int64_t{y} < inside.Top + inside.Height;
        const std::size_t at = 2 * (std::size_t{y} * kSize.Width + x);
        EXPECT_EQ(image.Pixels[at], in ? x : kSentinel) << x << ", " << y;
        EXPECT_EQ(image.Pixels[at + 1], in ? y : kSentinel) << x << ", " << y;
      }
    }
  }
}

TEST(D3D11ReadBackTest, RequestsThatConvertNothingLeaveTheImageUntouched) {
  constexpr SSize kSize{4, 3};
  SMappedRows mapped(4, 20, kSize.Height);
  for (std::uint32_t y = 0; y < kSize.Height; ++y)
    for (std::uint32_t x = 0; x < kSize.Width; ++x)
      mapped.SetTexel<std::uint8_t>(x, y, {1, 2, 3, 4});
  const SMappedTexture unmapped{nullptr, 4, 20, 5, kSize.Height};

  struct SCase {
    const char *Name;
    std::uint8_t TextureType;
    SImageRegion Region;
    std::uint8_t ImageType;
    std::uint8_t ImageChannels;
    const SMappedTexture *Texture;
  };
  const SCase cases[] = {
      {"texture type 17", 17, kWhole, 3, 4, &mapped.Texture},
      {"texture type 255", 255, kWhole, 3, 4, &mapped.Texture},
      {"image type 17", 3, kWhole, 17, 4, &mapped.Texture},
      {"image without channels", 3, kWhole, 3, 0, &mapped.Texture},
      {"width 0", 3, {0, 0, 0, 3}, 3, 4, &mapped.Texture},
      {"height 0", 3, {0, 0, 4, 0}, 3, 4, &mapped.Texture},
      {"right of the image", 3, {4, 0, 2, 3}, 3, 4, &mapped.Texture},
      {"no mapping", 3, kWhole, 3, 4, &unmapped},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    CImageData image;
    SentinelImage(image, kSize, 0x0403);
    // Formats without texel bytes, set over a buffer that has them.
    image.Format = SVectorType(c.ImageType, c.ImageChannels);
    ReadBack(image, 4, *c.Texture, c.TextureType, {}, c.Region);
    EXPECT_EQ(ImageBytes(image), Bytes(4 * 4 * 3, kSentinel));
  }
}

// --- The texture's extent and unusable mappings ----------------------------

// A 4 x 4 RGBA8 texture read into an 8 x 8 image: only texels inside both
// are read, the other image texels keep their contents; a mapping that
// cannot give the clipped region makes the call false and leaves the image
// as it was; a clipped region without texels is true.
TEST(D3D11ReadBackTest, TheTextureExtentBoundsEveryRead) {
  std::mt19937 random(48);
  constexpr std::uint32_t kGuard = 64;
  for (const SExtentCase &c : kExtentCases) {
    SCOPED_TRACE(c.Name);
    const std::uint32_t pitch = static_cast<std::uint32_t>(
        static_cast<std::int32_t>(4 * c.Width) + c.PitchChange);
    // The texels, then guard bytes that must not be read into the image.
    Bytes mapped = RandomBytes(random, std::size_t{4 * 4 * 4} * 4);
    std::replace(mapped.begin(), mapped.end(), kSentinel, std::uint8_t{0x5A});
    mapped.resize(mapped.size() + kGuard, kSentinel);
    const SMappedTexture texture{c.NullData ? nullptr : mapped.data(),
                                 c.TexelSize, pitch, c.Width, c.Height};
    CImageData image;
    SentinelImage(image, {8, 8}, 0x0403);
    EXPECT_EQ(CopyConvertImageRegion(
                  STexelConversionRequest<SMappedTexture>{
                      image, 4, texture, c.Region, {}},
                  UCN),
              c.Result);
    Bytes expected(std::size_t{8} * 8 * 4, kSentinel);
    for (std::int32_t y = c.Inside.Top; y < c.Inside.Top + c.Inside.Height; ++y)
      for (std::int32_t x = c.Inside.Left; x < c.Inside.Left + c.Inside.Width;
           ++x)
        std::copy_n(mapped.begin() + std::size_t(y) * pitch + x * 4, 4,
                    expected.begin() + (std::size_t(y) * 8 + x) * 4);
    EXPECT_EQ(ImageBytes(image), expected);
  }
}

// --- Every pair against the channel rule -----------------------------------

// Four-channel textures of every type into four-channel images of every
// type, direct and through Map (1, 3, 0, 2), whose Inverse (2, 0, 3, 1)
// places the channels: one texel, and padded rows at an unaligned mapping.
TEST(D3D11ReadBackTest, EveryPairAndVariantIsTheChannelRule) {
  struct SLayout {
    SSize Size;
    std::uint32_t Padding;
    std::size_t Offset;
  };
  const SLayout layouts[] = {{{1, 1}, 0, 0}, {{9, 3}, 24, 1}};
  const SChannelMap remap(1, 3, 0, 2);
  std::mt19937 random(4711);
  for (std::uint32_t s = 0; s < 17; ++s) {
    for (std::uint32_t d = 0; d < 17; ++d) {
      for (bool remapped : {false, true}) {
        for (const SLayout &layout : layouts) {
          SCOPED_TRACE(std::to_string(s) + " into " + std::to_string(d) +
                       (remapped ? ", remapped" : ", direct") + ", width " +
                       std::to_string(layout.Size.Width));
          const std::uint32_t texel = 4 * GetScalarTypeSize(s);
          SMappedRows mapped(texel, layout.Size.Width * texel + layout.Padding,
                             layout.Size.Height, layout.Offset);
          CImageData image;
          SentinelImage(image, layout.Size, SVectorType(d, 4).ToWord());
          Bytes expected(image.GetByteSize());
          for (std::uint32_t y = 0; y < layout.Size.Height; ++y) {
            for (std::uint32_t x = 0; x < layout.Size.Width; ++x) {
              std::uint8_t *source = mapped.Texel(x, y);
              for (std::uint32_t i = 0; i < texel; ++i)
                source[i] = static_cast<std::uint8_t>(random());
              const std::size_t t = std::size_t{y} * layout.Size.Width + x;
              for (std::size_t i = 0; i < 4; ++i)
                ConvertElement(s, d, source, remapped ? remap.Inverse[i] : i,
                               expected.data(), 4 * t + i);
            }
          }
          ReadBack(image, 4, mapped.Texture, static_cast<std::uint8_t>(s),
                   remapped ? remap : SChannelMap());
          ASSERT_EQ(ImageBytes(image), expected);
        }
      }
    }
  }
}

} // namespace
