// MipFilters3DTest.cpp: the own volume mip filters on four-float chains,
// across slices while the depth is above 1 and as the 2D filters after.
#include "d3d11/MipFilters3D.h"

#include "d3d11/MipFilters2D.h"
#include "d3d11/ResamplingTables.h"

#include "tests/d3d11/MipTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

using namespace miptest;

namespace {

// Reads texel (x, y) of slice z of a four-float volume level.
struct SVolume {
  // The chain is borrowed, so it must outlive this reader, and a pixel is copied out at each call,
  // not cached.
  const MipImageSet *chain;
  std::uint64_t level;
  SFloat4Pixel operator()(std::uint64_t x, std::uint64_t y,
                          std::uint64_t z) const {
    // The result of FindImage is dereferenced unchecked, so level and z must exist in the chain. A
    // slice past the depth of its level has no image: a volume four slices deep has only slices 0
    // and 1 at level 1.
    return PixelAt(*chain->FindImage(level, 0, z), x, y);
  }
};

// Each level is recomputed from the stored level before it, not from level 0, so the expected
// values start from the same rounded floats as the filter and a mismatch points at the level that
// caused it.
TEST(MipFilters3D, BoxAddsEachBlockInOrder) {
  // The sizes make the axes reach 1 at different times. 4x4x2 goes to 2x2x1 and then 1x1x1, so its
  // last step averages within one slice, while 2x2x8 goes to 1x1x4, 1x1x2 and 1x1x1, with only the
  // depth left to halve.
  const std::uint64_t sizes[][3] = {{4, 4, 4}, {4, 4, 2}, {4, 1, 2}, {2, 2, 8}};
  for (const auto &size : sizes) {
    SCOPED_TRACE(testing::Message()
                 << size[0] << "x" << size[1] << "x" << size[2]);
    MipImageSet chain;
    MakeFloatVolume(chain, size[0], size[1], size[2]);
    const std::uint64_t levels = chain.GetDesc().mipLevels;
    ASSERT_EQ(FilterLevelsBox3D(size[2], levels, 0, chain), S_OK);
    std::uint64_t w = size[0], h = size[1], d = size[2];
    for (std::uint64_t level = 1; level < levels; ++level) {
      const SVolume source{&chain, level - 1}, target{&chain, level};
      const std::uint64_t nw = std::max<std::uint64_t>(w / 2, 1);
      const std::uint64_t nh = std::max<std::uint64_t>(h / 2, 1);
      const std::uint64_t nd = std::max<std::uint64_t>(d / 2, 1);
      for (std::uint64_t s = 0; s < nd; ++s)
        for (std::uint64_t y = 0; y < nh; ++y)
          for (std::uint64_t x = 0; x < nw; ++x) {
            // On an axis of size 1 both taps name index 0, so that texel is counted twice and the
            // fixed factors 0.125 and 0.25 still give an average.
            const std::uint64_t p = 2 * x, q = w > 1 ? p + 1 : p;
            const std::uint64_t r0 = 2 * y, r1 = h > 1 ? r0 + 1 : r0;
            SFloat4Pixel expected;
            if (d > 1) {
              const std::uint64_t a = 2 * s, b = std::min(a + 1, d - 1);
              // Float addition is not associative, so the eight texels are added in a fixed order:
              // slice a before slice b, and within a slice column p before q, each with row r0
              // before r1. Regrouping the sum can change its last bits.
              SFloat4Pixel sum = Add(source(p, r0, a), source(p, r1, a));
              sum = Add(sum, source(q, r0, a));
              sum = Add(sum, source(q, r1, a));
              sum = Add(sum, source(p, r0, b));
              sum = Add(sum, source(p, r1, b));
              sum = Add(sum, source(q, r0, b));
              sum = Add(sum, source(q, r1, b));
              expected = Scale(sum, 0.125f);
            } else {
              // With one slice left only four texels take part, in the same column-first order, so
              // the factor is 0.25.
              expected = Scale(Add(Add(Add(source(p, r0, 0), source(p, r1, 0)),
                                       source(q, r0, 0)),
                                   source(q, r1, 0)),
                               0.25f);
            }
            EXPECT_TRUE(SamePixel(target(x, y, s), expected))
                << "level " << level << " at " << x << ", " << y << ", " << s;
          }
      // The sizes move on only after the whole level is compared, because w, h and d describe the
      // source level throughout the loops above.
      w = nw;
      h = nh;
      d = nd;
    }
  }
}

TEST(MipFilters3D, BoxRefusesSizesThatAreNotPowersOfTwo) {
  MipImageSet chain;
  // Width and height are powers of two, so the depth of 3 is the only reason for the refusal. The
  // chain itself can be created with that depth.
  MakeFloatVolume(chain, 4, 4, 3);
  EXPECT_EQ(FilterLevelsBox3D(3, 3, 0, chain), E_FAIL);
}

TEST(MipFilters3D, PointTakesEverySecondSlice) {
  MipImageSet chain;
  // Depth 6 halves to 3 and then 1, rounding down, which gives three levels, the same number that
  // a 4x4 slice needs.
  MakeFloatVolume(chain, 4, 4, 6);
  ASSERT_EQ(chain.GetDesc().mipLevels, 3u);
  ASSERT_EQ(FilterLevelsPoint3D(6, 3, chain), S_OK);
  // The point filter averages nothing, so results are compared with Texel directly. Slices 0, 1
  // and 2 of level 1 come from slices 0, 2 and 4 of level 0.
  const SVolume level1{&chain, 1}, level2{&chain, 2};
  for (std::uint64_t j = 0; j < 3; ++j)
    for (std::uint64_t y = 0; y < 2; ++y)
      for (std::uint64_t x = 0; x < 2; ++x)
        EXPECT_TRUE(SamePixel(level1(x, y, j), Texel(2 * x, 2 * y, 2 * j)));
  EXPECT_TRUE(SamePixel(level2(0, 0, 0), Texel(0, 0, 0)));
}

TEST(MipFilters3D, TriangleWeighsAllThreeSlicesOfAnOddDepth) {
  MipImageSet chain;
  MakeFloatVolume(chain, 4, 4, 3);
  ASSERT_EQ(FilterLevelsTriangle3D(3, 3, 0, chain), S_OK);
  // The slice weights are read from the real table rather than written as 1/3, so the expected sum
  // uses the very floats that the table builder rounds to.
  TriangleWeights table;
  ASSERT_EQ(BuildTriangleWeights(3, 1, false, table), S_OK);
  float wz[3];
  const TrianglePair *entry = table.First();
  // Entries are walked with Next because each holds its own number of pairs. Here all three slices
  // feed the single target slice, so each entry has one pair.
  for (int z = 0; z < 3; ++z, entry = TriangleWeights::Next(entry)) {
    ASSERT_EQ(TriangleWeights::Count(entry), 1u);
    wz[z] = TriangleWeights::Pairs(entry)->weight;
    EXPECT_NEAR(wz[z], 1 / 3.0f, 1e-6);
  }
  // These are the weights of source texels 0, 1 and 2 for target 0 when an axis of 4 shrinks to 2
  // without wrapping. They add up to 1, and source texel 3 gives target 0 nothing, so the loops
  // below stop at 3.
  const float w[3] = {0.5f, 0.4375f, 0.0625f};
  const SVolume source{&chain, 0};
  SFloat4Pixel sum{};
  // Texels are added by slice, row and column, and each weight is formed as row times slice, then
  // times column. Both orders affect the rounding of the sum.
  for (std::uint64_t z = 0; z < 3; ++z)
    for (std::uint64_t y = 0; y < 3; ++y)
      for (std::uint64_t x = 0; x < 3; ++x)
        sum = Add(sum, Scale(source(x, y, z), (w[y] * wz[z]) * w[x]));
  EXPECT_TRUE(SamePixel(SVolume{&chain, 1}(0, 0, 0), sum));
  // A depth of 3 halves to 1, so level 1 has no second slice to find.
  EXPECT_EQ(chain.FindImage(1, 0, 1), nullptr);
}

// Pairs (target, weight) of each source index along one axis.
std::vector<std::vector<TrianglePair>> AxisWeights(std::uint64_t source,
                                                   bool wrap) {
  // The pairs are copied into vectors so that they outlive this local table and can be visited in
  // nested loops, which the variable-length entries make awkward.
  TriangleWeights table;
  // EXPECT is used because the ASSERT macros return without a value and so cannot be used in a
  // function that returns one. The target size is half the source, rounded down, but at least 1.
  EXPECT_EQ(
      BuildTriangleWeights(source, source > 1 ? source / 2 : 1, wrap, table),
      S_OK);
  std::vector<std::vector<TrianglePair>> lists(source);
  const TrianglePair *entry = table.First();
  for (std::uint64_t u = 0; u < source;
       ++u, entry = TriangleWeights::Next(entry))
    lists[u].assign(TriangleWeights::Pairs(entry),
                    TriangleWeights::Pairs(entry) +
                        TriangleWeights::Count(entry));
  return lists;
}

// Level 1 of odd and even volumes, with and without wrapping, against the
// weights applied one product at a time in source order.
TEST(MipFilters3D, TriangleAddsEveryProductInSourceOrder) {
  // 5x6x7 shrinks to 2x3x3, so odd and even axes meet in one volume, and 9x4x12 shrinks to 4x2x6
  // with a different length on each axis, which would expose swapped axes.
  const std::uint64_t sizes[][3] = {{5, 6, 7}, {8, 8, 8}, {9, 4, 12}};
  for (const auto &size : sizes)
    for (MipFilterFlags flags : {MipFilterFlags{0}, MIP_FILTER_WRAP}) {
      SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << "x"
                                      << size[2] << " flags " << flags);
      MipImageSet chain;
      MakeFloatVolume(chain, size[0], size[1], size[2]);
      // A level count of 2 makes the filter write level 1 only, so every expected value comes
      // straight from level 0.
      ASSERT_EQ(FilterLevelsTriangle3D(size[2], 2, flags, chain), S_OK);
      const bool wrap = flags != 0;
      const auto wx = AxisWeights(size[0], wrap);
      const auto wy = AxisWeights(size[1], wrap);
      const auto wz = AxisWeights(size[2], wrap);
      const std::uint64_t nw = size[0] / 2, nh = size[1] / 2, nd = size[2] / 2;
      // Sums are stored flat with x running fastest. For 5x6x7 the target (1, 2, 2) lands at (2 *
      // 3 + 2) * 2 + 1 = 17, the last of 18 entries. They must start at zero because contributions
      // are accumulated.
      std::vector<SFloat4Pixel> sums(nw * nh * nd, SFloat4Pixel{});
      const SVolume source{&chain, 0};
      // The walk goes over source texels, not targets, and scatters each one to all the targets it
      // feeds. The additions to a target therefore happen in source order, which decides how its
      // sum rounds.
      for (std::uint64_t z = 0; z < size[2]; ++z)
        for (std::uint64_t y = 0; y < size[1]; ++y)
          for (std::uint64_t x = 0; x < size[0]; ++x)
            for (const TrianglePair &pz : wz[z])
              for (const TrianglePair &py : wy[y])
                for (const TrianglePair &px : wx[x]) {
                  SFloat4Pixel &sum =
                      sums[(pz.target * nh + py.target) * nw + px.target];
                  sum = Add(sum, Scale(source(x, y, z),
                                       (py.weight * pz.weight) * px.weight));
                }
      const SVolume target{&chain, 1};
      for (std::uint64_t v = 0; v < nd; ++v)
        for (std::uint64_t t = 0; t < nh; ++t)
          for (std::uint64_t u = 0; u < nw; ++u)
            ASSERT_TRUE(SamePixel(target(u, t, v), sums[(v * nh + t) * nw + u]))
                << u << ", " << t << ", " << v;
    }
}

TEST(MipFilters3D, LinearInterpolatesBetweenTwoSlices) {
  MipImageSet chain;
  MakeFloatVolume(chain, 4, 4, 4);
  // Two levels are requested, so only level 1 is made, and no wrap flag is passed.
  ASSERT_EQ(FilterLevelsLinear3D(4, 2, 0, chain), S_OK);
  const SVolume source{&chain, 0};
  // Taps of 4 to 2: {2t, 0.5, 2t + 1, 0.5} on every axis.
  for (std::uint64_t j = 0; j < 2; ++j)
    for (std::uint64_t y = 0; y < 2; ++y)
      for (std::uint64_t x = 0; x < 2; ++x) {
        // Blending runs along x first, then between rows, then between slices, rounding at each
        // step. Target (1, 1, 1) uses columns, rows and slices 2 and 3.
        auto lerp = [&](std::uint64_t row, std::uint64_t slice) {
          return Add(Scale(source(2 * x, row, slice), 0.5f),
                     Scale(source(2 * x + 1, row, slice), 0.5f));
        };
        auto plane = [&](std::uint64_t slice) {
          return Add(Scale(lerp(2 * y, slice), 0.5f),
                     Scale(lerp(2 * y + 1, slice), 0.5f));
        };
        const SFloat4Pixel expected =
            Add(Scale(plane(2 * j), 0.5f), Scale(plane(2 * j + 1), 0.5f));
        EXPECT_TRUE(SamePixel(SVolume{&chain, 1}(x, y, j), expected));
      }
}

TEST(MipFilters3D, CubicBlendsRowsThenColumnsThenSlices) {
  MipImageSet chain;
  MakeFloatVolume(chain, 4, 4, 4);
  ASSERT_EQ(FilterLevelsCubic3D(4, 2, 0, chain), S_OK);
  const SVolume source{&chain, 0};
  // Target 0 is centred at (0 + 0.5) * 2 - 0.5 = 0.5 in source texels, so its taps are -1, 0, 1
  // and 2 with a blend fraction of 0.5. Without wrapping, -1 becomes 0.
  const std::uint64_t taps[4] = {0, 0, 1, 2}; // of target 0, clamped
  SFloat4Pixel slices[4];
  // For each tapped slice, four rows are blended along x and the results are blended along y.
  // Slice 0 is tapped twice, so slices[0] and slices[1] hold equal values.
  for (int m = 0; m < 4; ++m) {
    SFloat4Pixel rows[4];
    for (int k = 0; k < 4; ++k)
      rows[k] = CubicBlend(source(taps[0], taps[k], taps[m]),
                           source(taps[1], taps[k], taps[m]),
                           source(taps[2], taps[k], taps[m]),
                           source(taps[3], taps[k], taps[m]), 0.5f);
    slices[m] = CubicBlend(rows[0], rows[1], rows[2], rows[3], 0.5f);
  }
  EXPECT_TRUE(
      SamePixel(SVolume{&chain, 1}(0, 0, 0),
                CubicBlend(slices[0], slices[1], slices[2], slices[3], 0.5f)));
}

// Once the depth is 1 a level is made exactly as the 2D filter makes it.
TEST(MipFilters3D, OneSliceDeepLevelsFollowTheTwoDimensionalFilters) {
  using Filter3D =
      HRESULT (*)(std::uint64_t, std::uint64_t, MipFilterFlags, MipImageSet &);
  using Filter2D =
      HRESULT (*)(std::uint64_t, MipFilterFlags, MipImageSet &, std::uint64_t);
  // The point filter takes no flags and so does not fit these function types; it is compared
  // separately at the end.
  const std::pair<Filter3D, Filter2D> filters[] = {
      {FilterLevelsBox3D, FilterLevelsBox2D},
      {FilterLevelsLinear3D, FilterLevelsLinear2D},
      {FilterLevelsCubic3D, FilterLevelsCubic2D},
      {FilterLevelsTriangle3D, FilterLevelsTriangle2D}};
  for (const auto &[filter3D, filter2D] : filters) {
    MipImageSet volume, flat;
    MakeFloatVolume(volume, 8, 4, 1);
    MakeFloatChain(flat, 8, 4);
    // An 8x4 image has four levels: 8x4, 4x2, 2x1 and 1x1. Wrapping is requested on one axis only,
    // so a filter that applied it to both could differ from its counterpart.
    ASSERT_EQ(filter3D(1, 4, MIP_FILTER_WRAP_U, volume), S_OK);
    ASSERT_EQ(filter2D(4, MIP_FILTER_WRAP_U, flat, 0), S_OK);
    for (std::uint64_t level = 1; level < 4; ++level) {
      const Pixels a = ReadImage(*volume.FindImage(level, 0, 0));
      const Pixels b = ReadImage(*flat.FindImage(level, 0, 0));
      // The sizes must match before the loop indexes both vectors with the same i.
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_TRUE(SamePixel(a[i], b[i])) << "level " << level << ", " << i;
    }
  }
  MipImageSet volume, flat;
  MakeFloatVolume(volume, 8, 4, 1);
  MakeFloatChain(flat, 8, 4);
  ASSERT_EQ(FilterLevelsPoint3D(1, 4, volume), S_OK);
  ASSERT_EQ(FilterLevelsPoint2D(4, flat, 0), S_OK);
  // With depth 1 both sets hold the same sequence of level sizes, so one comparison covers the
  // whole pixel block, level 0 included.
  EXPECT_EQ(std::memcmp(volume.GetPixels(), flat.GetPixels(), flat.GetSize()),
            0);
}

TEST(MipFilters3D, TriangleWrapKeepsEveryContribution) {
  MipImageSet chain;
  ASSERT_EQ(chain.Create3D(DXGI_FORMAT_R32G32B32A32_FLOAT, 2, 3, 24, 0, 0),
            S_OK);
  for (std::uint64_t z = 0; z < 24; ++z)
    WriteImage(*chain.FindImage(0, 0, z), [](std::uint64_t, std::uint64_t) {
      // A constant colour must survive every level if the weights of each target add up to 1. A
      // lost contribution would darken the result, and one counted twice would brighten it.
      return SFloat4Pixel{0.5f, 0.25f, 1.0f, 1.0f};
    });
  const std::uint64_t levels = chain.GetDesc().mipLevels;
  ASSERT_EQ(FilterLevelsTriangle3D(24, levels, MIP_FILTER_WRAP, chain), S_OK);
  // The first 24 images are the slices of level 0, so starting at the depth checks all the smaller
  // levels. The tolerance allows for rounding in the weights, which builds up from level to level.
  for (std::uint64_t i = chain.GetDesc().depth; i < chain.GetImageCount(); ++i)
    for (const SFloat4Pixel &pixel : ReadImage(chain.GetImages()[i])) {
      ASSERT_NEAR(pixel.r, 0.5f, 1e-4) << "image " << i;
      ASSERT_NEAR(pixel.g, 0.25f, 1e-4) << "image " << i;
    }
}

TEST(MipFilters3D, DepthZeroAndMissingImagesAreRefused) {
  MipImageSet chain;
  MakeFloatVolume(chain, 4, 4, 4);
  // The chain is complete and has exactly three levels, so the zero depth is what each filter
  // refuses.
  EXPECT_EQ(FilterLevelsPoint3D(0, 3, chain), E_INVALIDARG);
  EXPECT_EQ(FilterLevelsBox3D(0, 3, 0, chain), E_INVALIDARG);
  EXPECT_EQ(FilterLevelsLinear3D(0, 3, 0, chain), E_INVALIDARG);
  EXPECT_EQ(FilterLevelsCubic3D(0, 3, 0, chain), E_INVALIDARG);
  EXPECT_EQ(FilterLevelsTriangle3D(0, 3, 0, chain), E_INVALIDARG);
  // This set was never created, so it has no images although the depth and level count passed are
  // plausible.
  MipImageSet empty;
  EXPECT_EQ(FilterLevelsPoint3D(4, 3, empty), E_INVALIDARG);
  EXPECT_EQ(FilterLevelsTriangle3D(4, 3, 0, empty), E_INVALIDARG);
  // A fourth level the chain does not have.
  EXPECT_EQ(FilterLevelsPoint3D(4, 4, chain), E_POINTER);
  EXPECT_EQ(FilterLevelsLinear3D(4, 4, 0, chain), E_POINTER);
  EXPECT_EQ(FilterLevelsTriangle3D(4, 4, 0, chain), E_POINTER);
}

} // namespace
