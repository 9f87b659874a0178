// CPUFunctions2DDrawingTest.cpp: sprite and viewport transforms of 2D drawing.
#include "function/CPUFunctions2DDrawing.h"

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

// Runs the 2D drawing transforms on inputs whose results can be worked out by hand. SRun creates
// the outputs and puts them before the inputs, so the inputs must be listed in parameter order.
// Out casts without a check, so its type must match the output. Exact checks are used where
// rounding plays no part, tolerances elsewhere.
TEST(CPUFunctions2DDrawing, InverseTranslationFlipsTheSignBit) {
  const float nan = std::bit_cast<float>(0x7fc01234u);
  const Float2 t = Vector<Float2>({3.0f, -0.0f});
  const Float2 n = Vector<Float2>({nan, 0.0f});
  SRun<CComputeInverseTranslation> a({&t}), b({&n});
  EXPECT_EQ(a.Out<Float2>(0)[0], -3.0f);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.Out<Float2>(0)[1]), 0u);
  // A NaN equals nothing, itself included, so the bits are compared; the payload 0x1234 must
  // survive.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(b.Out<Float2>(0)[0]), 0xffc01234u);
  // Subtracting from zero would give +0 here; only a sign flip gives -0.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(b.Out<Float2>(0)[1]), 0x80000000u);
}

TEST(CPUFunctions2DDrawing, SpriteToViewportSpace) {
  {
    const Float2 t = Vector<Float2>({10, 20}), o = Vector<Float2>({0, 0}),
                 s = Vector<Float2>({1, 1});
    const Float a(0.0f);
    SRun<CComputeSpriteToViewportSpace> run({&t, &a, &o, &s});
    const Float3x2 &m = run.Out<Float3x2>(0);
    const float expected[3][2] = {{1, 0}, {0, 1}, {10, 20}};
    for (std::uint32_t r = 0; r < 3; ++r)
      for (std::uint32_t c = 0; c < 2; ++c)
        EXPECT_EQ(m.At(r, c), expected[r][c]) << r << "," << c;
  }
  const Float2 t = Vector<Float2>({100, 50}), o = Vector<Float2>({0.5f, 0.5f}),
               s = Vector<Float2>({2, 3});
  // The cosine of this angle is about -4.4e-8, hence the tolerances, while its sine rounds to
  // exactly 1.
  const Float a(1.5707964f);
  SRun<CComputeSpriteToViewportSpace> run({&t, &a, &o, &s});
  const Float3x2 &m = run.Out<Float3x2>(0);
  EXPECT_NEAR(m.At(0, 0), 0.0f, 1e-6f);
  EXPECT_EQ(m.At(0, 1), -2.0f);
  EXPECT_EQ(m.At(1, 0), 3.0f);
  EXPECT_NEAR(m.At(1, 1), 0.0f, 1e-6f);
  // The centre maps to the position.
  const float x = (0.5f * m.At(0, 0) + 0.5f * m.At(1, 0)) + m.At(2, 0);
  // The y translation is 51, as 0.5 * -2 + 51 = 50.
  const float y = (0.5f * m.At(0, 1) + 0.5f * m.At(1, 1)) + m.At(2, 1);
  EXPECT_NEAR(x, 100.0f, 1e-4f);
  EXPECT_NEAR(y, 50.0f, 1e-4f);
}

TEST(CPUFunctions2DDrawing, ViewportToProjectionSpace) {
  const Float2 size = Vector<Float2>({1024, 768});
  SRun<CComputeViewportToProjectionSpace> run({&size});
  const Float3x4 &m = run.Out<Float3x4>(0);
  // Points are row vectors: (0, 0) goes to (-1, 1) and (1024, 768) to (1, -1), so y is flipped.
  const float expected[3][4] = {
      {0.001953125f, 0, 0, 0}, {0, -2.0f / 768.0f, 0, 0}, {-1, 1, 0, 1}};
  for (std::uint32_t r = 0; r < 3; ++r)
    for (std::uint32_t c = 0; c < 4; ++c)
      EXPECT_EQ(m.At(r, c), expected[r][c]) << r << "," << c;
  EXPECT_FLOAT_EQ(m.At(1, 1), -0.0026041667f);

  const Float2 two = Vector<Float2>({2, 2});
  SRun<CComputeViewportToProjectionSpace> small({&two});
  // The entries appear row by row; 2 / 2 gives the scales 1 and -1.
  EXPECT_EQ(small.Out<Float3x4>(0).ToString(),
            "float3x4(1.000000,0.000000,0.000000,0.000000,0.000000,-1.000000,"
            "0.000000,0.000000,-1.000000,1.000000,0.000000,1.000000)");
  EXPECT_EQ(Float3x4::GetCMatrixValueTypeName(), "CMatrixValue<3,4,float>");
}

} // namespace
