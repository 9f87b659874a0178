// CPUFunctionsColorsTest.cpp: colour arithmetic of the Colors library.
#include "function/CPUFunctionsColors.h"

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

// Checks colour functions on four-component values, with exact equality because the expected
// numbers are copied inputs or come from the same float operations. The comparison runs over the
// expected list, so a shorter list leaves the remaining components unchecked and one longer than
// four would index past the colour.
void ExpectColor(const Float4 &actual, std::initializer_list<float> expected) {
  std::uint32_t i = 0;
  for (float e : expected) {
    EXPECT_EQ(actual[i], e) << i;
    ++i;
  }
}

TEST(CPUFunctionsColors, ChooseAdditiveColor) {
  const Float4 c = Vector<Float4>({0.25f, 0.5f, 0.75f, 0.5f});
  const Bool no(false), yes(true);
  SRun<CChooseAdditiveColor> off({&no, &c}), on({&yes, &c});
  // Switched off, the result is opaque black: alpha is 1, not 0.
  ExpectColor(off.Out<Float4>(0), {0, 0, 0, 1});
  ExpectColor(on.Out<Float4>(0), {0.25f, 0.5f, 0.75f, 0.5f});
}

TEST(CPUFunctionsColors, ArithmeticIncludesAlpha) {
  const Float4 a = Vector<Float4>({1, 2, 3, 0.5f});
  const Float4 b = Vector<Float4>({0.5f, 4, -1, 0.5f});
  SRun<CMultiplyColors> multiply({&a, &b});
  SRun<CAddColors> add({&a, &b});
  // Nothing is clamped: 2 * 4 stays 8 and 3 * -1 stays -3.
  ExpectColor(multiply.Out<Float4>(0), {0.5f, 8, -3, 0.25f});
  ExpectColor(add.Out<Float4>(0), {1.5f, 6, 2, 1});
}

TEST(CPUFunctionsColors, LerpColors) {
  // 1e8 and 1: (b - a) + a loses the small component.
  const Float4 a = Vector<Float4>({1, 1e8f, 0, 2});
  const Float4 b = Vector<Float4>({1e8f, 1, 1, 4});
  const Float zero(0.0f), one(1.0f), two(2.0f);
  SRun<CLerpColors> at0({&a, &b, &zero}), at1({&a, &b, &one}),
      at2({&a, &b, &two});
  ExpectColor(at0.Out<Float4>(0), {1, 1e8f, 0, 2});
  ExpectColor(at1.Out<Float4>(0),
              {(1e8f - 1.0f) + 1.0f, (1.0f - 1e8f) + 1e8f, 1, 4});
  // 1 - 1e8 rounds to -1e8, so adding 1e8 back gives 0 instead of 1. Weighting a and b separately
  // would return 1 and fail here.
  EXPECT_EQ(at1.Out<Float4>(0)[1], 0.0f);
  EXPECT_EQ(at2.Out<Float4>(0)[3], 6.0f); // no clamping
}

TEST(CPUFunctionsColors, AlphaOperations) {
  const Float4 c = Vector<Float4>({0.1f, 0.2f, 0.3f, 0.4f});
  const Float3 rgb = Vector<Float3>({0.1f, 0.2f, 0.3f});
  // The nines must not show up in the appended colour, which takes only the alpha 0.5 from this
  // argument.
  const Float4 nines = Vector<Float4>({9, 9, 9, 0.5f});
  const Float alpha(0.75f);
  SRun<CGetAlpha> get({&c});
  SRun<CApplyAlpha> apply({&c, &alpha});
  SRun<CAppendAlpha> append({&rgb, &nines});
  SRun<CSplitColorAndAlpha> split({&c});
  EXPECT_EQ(get.Out<Float>(0).Get(), 0.4f);
  ExpectColor(apply.Out<Float4>(0), {0.1f, 0.2f, 0.3f, 0.75f});
  ExpectColor(append.Out<Float4>(0), {0.1f, 0.2f, 0.3f, 0.5f});
  // The split has two outputs of different types: the colour at index 0 and the alpha at index 1.
  const Float3 &color = split.Out<Float3>(0);
  EXPECT_EQ(color[0], 0.1f);
  EXPECT_EQ(color[1], 0.2f);
  EXPECT_EQ(color[2], 0.3f);
  EXPECT_EQ(split.Out<Float>(1).Get(), 0.4f);
}

} // namespace
