// CPUFunctionsConstantsTest.cpp: inverses, products, scaling, clipping
// planes, billboard axes and camera positions of the Constants library.
#include "function/CPUFunctionsConstants.h"

#include "tests/function/CPUFunctionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

using namespace cputest;

// Checks matrix and camera helpers against results worked out by hand, with points as row vectors
// and the translation in the last row. Matrix results go through ExpectExact, which works because
// the chosen entries are small integers or powers of two and so carry no rounding. Inputs are
// passed by pointer and must outlive the run that reads them.
TEST(CPUFunctionsConstants, InvertMatrix) {
  // The row of zeros makes the determinant zero; such a matrix is expected back unchanged.
  const Float4x4 zeroRow =
      Rows({1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3});
  const Float4x4 diagonal = Diagonal(2, 4, 8, 1);
  // The inverse transposes the rotation and sends the negated translation through it: -(3, 4, 5)
  // becomes (-4, 3, -5).
  const Float4x4 affine =
      Rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1});
  struct SCase {
    const Float4x4 *pInput;
    Float4x4 expected;
  } cases[] = {
      {&zeroRow, zeroRow},
      {&diagonal, Diagonal(0.5f, 0.25f, 0.125f, 1)},
      // A rotation by 90 degrees about z, then a translation.
      {&affine, Rows({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -4, 3, -5, 1})},
  };
  for (const SCase &c : cases) {
    SRun<CInvertMatrix> run({c.pInput});
    ExpectExact(run.Out<Float4x4>(0), c.expected);
  }
}

TEST(CPUFunctionsConstants, TransformMatrixAppliesTheFirstMatrixFirst) {
  const Float4x4 translation =
      Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1});
  const Float4x4 scale = Diagonal(2, 2, 2, 1);
  SRun<CTransformMatrix> run({&translation, &scale});
  // The translation 1 is doubled because scaling comes second; the opposite order would leave it
  // at 1.
  ExpectExact(run.Out<Float4x4>(0),
              Rows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 0, 0, 1}));
}

TEST(CPUFunctionsConstants, ComputeAverageScaling) {
  const Float4x4 diagonal = Diagonal(1, 2, 3, 1);
  // The last row is not zero, so a result of 0 shows that the translation is left out.
  const Float4x4 zero = Rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 8, 9, 1});
  // Rows of length 5 (3, 4, 0), 1 and 0: 6 / 3.
  const Float4x4 mixed = Rows({3, 4, 0, 9, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  // The 9 in the fourth column of mixed must not count towards the length of its row.
  SRun<CComputeAverageScaling> a({&diagonal}), b({&zero}), c({&mixed});
  EXPECT_FLOAT_EQ(a.Out<Float>(0).Get(), 2.0f);
  EXPECT_EQ(b.Out<Float>(0).Get(), 0.0f);
  EXPECT_FLOAT_EQ(c.Out<Float>(0).Get(), 2.0f);
}

TEST(CPUFunctionsConstants, ClippingPlanesOfTheIdentity) {
  const Float4x4 identity = Diagonal(1, 1, 1, 1);
  SRun<CComputeClippingPlanes> run({&identity});
  // Each plane is divided by the absolute sum of its four coefficients: (1, 0, 0, 1) has sum 2 and
  // becomes (0.5, 0, 0, 0.5). A sum of 0, as in (-1, 0, 0, 1), leaves the plane unscaled.
  const float expected[6][4] = {{0.5f, 0, 0, 0.5f}, {-1, 0, 0, 1},
                                {0, -1, 0, 1},      {0, 0.5f, 0, 0.5f},
                                {0, 0, 1, 0},       {0, 0, -1, 1}};
  for (std::size_t k = 0; k < 6; ++k)
    for (std::uint32_t i = 0; i < 4; ++i)
      EXPECT_EQ(run.Out<Float4>(k)[i], expected[k][i]) << k << "," << i;
}

// Planes with a negative coefficient sum keep their orientation.
TEST(CPUFunctionsConstants, ClippingPlanesOfAPerspectiveKeepTheInside) {
  Float4x4 perspective;
  perspective.At(0, 0) = 2;
  perspective.At(1, 1) = 2;
  perspective.At(2, 2) = 1;
  perspective.At(2, 3) = 1;
  perspective.At(3, 2) = -1;
  SRun<CComputeClippingPlanes> run({&perspective});
  // The point projects to z = 5 - 1 = 4 and w = 5, so it lies inside and no plane may give a
  // negative value.
  const float point[4] = {0, 0, 5, 1};
  for (std::size_t k = 0; k < 6; ++k) {
    float dot = 0;
    for (std::uint32_t i = 0; i < 4; ++i)
      dot += point[i] * run.Out<Float4>(k)[i];
    EXPECT_GE(dot, 0.0f) << "plane " << k;
  }
  // col_3 - col_0 = (-2, 0, 1, 0), sum -1: scaled by 1.
  const Float4 &right = run.Out<Float4>(1);
  // Dividing by the signed sum would turn the plane into (2, 0, -1, 0) and give the point -5.
  EXPECT_EQ(right[0], -2.0f);
  EXPECT_EQ(right[2], 1.0f);
}

TEST(CPUFunctionsConstants, BillboardDataOfTheIdentity) {
  const Float4x4 identity = Diagonal(1, 1, 1, 1);
  const Float2 size = Vector<Float2>({2, 3});
  SRun<CComputeBillboardData> run({&size, &identity});
  // In order: the normal, against the z axis, the two unit axes, then those axes multiplied by the
  // sizes 2 and 3.
  const float expected[5][3] = {
      {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {0, 3, 0}};
  for (std::size_t k = 0; k < 5; ++k)
    for (std::uint32_t i = 0; i < 3; ++i)
      EXPECT_EQ(run.Out<Float3>(k)[i], expected[k][i]) << k << "," << i;
}

TEST(CPUFunctionsConstants, CameraPositionsAreTheTranslationRow) {
  const Float4x4 m = Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1});
  SRun<CComputeWorldSpaceCameraPosition> world({&m});
  SRun<CComputeMeshSpaceCameraPosition> mesh({&m});
  for (const Float3 *p : {&world.Out<Float3>(0), &mesh.Out<Float3>(0)}) {
    EXPECT_EQ((*p)[0], 4.0f);
    EXPECT_EQ((*p)[1], 5.0f);
    EXPECT_EQ((*p)[2], 6.0f);
  }
}

} // namespace
