// D3D11FormatTest.cpp: the DXGI format table (sizes, families, support) and
// the channel codec that clears, resolves, mips and presents use.
#include <d3d11.h>

#include "platform/src/common/FourFloatCodec.h"
#include "platform/src/dxgi/FormatTable.h"

#include <Imath/half.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

using platform::detail::AverageRowPairs;
using platform::detail::DecodeChannelRow;
using platform::detail::EncodeChannelRow;
using platform::detail::SFloat4;
using platform::dxgi::FormatInfo;
using platform::dxgi::InFamily;

// Looks up every number from 0 to the last format, 115, and a few beyond it. FormatInfo must
// answer unknown numbers too, with an empty name and no support bits, so that callers can look up
// a format before they have checked it.
TEST(D3D11Formats, TableCoversTheEnumeration) {
  for (unsigned f = 0; f <= DXGI_FORMAT_B4G4R4A4_UNORM; ++f)
    EXPECT_STRNE(FormatInfo(static_cast<DXGI_FORMAT>(f)).name, "") << f;
  for (unsigned f : {116u, 120u, 130u, 0xFFFFFFFFu}) {
    const auto &info = FormatInfo(static_cast<DXGI_FORMAT>(f));
    EXPECT_STREQ(info.name, "") << f;
    EXPECT_EQ(info.support, 0u) << f;
  }
  // Sizes and blocks of the formats the engine stores its texels in.
  const struct {
    DXGI_FORMAT format;
    // Bits of a whole block, not of a texel: BC1 has 64 bits for 4 x 4 texels, which is 4 bits per
    // texel. Where the block is 1 wide, both are the same.
    UINT bits;
    UINT block;
  } sizes[] = {
      {DXGI_FORMAT_R8G8B8A8_UNORM, 32, 1},
      {DXGI_FORMAT_R16G16B16A16_UINT, 64, 1},
      {DXGI_FORMAT_R32G32B32_FLOAT, 96, 1},
      {DXGI_FORMAT_R10G10B10A2_UNORM, 32, 1},
      {DXGI_FORMAT_R16_UNORM, 16, 1},
      {DXGI_FORMAT_R8_SINT, 8, 1},
      {DXGI_FORMAT_D32_FLOAT_S8X24_UINT, 64, 1},
      {DXGI_FORMAT_BC1_UNORM, 64, 4},
      {DXGI_FORMAT_BC7_UNORM, 128, 4},
  };
  for (const auto &s : sizes) {
    EXPECT_EQ(FormatInfo(s.format).bitsPerBlock, s.bits) << s.format;
    EXPECT_EQ(FormatInfo(s.format).blockWidth, s.block) << s.format;
  }
}

// InFamily takes the resource's format first and the view's second, and the order matters: a
// typeless resource accepts the typed formats of its group, a typed one does not accept its
// siblings.
TEST(D3D11Formats, FamiliesAndSupport) {
  EXPECT_TRUE(
      InFamily(DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT));
  EXPECT_TRUE(
      InFamily(DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_X24_TYPELESS_G8_UINT));
  EXPECT_FALSE(InFamily(DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_R32_FLOAT));
  EXPECT_TRUE(
      InFamily(DXGI_FORMAT_R8G8B8A8_TYPELESS, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB));
  // A typed resource is viewed in its own format only.
  EXPECT_FALSE(
      InFamily(DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB));
  EXPECT_TRUE(
      InFamily(DXGI_FORMAT_B8G8R8A8_TYPELESS, DXGI_FORMAT_B8G8R8A8_UNORM));

  // True only if all the given bits are set.
  auto has = [](DXGI_FORMAT f, UINT bits) {
    return (FormatInfo(f).support & bits) == bits;
  };
  // True only if none of the given bits is set. This is stricter than the opposite of has, which
  // would already hold with one bit missing.
  auto lacks = [](DXGI_FORMAT f, UINT bits) {
    return (FormatInfo(f).support & bits) == 0;
  };
  EXPECT_TRUE(has(DXGI_FORMAT_R8G8B8A8_UNORM,
                  D3D11_FORMAT_SUPPORT_RENDER_TARGET |
                      D3D11_FORMAT_SUPPORT_DISPLAY |
                      D3D11_FORMAT_SUPPORT_MIP_AUTOGEN |
                      D3D11_FORMAT_SUPPORT_MULTISAMPLE_RESOLVE |
                      D3D11_FORMAT_SUPPORT_IA_VERTEX_BUFFER));
  EXPECT_TRUE(has(DXGI_FORMAT_R32G32B32_FLOAT,
                  D3D11_FORMAT_SUPPORT_TEXTURE2D |
                      D3D11_FORMAT_SUPPORT_TEXTURE3D |
                      D3D11_FORMAT_SUPPORT_IA_VERTEX_BUFFER));
  EXPECT_TRUE(
      lacks(DXGI_FORMAT_R32G32B32_FLOAT, D3D11_FORMAT_SUPPORT_RENDER_TARGET));
  EXPECT_TRUE(
      has(DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_FORMAT_SUPPORT_DEPTH_STENCIL));
  EXPECT_TRUE(
      lacks(DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_FORMAT_SUPPORT_SHADER_SAMPLE |
                                               D3D11_FORMAT_SUPPORT_TEXTURE3D));
  // The depth-stencil format itself cannot be sampled; its depth is read through this format of
  // the same family, which in turn cannot be a depth target.
  EXPECT_TRUE(has(DXGI_FORMAT_R24_UNORM_X8_TYPELESS,
                  D3D11_FORMAT_SUPPORT_SHADER_SAMPLE));
  EXPECT_TRUE(lacks(DXGI_FORMAT_R24_UNORM_X8_TYPELESS,
                    D3D11_FORMAT_SUPPORT_DEPTH_STENCIL));
  EXPECT_TRUE(has(DXGI_FORMAT_R16_UINT, D3D11_FORMAT_SUPPORT_IA_INDEX_BUFFER));
  EXPECT_TRUE(lacks(DXGI_FORMAT_R8G8B8A8_UINT,
                    D3D11_FORMAT_SUPPORT_SHADER_SAMPLE |
                        D3D11_FORMAT_SUPPORT_MULTISAMPLE_RESOLVE));
  // The format has a name in the table but not a single support bit.
  EXPECT_TRUE(lacks(DXGI_FORMAT_NV12, ~0u));
  EXPECT_TRUE(platform::dxgi::IsDisplayFormat(DXGI_FORMAT_B8G8R8A8_UNORM));
  EXPECT_FALSE(platform::dxgi::IsDisplayFormat(DXGI_FORMAT_R32_FLOAT));
}

// Encodes one pixel and decodes it again with the same layout, so the result shows what the format
// keeps. It returns a value, which rules out the ASSERT macros; a refused layout is reported and
// the zeroed buffers are used.
SFloat4 RoundTrip(DXGI_FORMAT format, SFloat4 in) {
  const auto &layout = FormatInfo(format).layout;
  // Room for the largest pixel used here, four channels of 32 bits.
  BYTE bytes[16] = {};
  EXPECT_TRUE(EncodeChannelRow(layout, &in, 1, bytes));
  SFloat4 out{};
  EXPECT_TRUE(DecodeChannelRow(layout, bytes, 1, &out));
  return out;
}

// Runs one pixel per format through RoundTrip and compares it with the value that clamping,
// rounding and absent channels should leave.
TEST(D3D11Formats, ChannelCodecRoundTrips) {
  const struct {
    DXGI_FORMAT format;
    // For 11-11-10 floats, 65024 fits the 11-bit channels but not the 10-bit blue, whose largest
    // finite value is 64512, so that is what returns.
    SFloat4 in;
    // Channels that a format lacks read as 0 for colour and 1 for alpha. Normalised values are
    // rounded: SNORM 0.25 x 127 is 31.75 and is stored as 32, A8 0.6 x 255 is 153. The stencil
    // value drops its fraction, so 7.9 becomes 7.
    SFloat4 out;
    // An absolute limit for red and alpha; green and blue also get it scaled by the expected
    // value. At 0 all four must match exactly.
    float tolerance;
  } cases[] = {
      // Small floats keep their values to their precision; negatives give 0.
      {DXGI_FORMAT_R11G11B10_FLOAT,
       {1.0f, 0.5f, 65024.0f, 0.3f},
       {1.0f, 0.5f, 64512.0f, 1.0f},
       0.0f},
      {DXGI_FORMAT_R11G11B10_FLOAT,
       {-2.0f, 3.0e-5f, 0.1f, 0.0f},
       {0.0f, 3.0e-5f, 0.1f, 1.0f},
       2e-3f},
      // sRGB: linear 0.5 is stored as 188 and reads back near 0.5.
      {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB,
       {0.5f, 0.0f, 1.0f, 0.5f},
       {0.5f, 0.0f, 1.0f, 0.5f},
       4e-3f},
      // SNORM reads -128 as -1.
      {DXGI_FORMAT_R8G8_SNORM,
       {-1.0f, 0.25f, 0.0f, 0.0f},
       {-1.0f, 32.0f / 127.0f, 0.0f, 1.0f},
       1e-6f},
      {DXGI_FORMAT_R10G10B10_XR_BIAS_A2_UNORM,
       {0.0f, 1.0f, -0.5f, 1.0f},
       {0.0f, 1.0f, -0.5f, 1.0f},
       2e-3f},
      {DXGI_FORMAT_A8_UNORM,
       {0.3f, 0.3f, 0.3f, 0.6f},
       {0.0f, 0.0f, 0.0f, 153.0f / 255.0f},
       1e-6f},
      {DXGI_FORMAT_D24_UNORM_S8_UINT,
       {0.5f, 7.9f, 0.0f, 0.0f},
       {8388608.0f / 16777215.0f, 7.0f, 0.0f, 1.0f},
       1e-6f},
  };
  for (const auto &c : cases) {
    const SFloat4 got = RoundTrip(c.format, c.in);
    EXPECT_NEAR(got.r, c.out.r, c.tolerance) << c.format;
    // For an expected 0.1 and a tolerance of 0.002 the limit is 0.0002 + 0.002 = 0.0022.
    EXPECT_NEAR(got.g, c.out.g, c.tolerance * std::fabs(c.out.g) + c.tolerance)
        << c.format;
    EXPECT_NEAR(got.b, c.out.b, c.tolerance * std::fabs(c.out.b) + c.tolerance)
        << c.format;
    EXPECT_NEAR(got.a, c.out.a, c.tolerance) << c.format;
  }
  BYTE srgb[4];
  const SFloat4 half{0.5f, 0.5f, 0.5f, 0.5f};
  EncodeChannelRow(FormatInfo(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB).layout, &half, 1,
                   srgb);
  // The sRGB curve takes 0.5 to about 0.7354, and times 255 that is 187.5, stored as 188. Alpha
  // stays linear: 127.5 is stored as 128.
  EXPECT_EQ(srgb[0], 188);
  EXPECT_EQ(srgb[3], 128);
  // Formats without channels have no codec.
  SFloat4 none{};
  EXPECT_FALSE(EncodeChannelRow(FormatInfo(DXGI_FORMAT_BC1_UNORM).layout, &none,
                                1, srgb));
}

// Every stored value of a 16-bit channel decodes by its kind's rule and
// encodes back to itself; the channels of a pixel keep their places, and
// bits that no channel covers are written as 0.
TEST(D3D11Formats, EveryWordValueDecodesByItsRule) {
  const struct {
    DXGI_FORMAT format;
    // States the expected decoding on its own, without the codec, so that both have to agree.
    float (*rule)(std::uint16_t);
  } cases[] = {
      {DXGI_FORMAT_R16_UNORM,
       [](std::uint16_t v) { return float(double(v) / 65535.0); }},
      {DXGI_FORMAT_R16_SNORM,
       [](std::uint16_t v) {
         // Without the lower limit -32768 / 32767 would fall slightly below -1.
         return float(std::max(-1.0, double(std::int16_t(v)) / 32767.0));
       }},
      {DXGI_FORMAT_R16_UINT, [](std::uint16_t v) { return float(v); }},
      {DXGI_FORMAT_R16_SINT,
       [](std::uint16_t v) { return float(std::int16_t(v)); }},
      {DXGI_FORMAT_R16_FLOAT,
       [](std::uint16_t v) {
         Imath::half h;
         h.setBits(v);
         return float(h);
       }},
  };
  for (const auto &c : cases) {
    const auto &layout = FormatInfo(c.format).layout;
    // One pixel for each of the 65536 values, decoded and encoded as a single row, so the codec's
    // handling of long rows is tested as well.
    std::vector<std::uint16_t> stored(65536);
    for (std::size_t v = 0; v < stored.size(); ++v)
      stored[v] = std::uint16_t(v);
    std::vector<SFloat4> decoded(stored.size());
    ASSERT_TRUE(DecodeChannelRow(layout,
                                 reinterpret_cast<const BYTE *>(stored.data()),
                                 stored.size(), decoded.data()));
    std::vector<std::uint16_t> encoded(stored.size());
    ASSERT_TRUE(EncodeChannelRow(layout, decoded.data(), decoded.size(),
                                 reinterpret_cast<BYTE *>(encoded.data())));
    unsigned wrong = 0, changed = 0;
    for (std::size_t v = 0; v < stored.size(); ++v) {
      const float expected = c.rule(stored[v]);
      const SFloat4 &got = decoded[v];
      // Compares bits, which also tells -0 from 0. A NaN is only required to stay a NaN, as its
      // bits may differ.
      const bool same = std::isnan(expected)
                            ? std::isnan(got.r)
                            : std::memcmp(&got.r, &expected, 4) == 0;
      // The formats in this list have one channel, so green, blue and alpha must read as 0, 0 and
      // 1. Mistakes are counted and checked once per format, which keeps a broken rule from
      // printing thousands of failures.
      wrong += same && got.g == 0.0f && got.b == 0.0f && got.a == 1.0f ? 0 : 1;
      // SNORM's -32768 reads as -1, which is stored as -32767; a NaN half
      // keeps being a NaN.
      const bool snormLowest =
          c.format == DXGI_FORMAT_R16_SNORM && stored[v] == 0x8000;
      changed += encoded[v] == stored[v] || snormLowest || std::isnan(expected)
                     ? 0
                     : 1;
    }
    EXPECT_EQ(wrong, 0u) << c.format;
    EXPECT_EQ(changed, 0u) << c.format;
  }

  // Four channels of 16 bits and of 32 bits, and a pixel with padding.
  const SFloat4 in{0.25f, -3.0f, 1.0f, 0.75f};
  std::uint16_t rgba16[4];
  ASSERT_TRUE(
      EncodeChannelRow(FormatInfo(DXGI_FORMAT_R16G16B16A16_UNORM).layout, &in,
                       1, reinterpret_cast<BYTE *>(rgba16)));
  // 0.25 x 65535 is 16383.75 and rounds up to 16384; -3 is clamped to 0; 0.75 x 65535 is 49151.25
  // and rounds down to 49151.
  EXPECT_EQ(rgba16[0], 16384);
  EXPECT_EQ(rgba16[1], 0);
  EXPECT_EQ(rgba16[2], 65535);
  EXPECT_EQ(rgba16[3], 49151);
  for (const DXGI_FORMAT format :
       {DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R32G32B32A32_SINT}) {
    const SFloat4 out = RoundTrip(format, in);
    // The integer format loses the fraction of 0.25, while -3 and 1 are whole and pass through
    // both formats. Neither is clamped to the range 0 to 1.
    EXPECT_EQ(out.r, format == DXGI_FORMAT_R32G32B32A32_SINT ? 0.0f : 0.25f);
    EXPECT_EQ(out.g, -3.0f);
    EXPECT_EQ(out.b, 1.0f);
  }
  // Filled with 9 so that the 0 expected in the unused last byte must have been written.
  BYTE bgrx[4] = {9, 9, 9, 9};
  ASSERT_TRUE(EncodeChannelRow(FormatInfo(DXGI_FORMAT_B8G8R8X8_UNORM).layout,
                               &in, 1, bgrx));
  // Blue comes first in memory: 1 gives 255, green -3 gives 0 and red 0.25 x 255 = 63.75 gives 64.
  EXPECT_EQ(bgrx[0], 255);
  EXPECT_EQ(bgrx[1], 0);
  EXPECT_EQ(bgrx[2], 64);
  EXPECT_EQ(bgrx[3], 0);
}

// The one-pass 2 x 2 filter of the mips gives, byte for byte, what decoding
// two rows, summing each block's channels in order, dividing by 4 and
// encoding gives: for 1 to 4 channels of 8 and 16 bits and of floats, over
// random bytes (float rows also hold NaN, infinities, negatives and values
// above 1). Layouts without the pass are refused.
TEST(D3D11Formats, AveragedRowPairsMatchTheDecodedRoute) {
  // The fixed seed repeats the same sequence in every run, so a mismatch can be reproduced.
  std::mt19937 random(117);
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            -0.0f,
                            -2.5f,
                            1.0f,
                            1.5f,
                            0.9999999f};
  // An odd count that is no multiple of 4 either, so code that works on groups of pixels also has
  // a remainder to handle.
  constexpr std::size_t kCount = 67; // output pixels of a row
  for (const DXGI_FORMAT format :
       {DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8G8_UNORM,
        DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R16_UNORM,
        DXGI_FORMAT_R16G16_UNORM, DXGI_FORMAT_R16G16B16A16_UNORM,
        DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32G32_FLOAT,
        DXGI_FORMAT_R32G32B32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT}) {
    const auto &layout = FormatInfo(format).layout;
    const std::size_t pixel = layout.bytes;
    // Two rows of 2 x 67 = 134 input pixels, one after the other; for R8 that is 268 bytes.
    std::vector<BYTE> rows(2 * 2 * kCount * pixel);
    for (BYTE &b : rows)
      b = BYTE(random());
    // Plain random bytes would make floats of wildly different sizes, so float rows are refilled
    // with values from -2 to just under 6. The first channel's kind stands for the whole layout,
    // as the channels of these formats are alike.
    if (layout.channels[0].kind == platform::detail::CK_FLOAT)
      for (std::size_t i = 0; i < rows.size() / 4; ++i) {
        float value = std::ldexp(float(random() % 2000) / 1000.0f - 0.5f,
                                 int(random() % 5) - 2);
        // Every seventh float is a special value, taken in turn: index 0 is the NaN, 7 the
        // infinity, and 56 starts over with the NaN.
        if (i % 7 == 0)
          value = specials[(i / 7) % std::size(specials)];
        std::memcpy(&rows[4 * i], &value, 4);
      }
    const BYTE *upper = rows.data();
    // The lower row starts after the 2 x kCount pixels of the upper one.
    const BYTE *lower = upper + 2 * kCount * pixel;

    std::vector<SFloat4> above(2 * kCount), below(2 * kCount), mean(kCount);
    ASSERT_TRUE(DecodeChannelRow(layout, upper, 2 * kCount, above.data()));
    ASSERT_TRUE(DecodeChannelRow(layout, lower, 2 * kCount, below.data()));
    for (std::size_t x = 0; x < kCount; ++x) {
      const SFloat4 &p0 = above[2 * x], &p1 = above[2 * x + 1];
      const SFloat4 &p2 = below[2 * x], &p3 = below[2 * x + 1];
      // The order is part of the expected result, since float addition rounds at each step: upper
      // left, upper right, lower left, lower right. Starting from 0 also matters, because it turns
      // a sum of four -0 values into +0.
      mean[x] = {(((0.0f + p0.r) + p1.r + p2.r) + p3.r) / 4.0f,
                 (((0.0f + p0.g) + p1.g + p2.g) + p3.g) / 4.0f,
                 (((0.0f + p0.b) + p1.b + p2.b) + p3.b) / 4.0f,
                 (((0.0f + p0.a) + p1.a + p2.a) + p3.a) / 4.0f};
    }
    // The output is prefilled with a pattern, so pixels that the filter fails to write are likely
    // to show as a difference.
    std::vector<BYTE> expected(kCount * pixel), got(kCount * pixel, 0xCD);
    ASSERT_TRUE(EncodeChannelRow(layout, mean.data(), kCount, expected.data()));
    ASSERT_TRUE(AverageRowPairs(layout, upper, lower, kCount, got.data()))
        << format;
    // Comparing bytes also covers NaN results, which would never be equal as floats.
    EXPECT_EQ(got, expected) << format;
  }
  BYTE out[16] = {};
  const BYTE in[64] = {};
  // These layouts must return false, which tells a caller to take the decoding route instead.
  // Swapped channels, the sRGB curve, half floats, packed bits and blocks are each represented
  // once.
  for (const DXGI_FORMAT format :
       {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_B8G8R8A8_UNORM,
        DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R10G10B10A2_UNORM,
        DXGI_FORMAT_BC1_UNORM})
    EXPECT_FALSE(
        AverageRowPairs(FormatInfo(format).layout, in, in + 32, 1, out))
        << format;
}

} // namespace
