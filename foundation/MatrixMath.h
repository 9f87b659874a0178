// MatrixMath.h: rotation matrices from and to yaw, pitch and roll, matrix
// decomposition and inverses on 4x4 float matrices.
//
// A matrix is 16 floats row by row, element (r, c) at 4 * r + c. Vectors are
// row vectors multiplied from the left (v' = v * M), so A * B applies A
// first; the translation is row 3 and the last column is (0, 0, 0, 1) for
// affine matrices. Rotations are left-handed as in Direct3D. A quaternion is
// (x, y, z, w) with w the real part.
#ifndef GV_FOUNDATION_MATRIXMATH_H
#define GV_FOUNDATION_MATRIXMATH_H

// Divides the vector by its length and returns true when the squared length
// exceeds 1e-8; otherwise leaves it unchanged and returns false.
bool NormalizeVector3(float (&vector)[3]);

// Rz(roll) * Rx(pitch) * Ry(yaw), with a zero translation row.
void CreateRotationMatrix(float (&matrix)[16], float yaw, float pitch,
                          float roll);

// The angles of a rotation matrix whose rows may be scaled. Beyond about
// 89.82 degrees of pitch the roll is 0 and the yaw alone carries the turn.
void MatrixToEulerAngles(const float (&matrix)[16], float &yaw, float &pitch,
                         float &roll);

// Splits the matrix into a uniform scale (mean row length, negative for a
// mirroring matrix), a rotation quaternion and the translation row. A row
// of length 1e-7 or less gives scale 0 and the identity rotation; the
// translation is written in every case.
void DecomposeMatrix(const float (&matrix)[16], float &scale,
                     float (&rotation)[4], float (&translation)[3]);

// Inverts an affine matrix in place: the upper 3x3 block and the
// translation row. False, with the matrix unchanged, when the 3x3
// determinant is exactly 0.
bool InvertAffineMatrix(float (&matrix)[16]);

// Inverts a general 4x4 matrix in place by cofactors. False, with the
// matrix unchanged, when the determinant is exactly 0.
bool InvertMatrix(float (&matrix)[16]);

#endif
