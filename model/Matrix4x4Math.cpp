// Matrix4x4Math.cpp: the matrix operations on the model's math types.
#include "model/Matrix4x4Math.h"

#include "foundation/MatrixMath.h"

#include <cstring>

// Runs the matrix operations on a plain array of 16 floats: a matrix is copied out, the overload
// that takes the array does the work, and the results go back into the model's types. The raw byte
// copies rely on the size asserted here.
static_assert(sizeof(CMatrix4x4) == 64, "CMatrix4x4 is 16 packed floats");

namespace {

void ToFloats(const CMatrix4x4 &matrix, float (&floats)[16]) {
  std::memcpy(floats, matrix.m, sizeof floats);
}

} // namespace

void DecomposeMatrix(const CMatrix4x4 &matrix, float &scale,
                     CQuaternion &rotation, C3DVector &translation) {
  float floats[16];
  ToFloats(matrix, floats);
  float q[4];
  float t[3];
  DecomposeMatrix(floats, scale, q, t);
  rotation = CQuaternion(q[0], q[1], q[2], q[3]);
  translation = C3DVector(t[0], t[1], t[2]);
}

bool InvertAffineMatrix(CMatrix4x4 &matrix) {
  float floats[16];
  ToFloats(matrix, floats);
  if (!InvertAffineMatrix(floats))
    return false;
  std::memcpy(matrix.m, floats, sizeof floats);
  return true;
}
