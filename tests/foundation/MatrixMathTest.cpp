// MatrixMathTest.cpp: rotation matrices, Euler angles, decomposition and
// inverses, compared with a tolerance.
#include "foundation/MatrixMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using Matrix = float[16];
constexpr float kTolerance = 1e-5f;
constexpr float kPi = std::numbers::pi_v<float>;

// Compares element by element. A tolerance of 0 demands equal values, which the tests use where a
// matrix must be left as it was.
void ExpectMatrixNear(const float (&a)[16], const float (&b)[16],
                      float tolerance = kTolerance) {
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

// v * M for a row vector with w = 0.
void TransformDirection(const float (&m)[16], const float (&v)[3],
                        float (&out)[3]) {
  // Element (r, c) is m[4 * r + c], so the first three rows are the images of the x, y and z axes.
  // The translation in m[12] to m[14] takes no part, because w is 0.
  for (int c = 0; c < 3; ++c)
    out[c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c];
}

// Row-major product a * b. With row vectors, a acts first and b second. The result must be a
// separate array, as a and b are still read while it is being filled.
void Multiply(const float (&a)[16], const float (&b)[16], float (&out)[16]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k)
        sum += a[4 * r + k] * b[4 * k + c];
      out[4 * r + c] = sum;
    }
}

void ScaleRows(float (&m)[16], float s) {
  // Covers the first three rows and skips their fourth column, elements 3, 7 and 11. The
  // translation row and the w column stay as they are, so this is a uniform scale applied before
  // any translation.
  for (int i = 0; i < 12; ++i)
    if (i % 4 != 3)
      m[i] *= s;
}

const Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(MatrixMath, NormalizeVector3) {
  // The bound is a squared length of 1e-8, a length of 1e-4. A refused vector must return false
  // and keep its values, so its expected output repeats the input.
  struct Case {
    float in[3];
    bool ok;
    float out[3];
  } cases[] = {
      {{3, 0, 4}, true, {0.6f, 0, 0.8f}},
      {{0, 0, 0}, false, {0, 0, 0}},
      {{5e-5f, 0, 0}, false, {5e-5f, 0, 0}}, // squared length 2.5e-9
      {{2e-4f, 0, 0}, true, {1, 0, 0}},      // squared length 4e-8
      // The squared length summed in float is not above 1e-8, though in
      // double it would be: the float sum decides.
      {{0x1.ac3462p-16f, 0x1.6227cp-14f, 0x1.8b268p-15f},
       false,
       {0x1.ac3462p-16f, 0x1.6227cp-14f, 0x1.8b268p-15f}},
  };
  for (const Case &c : cases) {
    float v[3] = {c.in[0], c.in[1], c.in[2]};
    EXPECT_EQ(NormalizeVector3(v), c.ok);
    // Refused vectors are compared with tolerance 0, normalized ones with rounding allowed.
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(v[i], c.out[i], c.ok ? kTolerance : 0.0f);
  }
}

TEST(MatrixMath, CreateRotationMatrix) {
  Matrix m;
  CreateRotationMatrix(m, 0, 0, 0);
  // Sine and cosine of 0 are exact, so the identity is expected without any tolerance.
  ExpectMatrixNear(m, kIdentity, 0.0f);

  // A quarter turn of yaw takes x to -z and z to x, which pins down the direction of positive yaw.
  CreateRotationMatrix(m, kPi / 2, 0, 0);
  const float x[3] = {1, 0, 0}, z[3] = {0, 0, 1};
  float out[3];
  TransformDirection(m, x, out);
  EXPECT_NEAR(out[0], 0, kTolerance);
  EXPECT_NEAR(out[1], 0, kTolerance);
  EXPECT_NEAR(out[2], -1, kTolerance);
  TransformDirection(m, z, out);
  EXPECT_NEAR(out[0], 1, kTolerance);
  EXPECT_NEAR(out[1], 0, kTolerance);
  EXPECT_NEAR(out[2], 0, kTolerance);

  // Roll about z, then pitch about x, then yaw about y.
  const float yaw = 0.3f, pitch = 0.7f, roll = -1.1f;
  Matrix rz = {std::cos(roll),
               std::sin(roll),
               0,
               0,
               -std::sin(roll),
               std::cos(roll),
               0,
               0,
               0,
               0,
               1,
               0,
               0,
               0,
               0,
               1};
  Matrix rx = {1,
               0,
               0,
               0,
               0,
               std::cos(pitch),
               std::sin(pitch),
               0,
               0,
               -std::sin(pitch),
               std::cos(pitch),
               0,
               0,
               0,
               0,
               1};
  Matrix ry = {std::cos(yaw), 0, -std::sin(yaw), 0, 0, 1, 0, 0,
               std::sin(yaw), 0, std::cos(yaw),  0, 0, 0, 0, 1};
  Matrix zx, expected;
  // With row vectors the leftmost factor acts first, so roll * pitch * yaw applies them in that
  // order. Three different nonzero angles make a swapped order or sign show up.
  Multiply(rz, rx, zx);
  Multiply(zx, ry, expected);
  CreateRotationMatrix(m, yaw, pitch, roll);
  ExpectMatrixNear(m, expected);
}

TEST(MatrixMath, EulerAnglesRoundTrip) {
  // A uniform scale must not change the angles, so it has to be divided out before they are read.
  for (float scale : {1.0f, 2.5f, 0.1f}) {
    SCOPED_TRACE(scale);
    Matrix m;
    // The pitch lies within a quarter turn of 0, where the angles have a single answer. A steeper
    // pitch could come back as another triple for the same rotation.
    CreateRotationMatrix(m, 0.3f, 0.7f, -1.1f);
    ScaleRows(m, scale);
    float yaw, pitch, roll;
    MatrixToEulerAngles(m, yaw, pitch, roll);
    EXPECT_NEAR(yaw, 0.3f, kTolerance);
    EXPECT_NEAR(pitch, 0.7f, kTolerance);
    EXPECT_NEAR(roll, -1.1f, kTolerance);
  }
}

TEST(MatrixMath, EulerAnglesLookingStraightUpOrDown) {
  // At a pitch of a quarter turn, yaw and roll turn about the same axis and only their combination
  // is defined. Roll is expected to be 0 with yaw carrying the whole turn, so yaw is not compared
  // with 0.4; the rebuilt matrix is compared instead.
  for (float pitchIn : {kPi / 2, -kPi / 2})
    for (float scale : {1.0f, 3.0f, 7.0f}) {
      SCOPED_TRACE(testing::Message() << pitchIn << " " << scale);
      Matrix m;
      CreateRotationMatrix(m, 0.4f, pitchIn, 0.25f);
      ScaleRows(m, scale);
      float yaw, pitch, roll;
      MatrixToEulerAngles(m, yaw, pitch, roll);
      // Dividing out a scale such as 3 or 7 can leave a sine slightly beyond 1, whose arcsine is
      // not a number.
      EXPECT_FALSE(std::isnan(pitch));
      // The sine is flat near a quarter turn: an error of 1e-7 in it moves the angle by about the
      // square root of 2e-7, or 4.5e-4. The usual tolerance would be too tight.
      EXPECT_NEAR(pitch, pitchIn, 1e-3f);
      EXPECT_EQ(roll, 0.0f);
      Matrix back;
      CreateRotationMatrix(back, yaw, pitch, roll);
      ScaleRows(back, scale);
      // The elements grow with the scale, and so does their rounding error.
      ExpectMatrixNear(back, m, 1e-3f * scale);
    }
}

TEST(MatrixMath, DecomposeScaledRotatedTranslated) {
  for (float theta : {0.1f, 1.0f, 2.0f, 3.0f}) {
    SCOPED_TRACE(theta);
    Matrix m;
    CreateRotationMatrix(m, theta, 0, 0);
    ScaleRows(m, 2.0f);
    m[12] = 1;
    m[13] = 2;
    m[14] = 3;
    float scale, q[4], t[3];
    DecomposeMatrix(m, scale, q, t);
    EXPECT_NEAR(scale, 2.0f, kTolerance);
    // A component that should be 0 comes from the square root of a sum
    // that cancels, so float rounding shows as about 1e-4.
    const float qTolerance = 5e-4f;
    // The order is x, y, z, w. A turn by theta about y is (0, sin(theta / 2), 0, cos(theta / 2));
    // for theta = 2 that is about (0, 0.841, 0, 0.540).
    EXPECT_NEAR(q[0], 0, qTolerance);
    EXPECT_NEAR(q[1], std::sin(theta / 2), qTolerance);
    EXPECT_NEAR(q[2], 0, qTolerance);
    EXPECT_NEAR(q[3], std::cos(theta / 2), qTolerance);
    // The translation is not scaled or rotated on the way out, so it must match exactly.
    EXPECT_EQ(t[0], 1);
    EXPECT_EQ(t[1], 2);
    EXPECT_EQ(t[2], 3);
  }
}

// The quaternion's rotation matrix (row-vector convention).
void QuaternionToMatrix(const float (&q)[4], float (&m)[16]) {
  // Expects a unit quaternion. Every term multiplies two components, so q and -q give the same
  // matrix.
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  const Matrix r = {1 - 2 * (y * y + z * z),
                    2 * (x * y + z * w),
                    2 * (x * z - y * w),
                    0,
                    2 * (x * y - z * w),
                    1 - 2 * (x * x + z * z),
                    2 * (y * z + x * w),
                    0,
                    2 * (x * z + y * w),
                    2 * (y * z - x * w),
                    1 - 2 * (x * x + y * y),
                    0,
                    0,
                    0,
                    0,
                    1};
  std::copy(std::begin(r), std::end(r), m);
}

TEST(MatrixMath, DecomposeReproducesRotationOnEveryBranch) {
  // Small w sends the decomposition through its other sign branches.
  const float angles[][3] = {{0.3f, 0.7f, -1.1f},  {kPi, 0, 0},
                             {0, kPi, 0},          {0, 0, kPi},
                             {kPi / 2, kPi, 0.2f}, {3.1f, 0.05f, -3.0f},
                             {1.2f, -0.4f, 2.9f}};
  // The check goes back through a matrix, not through the quaternion's components, because either
  // sign of the quaternion is a right answer. A half turn, such as {kPi, 0, 0}, has w = cos(kPi /
  // 2), which is about 0.
  for (const auto &a : angles) {
    SCOPED_TRACE(testing::Message() << a[0] << " " << a[1] << " " << a[2]);
    Matrix m;
    CreateRotationMatrix(m, a[0], a[1], a[2]);
    float scale, q[4], t[3];
    DecomposeMatrix(m, scale, q, t);
    EXPECT_NEAR(scale, 1.0f, kTolerance);
    Matrix back;
    QuaternionToMatrix(q, back);
    ExpectMatrixNear(back, m, 1e-4f);
  }
}

TEST(MatrixMath, DecomposeMirroredAndDegenerate) {
  Matrix mirrored;
  CreateRotationMatrix(mirrored, 0.5f, 0, 0);
  // Negating one row turns the determinant from 1 to -1. The mirroring is expected to show in the
  // sign of the scale, as a rotation cannot express it.
  for (int c = 0; c < 3; ++c)
    mirrored[c] = -mirrored[c];
  float scale, q[4], t[3];
  DecomposeMatrix(mirrored, scale, q, t);
  EXPECT_NEAR(scale, -1.0f, kTolerance);

  // The zero third row makes the determinant 0, so no rotation can be recovered by dividing out
  // the scale. The expected answer is scale 0 with the identity quaternion, while the translation
  // is still read.
  Matrix flat = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 4, 5, 6, 1};
  DecomposeMatrix(flat, scale, q, t);
  EXPECT_EQ(scale, 0.0f);
  EXPECT_EQ(q[0], 0.0f);
  EXPECT_EQ(q[1], 0.0f);
  EXPECT_EQ(q[2], 0.0f);
  EXPECT_EQ(q[3], 1.0f);
  EXPECT_EQ(t[0], 4.0f);
  EXPECT_EQ(t[1], 5.0f);
  EXPECT_EQ(t[2], 6.0f);
}

TEST(MatrixMath, InversesAgreeOnAffineMatrices) {
  Matrix m;
  CreateRotationMatrix(m, 0.3f, 0.7f, -1.1f);
  ScaleRows(m, 1.7f);
  m[12] = 4;
  m[13] = -2;
  m[14] = 0.5f;
  Matrix affine, general;
  // Both functions invert in place, so they work on copies and m stays available for the product
  // below.
  std::copy(std::begin(m), std::end(m), affine);
  std::copy(std::begin(m), std::end(m), general);
  ASSERT_TRUE(InvertAffineMatrix(affine));
  ASSERT_TRUE(InvertMatrix(general));
  ExpectMatrixNear(affine, general);
  Matrix product;
  Multiply(m, general, product);
  ExpectMatrixNear(product, kIdentity);
}

TEST(MatrixMath, InvertMatrixOfAProjection) {
  // The fourth column is (0, 0, 1, 0), so w comes from z and the matrix is not affine; only the
  // general inverse applies. The determinant is 2 * 3 * 0.1 = 0.6, well away from 0.
  const Matrix m = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1.01f, 1, 0, 0, -0.1f, 0};
  Matrix inverse;
  std::copy(std::begin(m), std::end(m), inverse);
  ASSERT_TRUE(InvertMatrix(inverse));
  Matrix product;
  Multiply(m, inverse, product);
  ExpectMatrixNear(product, kIdentity);
}

TEST(MatrixMath, SingularMatricesAreRefusedAndKept) {
  // The third row is all zeros, so the determinant is 0 and no inverse exists.
  const Matrix singular = {1, 2, 3, 0, 4, 5, 6, 0, 0, 0, 0, 0, 7, 8, 9, 1};
  Matrix a, b;
  std::copy(std::begin(singular), std::end(singular), a);
  std::copy(std::begin(singular), std::end(singular), b);
  EXPECT_FALSE(InvertAffineMatrix(a));
  EXPECT_FALSE(InvertMatrix(b));
  // Tolerance 0: a refused matrix must keep its values and not be left half inverted.
  ExpectMatrixNear(a, singular, 0.0f);
  ExpectMatrixNear(b, singular, 0.0f);
}

} // namespace
