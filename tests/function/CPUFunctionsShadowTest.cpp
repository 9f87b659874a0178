// CPUFunctionsShadowTest.cpp: light cameras, summed-area-table thread
// groups, soft-shadow parameters and fixed-point scales.
#include "function/CPUFunctionsShadow.h"

#include "tests/function/CPUFunctionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

using namespace cputest;

TEST(CPUFunctionsShadow, DirectionalLightCameraFitsTheBox) {
  const Float3 a = Vector<Float3>({-1, -2, -3}), b = Vector<Float3>({1, 2, 3});
  const Float3 d = Vector<Float3>({0, 0, 1});
  SRun<CComputeDirectionalLightCamera> run({&a, &b, &d});
  ExpectExact(run.Out<Float4x4>(0),
              Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -3, 1}));
  ExpectExact(run.Out<Float4x4>(1), Diagonal(1, 0.5f, 1.0f / 6.0f, 1));
}

// A direction parallel to the y axis takes the second choice of X axis.
TEST(CPUFunctionsShadow, VerticalLightsHaveAnOrdinaryBasis) {
  const Float3 a = Vector<Float3>({-1, -1, -1}), b = Vector<Float3>({1, 1, 1});
  const Float3 up = Vector<Float3>({0, 1, 0}),
               down = Vector<Float3>({0, -1, 0});
  SRun<CComputeDirectionalLightCamera> directional({&a, &b, &up});
  const Float4x4 &view = directional.Out<Float4x4>(0);
  const float expected[3][3] = {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
  for (std::uint32_t r = 0; r < 3; ++r)
    for (std::uint32_t c = 0; c < 3; ++c)
      EXPECT_EQ(view.At(r, c), expected[r][c]) << r << "," << c;

  const Float3 p = Vector<Float3>({1, 2, 3});
  const Float angle(0.7853982f), n(1.0f), f(11.0f);
  SRun<CComputeSpotLightCamera> spot({&p, &down, &angle, &n, &f});
  ExpectExact(spot.Out<Float4x4>(0),
              Rows({1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 1, 2, 3, 1}));
  for (std::size_t k = 0; k < 2; ++k)
    for (std::uint32_t i = 0; i < 16; ++i)
      EXPECT_FALSE(std::isnan(spot.Out<Float4x4>(k).GetEntries()[i]));
}

TEST(CPUFunctionsShadow, SpotLightCamera) {
  const Float3 p = Vector<Float3>({0, 0, 0}), d = Vector<Float3>({0, 0, 1});
  const Float angle(0.7853982f), n(1.0f), f(11.0f);
  SRun<CComputeSpotLightCamera> run({&p, &d, &angle, &n, &f});
  ExpectExact(run.Out<Float4x4>(0), Diagonal(1, 1, 1, 1));
  const Float4x4 &m = run.Out<Float4x4>(1);
  EXPECT_FLOAT_EQ(m.At(0, 0), 0.1f);
  EXPECT_FLOAT_EQ(m.At(1, 1), 0.1f);
  EXPECT_FLOAT_EQ(m.At(2, 2), 0.11f);
  EXPECT_FLOAT_EQ(m.At(2, 3), 0.1f);
  EXPECT_FLOAT_EQ(m.At(3, 2), -0.11f);
  EXPECT_EQ(m.At(3, 3), 0.0f);
  EXPECT_EQ(m.At(0, 1), 0.0f);
}

TEST(CPUFunctionsShadow, SummedAreaTableThreadGroupCount) {
  struct SCase {
    float width, height;
    std::uint32_t horizontalY, verticalX;
    std::uint32_t rows, columns;
  } cases[] = {
      {1000.7f, 513.9f, 64, 32, 8, 31},
      {4096, 4096, 256, 1, 16, 4096},
      {256, 256, 0, 0, 0, 0},             // a zero size dispatches nothing
      {NAN, -1.5f, 1, 1, 0xffffffffu, 0}, // as x86 converts
      {1e20f, 64, 64, 1, 1, 0},           // out of range: low bits 0
  };
  for (const SCase &c : cases) {
    const Float4 size = Vector<Float4>({c.width, c.height, 0, 0});
    UInt3 horizontal, vertical;
    horizontal[0] = 1;
    horizontal[1] = c.horizontalY;
    horizontal[2] = 1;
    vertical[0] = c.verticalX;
    vertical[1] = 1;
    vertical[2] = 1;
    SRun<CGetSummedAreaTableThreadGroupCount> run(
        {&horizontal, &vertical, &size});
    const UInt3 &h = run.Out<UInt3>(0), &v = run.Out<UInt3>(1);
    EXPECT_EQ(h[0], 1u);
    EXPECT_EQ(h[1], c.rows) << c.height;
    EXPECT_EQ(h[2], 1u);
    EXPECT_EQ(v[0], c.columns) << c.width;
    EXPECT_EQ(v[1], 1u);
    EXPECT_EQ(v[2], 1u);
  }
}

TEST(CPUFunctionsShadow, SoftShadowParametersOfAnOrthographicCamera) {
  // Width 4, height 8, depth 10.
  const Float4x4 p = Diagonal(0.5f, 0.25f, 0.1f, 1);
  const Float2 angle = Vector<Float2>({0.2f, 0.2f});
  SRun<CComputeDirectionalLightSoftShadowParameters> run({&p, &angle});
  const CMatrixValue<3, 2, 4> &m = run.Out<CMatrixValue<3, 2, 4>>(0);
  const float t = std::tan(0.1f);
  EXPECT_NEAR(m.At(0, 0), t * 10 / 4, 1e-6f);
  EXPECT_NEAR(m.At(0, 1), t * 10 / 8, 1e-6f);
  EXPECT_EQ(m.At(1, 0), 0.0f);
  EXPECT_EQ(m.At(1, 1), 0.0f);
  EXPECT_EQ(m.At(2, 0), 1.0f);
  EXPECT_EQ(m.At(2, 1), 1.0f);
}

TEST(CPUFunctionsShadow, FixedPrecision) {
  struct SCase {
    float kernel;
    float size;
    float f;
  } cases[] = {{0.0f, 256.0f, 4294967296.0f},
               {0.01f, 256.0f, 4294967296.0f / 49.0f}};
  for (const SCase &c : cases) {
    CMatrixValue<2, 2, 4> kernel;
    kernel.At(1, 0) = c.kernel;
    kernel.At(1, 1) = c.kernel;
    const Float2 size = Vector<Float2>({c.size, c.size});
    SRun<CComputeFixedPrecision> run({&kernel, &size});
    EXPECT_EQ(run.Out<Float2>(0)[0], c.f);
    EXPECT_EQ(run.Out<Float2>(0)[1], 1.0f / c.f);
  }
}

// A symmetric frustum looking along +z under a light along -y: b follows
// the view direction and the y range is symmetric.
TEST(CPUFunctionsShadow, RectifiedCameraOfASymmetricFrustum) {
  // Projection to world of a camera at the origin: near corners at z = 1
  // with x, y in [-1, 1], far corners at z = 10 with x, y in [-10, 10].
  // Clip (x, y, z, 1) -> (x, y, 1, 1 - 0.9 z) scaled by 1 / w.
  const Float4x4 m = Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, -0.9f, 0, 0, 1, 1});
  const Float3 e = Vector<Float3>({0, 0, 0});
  const Float3 l = Vector<Float3>({0, -2, 0});
  SRun<CComputeDirectionalLightRectifiedCamera> run({&m, &e, &l});
  const Float4x4 &view = run.Out<Float4x4>(0);
  EXPECT_NEAR(view.At(0, 0), 0.0f, 1e-6f);
  EXPECT_NEAR(view.At(0, 2), 1.0f, 1e-6f); // b along the view direction
  EXPECT_EQ(view.At(2, 1), -1.0f);         // l normalised
  const Float4x4 &projection = run.Out<Float4x4>(1);
  for (std::uint32_t i = 0; i < 16; ++i)
    EXPECT_TRUE(std::isfinite(projection.GetEntries()[i])) << i;
  EXPECT_EQ(projection.At(0, 3), 1.0f);
  EXPECT_GT(projection.At(1, 1), 0.0f);
  // x' = -1 at x = minX = 1 and 1 at x = maxX = 10 on the view axis.
  const float a = projection.At(0, 0), b = projection.At(3, 0);
  EXPECT_NEAR(a + b / 1.0f, -1.0f, 1e-5f);
  EXPECT_NEAR(a + b / 10.0f, 1.0f, 1e-5f);
}

} // namespace
