// MipFilters2DTest.cpp: the own 2D mip filters on four-float chains, whose
// expected values follow each filter's order of operations to the bit.
#include "d3d11/MipFilters2D.h"

#include "d3d11/ResamplingTables.h"

#include "tests/d3d11/MipTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace miptest;

namespace {

// Reads texel x of row y of a four-float level.
struct SLevel {
  const MipImage *image;
  SFloat4Pixel operator()(std::uint64_t x, std::uint64_t y) const {
    return PixelAt(*image, x, y);
  }
};

SLevel Level(const MipImageSet &chain, std::uint64_t level,
             std::uint64_t item = 0) {
  return {chain.FindImage(level, item, 0)};
}

TEST(MipFilters2D, BoxAddsEachTwoByTwoBlockInOrder) {
  const std::uint64_t sizes[][2] = {{4, 1}, {1, 4}, {4, 4}, {8, 2}};
  for (const auto &size : sizes) {
    SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
    MipImageSet chain;
    MakeFloatChain(chain, size[0], size[1]);
    const std::uint64_t levels = chain.GetDesc().mipLevels;
    ASSERT_EQ(FilterLevelsBox2D(levels, 0, chain, 0), S_OK);
    for (std::uint64_t level = 1; level < levels; ++level) {
      const SLevel source = Level(chain, level - 1);
      const SLevel target = Level(chain, level);
      const std::uint64_t w = source.image->width, h = source.image->height;
      for (std::uint64_t y = 0; y < target.image->height; ++y)
        for (std::uint64_t x = 0; x < target.image->width; ++x) {
          // Row B is row A when the source is one row high, column q is
          // column p when it is one column wide.
          const std::uint64_t a = 2 * y, b = h > 1 ? 2 * y + 1 : 2 * y;
          const std::uint64_t p = 2 * x, q = w > 1 ? 2 * x + 1 : 2 * x;
          const SFloat4Pixel expected =
              Scale(Add(Add(Add(source(p, a), source(p, b)), source(q, a)),
                        source(q, b)),
                    0.25f);
          EXPECT_TRUE(SamePixel(target(x, y), expected))
              << "level " << level << " at " << x << ", " << y;
        }
    }
  }
}

TEST(MipFilters2D, BoxRefusesSizesThatAreNotPowersOfTwo) {
  for (const auto &size : {std::pair<int, int>{6, 4}, {4, 6}, {3, 1}}) {
    MipImageSet chain;
    MakeFloatChain(chain, size.first, size.second);
    EXPECT_EQ(FilterLevelsBox2D(chain.GetDesc().mipLevels, 0, chain, 0),
              E_FAIL);
  }
}

TEST(MipFilters2D, PointTakesTexelsInSixteenSixteenSteps) {
  MipImageSet chain;
  MakeFloatChain(chain, 5, 5);
  ASSERT_EQ(FilterLevelsPoint2D(3, chain, 0), S_OK);
  // Step 2.5: columns and rows 0 and 2.
  for (std::uint64_t y = 0; y < 2; ++y)
    for (std::uint64_t x = 0; x < 2; ++x)
      EXPECT_TRUE(SamePixel(Level(chain, 1)(x, y), Texel(2 * x, 2 * y)));
  EXPECT_TRUE(SamePixel(Level(chain, 2)(0, 0), Texel(0, 0)));

  MipImageSet row;
  MakeFloatChain(row, 7, 1);
  ASSERT_EQ(FilterLevelsPoint2D(2, row, 0), S_OK);
  // 7 to 3: step 7/3 in 16.16 (152917) reaches columns 0, 2 and 4.
  for (std::uint64_t x = 0; x < 3; ++x)
    EXPECT_TRUE(SamePixel(Level(row, 1)(x, 0), Texel(2 * x, 0)));

  // Positions past 2^32 in 16.16: 70000 * 65536 needs 64 bits.
  MipImageSet wide;
  MakeFloatChain(wide, 70000, 1, 2);
  ASSERT_EQ(FilterLevelsPoint2D(2, wide, 0), S_OK);
  for (std::uint64_t x : {0u, 32767u, 32768u, 34999u})
    EXPECT_TRUE(SamePixel(Level(wide, 1)(x, 0), Texel(2 * x, 0))) << x;
}

TEST(MipFilters2D, LinearWithoutWrapTakesBlockMeans) {
  MipImageSet chain;
  MakeFloatChain(chain, 4, 4);
  ASSERT_EQ(FilterLevelsLinear2D(3, 0, chain, 0), S_OK);
  const SLevel source = Level(chain, 0);
  for (std::uint64_t y = 0; y < 2; ++y)
    for (std::uint64_t x = 0; x < 2; ++x) {
      auto lerp = [&](std::uint64_t row) {
        return Add(Scale(source(2 * x, row), 0.5f),
                   Scale(source(2 * x + 1, row), 0.5f));
      };
      const SFloat4Pixel expected =
          Add(Scale(lerp(2 * y), 0.5f), Scale(lerp(2 * y + 1), 0.5f));
      EXPECT_TRUE(SamePixel(Level(chain, 1)(x, y), expected));
    }
}

TEST(MipFilters2D, CubicBlendsTheTapsOfEachEdgeMode) {
  struct SCase {
    const char *what;
    MipFilterFlags flags;
    std::uint64_t taps[4]; // of target 0 along both axes
  } cases[] = {
      {"clamp", 0, {0, 0, 1, 2}},
      {"mirror", MIP_FILTER_MIRROR_U | MIP_FILTER_MIRROR_V, {0, 0, 1, 2}},
      {"wrap", MIP_FILTER_WRAP_U | MIP_FILTER_WRAP_V, {3, 0, 1, 2}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.what);
    MipImageSet chain;
    MakeFloatChain(chain, 4, 4);
    ASSERT_EQ(FilterLevelsCubic2D(2, c.flags, chain, 0), S_OK);
    const SLevel source = Level(chain, 0);
    SFloat4Pixel rows[4];
    for (int k = 0; k < 4; ++k)
      rows[k] = CubicBlend(
          source(c.taps[0], c.taps[k]), source(c.taps[1], c.taps[k]),
          source(c.taps[2], c.taps[k]), source(c.taps[3], c.taps[k]), 0.5f);
    EXPECT_TRUE(
        SamePixel(Level(chain, 1)(0, 0),
                  CubicBlend(rows[0], rows[1], rows[2], rows[3], 0.5f)));
  }
}

TEST(MipFilters2D, TriangleSumsWeightedTexelsInSourceOrder) {
  MipImageSet chain;
  MakeFloatChain(chain, 4, 4);
  ASSERT_EQ(FilterLevelsTriangle2D(3, 0, chain, 0), S_OK);
  const SLevel source = Level(chain, 0);
  // Weights of source 0, 1, 2 into target 0, and of 1, 2, 3 into target 1.
  const float low[3] = {0.5f, 0.4375f, 0.0625f};
  const float high[3] = {0.0625f, 0.4375f, 0.5f};
  for (std::uint64_t ty = 0; ty < 2; ++ty)
    for (std::uint64_t tx = 0; tx < 2; ++tx) {
      const float *wy = ty == 0 ? low : high;
      const float *wx = tx == 0 ? low : high;
      SFloat4Pixel sum{};
      for (std::uint64_t y = 0; y < 3; ++y)
        for (std::uint64_t x = 0; x < 3; ++x)
          sum = Add(sum, Scale(source(tx + x, ty + y), wy[y] * wx[x]));
      EXPECT_TRUE(SamePixel(Level(chain, 1)(tx, ty), sum)) << tx << ", " << ty;
    }
  // 2 to 1: half of each.
  const SLevel level1 = Level(chain, 1);
  SFloat4Pixel sum{};
  for (std::uint64_t y = 0; y < 2; ++y)
    for (std::uint64_t x = 0; x < 2; ++x)
      sum = Add(sum, Scale(level1(x, y), 0.5f * 0.5f));
  EXPECT_TRUE(SamePixel(Level(chain, 2)(0, 0), sum));
}

// The alpha of R10G10B10A2 targets of the triangle filter is raised by 0.1
// before it is truncated to two bits; other formats are written as summed.
TEST(MipFilters2D, TriangleRaisesTenBitTargetAlpha) {
  // Alpha 1 at (0, 0) and 1/3 at (1, 0): level-1 (0, 0) sums to
  // 0.25 + 0.21875 / 3, or 0.96875 in integer units.
  struct SCase {
    unsigned format;
    std::uint32_t alpha; // stored alpha of level-1 texel (0, 0)
  } cases[] = {{DXGI_FORMAT_R10G10B10A2_UNORM, 1},
               {DXGI_FORMAT_R10G10B10A2_UINT, 1}};
  for (const SCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format);
    MipImageSet chain;
    ASSERT_EQ(chain.Create2D(static_cast<DXGI_FORMAT>(c.format), 4, 4, 1, 2, 0),
              S_OK);
    const MipImage &top = *chain.FindImage(0, 0, 0);
    std::memset(top.pixels, 0, top.slicePitch);
    const std::uint32_t texels[2] = {3u << 30, 1u << 30};
    std::memcpy(top.pixels, texels, sizeof texels);
    ASSERT_EQ(FilterLevelsTriangle2D(2, 0, chain, 0), S_OK);
    std::uint32_t result[2];
    std::memcpy(result, chain.FindImage(1, 0, 0)->pixels, sizeof result);
    EXPECT_EQ(result[0] >> 30, c.alpha);
    EXPECT_EQ(result[1] >> 30, 0u); // 0.0625 * 0.5 / 3 + 0.1 stays below 1/3
  }
  MipImageSet plain;
  ASSERT_EQ(plain.Create2D(DXGI_FORMAT_R32G32B32A32_FLOAT, 4, 4, 1, 2, 0),
            S_OK);
  WriteImage(*plain.FindImage(0, 0, 0), [](std::uint64_t x, std::uint64_t y) {
    const float alpha = y != 0 || x > 1 ? 0.0f : x == 0 ? 1.0f : 1 / 3.0f;
    return SFloat4Pixel{0, 0, 0, alpha};
  });
  ASSERT_EQ(FilterLevelsTriangle2D(2, 0, plain, 0), S_OK);
  const float expected =
      (0.0f + 1.0f * (0.5f * 0.5f)) + (1 / 3.0f) * (0.5f * 0.4375f);
  EXPECT_EQ(Level(plain, 1)(0, 0).a, expected);
}

// Rows whose buffer is kept from the level before stay out of the pool
// while they accumulate, so wrapping on tall images keeps every
// contribution: a constant image stays constant at every level.
TEST(MipFilters2D, TriangleWrapKeepsEveryContribution) {
  for (std::uint64_t height : {10u, 16u, 40u, 67u}) {
    SCOPED_TRACE(testing::Message() << "height " << height);
    MipImageSet chain;
    ASSERT_EQ(
        chain.Create2D(DXGI_FORMAT_R32G32B32A32_FLOAT, 3, height, 1, 0, 0),
        S_OK);
    WriteImage(*chain.FindImage(0, 0, 0), [](std::uint64_t, std::uint64_t) {
      return SFloat4Pixel{0.5f, 0.25f, 1.0f, 1.0f};
    });
    const std::uint64_t levels = chain.GetDesc().mipLevels;
    ASSERT_EQ(FilterLevelsTriangle2D(levels, MIP_FILTER_WRAP, chain, 0), S_OK);
    for (std::uint64_t level = 1; level < levels; ++level)
      for (const SFloat4Pixel &pixel :
           ReadImage(*chain.FindImage(level, 0, 0))) {
        ASSERT_NEAR(pixel.r, 0.5f, 1e-4) << "level " << level;
        ASSERT_NEAR(pixel.g, 0.25f, 1e-4) << "level " << level;
        ASSERT_NEAR(pixel.a, 1.0f, 1e-4) << "level " << level;
      }
  }
}

// Box, linear, cubic and triangle average in linear light when the format
// or the flags ask for sRGB; point copies texels as stored.
TEST(MipFilters2D, SrgbDataIsAveragedInLinearLight) {
  struct SCase {
    const char *what;
    DXGI_FORMAT format;
    MipFilterFlags flags;
    std::uint8_t mean; // of a black and a white texel
  } cases[] = {
      {"sRGB format", DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 0, 188},
      {"sRGB flags", DXGI_FORMAT_R8G8B8A8_UNORM, MIP_FILTER_SRGB, 188},
      {"linear data", DXGI_FORMAT_R8G8B8A8_UNORM, 0, 128},
  };
  using Filter =
      HRESULT (*)(std::uint64_t, MipFilterFlags, MipImageSet &, std::uint64_t);
  const Filter filters[] = {FilterLevelsBox2D, FilterLevelsLinear2D,
                            FilterLevelsCubic2D, FilterLevelsTriangle2D};
  for (const SCase &c : cases)
    for (Filter filter : filters) {
      SCOPED_TRACE(c.what);
      MipImageSet chain;
      ASSERT_EQ(chain.Create2D(c.format, 2, 1, 1, 0, 0), S_OK);
      const std::uint8_t texels[8] = {0, 0, 0, 255, 255, 255, 255, 255};
      std::memcpy(chain.FindImage(0, 0, 0)->pixels, texels, sizeof texels);
      ASSERT_EQ(filter(2, c.flags, chain, 0), S_OK);
      const std::uint8_t *mean = chain.FindImage(1, 0, 0)->pixels;
      // The cubic blend of 0 and 1 lands a rounding step below 0.5.
      EXPECT_NEAR(mean[0], c.mean, 1);
      EXPECT_EQ(mean[3], 255);
    }
}

TEST(MipFilters2D, MissingImagesAreRefused) {
  MipImageSet empty;
  EXPECT_EQ(FilterLevelsPoint2D(2, empty, 0), E_INVALIDARG);
  EXPECT_EQ(FilterLevelsBox2D(2, 0, empty, 0), E_INVALIDARG);
  EXPECT_EQ(FilterLevelsLinear2D(2, 0, empty, 0), E_INVALIDARG);
  EXPECT_EQ(FilterLevelsCubic2D(2, 0, empty, 0), E_INVALIDARG);
  EXPECT_EQ(FilterLevelsTriangle2D(2, 0, empty, 0), E_INVALIDARG);

  MipImageSet chain;
  MakeFloatChain(chain, 4, 4);
  EXPECT_EQ(FilterLevelsPoint2D(3, chain, 1), E_POINTER);
  EXPECT_EQ(FilterLevelsBox2D(4, 0, chain, 0), E_POINTER);
  EXPECT_EQ(FilterLevelsLinear2D(3, 0, chain, 1), E_POINTER);
  EXPECT_EQ(FilterLevelsCubic2D(3, 0, chain, 1), E_POINTER);
  EXPECT_EQ(FilterLevelsTriangle2D(3, 0, chain, 1), E_POINTER);
}

TEST(MipFilters2D, UnencodableRowsFail) {
  // BC1 rows neither decode nor encode.
  MipImageSet chain;
  ASSERT_EQ(chain.Create2D(DXGI_FORMAT_BC1_UNORM, 8, 8, 1, 0, 0), S_OK);
  EXPECT_EQ(FilterLevelsBox2D(2, 0, chain, 0), E_FAIL);
  EXPECT_EQ(FilterLevelsPoint2D(2, chain, 0), E_FAIL);
  EXPECT_EQ(FilterLevelsTriangle2D(2, 0, chain, 0), E_FAIL);
}

} // namespace
