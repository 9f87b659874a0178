// CPUFunctionsShadow.cpp: CPU implementations of the Shadow library.
#include "function/CPUFunctionsShadow.h"

#include "function/CPUImplementationDeclaration.h"

#include "framework/Root.h"

#include "foundation/MatrixMath.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace {

using Float4x4 = CMatrixValue<4, 4, 4>;

// The parentheses fix the order of the additions. Float sums depend on it in their last bits, so
// regrouping can change results slightly.
float Dot3(const float *a, const float *b) {
  return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2];
}

// (0, 0, 1) x (1, 0, 0) gives (0, 1, 0). The output must be a different array from both inputs,
// because they are still read after its first component is written.
void Cross(const float *a, const float *b, float (&out)[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// X = (0, 1, 0) x d, or (0, 0, 1) x d when d is parallel to the y axis;
// Y = d x X; both normalised.
void LightAxes(const float (&d)[3], float (&x)[3], float (&y)[3]) {
  x[0] = d[2];
  x[1] = 0.0f;
  x[2] = -d[0];
  // A failed normalisation means that d has no x or z part. For d = (0, 1, 0) the first choice is
  // (0, 0, 0), so X becomes (-1, 0, 0) and Y becomes (0, 0, 1).
  if (!NormalizeVector3(x)) {
    x[0] = -d[1];
    x[1] = d[0];
    x[2] = 0.0f;
    NormalizeVector3(x);
  }
  Cross(d, x, y);
  NormalizeVector3(y);
}

// Rows (X, 0), (Y, 0), (Z, 0), (T, 1).
void SetViewToWorld(Float4x4 &m, const float *x, const float *y, const float *z,
                    const float *t) {
  const float *rows[4] = {x, y, z, t};
  for (std::uint32_t r = 0; r < 4; ++r) {
    for (std::uint32_t c = 0; c < 3; ++c)
      m.At(r, c) = rows[r][c];
    m.At(r, 3) = r == 3 ? 1.0f : 0.0f;
  }
}

void SetZero(Float4x4 &m) {
  for (std::uint32_t r = 0; r < 4; ++r)
    for (std::uint32_t c = 0; c < 4; ++c)
      m.At(r, c) = 0.0f;
}

void Load3(const CVectorValue<3, 4> &v, float (&out)[3]) {
  for (std::uint32_t i = 0; i < 3; ++i)
    out[i] = v[i];
}

float Length4(const float (&v)[4]) {
  return std::sqrt(((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]) + v[3] * v[3]);
}

} // namespace

// The signed step is needed because converting a negative float straight to an unsigned type is
// undefined. -1.0 gives 0xFFFFFFFF and 4294967296.0 gives 0. The range test is negated so that
// NaN, which fails both comparisons, takes the early return too.
std::uint32_t TruncateToUInt32(float x) {
  // The range of int64: [-2^63, 2^63).
  if (!(x >= -9223372036854775808.0f && x < 9223372036854775808.0f))
    return 0; // low 32 bits of 0x8000000000000000
  return static_cast<std::uint32_t>(
      static_cast<std::uint64_t>(static_cast<std::int64_t>(x)));
}

// Projects the box corners onto the light's axes, centres the view on their x and y ranges and
// starts it at their smallest z. Direction becomes the z axis as given, so distances along it hold
// only for a unit vector.
void CComputeDirectionalLightCamera::Evaluate() {
  float a[3], b[3], d[3], x[3], y[3];
  Load3(*BoxCorner0, a);
  Load3(*BoxCorner1, b);
  Load3(*Direction, d);
  LightAxes(d, x, y);
  float minimum[3] = {0, 0, 0}, maximum[3] = {0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    // Bits 2, 1 and 0 of i choose x, y and z: i = 5 gives (b.x, a.y, b.z). The box corners may
    // come in either order, since the bounds are taken afterwards.
    const float p[3] = {(i & 4) ? b[0] : a[0], (i & 2) ? b[1] : a[1],
                        (i & 1) ? b[2] : a[2]};
    const float q[3] = {Dot3(p, x), Dot3(p, y), Dot3(p, d)};
    for (int k = 0; k < 3; ++k) {
      // Corner 0 seeds the bounds; otherwise the initial zeros would count as a corner at the
      // origin.
      if (i == 0 || q[k] < minimum[k])
        minimum[k] = q[k];
      if (i == 0 || q[k] > maximum[k])
        maximum[k] = q[k];
    }
  }
  const float cx = 0.5f * minimum[0] + 0.5f * maximum[0];
  const float cy = 0.5f * minimum[1] + 0.5f * maximum[1];
  const float cz = minimum[2];
  float t[3];
  for (int k = 0; k < 3; ++k)
    t[k] = (cx * x[k] + cy * y[k]) + cz * d[k];
  SetViewToWorld(*OutViewToWorldSpace, x, y, d, t);
  Float4x4 &projection = *OutViewToProjectionSpace;
  SetZero(projection);
  // With x from 2 to 6, cx is 4 and the scale 0.5, so 6 lands on 1 and 2 on -1. Depth is measured
  // from the nearest corner, so it runs from 0 to 1 without an offset. The extents must not be
  // zero.
  projection.At(0, 0) = 2.0f / (maximum[0] - minimum[0]);
  projection.At(1, 1) = 2.0f / (maximum[1] - minimum[1]);
  projection.At(2, 2) = 1.0f / (maximum[2] - minimum[2]);
  projection.At(3, 3) = 1.0f;
}

// Builds a view whose viewing axis is x, not z: x runs from the camera across the light, midway
// between the two most widely spread near corners, and z follows the light. The projection
// therefore divides by view x and takes its depth from z.
void CComputeDirectionalLightRectifiedCamera::Evaluate() {
  const Float4x4 &m = *CameraProjectionToWorldSpace;
  // The near plane (z = 0) comes first and the far plane last. The loops over four corners below
  // rely on this order.
  static constexpr float kClip[8][3] = {{-1, -1, 0}, {-1, 1, 0},  {1, -1, 0},
                                        {1, 1, 0},   {-1, -1, 1}, {-1, 1, 1},
                                        {1, -1, 1},  {1, 1, 1}};
  float corner[8][4];
  for (int k = 0; k < 8; ++k) {
    for (std::uint32_t c = 0; c < 4; ++c)
      corner[k][c] = ((kClip[k][0] * m.At(0, c) + kClip[k][1] * m.At(1, c)) +
                      kClip[k][2] * m.At(2, c)) +
                     m.At(3, c);
    // Taken before the loop, which turns w itself into 1. That 1 lets the translation row of w
    // apply in full when q is computed.
    const float inverseW = 1.0f / corner[k][3];
    for (float &e : corner[k])
      e *= inverseW;
  }
  float e[3], l[3];
  Load3(*WorldSpaceCameraPosition, e);
  Load3(*WorldSpaceLightDirection, l);
  const float lightLength =
      std::sqrt(l[0] * l[0] + (l[1] * l[1] + l[2] * l[2]));
  for (float &component : l)
    component /= lightLength;

  // Directions to the near corners, flattened against the light.
  float v[4][4];
  for (int i = 0; i < 4; ++i) {
    for (int c = 0; c < 3; ++c)
      v[i][c] = corner[i][c] - e[c];
    // With a zero here, Length4 and the four-term product below act as their three-component
    // forms.
    v[i][3] = 0.0f;
    const float along = Dot3(l, v[i]);
    for (int c = 0; c < 3; ++c)
      v[i][c] = v[i][c] - along * l[c];
    const float length = Length4(v[i]);
    for (float &component : v[i])
      component /= length;
  }
  // The widest pair; ties keep the earlier pair, NaN never wins.
  static constexpr int kPairs[6][2] = {{0, 1}, {0, 2}, {1, 2},
                                       {0, 3}, {1, 3}, {2, 3}};
  // Cosines of unit vectors stay near or below 1, so a start of 2 lets the first valid pair in.
  // The smallest cosine is the widest angle, and the sum of its two vectors points along the
  // bisector: (1, 0, 0) and (0, 1, 0) give (1, 1, 0).
  float smallest = 2.0f;
  float sum[4] = {0, 0, 0, 0};
  for (const auto &pair : kPairs) {
    const float *vi = v[pair[0]];
    const float *vj = v[pair[1]];
    const float g =
        ((vi[0] * vj[0] + vi[1] * vj[1]) + vi[2] * vj[2]) + vi[3] * vj[3];
    if (g < smallest) {
      smallest = g;
      for (int c = 0; c < 4; ++c)
        sum[c] = vi[c] + vj[c];
    }
  }
  const float sumLength = Length4(sum);
  float b[3];
  for (int c = 0; c < 3; ++c)
    b[c] = sum[c] / sumLength;
  float cAxis[3];
  // No normalising is needed: b is a unit vector built from directions flattened against l, so it
  // is perpendicular to l.
  Cross(l, b, cAxis);
  SetViewToWorld(*OutShadowMapViewToWorldSpace, b, cAxis, l, e);

  // World to light view: the transposed axes and the negated offsets.
  const float *axes[3] = {b, cAxis, l};
  // This short form of the inverse holds only because the three axes are unit length and
  // perpendicular to each other.
  float w[4][4];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c)
      w[r][c] = axes[c][r];
    w[r][3] = 0.0f;
  }
  for (int c = 0; c < 3; ++c) {
    const float *axis = axes[c];
    w[3][c] = (-(axis[0] * e[0]) - axis[1] * e[1]) - axis[2] * e[2];
  }
  w[3][3] = 1.0f;
  float q[8][4];
  for (int k = 0; k < 8; ++k)
    for (int c = 0; c < 4; ++c)
      q[k][c] = ((corner[k][0] * w[0][c] + corner[k][1] * w[1][c]) +
                 corner[k][2] * w[2][c]) +
                corner[k][3] * w[3][c];
  // View x is the distance along the viewing axis, so its bounds over near and far corners serve
  // as the projection's near and far distances.
  float minX = q[0][0], maxX = q[0][0];
  for (int k = 1; k < 8; ++k) {
    if (q[k][0] < minX)
      minX = q[k][0];
    if (q[k][0] > maxX)
      maxX = q[k][0];
  }
  // The near corners projected from the camera onto the plane x = minX.
  float minY = 0, maxY = 0, minZ = 0, maxZ = 0;
  for (int k = 0; k < 4; ++k) {
    // Similar triangles: with minX = 1, a corner at x = 4, y = 2 lands on y = 0.5.
    const float y = q[k][1] * minX / q[k][0];
    const float z = q[k][2] * minX / q[k][0];
    if (k == 0 || y < minY)
      minY = y;
    if (k == 0 || y > maxY)
      maxY = y;
    if (k == 0 || z < minZ)
      minZ = z;
    if (k == 0 || z > maxZ)
      maxZ = z;
  }
  // After the division by w = x, minX maps to -1 and maxX to 1. For 1 and 3, a is 2 and the offset
  // in row 3 is -3: (2 - 3) / 1 = -1 and (6 - 3) / 3 = 1.
  const float a = (maxX + minX) / (maxX - minX);
  Float4x4 &projection = *OutShadowMapViewToProjectionSpace;
  SetZero(projection);
  projection.At(0, 0) = a;
  // Together with element (2, 2) this gives the depth (z * minX / x - minZ) / (maxZ - minZ), so
  // the projected bounds become 0 and 1.
  projection.At(0, 2) = minZ / (minZ - maxZ);
  projection.At(0, 3) = 1.0f;
  projection.At(1, 1) = 2.0f * minX / (maxY - minY);
  projection.At(2, 2) = minX / (maxZ - minZ);
  projection.At(3, 0) = (1.0f - a) * maxX;
}

void CComputeSpotLightCamera::Evaluate() {
  float p[3], d[3], x[3], y[3];
  Load3(*Position, p);
  Load3(*Direction, d);
  // A vertical direction takes the second choice of axis, as the
  // directional camera does, instead of a zero X axis.
  LightAxes(d, x, y);
  SetViewToWorld(*OutViewToWorldSpace, x, y, d, p);
  const float n = NearDistance->Get();
  const float f = FarDistance->Get();
  const float u = std::tan(HalfAngle->Get() * 2.0f * 0.5f);
  // The factor s also scales w, so it cancels in the perspective division. For n = 1 and f = 5, k
  // is 1.25 and s is 0.25: at z = 5 depth and w are both 1.25, giving 1, and at z = 1 the depth is
  // 0. The two distances must differ.
  const float k = f / (f - n);
  const float s = 1.0f / (f - n);
  Float4x4 &projection = *OutViewToProjectionSpace;
  SetZero(projection);
  projection.At(0, 0) = (1.0f / u) * s;
  projection.At(1, 1) = (1.0f / u) * s;
  projection.At(2, 2) = k * s;
  projection.At(2, 3) = s;
  projection.At(3, 2) = -(k * n) * s;
}

void CGetSummedAreaTableThreadGroupCount::Evaluate() {
  const CVectorValue<4, 4> &size = *TextureSize;
  const std::uint32_t width = TruncateToUInt32(size[0]);
  const std::uint32_t height = TruncateToUInt32(size[1]);
  // Each pass divides the dimension across its own direction. A height of 1080 with a group size
  // of 16 gives 67 groups, which span 1072 rows.
  const std::uint32_t rows =
      DivideGroupCount(height, (*ThreadGroupSizeHorizontal)[1]);
  const std::uint32_t columns =
      DivideGroupCount(width, (*ThreadGroupSizeVertical)[0]);
  CVectorValue<3, 2> &horizontal = *nOutThreadGroupHorizontal;
  horizontal[0] = 1;
  horizontal[1] = rows;
  horizontal[2] = 1;
  CVectorValue<3, 2> &vertical = *nOutThreadGroupVertical;
  vertical[0] = columns;
  vertical[1] = 1;
  vertical[2] = 1;
}

void CComputeDirectionalLightSoftShadowParameters::Evaluate() {
  const Float4x4 &p = *ViewToProjectionSpace;
  const float m00 = p.At(0, 0), m03 = p.At(0, 3), m11 = p.At(1, 1),
              m13 = p.At(1, 3), m22 = p.At(2, 2), m23 = p.At(2, 3),
              m30 = p.At(3, 0), m31 = p.At(3, 1), m32 = p.At(3, 2),
              m33 = p.At(3, 3);
  // For an orthographic matrix such as CComputeDirectionalLightCamera writes, m23 and m32 are 0
  // and m33 is 1, so this reduces to 1 / m22, and the width and height below to 2 / m00 and 2 /
  // m11.
  const float depth =
      (((m32 * m22 - m32 * m32) - m23 * m22) + m22 * m33) / ((m22 - m32) * m22);
  const float width = (m33 * m00 - m30 * m03) * 2.0f / (m00 * m00 - m30 * m30);
  const float height = (m11 * m33 - m31 * m13) * 2.0f / (m11 * m11 - m31 * m31);
  const CVectorValue<2, 4> &angle = *LightSourceAngle;
  // The angle is a full one in radians, hence the half. A depth of 10 and a width of 4 give 2.5 *
  // tan(angle / 2).
  const float sx = std::tan(angle[0] * 0.5f) * depth / width;
  const float sy = std::tan(angle[1] * 0.5f) * depth / height;
  CMatrixValue<3, 2, 4> &output = *OutLightParameter;
  output.At(0, 0) = sx;
  output.At(0, 1) = sy;
  output.At(1, 0) = 0.0f;
  output.At(1, 1) = 0.0f;
  output.At(2, 0) = 1.0f;
  output.At(2, 1) = 1.0f;
}

void CComputeFixedPrecision::Evaluate() {
  const CMatrixValue<2, 2, 4> &kernel = *KernelSizeParameter;
  const CVectorValue<2, 4> &size = *ShadowMapSize;
  // Row 1 holds half the window as a fraction of the map; the 1 adds the centre texel. A value of
  // 1/128 on 1024 texels gives 16 + 1 = 17, and ceil keeps a partly covered texel in the count.
  const float a = std::ceil(kernel.At(1, 1) * 2.0f * size[1] + 1.0f);
  const float b = std::ceil(kernel.At(1, 0) * 2.0f * size[0] + 1.0f);
  // A window of ones scaled by F sums to 2^32: readers clamp to 2^32 - 1.
  const float f = 4294967296.0f / (a * b);
  CVectorValue<2, 4> &output = *OutFixedPrecision;
  output[0] = f;
  output[1] = 1.0f / f;
}

// The strings alone tie a class to its definition, so a renamed definition shows up as a logged
// warning at run time, not as a build error. One failed entry does not stop those after it.
void DeclareCPUFunctionsShadow(CRoot *root) {
  const std::string library = "/Definition/Function/Shadow/";
  DeclareCPUImplementation<CComputeDirectionalLightCamera>(
      root, CComponentPath(library + "ComputeDirectionalLightCamera"));
  DeclareCPUImplementation<CComputeDirectionalLightRectifiedCamera>(
      root, CComponentPath(library + "ComputeDirectionalLightRectifiedCamera"));
  DeclareCPUImplementation<CComputeSpotLightCamera>(
      root, CComponentPath(library + "ComputeSpotLightCamera"));
  DeclareCPUImplementation<CGetSummedAreaTableThreadGroupCount>(
      root, CComponentPath(library + "GetSummedAreaTableThreadGroupCount"));
  DeclareCPUImplementation<CComputeDirectionalLightSoftShadowParameters>(
      root,
      CComponentPath(library + "ComputeDirectionalLightSoftShadowParameters"));
  DeclareCPUImplementation<CComputeFixedPrecision>(
      root, CComponentPath(library + "ComputeFixedPrecision"));
}
