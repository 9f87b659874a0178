// CPUFunctionsParticipatingMediaTest.cpp: the rectified frame, frustum
// bounds, medium constants and prefix-sum thread groups.
#include "function/CPUFunctionsParticipatingMedia.h"

#include "tests/function/CPUFunctionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

using namespace cputest;

// Checks the rectified frame, medium constants, thread group counts and frustum bounds. The bounds
// tests feed simple matrices through the same function and differ in where the z axis of the
// rectified frame, the pole, lies relative to the view. Output 0 is the distance range, output 1
// the inclination and output 2 the azimuth.
constexpr float kPi = 3.1415927f;
// Compared with EXPECT_EQ, so the function must return this very float.
constexpr float kTwoPi = 6.2831855f;

TEST(CPUFunctionsParticipatingMedia, RectificationToWorldSpace) {
  const Float3 e = Vector<Float3>({1, 2, 3});
  const Float4x4 v = Diagonal(1, 1, 1, 1);
  SRun<CComputeRectificationToWorldSpaceDirectional> run({&e, &v});
  // Two axes change sign, which keeps the handedness, and the eye position becomes the last row.
  ExpectExact(run.Out<Float4x4>(0),
              Rows({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 1, 2, 3, 1}));
}

TEST(CPUFunctionsParticipatingMedia, ExtinctionAndScatteringFactors) {
  const Float one(1.0f), ten(10.0f);
  SRun<CComputeExtinctionCoefficient> a({&one}), b({&ten});
  // The coefficient is ln 2 divided by the input, so exp(-k * d) is one half at that distance.
  EXPECT_EQ(a.Out<Float>(0).Get(), 0.6931472f);
  EXPECT_FLOAT_EQ(b.Out<Float>(0).Get(), 0.06931472f);
  const Float3 x = Vector<Float3>({1, 2, 3}), y = Vector<Float3>({0.5f, 0, -1});
  SRun<CComputeSingleScatteringFactors> product({&x, &y});
  EXPECT_EQ(product.Out<Float3>(0)[0], 0.5f);
  EXPECT_EQ(product.Out<Float3>(0)[1], 0.0f);
  EXPECT_EQ(product.Out<Float3>(0)[2], -3.0f);
}

TEST(CPUFunctionsParticipatingMedia, PrefixSumThreadGroupCount) {
  // The height is cut to an integer and the quotient rounds down: 767 / 64 gives 11. A group size
  // of 0 gives 0 groups instead of a division by zero.
  struct SCase {
    float height;
    std::uint32_t size;
    std::uint32_t groups;
  } cases[] = {{767.9f, 64, 11}, {1024, 256, 4}, {1024, 0, 0}, {NAN, 1, 0}};
  for (const SCase &c : cases) {
    const Float4 texture = Vector<Float4>({1024, c.height, 0, 0});
    UInt3 size;
    size[0] = 1;
    size[1] = c.size;
    size[2] = 1;
    SRun<CGetPrefixSumThreadGroupCount> run({&size, &texture});
    const UInt3 &g = run.Out<UInt3>(0);
    EXPECT_EQ(g[0], 1u);
    EXPECT_EQ(g[1], c.groups) << c.height << "/" << c.size;
    EXPECT_EQ(g[2], 1u);
  }
}

// The camera of clip space itself: far corners (+-1, +-1, 1).
TEST(CPUFunctionsParticipatingMedia, FrustumBoundsWithThePoleInView) {
  const Float4x4 identity = Diagonal(1, 1, 1, 1);
  SRun<CGetRectifiedSpaceFrustumBounds> run(
      {&identity, &identity, &identity, &identity});
  EXPECT_EQ(run.Out<Float2>(0)[0], 0.0f);
  // This is the distance from the z axis, not from the origin, which would be sqrt(3).
  EXPECT_FLOAT_EQ(run.Out<Float2>(0)[1], std::sqrt(2.0f));
  EXPECT_EQ(run.Out<Float2>(2)[0], 0.0f);
  // The pole is inside the view, so directions all around it occur.
  EXPECT_EQ(run.Out<Float2>(2)[1], kTwoPi);
  // Corners at acos(1 / sqrt(3)); the margin keeps 0 at 0.
  const float hi = std::acos(1.0f / std::sqrt(3.0f));
  EXPECT_EQ(run.Out<Float2>(1)[0], 0.0f);
  EXPECT_FLOAT_EQ(run.Out<Float2>(1)[1], 1.05f * hi);
}

TEST(CPUFunctionsParticipatingMedia, FrustumBoundsWithThePoleBehind) {
  const Float4x4 identity = Diagonal(1, 1, 1, 1);
  const Float4x4 flip = Diagonal(1, 1, -1, 1);
  // Clip w = z: the point (0, 0, -1) of the flipped frame has w = -1.
  const Float4x4 q = Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0});
  // Flipping z twice changes nothing, so flip serves as the matrix and as its inverse.
  SRun<CGetRectifiedSpaceFrustumBounds> run({&identity, &q, &flip, &flip});
  EXPECT_EQ(run.Out<Float2>(2)[0], 0.0f);
  EXPECT_EQ(run.Out<Float2>(2)[1], kTwoPi);
  EXPECT_EQ(run.Out<Float2>(1)[1], kPi);
  // The corners lie at acos(-1 / sqrt(3)), about 2.19; the limit of 2 leaves room for a margin
  // below that.
  EXPECT_GT(run.Out<Float2>(1)[0], 2.0f);
  EXPECT_LT(run.Out<Float2>(1)[0], kPi);
}

TEST(CPUFunctionsParticipatingMedia, FrustumBoundsAroundThePole) {
  const Float4x4 identity = Diagonal(1, 1, 1, 1);
  // Rectification (a, b, c) -> world (2c, a, b), and its inverse.
  const Float4x4 r = Rows({0, 1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 1});
  const Float4x4 w = Rows({0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1});
  // The factor 2 sends the pole to world x = 2 or -2, outside the clip range, so the azimuth must
  // come from the corners.
  SRun<CGetRectifiedSpaceFrustumBounds> run({&identity, &identity, &r, &w});
  // Corner directions at 45 and 135 degrees around the z axis.
  const Float2 &azimuth = run.Out<Float2>(2);
  EXPECT_NEAR(azimuth[0], kPi / 4, 1e-6f);
  EXPECT_NEAR(azimuth[1] - azimuth[0], kPi / 2, 1e-6f);
  const Float2 &inclination = run.Out<Float2>(1);
  EXPECT_GE(inclination[0], 0.0f);
  EXPECT_LE(inclination[1], kPi);
  // Without a margin the corners lie at acos(1/3) and acos(-1/3), about 1.23 and 1.91.
  EXPECT_LT(inclination[0], inclination[1]);

  // Every corner on the z axis: no pair, the full azimuth range.
  Float4x4 onAxis;
  // With x and y dropped, each corner becomes (0, 0, z).
  onAxis.At(2, 2) = 1;
  onAxis.At(3, 3) = 1;
  const Float4x4 away = Rows({1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1});
  // The second matrix moves the pole to x = 2 or -2, out of view, so the full circle comes from
  // the corners having no direction around the axis.
  SRun<CGetRectifiedSpaceFrustumBounds> degenerate(
      {&onAxis, &away, &identity, &identity});
  EXPECT_EQ(degenerate.Out<Float2>(2)[0], 0.0f);
  EXPECT_EQ(degenerate.Out<Float2>(2)[1], kTwoPi);
}

} // namespace
