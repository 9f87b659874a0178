// CPUFunctionsLightingTest.cpp: radiance combinations and reflectance
// constants.
#include "function/CPUFunctionsLighting.h"

#include "tests/function/CPUFunctionTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

using namespace cputest;

// Checks componentwise radiance arithmetic and the constants that reflectance models derive from
// an exponent n. The constants are compared with precomputed decimals, mostly within a few units
// in the last place, and an exponent below the valid range shows which of them stop being finite.
TEST(CPUFunctionsLighting, RadianceCombinations) {
  const Float3 a = Vector<Float3>({1, 2, 3});
  const Float3 b = Vector<Float3>({0.5f, 0.5f, 2});
  const Float3 ones = Vector<Float3>({1, 1, 1});
  SRun<CScaleRadiance> scale({&a, &b});
  SRun<CAddRadiance> add({&a, &b});
  SRun<CScaleAndAddRadiance> scaleAndAdd({&a, &b, &ones});
  // The last row is a * b + ones, for example 3 * 2 + 1 = 7; adding before scaling would give
  // other numbers.
  const float expected[3][3] = {{0.5f, 1, 6}, {1.5f, 2.5f, 5}, {1.5f, 2, 7}};
  const Float3 *outputs[3] = {&scale.Out<Float3>(0), &add.Out<Float3>(0),
                              &scaleAndAdd.Out<Float3>(0)};
  for (int k = 0; k < 3; ++k)
    for (std::uint32_t i = 0; i < 3; ++i)
      EXPECT_EQ((*outputs[k])[i], expected[k][i]) << k << "," << i;
}

TEST(CPUFunctionsLighting, ComputeCosineLobeFactor) {
  const Float zero(0.0f), two(2.0f);
  SRun<CComputeCosineLobeFactor> a({&zero}), b({&two});
  // The factor is (n + 2) / (2 pi): 1 / pi for n = 0 and 2 / pi for n = 2.
  EXPECT_EQ(a.Out<Float>(0).Get(), 0.31830987f);
  EXPECT_FLOAT_EQ(b.Out<Float>(0).Get(), 0.6366197f);
}

TEST(CPUFunctionsLighting, ComputeTorranceSparrowConstants) {
  // The factor is (n + 2) / (8 pi) and the lerp value 2 / sqrt(pi (n + 2)); for n = 2 these are 1
  // / (2 pi) and 1 / sqrt(pi).
  struct SCase {
    float n;
    float factor;
    float lerp;
  } cases[] = {{0.0f, 0.07957747f, 0.7978846f},
               {2.0f, 0.15915494f, 0.5641896f}};
  for (const SCase &c : cases) {
    const Float n(c.n);
    SRun<CComputeTorranceSparrowConstants> run({&n});
    EXPECT_FLOAT_EQ(run.Out<Float>(0).Get(), c.factor);
    EXPECT_EQ(run.Out<Float>(1).Get(), 0.5f);
    EXPECT_EQ(run.Out<Float>(2).Get(), c.n);
    EXPECT_FLOAT_EQ(run.Out<Float>(3).Get(), c.lerp);
  }
  // n <= -2: only the lerp factor leaves the finite range.
  const Float n(-3.0f);
  SRun<CComputeTorranceSparrowConstants> run({&n});
  EXPECT_TRUE(std::isfinite(run.Out<Float>(0).Get()));
  EXPECT_EQ(run.Out<Float>(1).Get(), 0.5f);
  // Here n + 2 is -1, so the square root has a negative argument, while the factor is merely
  // negative.
  EXPECT_TRUE(std::isnan(run.Out<Float>(3).Get()));
}

} // namespace
