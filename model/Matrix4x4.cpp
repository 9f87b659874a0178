// Matrix4x4.cpp: the 4 x 4 matrix, its product, conversions and archive
// layout.
#include "model/Matrix4x4.h"

#include "persistence/Archive.h"

// Builds, multiplies, converts and archives 4 x 4 float matrices. Every loop runs row first, then
// column, and the conversions copy elements without transposing, so an element keeps its position
// throughout.
CMatrix4x4::CMatrix4x4() {
  for (unsigned r = 0; r < 4; ++r)
    for (unsigned c = 0; c < 4; ++c)
      m[r][c] = r == c ? 1.0f : 0.0f;
}

CMatrix4x4::CMatrix4x4(const float (&elements)[16]) {
  // Element 7 lands in m[1][3], as 4 * 1 + 3 = 7.
  for (unsigned r = 0; r < 4; ++r)
    for (unsigned c = 0; c < 4; ++c)
      m[r][c] = elements[4 * r + c];
}

CMatrix4x4 CMatrix4x4::Multiply(const CMatrix4x4 &a, const CMatrix4x4 &b) {
  CMatrix4x4 product;
  for (unsigned r = 0; r < 4; ++r)
    for (unsigned c = 0; c < 4; ++c) {
      // Each sum is row r of a times column c of b. For two pure translations by x = 1 and x = 4,
      // m[3][0] becomes 1 * 1 + 1 * 4 = 5.
      float sum = 0.0f;
      for (unsigned k = 0; k < 4; ++k)
        sum += a.m[r][k] * b.m[k][c];
      product.m[r][c] = sum;
    }
  return product;
}

CMatrixValue<4, 4, 4> ToMatrixValue(const CMatrix4x4 &matrix) {
  CMatrixValue<4, 4, 4> value;
  for (unsigned r = 0; r < 4; ++r)
    for (unsigned c = 0; c < 4; ++c)
      value.At(r, c) = matrix.m[r][c];
  return value;
}

CMatrix4x4 FromMatrixValue(const CMatrixValue<4, 4, 4> &value) {
  CMatrix4x4 matrix;
  for (unsigned r = 0; r < 4; ++r)
    for (unsigned c = 0; c < 4; ++c)
      matrix.m[r][c] = value.At(r, c);
  return matrix;
}

template <class Archive>
void CMatrix4x4::serialize(Archive &archive, const unsigned int /*version*/) {
  static const char *const kNames[4][4] = {{"_11", "_12", "_13", "_14"},
                                           {"_21", "_22", "_23", "_24"},
                                           {"_31", "_32", "_33", "_34"},
                                           {"_41", "_42", "_43", "_44"}};
  // This order is the layout of binary archives, which store no names, so changing it would make
  // existing ones load into the wrong elements.
  for (unsigned r = 0; r < 4; ++r)
    for (unsigned c = 0; c < 4; ++c)
      archive &boost::serialization::make_nvp(kNames[r][c], m[r][c]);
}

GV_INSTANTIATE_ARCHIVES(CMatrix4x4);
