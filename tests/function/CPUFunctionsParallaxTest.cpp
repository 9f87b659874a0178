// CPUFunctionsParallaxTest.cpp: quality and fade-out coefficients of parallax
// mapping.
#include "function/CPUFunctionsParallax.h"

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

// Checks the coefficients computed from a quality and from a distance range. A quality of zero
// writes nothing, which is tested on a fresh output and again on one that already holds values.
TEST(CPUFunctionsParallax, ProcessParallaxQuality) {
  // Quality divides the first two entries, 0.02 / 4 = 0.005, and leaves the last two alone.
  struct SCase {
    float q;
    float expected[4];
  } cases[] = {{1.0f, {0.02f, 0.002f, 0.2f, 1.0f}},
               {4.0f, {0.005f, 0.0005f, 0.2f, 1.0f}},
               {0.0f, {0, 0, 0, 0}}}; // a fresh output stays zero
  for (const SCase &c : cases) {
    const Float q(c.q);
    SRun<CProcessParallaxQuality> run({&q});
    for (std::uint32_t i = 0; i < 4; ++i)
      EXPECT_FLOAT_EQ(run.Out<Float4>(0)[i], c.expected[i]) << c.q << "," << i;
  }
}

TEST(CPUFunctionsParallax, ZeroQualityKeepsThePreviousOutput) {
  // Call is used directly because SRun would bind a new output and hide whether the old values
  // survive.
  auto function = CCPUFunction::Create<CProcessParallaxQuality>();
  Float4 output = Vector<Float4>({1, 2, 3, 4});
  for (float q : {0.0f, -0.0f}) {
    const Float quality(q);
    const CValue *arguments[] = {&output, &quality};
    function->Call(arguments);
    for (std::uint32_t i = 0; i < 4; ++i)
      EXPECT_EQ(output[i], static_cast<float>(i + 1));
  }
}

TEST(CPUFunctionsParallax, ProcessParallaxDistance) {
  const Float s(10.0f), e(20.0f);
  SRun<CProcessParallaxDistance> run({&s, &e});
  // The fade is x * d * d + y: at d = 10 it is -1/3 + 4/3 = 1, at d = 20 it is -4/3 + 4/3 = 0.
  EXPECT_FLOAT_EQ(run.Out<Float2>(0)[0], -1.0f / 300.0f);
  EXPECT_FLOAT_EQ(run.Out<Float2>(0)[1], 4.0f / 3.0f);
}

} // namespace
