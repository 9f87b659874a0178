// ResamplingTablesTest.cpp: linear and cubic taps, the cubic blend and the
// triangle weights along one axis.
#include "d3d11/ResamplingTables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::uint64_t, float>>;

// The table as one list of pairs per source index.
std::vector<Pairs> Lists(const TriangleWeights &table, std::uint64_t source) {
  // The walk depends on the table layout: entries are reached by stepping from one to the next, so
  // they cannot be indexed directly, and source must equal the source count the table was built
  // with. A larger value would step past the last entry.
  std::vector<Pairs> lists;
  const TrianglePair *entry = table.First();
  for (std::uint64_t u = 0; u < source; ++u) {
    Pairs pairs;
    for (std::uint64_t i = 0; i < TriangleWeights::Count(entry); ++i)
      pairs.emplace_back(TriangleWeights::Pairs(entry)[i].target,
                         TriangleWeights::Pairs(entry)[i].weight);
    lists.push_back(pairs);
    entry = TriangleWeights::Next(entry);
  }
  return lists;
}

// A target sample u sits at (u + 0.5) * source / target - 0.5 on the source axis. For 5 to 2,
// target 0 lands at 0.75, so sample 0 weighs 0.25 and sample 1 weighs 0.75; target 1 lands at
// 3.25, giving 0.75 and 0.25. The expected weights are exact in binary, which is why plain
// equality works here.
TEST(ResamplingTables, LinearTaps) {
  struct SCase {
    std::uint64_t source, target;
    bool wrap;
    std::vector<LinearTap> taps;
  } cases[] = {
      {4, 2, false, {{0, 0.5f, 1, 0.5f}, {2, 0.5f, 3, 0.5f}}},
      {3, 1, false, {{1, 1.0f, 2, 0.0f}}},
      {1, 1, false, {{0, 0.0f, 0, 1.0f}}},
      {1, 1, true, {{0, 0.0f, 0, 1.0f}}},
      {5, 2, false, {{0, 0.25f, 1, 0.75f}, {3, 0.75f, 4, 0.25f}}},
  };
  // With one source sample both taps fall on index 0. The cases still pin the split, 0 on the
  // first tap and 1 on the second, with and without wrapping.
  for (const SCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " to " << c.target
                                    << (c.wrap ? " wrapping" : ""));
    std::vector<LinearTap> taps(c.target);
    BuildLinearTaps(c.source, c.target, c.wrap, taps.data());
    for (std::size_t u = 0; u < c.target; ++u) {
      EXPECT_EQ(taps[u].u0, c.taps[u].u0);
      EXPECT_EQ(taps[u].x0, c.taps[u].x0);
      EXPECT_EQ(taps[u].u1, c.taps[u].u1);
      EXPECT_EQ(taps[u].x1, c.taps[u].x1);
    }
  }
}

// Going from 4 to 2 samples puts the targets at 0.5 and 2.5, so their four taps are -1 to 2 and 1
// to 4. Just the first tap of target 0 and the last tap of target 1 leave the axis. One step
// outside, clamp and mirror agree (0 and 3), while wrap gives 3 and 0 and wins when both flags are
// set.
TEST(ResamplingTables, CubicTapsBoundTheirOuterIndices) {
  struct SCase {
    const char *what;
    bool wrap, mirror;
    std::uint64_t below, above; // bound(-1) and bound(4)
  } cases[] = {{"clamp", false, false, 0, 3},
               {"mirror", false, true, 0, 3},
               {"wrap", true, false, 3, 0},
               {"wrap before mirror", true, true, 3, 0}};
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.what);
    CubicTap taps[2];
    BuildCubicTaps(4, 2, c.wrap, c.mirror, taps);
    EXPECT_EQ(taps[0].u0, c.below);
    EXPECT_EQ(taps[0].u1, 0u);
    EXPECT_EQ(taps[0].u2, 1u);
    EXPECT_EQ(taps[0].u3, 2u);
    EXPECT_EQ(taps[0].x, 0.5f);
    EXPECT_EQ(taps[1].u0, 1u);
    EXPECT_EQ(taps[1].u1, 2u);
    EXPECT_EQ(taps[1].u2, 3u);
    EXPECT_EQ(taps[1].u3, c.above);
    EXPECT_EQ(taps[1].x, 0.5f);
  }
  // A single sample: every tap is sample 0.
  CubicTap single;
  BuildCubicTaps(1, 1, false, true, &single);
  EXPECT_EQ(single.u0 + single.u1 + single.u2 + single.u3, 0u);
  EXPECT_EQ(single.x, 0.0f);
}

// The curve is the cubic through the four points at -1, 0, 1 and 2. For red, 0, 0, 1, 2 give 2/3 x
// + 1/2 x^2 - 1/6 x^3, hence the three terms at x = 0.5. At x = 0 the result must equal p1
// exactly; at x = 1 several terms add up, so rounding is allowed for.
TEST(ResamplingTables, CubicBlendPassesThroughTheInnerPoints) {
  const SFloat4Pixel p0{0.0f, 1.0f, -2.0f, 0.3f}, p1{0.0f, 2.0f, 5.0f, 0.7f},
      p2{1.0f, 4.0f, -1.0f, 0.1f}, p3{2.0f, 8.0f, 3.0f, 0.9f};
  const SFloat4Pixel at0 = CubicBlend(p0, p1, p2, p3, 0.0f);
  EXPECT_EQ(at0.r, p1.r);
  EXPECT_EQ(at0.g, p1.g);
  EXPECT_EQ(at0.b, p1.b);
  EXPECT_EQ(at0.a, p1.a);
  const SFloat4Pixel at1 = CubicBlend(p0, p1, p2, p3, 1.0f);
  EXPECT_NEAR(at1.r, p2.r, 1e-6);
  EXPECT_NEAR(at1.g, p2.g, 1e-6);
  EXPECT_NEAR(at1.b, p2.b, 1e-6);
  EXPECT_NEAR(at1.a, p2.a, 1e-6);
  // Points 0, 0, 1, 2 at the middle: 1/3 + 1/8 - 1/48.
  EXPECT_NEAR(CubicBlend(p0, p1, p2, p3, 0.5f).r, 0.4375f, 1e-6);
}

// Weights are listed per source sample, and those reaching one target add up to 1. In 4 to 2 with
// wrapping, source 0 gives 0.0625 to target 1 across the border and 0.4375 to target 0. Without
// wrapping, both shares go to target 0 as a single pair of 0.5. The order of pairs within a list
// is checked too, so the wrapped target comes first for source 0.
TEST(ResamplingTables, TriangleWeightsOfSmallAxes) {
  struct SCase {
    std::uint64_t source, target;
    bool wrap;
    std::vector<Pairs> lists;
  } cases[] = {
      {2, 1, false, {{{0, 0.5f}}, {{0, 0.5f}}}},
      {4,
       2,
       false,
       {{{0, 0.5f}},
        {{0, 0.4375f}, {1, 0.0625f}},
        {{0, 0.0625f}, {1, 0.4375f}},
        {{1, 0.5f}}}},
      {4,
       2,
       true,
       {{{1, 0.0625f}, {0, 0.4375f}},
        {{0, 0.4375f}, {1, 0.0625f}},
        {{0, 0.0625f}, {1, 0.4375f}},
        {{1, 0.4375f}, {0, 0.0625f}}}},
      {3, 1, false, {{{0, 1 / 3.0f}}, {{0, 1 / 3.0f}}, {{0, 1 / 3.0f}}}},
      {5,
       2,
       false,
       {{{0, 0.4f}},
        {{0, 0.4f}},
        {{0, 0.2f}, {1, 0.2f}},
        {{1, 0.4f}},
        {{1, 0.4f}}}},
      {1, 1, false, {{{0, 1.0f}}}},
      {1, 1, true, {{{0, 1.0f}}}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " to " << c.target
                                    << (c.wrap ? " wrapping" : ""));
    TriangleWeights table;
    ASSERT_EQ(BuildTriangleWeights(c.source, c.target, c.wrap, table), S_OK);
    const std::vector<Pairs> lists = Lists(table, c.source);
    for (std::size_t u = 0; u < c.source; ++u) {
      SCOPED_TRACE(testing::Message() << "source " << u);
      // Stops before the loop below could index past the shorter of the two lists.
      ASSERT_EQ(lists[u].size(), c.lists[u].size());
      for (std::size_t i = 0; i < lists[u].size(); ++i) {
        EXPECT_EQ(lists[u][i].first, c.lists[u][i].first);
        EXPECT_NEAR(lists[u][i].second, c.lists[u][i].second, 1e-6);
      }
    }
  }
}

// For every mip step up to 300 samples the pairs fit the room reserved for
// them, and the weights reaching each target sum to 1 up to float rounding
// (which grows with the coordinates).
TEST(ResamplingTables, TriangleWeightsReachingATargetSumToOne) {
  // One table serves the whole sweep, so builds of growing size and the restart at 1 for the
  // wrapping pass run on a table that already holds data.
  TriangleWeights table;
  for (bool wrap : {false, true})
    for (std::uint64_t source = 1; source <= 300; ++source) {
      const std::uint64_t target = source > 1 ? source / 2 : 1;
      ASSERT_EQ(BuildTriangleWeights(source, target, wrap, table), S_OK)
          << source << (wrap ? " wrapping" : "");
      std::vector<double> sums(target);
      for (const Pairs &pairs : Lists(table, source))
        for (const auto &[t, w] : pairs) {
          // The index must be checked before it is used, since sums has just target elements.
          ASSERT_LT(t, target);
          sums[t] += w;
        }
      for (std::uint64_t t = 0; t < target; ++t)
        EXPECT_NEAR(sums[t], 1.0, 1e-4)
            << source << " to " << target << (wrap ? " wrapping" : "")
            << ", target " << t;
    }
}

// A 32 to 16 build after a 64 to 32 one must keep both the address and the capacity, even though
// wrapping changes. The 256 to 128 build must enlarge the block, after which the saved pointer may
// no longer be valid and is not used again. A source or target count of zero is rejected with
// E_INVALIDARG.
TEST(ResamplingTables, TriangleBlockIsReusedWhileLargeEnough) {
  TriangleWeights table;
  ASSERT_EQ(BuildTriangleWeights(64, 32, false, table), S_OK);
  const TrianglePair *block = table.First();
  const std::uint64_t capacity = table.Capacity();
  ASSERT_EQ(BuildTriangleWeights(32, 16, true, table), S_OK);
  EXPECT_EQ(table.First(), block);
  EXPECT_EQ(table.Capacity(), capacity);
  ASSERT_EQ(BuildTriangleWeights(256, 128, false, table), S_OK);
  EXPECT_GT(table.Capacity(), capacity);
  EXPECT_EQ(BuildTriangleWeights(0, 1, false, table), E_INVALIDARG);
  EXPECT_EQ(BuildTriangleWeights(4, 0, false, table), E_INVALIDARG);
}

} // namespace
