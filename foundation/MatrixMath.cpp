// MatrixMath.cpp: rotation matrices, Euler angles, decomposition and
// inverses, all computed in single precision.
#include "foundation/MatrixMath.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Builds rotation matrices, reads angles or scale, quaternion and translation back out of
// matrices, and inverts them. RowLength strips the scale from rows before a rotation is read, and
// Determinant3x3 tells mirroring from plain rotation and divides the affine inverse. The general
// inverse instead expands 4x4 cofactors through the recursive Minor. The functions share no state,
// but the element layout written by CreateRotationMatrix is what MatrixToEulerAngles relies on.
float RowLength(const float (&m)[16], int row) {
  const float *r = m + 4 * row;
  return std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
}

// Determinant of the upper 3x3 block, expanded along the first row.
float Determinant3x3(const float (&m)[16]) {
  return m[0] * (m[5] * m[10] - m[6] * m[9]) -
         m[1] * (m[4] * m[10] - m[6] * m[8]) +
         m[2] * (m[4] * m[9] - m[5] * m[8]);
}

// Determinant of the n x n matrix whose element (r, c) is
// m[rows[r] * 4 + columns[c]], by cofactor expansion along its first row.
float Minor(const float (&m)[16], const int *rows, const int *columns, int n) {
  if (n == 1)
    return m[rows[0] * 4 + columns[0]];
  if (n == 2)
    return m[rows[0] * 4 + columns[0]] * m[rows[1] * 4 + columns[1]] -
           m[rows[0] * 4 + columns[1]] * m[rows[1] * 4 + columns[0]];
  float determinant = 0.0f;
  // Three entries are enough: n starts at 3 or 4, and each level drops one column.
  int subColumns[3];
  for (int c = 0; c < n; ++c) {
    // Copies all columns but c: columns 0, 1, 2, 3 with c = 1 leave 0, 2, 3.
    for (int k = 0, j = 0; k < n; ++k)
      if (k != c)
        subColumns[j++] = columns[k];
    float term =
        m[rows[0] * 4 + columns[c]] * Minor(m, rows + 1, subColumns, n - 1);
    determinant = c % 2 == 0 ? determinant + term : determinant - term;
  }
  return determinant;
}

// Determinant of the 3x3 minor of m without the given row and column.
float MinorWithout(const float (&m)[16], int row, int column) {
  int rows[3], columns[3];
  for (int k = 0, i = 0, j = 0; k < 4; ++k) {
    if (k != row)
      rows[i++] = k;
    if (k != column)
      columns[j++] = k;
  }
  return Minor(m, rows, columns, 3);
}

float Sign(bool positive) { return positive ? 1.0f : -1.0f; }

} // namespace

bool NormalizeVector3(float (&v)[3]) {
  const float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  // The limit is on the square, so it means a length of about 1e-4. NaN fails the comparison too,
  // and the vector is then divided by 1.
  const bool ok = squared > 1e-8;
  const float length = ok ? std::sqrt(squared) : 1.0f;
  v[0] /= length;
  v[1] /= length;
  v[2] /= length;
  return ok;
}

// The product is written out. MatrixToEulerAngles needs m[9] = -sin(pitch), the yaw in m[8] and
// m[10], and the roll in m[1] and m[5].
void CreateRotationMatrix(float (&m)[16], float yaw, float pitch, float roll) {
  const float sy = std::sin(yaw), cy = std::cos(yaw);
  const float sp = std::sin(pitch), cp = std::cos(pitch);
  const float sr = std::sin(roll), cr = std::cos(roll);
  m[0] = sr * sp * sy + cr * cy;
  m[1] = cp * sr;
  m[2] = sr * sp * cy - cr * sy;
  m[3] = 0.0f;
  m[4] = cr * sp * sy - cy * sr;
  m[5] = cr * cp;
  m[6] = cr * sp * cy + sr * sy;
  m[7] = 0.0f;
  m[8] = cp * sy;
  m[9] = -sp;
  m[10] = cp * cy;
  m[11] = 0.0f;
  m[12] = 0.0f;
  m[13] = 0.0f;
  m[14] = 0.0f;
  m[15] = 1.0f;
}

void MatrixToEulerAngles(const float (&m)[16], float &yaw, float &pitch,
                         float &roll) {
  // The lengths are divisors below, so no row may have length 0.
  const float d = RowLength(m, 0);
  const float r = RowLength(m, 1);
  const float h = RowLength(m, 2);
  // Rounding can push the sine just past 1 for a vertical row 2; asin would
  // then give NaN.
  pitch = std::asin(std::clamp(-m[9] / h, -1.0f, 1.0f));
  // Near vertical, cos(pitch) approaches 0 and takes m[1], m[5], m[8] and m[10] with it, leaving
  // atan2 only rounding noise.
  if (-1.5676548f < pitch && pitch < 1.5676548f) {
    yaw = std::atan2(m[8] / h, m[10] / h);
    roll = std::atan2(m[1] / d, m[5] / r);
  } else {
    // At a pitch of +90 degrees row 0 holds only yaw minus roll: yaw 50 and roll 20 come back as
    // 30 and 0.
    yaw = std::atan2(-m[2] / d, m[0] / d);
    roll = 0.0f;
  }
}

void DecomposeMatrix(const float (&m)[16], float &scale, float (&q)[4],
                     float (&t)[3]) {
  t[0] = m[12];
  t[1] = m[13];
  t[2] = m[14];
  float d = RowLength(m, 0);
  float h = RowLength(m, 1);
  float r = RowLength(m, 2);
  // The negated comparisons also catch NaN lengths.
  if (!(d > 1e-7) || !(h > 1e-7) || !(r > 1e-7)) {
    scale = 0.0f;
    q[0] = 0.0f;
    q[1] = 0.0f;
    q[2] = 0.0f;
    q[3] = 1.0f;
    return;
  }
  // Negating all three lengths turns a mirrored block into a proper rotation: a diagonal of -2
  // gives scale -2 and the identity.
  if (!(Determinant3x3(m) > 0.0f)) {
    d = -d;
    h = -h;
    r = -r;
  }
  scale = (d + h + r) / 3.0f;

  // Each row is divided by its own length, so uneven scale stays out of the rotation; lengths 1, 2
  // and 3 give scale 2.
  const float length[3] = {d, h, r};
  float a[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      a[i][j] = m[4 * i + j] / length[i];
  const float C = a[0][0], D = a[1][1], E = a[2][2];
  // The diagonal yields magnitudes only, as C - D - E + 1 is 4x². The max keeps rounding from
  // handing sqrt a negative number.
  float x = 0.5f * std::sqrt(std::max(0.0f, C - D - E + 1.0f));
  float y = 0.5f * std::sqrt(std::max(0.0f, D - C - E + 1.0f));
  float z = 0.5f * std::sqrt(std::max(0.0f, E - (D + C) + 1.0f));
  float w = 0.5f * std::sqrt(std::max(0.0f, D + C + E + 1.0f));

  // Signs come from off-diagonal elements: a[1][2] - a[2][1] is 4xw. When w is too small to
  // decide, a large component is kept positive instead, which is allowed because q and -q are the
  // same rotation.
  if (w > 0.02) {
    x *= Sign(a[1][2] > a[2][1]);
    y *= Sign(a[2][0] > a[0][2]);
    z *= Sign(a[0][1] > a[1][0]);
  } else if (x > 0.4) {
    y *= Sign(a[0][1] > 0.0f);
    z *= Sign(a[0][2] > 0.0f);
    w *= Sign(a[1][2] > a[2][1]);
  } else if (y > 0.4) {
    x *= Sign(a[0][1] > 0.0f);
    z *= Sign(a[1][2] > 0.0f);
    w *= Sign(a[2][0] > a[0][2]);
  } else {
    x *= Sign(a[0][2] > 0.0f);
    y *= Sign(a[1][2] > 0.0f);
    w *= Sign(a[0][1] > a[1][0]);
  }

  // The four squares add up to 1 unless max raised one of them, so this mainly corrects that case.
  const float squared = x * x + y * y + z * z + w * w;
  if (squared > 1e-9) {
    const float norm = std::sqrt(squared);
    x /= norm;
    y /= norm;
    z /= norm;
    w /= norm;
  }
  q[0] = x;
  q[1] = y;
  q[2] = z;
  q[3] = w;
}

bool InvertAffineMatrix(float (&m)[16]) {
  const float det = Determinant3x3(m);
  if (det == 0.0f)
    return false;
  float inv[3][3];
  inv[0][0] = (m[5] * m[10] - m[6] * m[9]) / det;
  inv[0][1] = (m[2] * m[9] - m[1] * m[10]) / det;
  inv[0][2] = (m[1] * m[6] - m[2] * m[5]) / det;
  inv[1][0] = (m[6] * m[8] - m[4] * m[10]) / det;
  inv[1][1] = (m[0] * m[10] - m[2] * m[8]) / det;
  inv[1][2] = (m[2] * m[4] - m[0] * m[6]) / det;
  inv[2][0] = (m[4] * m[9] - m[5] * m[8]) / det;
  inv[2][1] = (m[1] * m[8] - m[0] * m[9]) / det;
  inv[2][2] = (m[0] * m[5] - m[1] * m[4]) / det;
  // Copied because the loop that writes m[12] to m[14] needs all three old values each time.
  const float t[3] = {m[12], m[13], m[14]};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      m[4 * i + j] = inv[i][j];
  // From p' = p * A + t follows p = p' * inv - t * inv: scale 2 with translation 4 gives -2.
  for (int j = 0; j < 3; ++j)
    m[12 + j] = -(t[0] * inv[0][j] + t[1] * inv[1][j] + t[2] * inv[2][j]);
  return true;
}

bool InvertMatrix(float (&m)[16]) {
  const int rows[4] = {0, 1, 2, 3};
  const float det = Minor(m, rows, rows, 4);
  if (det == 0.0f)
    return false;
  // Cofactors must come from the old elements while m is being overwritten.
  float copy[16];
  std::copy(std::begin(m), std::end(m), copy);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      // Row and column are swapped because the inverse is the transposed cofactor matrix over the
      // determinant.
      const float cofactor = MinorWithout(copy, j, i);
      m[4 * i + j] = ((i + j) % 2 == 0 ? cofactor : -cofactor) / det;
    }
  return true;
}
