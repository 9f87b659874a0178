// ScanlineColourSpaceTest.cpp: which formats the linear row codecs convert
// between sRGB and linear light, and the WIC factory version flag.
#include "d3d11/PackedFloat.h"
#include "d3d11/ScanlineCodec.h"

#include "tests/d3d11/CodecTestSupport.h"

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace codectest;

namespace {

// Checks when the linear row codecs convert between sRGB and linear light by comparing them with
// the plain codecs. RuleOf sorts a format number into a rule, Converts combines that rule with the
// flag word and the bit for the direction, and the two loop tests apply the transfer themselves
// wherever the answer is yes. Plain decoding or encoding of the same data supplies the expected
// result, so a mismatch points at the decision and not at the texel layout. The last test drives a
// process-wide flag and puts it back.
enum class ESrgbRule { Forced, Kept, Never };

// Formats whose rows may hold sRGB data: the caller's bits decide.
const unsigned kKeptFormats[] = {
    DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R32G32B32_FLOAT,
    DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_UNORM,
    DXGI_FORMAT_R32G32_FLOAT,       DXGI_FORMAT_R10G10B10A2_UNORM,
    DXGI_FORMAT_R11G11B10_FLOAT,    DXGI_FORMAT_R8G8B8A8_UNORM,
    DXGI_FORMAT_R16G16_FLOAT,       DXGI_FORMAT_R16G16_UNORM,
    DXGI_FORMAT_R32_FLOAT,          DXGI_FORMAT_R8G8_UNORM,
    DXGI_FORMAT_R16_FLOAT,          DXGI_FORMAT_R16_UNORM,
    DXGI_FORMAT_R8_UNORM,           DXGI_FORMAT_R9G9B9E5_SHAREDEXP,
    DXGI_FORMAT_R8G8_B8G8_UNORM,    DXGI_FORMAT_G8R8_G8B8_UNORM,
    DXGI_FORMAT_B5G6R5_UNORM,       DXGI_FORMAT_B5G5R5A1_UNORM,
    DXGI_FORMAT_B8G8R8A8_UNORM,     DXGI_FORMAT_B8G8R8X8_UNORM,
    DXGI_FORMAT_B4G4R4A4_UNORM,
};
// Pins the length of the list, so that a format added or dropped by accident stops the build until
// the number is changed too.
static_assert(std::size(kKeptFormats) == 23);

// Takes a plain number because the loops also pass values that name no format. A format in neither
// list falls through to Never, as the integer, SNORM and depth formats do, and then no flag word
// may make it convert.
ESrgbRule RuleOf(unsigned format) {
  if (format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB ||
      format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB ||
      format == DXGI_FORMAT_B8G8R8X8_UNORM_SRGB)
    return ESrgbRule::Forced;
  if (std::find(std::begin(kKeptFormats), std::end(kKeptFormats), format) !=
      std::end(kKeptFormats))
    return ESrgbRule::Kept;
  return ESrgbRule::Never;
}

// The caller picks the direction through `bit`: MIP_FILTER_SRGB_IN for decoding,
// MIP_FILTER_SRGB_OUT for encoding. A Kept format with flags MIP_FILTER_SRGB_OUT therefore
// converts when encoding but not when decoding.
bool Converts(ESrgbRule rule, MipFilterFlags flags, MipFilterFlags bit) {
  return rule == ESrgbRule::Forced ||
         (rule == ESrgbRule::Kept && (flags & bit) != 0);
}

DXGI_FORMAT SpaceFormat(unsigned value) {
  return static_cast<DXGI_FORMAT>(value);
}

// Every format from 0 to 130: decoding converts to linear light exactly
// when the rule and MIP_FILTER_SRGB_IN say so.
TEST(ScanlineColourSpace, DecodeDecisionOverAllFormats) {
  // 0x3A bytes give mid-range values in every colour format, which the
  // transfer changes.
  const std::vector<std::uint8_t> row(32, 0x3A);
  // Neither bit, each bit alone, and all bits set; the last shows that unrelated bits do not upset
  // the decision.
  const MipFilterFlags flagWords[] = {0, MIP_FILTER_SRGB_IN,
                                      MIP_FILTER_SRGB_OUT, 0xFFFFFFFFu};
  unsigned supported = 0;
  for (unsigned format = 0; format <= 130; ++format) {
    SCOPED_TRACE(::testing::Message() << "format " << format);
    SFloat4Pixel plain[2] = {};
    // Plain decoding settles which formats are supported, and the linear decoder must refuse the
    // same ones.
    if (!DecodePixelRow(plain, 2, row.data(), row.size(),
                        SpaceFormat(format))) {
      SFloat4Pixel out[2] = {};
      EXPECT_FALSE(DecodePixelRowLinear(out, 2, row.data(), row.size(),
                                        SpaceFormat(format), MIP_FILTER_SRGB));
      continue;
    }
    ++supported;
    const ESrgbRule rule = RuleOf(format);
    const SFloat4Pixel converted[2] = {SrgbToLinear(plain[0]),
                                       SrgbToLinear(plain[1])};
    if (rule != ESrgbRule::Never) {
      // Had the transfer left the pixel as it was, the comparisons below would pass whatever the
      // decoder decided.
      ASSERT_FALSE(SamePixel(converted[0], plain[0])) << "input too weak";
    }
    for (MipFilterFlags flags : flagWords) {
      SFloat4Pixel out[2] = {};
      ASSERT_TRUE(DecodePixelRowLinear(out, 2, row.data(), row.size(),
                                       SpaceFormat(format), flags));
      const bool convert = Converts(rule, flags, MIP_FILTER_SRGB_IN);
      for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(SamePixel(out[i], convert ? converted[i] : plain[i]))
            << "flags " << std::hex << flags;
    }
  }
  // Without this count the loop could pass by skipping formats that plain decoding had stopped
  // accepting.
  EXPECT_EQ(supported, 72u);
}

// Encoding converts the caller's pixels to sRGB in place exactly when the
// rule and MIP_FILTER_SRGB_OUT say so, then writes what plain encoding
// writes for the converted pixels.
TEST(ScanlineColourSpace, EncodeDecisionOverAllFormats) {
  const SFloat4Pixel linear[2] = {Px(0.5f, 0.25f, 0.75f, 0.5f),
                                  Px(0.2f, 0.9f, 0.05f, 1)};
  const MipFilterFlags flagWords[] = {0, MIP_FILTER_SRGB_IN,
                                      MIP_FILTER_SRGB_OUT, 0xFFFFFFFFu};
  for (unsigned format = 0; format <= 130; ++format) {
    for (MipFilterFlags flags : flagWords) {
      SCOPED_TRACE(::testing::Message()
                   << "format " << format << ", flags " << std::hex << flags);
      const bool convert = Converts(RuleOf(format), flags, MIP_FILTER_SRGB_OUT);
      // The encoder converts in place, so each flag word needs a fresh copy; a reused one could
      // already be in sRGB.
      SFloat4Pixel pixels[2] = {linear[0], linear[1]};
      const SFloat4Pixel expected[2] = {
          convert ? LinearToSrgb(linear[0]) : linear[0],
          convert ? LinearToSrgb(linear[1]) : linear[1]};
      std::uint8_t actualRow[32] = {};
      std::uint8_t expectedRow[32] = {};
      const bool result =
          EncodePixelRowLinear(actualRow, sizeof actualRow, SpaceFormat(format),
                               pixels, 2, flags, 0.0f);
      // No format is skipped here: where one cannot be encoded, both calls must return false and
      // leave equal rows.
      EXPECT_EQ(result, EncodePixelRow(expectedRow, sizeof expectedRow,
                                       SpaceFormat(format), expected, 2, 0.0f));
      EXPECT_TRUE(std::equal(std::begin(actualRow), std::end(actualRow),
                             std::begin(expectedRow)));
      for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(SamePixel(pixels[i], expected[i])) << "pixel " << i;
    }
  }
}

// The four-byte row holds one texel but the count is 2. The second entry gets no texel, yet is
// still converted from what it held before, while the third, past the count, is left alone. The
// flags are 0, so the conversion comes from the Forced rule.
TEST(ScanlineColourSpace, DecodeConvertsEveryEntryOfTheCount) {
  const std::uint8_t texel[4] = {255, 128, 0, 64};
  SFloat4Pixel out[3] = {Px(0, 0, 0, 0), Px(0.5f, 0.5f, 0.5f, 0.25f),
                         Px(kUntouched, 0, 0, 0)};
  ASSERT_TRUE(DecodePixelRowLinear(out, 2, texel, sizeof texel,
                                   DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 0));
  EXPECT_TRUE(SamePixel(
      out[0], SrgbToLinear(Px(1, 128 * (1.0f / 255), 0, 64 * (1.0f / 255)))));
  EXPECT_TRUE(SamePixel(out[1], SrgbToLinear(Px(0.5f, 0.5f, 0.5f, 0.25f))));
  EXPECT_EQ(Bits(out[2].r), Bits(kUntouched));

  // A row that does not decode converts nothing.
  SFloat4Pixel kept[1] = {Px(0.5f, 0.5f, 0.5f, 1)};
  // Three bytes are less than one four-byte texel, so decoding fails before the transfer is
  // reached.
  EXPECT_FALSE(DecodePixelRowLinear(kept, 1, texel, 3,
                                    DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 0));
  EXPECT_TRUE(SamePixel(kept[0], Px(0.5f, 0.5f, 0.5f, 1)));
}

TEST(ScanlineColourSpace, WicFactoryVersion2Flag) {
  // False until an imaging factory is made, which cases run before this one
  // in the same process may have done.
  const bool before = g_wicFactoryVersion2;
  // With a live factory the flag may hold either value, so the starting state is checked just when
  // the count is 0.
  if (platform::testing::LiveWicObjects(platform::testing::WO_FACTORY) == 0) {
    EXPECT_FALSE(IsWicFactoryVersion2());
  }
  g_wicFactoryVersion2 = true;
  EXPECT_TRUE(IsWicFactoryVersion2());
  g_wicFactoryVersion2 = false;
  EXPECT_FALSE(IsWicFactoryVersion2());
  // Restores the shared flag for tests that run later in the process. The checks above are EXPECT
  // and not ASSERT, so a failed one still reaches this line.
  g_wicFactoryVersion2 = before;
}

} // namespace
