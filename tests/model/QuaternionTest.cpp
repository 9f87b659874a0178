// QuaternionTest.cpp: the vector and quaternion types: sizes, composition,
// rotation of vectors, spherical interpolation, the matrix decomposition and
// inversion on them, and their archive layouts.
#include "model/Quaternion.h"
#include "model/3DVector.h"
#include "model/Matrix4x4.h"
#include "model/Matrix4x4Math.h"

#include "foundation/MatrixMath.h"

#include "persistence/Archive.h"

#include "tests/model/AnimationFixture.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>
#include <boost/archive/polymorphic_xml_oarchive.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

// The sizes rule out padding and hidden members. The archive test below depends on this when it
// compares the objects in memory with the stored bytes.
static_assert(sizeof(C3DVector) == 12);
static_assert(sizeof(CQuaternion) == 16);
static_assert(sizeof(CMatrix4x4) == 64);

namespace {

using animationtest::AxisAngle;

// The sine and cosine of 45 degrees, the half angle of a 90 degree rotation.
constexpr float kHalfSqrt2 = 0.70710678f;

// Compares by component, so a quaternion and its negation count as different although they
// describe the same rotation.
void ExpectNear(const CQuaternion &actual, const CQuaternion &expected,
                float tolerance = 1e-6f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
  EXPECT_NEAR(actual.w, expected.w, tolerance);
}

void ExpectNear(const C3DVector &actual, const C3DVector &expected,
                float tolerance = 1e-6f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The Hamilton product p * q, written out with the scalar and vector parts:
// (pw qw - pv . qv, pw qv + qw pv + pv x qv).
CQuaternion Hamilton(const CQuaternion &p, const CQuaternion &q) {
  // The cross product of the vector parts, which makes the product depend on the order. For p =
  // (1, 0, 0, 0) and q = (0, 1, 0, 0) cz is 1 and the result is (0, 0, 1, 0); swapped, it is -1.
  const float cx = p.y * q.z - p.z * q.y;
  const float cy = p.z * q.x - p.x * q.z;
  const float cz = p.x * q.y - p.y * q.x;
  return CQuaternion(p.w * q.x + q.w * p.x + cx, p.w * q.y + q.w * p.y + cy,
                     p.w * q.z + q.w * p.z + cz,
                     p.w * q.w - (p.x * q.x + p.y * q.y + p.z * q.z));
}

} // namespace

TEST(Quaternion, ANewQuaternionIsTheIdentityAndANewVectorZero) {
  EXPECT_EQ(CQuaternion(), CQuaternion(0.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_EQ(C3DVector(), C3DVector(0.0f, 0.0f, 0.0f));
}

TEST(Quaternion, ConcatenateWithTheIdentityOnEitherSideKeepsTheRotation) {
  // The axis has length 1, as 0.36 + 0.64 = 1. The comparison is exact, since the identity brings
  // in just factors of 0 and 1.
  const CQuaternion a = AxisAngle(0.6f, 0.0f, 0.8f, 1.1f);
  EXPECT_EQ(CQuaternion::Concatenate(CQuaternion(), a), a);
  EXPECT_EQ(CQuaternion::Concatenate(a, CQuaternion()), a);
}

TEST(Quaternion, ConcatenateIsTheProductOfTheSecondWithTheFirst) {
  // 90 degrees about x and about y do not commute.
  const CQuaternion a = AxisAngle(1.0f, 0.0f, 0.0f, 1.5707964f);
  const CQuaternion b = AxisAngle(0.0f, 1.0f, 0.0f, 1.5707964f);
  const CQuaternion ab = CQuaternion::Concatenate(a, b);
  // The arguments are in the order of application, so they appear swapped in the product.
  ExpectNear(ab, Hamilton(b, a));
  const CQuaternion ba = CQuaternion::Concatenate(b, a);
  ExpectNear(ba, Hamilton(a, b));
  // Shows that the order matters here: z is about -0.5 in ab and 0.5 in ba, while x is 0.5 in
  // both, so the sum is about 1.
  EXPECT_GT(std::fabs(ab.x - ba.x) + std::fabs(ab.z - ba.z), 0.5f);
}

TEST(Quaternion, RotatingByAConcatenationRotatesByTheFirstThenTheSecond) {
  const CQuaternion a = AxisAngle(1.0f, 0.0f, 0.0f, 1.5707964f);
  const CQuaternion b = AxisAngle(0.0f, 0.0f, 1.0f, 0.7f);
  const C3DVector v(0.3f, 1.0f, -2.0f);
  // The right side turns the vector by a and then the result by b. Rounding adds up over the
  // rotations and the vector is longer than 1, hence the wider tolerance.
  ExpectNear(CQuaternion::RotateVector(CQuaternion::Concatenate(a, b), v),
             CQuaternion::RotateVector(b, CQuaternion::RotateVector(a, v)),
             1e-5f);
}

TEST(Quaternion, RotateVectorTurnsXByNinetyDegreesAboutZIntoY) {
  const CQuaternion q(0.0f, 0.0f, kHalfSqrt2, kHalfSqrt2);
  ExpectNear(CQuaternion::RotateVector(q, C3DVector(1.0f, 0.0f, 0.0f)),
             C3DVector(0.0f, 1.0f, 0.0f));
}

TEST(Quaternion, SlerpFollowsTheArcBetweenTheRotations) {
  const CQuaternion identity;
  const CQuaternion quarter(0.0f, 0.0f, 0.7071068f, 0.7071068f);
  // Halfway to 90 degrees is a turn by 45, so the components are the sine and cosine of 22.5
  // degrees.
  ExpectNear(CQuaternion::Slerp(identity, quarter, 0.5f),
             CQuaternion(0.0f, 0.0f, 0.3826834f, 0.9238795f));
  ExpectNear(CQuaternion::Slerp(identity, quarter, 0.0f), identity);
  ExpectNear(CQuaternion::Slerp(identity, quarter, 1.0f), quarter);
}

TEST(Quaternion, SlerpOfCloseRotationsBlendsAndNormalises) {
  const CQuaternion q0 = AxisAngle(0.0f, 1.0f, 0.0f, 0.1f);
  const CQuaternion q1 = AxisAngle(0.0f, 1.0f, 0.0f, 0.3f);
  // Not the midpoint, where by symmetry a normalised blend and a true arc agree. At a quarter they
  // differ by about 1.6e-5 here, more than the tolerance of 1e-6.
  const float u = 0.25f;
  // The expected value is the straight blend of the components, brought back to length 1.
  CQuaternion blend(q0.x - (q0.x - q1.x) * u, q0.y - (q0.y - q1.y) * u,
                    q0.z - (q0.z - q1.z) * u, q0.w - (q0.w - q1.w) * u);
  const float length = std::sqrt(blend.x * blend.x + blend.y * blend.y +
                                 blend.z * blend.z + blend.w * blend.w);
  ExpectNear(CQuaternion::Slerp(q0, q1, u),
             CQuaternion(blend.x / length, blend.y / length, blend.z / length,
                         blend.w / length));
}

TEST(Quaternion, SlerpOfOppositeQuaternionsReturnsTheFirst) {
  const CQuaternion q = AxisAngle(0.6f, 0.8f, 0.0f, 0.9f);
  const CQuaternion minus(-q.x, -q.y, -q.z, -q.w);
  // The dot product is -1, so the angle is 180 degrees and its sine zero: no single arc joins the
  // two. The first one comes back unchanged for each u, even for 1.
  for (const float u : {0.0f, 0.3f, 0.5f, 1.0f})
    EXPECT_EQ(CQuaternion::Slerp(q, minus, u), q) << u;
}

TEST(Quaternion, SlerpWithANegativeDotProductTakesTheLongArcAsStored) {
  // Dot product -0.5: 120 degrees apart in four dimensions.
  const CQuaternion q0(0.0f, 0.0f, 0.0f, 1.0f);
  const CQuaternion q1(0.0f, 0.0f, 0.8660254f, -0.5f);
  const CQuaternion half = CQuaternion::Slerp(q0, q1, 0.5f);
  // The middle of an arc between unit quaternions is their normalised sum, here (0, 0, 0.866,
  // 0.5). Negating q1 to take the short arc would give (0, 0, -0.5, 0.866) instead, so this fails
  // if Slerp starts to change signs.
  const float sx = q0.x + q1.x, sy = q0.y + q1.y, sz = q0.z + q1.z,
              sw = q0.w + q1.w;
  const float length = std::sqrt(sx * sx + sy * sy + sz * sz + sw * sw);
  ExpectNear(half,
             CQuaternion(sx / length, sy / length, sz / length, sw / length));
}

TEST(Quaternion, DecomposeMatrixGivesTheFoundationsResult) {
  float floats[16];
  CreateRotationMatrix(floats, 0.7f, 0.2f, -0.4f);
  // Doubles the first three rows, which hold the rotation, for a uniform scale of 2. The
  // translation in elements 12 to 14 is set afterwards and stays unscaled.
  for (int i = 0; i < 12; ++i)
    floats[i] *= 2.0f;
  floats[12] = 1.0f;
  floats[13] = 2.0f;
  floats[14] = 3.0f;
  float scale = 0.0f, q[4], t[3];
  // The version on plain floats supplies the expected values. The one on the model types must give
  // the same numbers exactly.
  DecomposeMatrix(floats, scale, q, t);

  const CMatrix4x4 matrix(floats);
  float modelScale = 0.0f;
  // Starts from values no rotation has, so a component left unset would show.
  CQuaternion rotation(9.0f, 9.0f, 9.0f, 9.0f);
  C3DVector translation;
  DecomposeMatrix(matrix, modelScale, rotation, translation);
  EXPECT_EQ(modelScale, scale);
  EXPECT_EQ(rotation, CQuaternion(q[0], q[1], q[2], q[3]));
  EXPECT_EQ(translation, C3DVector(t[0], t[1], t[2]));
  EXPECT_NEAR(scale, 2.0f, 1e-5f);
}

TEST(Quaternion, InvertAffineMatrixGivesTheFoundationsResult) {
  float floats[16];
  CreateRotationMatrix(floats, 0.3f, -0.5f, 0.1f);
  floats[12] = 4.0f;
  floats[13] = -1.0f;
  CMatrix4x4 matrix(floats);
  // The inversion works in place, so the original is kept for the product below.
  const CMatrix4x4 original = matrix;
  ASSERT_TRUE(InvertAffineMatrix(floats));
  ASSERT_TRUE(InvertAffineMatrix(matrix));
  EXPECT_EQ(matrix, CMatrix4x4(floats));
  // Checks the result on its own terms as well: a matrix times its inverse is the identity, up to
  // rounding.
  const CMatrix4x4 product = CMatrix4x4::Multiply(original, matrix);
  for (unsigned r = 0; r < 4; ++r)
    for (unsigned c = 0; c < 4; ++c)
      EXPECT_NEAR(product.At(r, c), r == c ? 1.0f : 0.0f, 1e-5f);

  CMatrix4x4 singular;
  // A zero on the diagonal leaves this matrix without an inverse. The call has to report that and
  // must not leave a half-changed matrix.
  singular.m[2][2] = 0.0f;
  const CMatrix4x4 before = singular;
  EXPECT_FALSE(InvertAffineMatrix(singular));
  EXPECT_EQ(singular, before);
}

TEST(Quaternion, BinaryArchivesHoldTheRawFloats) {
  const C3DVector vector(1.0f, -2.0f, 3.5f);
  const CQuaternion rotation(0.5f, -0.5f, 0.25f, 0.75f);
  std::ostringstream out;
  {
    // Without the archive header the stream holds the values alone, 12 + 16 bytes. The reader
    // below must pass the same flag. The block ends the archive before its bytes are taken.
    boost::archive::binary_oarchive archive(out, boost::archive::no_header);
    archive << vector << rotation;
  }
  const std::string bytes = out.str();
  ASSERT_EQ(bytes.size(), 12u + 16u);
  EXPECT_EQ(std::memcmp(bytes.data(), &vector, 12), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 12, &rotation, 16), 0);
  std::istringstream in(bytes);
  boost::archive::binary_iarchive archive(in, boost::archive::no_header);
  C3DVector loadedVector;
  CQuaternion loadedRotation;
  archive >> loadedVector >> loadedRotation;
  EXPECT_EQ(loadedVector, vector);
  EXPECT_EQ(loadedRotation, rotation);
}

TEST(Quaternion, TextArchivesNameTheComponents) {
  const C3DVector vector(1.0f, -2.0f, 3.5f);
  const CQuaternion rotation(0.5f, -0.5f, 0.25f, 0.75f);
  std::ostringstream xml;
  {
    // The closing tags are written when the archive is destroyed, so it ends with this block,
    // before the text is read.
    boost::archive::polymorphic_xml_oarchive concrete(xml);
    // Writes through the polymorphic interface, so the serialization code for that archive type is
    // the one tested.
    boost::archive::polymorphic_oarchive &archive = concrete;
    archive << boost::serialization::make_nvp("Vector", vector)
            << boost::serialization::make_nvp("Rotation", rotation);
  }
  const std::string text = xml.str();
  std::size_t position = 0;
  // The vector uses capital letters and the quaternion small ones. Each search starts at the last
  // hit, so the order of the fields is checked as well as their presence.
  for (const char *field : {"<X>", "<Y>", "<Z>", "<x>", "<y>", "<z>", "<w>"}) {
    const std::size_t found = text.find(field, position);
    ASSERT_NE(found, std::string::npos) << field << " in\n" << text;
    position = found;
  }

  std::ostringstream out;
  {
    boost::archive::polymorphic_text_oarchive concrete(out);
    boost::archive::polymorphic_oarchive &archive = concrete;
    archive << boost::serialization::make_nvp("Vector", vector)
            << boost::serialization::make_nvp("Rotation", rotation);
  }
  std::istringstream in(out.str());
  boost::archive::polymorphic_text_iarchive concrete(in);
  boost::archive::polymorphic_iarchive &archive = concrete;
  C3DVector loadedVector;
  CQuaternion loadedRotation;
  // Values are read in the order they were written. The components are sums of a few powers of
  // two, so they pass through decimal text without loss and can be compared exactly.
  archive >> boost::serialization::make_nvp("Vector", loadedVector) >>
      boost::serialization::make_nvp("Rotation", loadedRotation);
  EXPECT_EQ(loadedVector, vector);
  EXPECT_EQ(loadedRotation, rotation);
}
