// CPUFunctionsLightSourcesTest.cpp: point-light irradiance and spot-cone
// coefficients.
#include "function/CPUFunctionsLightSources.h"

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

// Checks the factors derived from a light's power and cone angles. For a point light the power is
// divided by 4 pi, so 12.566371 gives 1; the spot test also covers the cone coefficients and the
// case where they cannot be finite.
TEST(CPUFunctionsLightSources, PointLightUnitSphereIrradiance) {
  const Float3 power = Vector<Float3>({12.566371f, 0, 1});
  SRun<CComputePointLightUnitSphereIrradiance> run({&power});
  const Float3 &e = run.Out<Float3>(0);
  EXPECT_FLOAT_EQ(e[0], 1.0f);
  EXPECT_EQ(e[1], 0.0f);
  EXPECT_EQ(e[2], 0.07957747f);
}

TEST(CPUFunctionsLightSources, SpotConeCoefficients) {
  // The cosines are 1 and about 0, so their difference, and with it the first coefficient, is 1.
  const Float alpha(0.0f), beta(1.5707964f);
  const Float3 power = Vector<Float3>({3.1415927f, 0, 6.2831855f});
  SRun<CComputeSpotConeCoefficients> run({&alpha, &beta, &power});
  const Float2 &cone = run.Out<Float2>(0);
  EXPECT_FLOAT_EQ(cone[0], 1.0f);
  EXPECT_NEAR(cone[1], 0.0f, 1e-7f); // cosf(pi/2) is about -4.4e-8
  const Float3 &irradiance = run.Out<Float3>(1);
  // For these angles the power is divided by pi: pi gives 1 and 2 pi gives 2.
  EXPECT_FLOAT_EQ(irradiance[0], 1.0f);
  EXPECT_EQ(irradiance[1], 0.0f);
  EXPECT_FLOAT_EQ(irradiance[2], 2.0f);

  // Equal angles divide by zero; nothing is checked.
  const Float same(0.5f);
  SRun<CComputeSpotConeCoefficients> degenerate({&same, &same, &power});
  // Infinity and NaN both pass, so the test does not settle which one results.
  EXPECT_FALSE(std::isfinite(degenerate.Out<Float2>(0)[0]));
}

} // namespace
