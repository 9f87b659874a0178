// Matrix4x4Math.h: decomposition and affine inversion of CMatrix4x4 in terms
// of the model's vector and quaternion types. Both forward to the matrix
// operations of foundation/MatrixMath.h.
#ifndef GV_MODEL_MATRIX4X4MATH_H
#define GV_MODEL_MATRIX4X4MATH_H

#include "model/3DVector.h"
#include "model/Matrix4x4.h"
#include "model/Quaternion.h"

// Splits the matrix into a uniform scale (mean length of the first three
// rows, negative when the upper 3 x 3 part mirrors), the rotation of the
// upper 3 x 3 part and the translation (the fourth row). A row of length
// 1e-7 or less gives scale 0 and the identity rotation; the translation is
// written in every case.
void DecomposeMatrix(const CMatrix4x4 &matrix, float &scale,
                     CQuaternion &rotation, C3DVector &translation);

// Inverts an affine matrix in place. False, with the matrix unchanged, when
// the determinant of the upper 3 x 3 part is exactly 0.
bool InvertAffineMatrix(CMatrix4x4 &matrix);

#endif
