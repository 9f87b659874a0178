// Matrix4x4.h: CMatrix4x4, the 4 x 4 float matrix of model files, animations
// and cameras, and its conversions to and from 4 x 4 matrix values.
#ifndef GV_MODEL_MATRIX4X4_H
#define GV_MODEL_MATRIX4X4_H

#include "foundation/MatrixValue.h"

#include "persistence/Serializable.h"

#include <boost/serialization/level.hpp>
#include <boost/serialization/tracking.hpp>

// Sixteen floats row by row, m[r][c] = _(r+1)(c+1). Points are row vectors
// multiplied from the left, [p, 1] * M, so the translation is the fourth row
// (_41, _42, _43) and Multiply(A, B) = A * B applies A first. A new matrix is
// the identity. Archives hold "_11", "_12", ... "_44" in row order; a binary
// archive holds exactly the 16 raw floats, without a class header.
class CMatrix4x4 {
public:
  // The identity.
  CMatrix4x4();
  // The 16 floats row by row.
  explicit CMatrix4x4(const float (&elements)[16]);

  // The row-major product a * b.
  static CMatrix4x4 Multiply(const CMatrix4x4 &a, const CMatrix4x4 &b);

  // Element (row, column).
  float &At(unsigned row, unsigned column) { return m[row][column]; }
  float At(unsigned row, unsigned column) const { return m[row][column]; }

  friend bool operator==(const CMatrix4x4 &, const CMatrix4x4 &) = default;

  float m[4][4];

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_CLASS_IMPLEMENTATION(CMatrix4x4,
                           boost::serialization::object_serializable)
BOOST_CLASS_TRACKING(CMatrix4x4, boost::serialization::track_never)

// The matrix value of the matrix, untransposed: At(r, c) = matrix.m[r][c].
// This is what matrix constants, the constant manager and shaders expect.
CMatrixValue<4, 4, 4> ToMatrixValue(const CMatrix4x4 &matrix);
// The matrix of the value: m[r][c] = value.At(r, c).
CMatrix4x4 FromMatrixValue(const CMatrixValue<4, 4, 4> &value);

#endif
