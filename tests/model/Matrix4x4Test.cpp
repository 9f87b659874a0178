// Matrix4x4Test.cpp: the 4 x 4 matrix: identity, product, conversions to
// and from matrix values, and its archive layout.
#include "model/Matrix4x4.h"

#include "persistence/Archive.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>
#include <boost/archive/polymorphic_xml_oarchive.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

// Checks CMatrix4x4 under the row-vector convention, where a translation sits in row 3, by
// comparing exact values for construction, products, conversion and archiving. Counting fills a
// matrix with 1 to 16 in row order, so m[r][c] holds 4r + c + 1 and a swapped or transposed
// element shows up as a wrong number. Transform applies a matrix to a point, which lets the
// product test see the order of two operations.
CMatrix4x4 Counting() {
  float elements[16];
  for (int i = 0; i < 16; ++i)
    elements[i] = static_cast<float>(i + 1);
  return CMatrix4x4(elements);
}

// The point (x, y, z, 1) times the matrix.
void Transform(const CMatrix4x4 &m, const float (&p)[3], float (&out)[4]) {
  // The fourth component of the point is taken as 1, so row 3 is added unscaled: with m[3][0] = 1
  // the origin goes to (1, 0, 0, 1).
  for (unsigned c = 0; c < 4; ++c)
    out[c] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + m.m[3][c];
}

} // namespace

TEST(Matrix4x4, ANewMatrixIsTheIdentity) {
  const CMatrix4x4 m;
  for (unsigned r = 0; r < 4; ++r)
    for (unsigned c = 0; c < 4; ++c)
      EXPECT_EQ(m.At(r, c), r == c ? 1.0f : 0.0f) << r << "," << c;
}

TEST(Matrix4x4, MultiplyAppliesTheFirstMatrixFirst) {
  CMatrix4x4 translation;
  translation.m[3][0] = 1.0f;
  CMatrix4x4 scale;
  for (unsigned i = 0; i < 3; ++i)
    scale.m[i][i] = 2.0f;
  float out[4];
  // The origin is moved to (1, 0, 0) first and then doubled to (2, 0, 0).
  Transform(CMatrix4x4::Multiply(translation, scale), {0.0f, 0.0f, 0.0f}, out);
  EXPECT_EQ(out[0], 2.0f);
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_EQ(out[2], 0.0f);
  EXPECT_EQ(out[3], 1.0f);
  // The other order scales first.
  Transform(CMatrix4x4::Multiply(scale, translation), {0.0f, 0.0f, 0.0f}, out);
  // Doubling the origin changes nothing, so the move alone leaves x at 1.
  EXPECT_EQ(out[0], 1.0f);
}

TEST(Matrix4x4, ConvertsToAnUntransposedValueAndBack) {
  CMatrix4x4 m;
  m.m[3][0] = 4.0f;
  m.m[3][1] = 5.0f;
  m.m[3][2] = 6.0f;
  const CMatrixValue<4, 4, 4> value = ToMatrixValue(m);
  EXPECT_EQ(value.At(3, 0), 4.0f);
  EXPECT_EQ(value.At(3, 1), 5.0f);
  EXPECT_EQ(value.At(3, 2), 6.0f);
  // A transposed conversion would put the 4 of element (3, 0) here.
  EXPECT_EQ(value.At(0, 3), 0.0f);
  EXPECT_EQ(FromMatrixValue(value), m);
  const CMatrix4x4 counting = Counting();
  const CMatrixValue<4, 4, 4> countingValue = ToMatrixValue(counting);
  for (unsigned r = 0; r < 4; ++r)
    for (unsigned c = 0; c < 4; ++c)
      EXPECT_EQ(countingValue.At(r, c), counting.m[r][c]);
  EXPECT_EQ(FromMatrixValue(countingValue), counting);
}

TEST(Matrix4x4, BinaryBodyIsSixteenFloatsInRowOrder) {
  const CMatrix4x4 m = Counting();
  std::ostringstream out;
  {
    // no_header leaves out Boost's signature and version, so the 64 bytes are the floats alone;
    // the reading archive has to pass the same flag.
    boost::archive::binary_oarchive archive(out, boost::archive::no_header);
    archive << m;
  }
  const std::string bytes = out.str();
  ASSERT_EQ(bytes.size(), 64u);
  float floats[16];
  std::memcpy(floats, bytes.data(), 64);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(floats[i], static_cast<float>(i + 1)) << i;
  std::istringstream in(bytes);
  boost::archive::binary_iarchive archive(in, boost::archive::no_header);
  CMatrix4x4 loaded;
  archive >> loaded;
  EXPECT_EQ(loaded, m);
}

TEST(Matrix4x4, TextArchiveNamesTheElementsRowByRow) {
  const CMatrix4x4 m = Counting();
  std::ostringstream out;
  {
    boost::archive::polymorphic_xml_oarchive concrete(out);
    boost::archive::polymorphic_oarchive &archive = concrete;
    archive << boost::serialization::make_nvp("Matrix", m);
  }
  const std::string xml = out.str();
  std::size_t position = 0;
  for (const char *row : {"1", "2", "3", "4"})
    for (const char *column : {"1", "2", "3", "4"}) {
      // The tags run from <_11> to <_44>, and each search starts at the previous hit, so the loop
      // proves their order as well as their presence.
      const std::string field = std::string("<_") + row + column + ">";
      const std::size_t found = xml.find(field, position);
      ASSERT_NE(found, std::string::npos) << field << " in\n" << xml;
      position = found;
    }
}
