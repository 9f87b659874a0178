// CPUFunctionsParticipatingMedia.cpp: CPU implementations of the
// ParticipatingMedia library.
#include "function/CPUFunctionsParticipatingMedia.h"

#include "function/CPUFunctionsShadow.h"
#include "function/CPUImplementationDeclaration.h"

#include "framework/Root.h"

#include <cmath>
#include <string>

namespace {

using Float4x4 = CMatrixValue<4, 4, 4>;

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// out = v * m for a four-component row vector.
void Transform(const float (&v)[4], const Float4x4 &m, float (&out)[4]) {
  // The result must not be the input array, since every column still reads all of v after out[0]
  // has been written.
  for (std::uint32_t c = 0; c < 4; ++c)
    out[c] = ((v[0] * m.At(0, c) + v[1] * m.At(1, c)) + v[2] * m.At(2, c)) +
             v[3] * m.At(3, c);
}

// It reads three elements only, so it accepts the four-component corners as well as plain points.
float Length3(const float *v) {
  return std::sqrt(v[0] * v[0] + (v[1] * v[1] + v[2] * v[2]));
}

// Takes theta into (lo, hi) when it lies outside; NaN changes nothing.
void Widen(float theta, float (&range)[2]) {
  // The two tests are independent, not an else-if, because callers start from an inverted range.
  // The first angle must be able to set both ends.
  if (theta < range[0])
    range[0] = theta;
  if (theta > range[1])
    range[1] = theta;
}

// Limits to [0, pi]; NaN becomes pi.
float ClampInclination(float x) {
  // The negated comparison is what catches NaN; x >= kPi would let it through.
  if (!(x < kPi))
    return kPi;
  return x <= 0.0f ? 0.0f : x;
}

} // namespace

// Negating rows 1 and 2 is a half turn about the x axis, so handedness is kept and the new z axis
// opposes that of the shadow map's view. Row 3 puts the origin at the camera.
void CComputeRectificationToWorldSpaceDirectional::Evaluate() {
  const Float4x4 &v = *ShadowMapViewToWorldSpace;
  const CVectorValue<3, 4> &e = *WorldSpaceCameraPosition;
  Float4x4 &output = *OutRectificationToWorldSpace;
  for (std::uint32_t c = 0; c < 3; ++c) {
    output.At(0, c) = v.At(0, c);
    output.At(1, c) = -v.At(1, c);
    output.At(2, c) = -v.At(2, c);
    output.At(3, c) = e[c];
  }
  // The last column is set, not copied, so a point with w = 1 keeps w = 1.
  output.At(0, 3) = 0.0f;
  output.At(1, 3) = 0.0f;
  output.At(2, 3) = 0.0f;
  output.At(3, 3) = 1.0f;
}

// Bounds the camera's view in cylindrical distance, azimuth and inclination about the
// rectification z axis. Only far corners are used, which relies on the camera being the origin of
// rectified space: every view ray then starts at the origin and ends on the far rectangle.
void CGetRectifiedSpaceFrustumBounds::Evaluate() {
  // The far corners, around the far rectangle.
  static constexpr float kClip[4][4] = {
      {-1, -1, 1, 1}, {-1, 1, 1, 1}, {1, 1, 1, 1}, {1, -1, 1, 1}};
  float p[4][4];
  // Corners i and i + 1 must stay neighbours on the rectangle, as the edge loop below joins them
  // in this order.
  for (int i = 0; i < 4; ++i) {
    float world[4];
    Transform(kClip[i], *CameraProjectionToWorldSpace, world);
    Transform(world, *WorldToRectificationSpace, p[i]);
    // One division after both transformations is enough, since w is carried through. The
    // reciprocal is taken first because the loop also overwrites w.
    const float inverseW = 1.0f / p[i][3];
    for (float &e : p[i])
      e *= inverseW;
  }

  // This is the distance from the z axis, not from the origin. It is largest at a corner, and the
  // minimum is 0 because the camera lies on the axis.
  float distance = 0.0f;
  for (const auto &corner : p) {
    const float d = std::sqrt(corner[0] * corner[0] + corner[1] * corner[1]);
    if (d > distance)
      distance = d;
  }
  CVectorValue<2, 4> &distanceMinMax = *OutDistanceMinMax;
  distanceMinMax[0] = 0.0f;
  distanceMinMax[1] = distance;

  // Where the rectification z axis lies in the camera's clip space.
  static constexpr float kPole[4] = {0, 0, 1, 1};
  float poleWorld[4], u[4];
  Transform(kPole, *RectificationToWorldSpace, poleWorld);
  Transform(poleWorld, *CameraWorldToProjectionSpace, u);
  // These are the four side tests -w <= x <= w and -w <= y <= w. All hold when the positive z axis
  // runs through the view. All fail for a point such as (0, 0, 0, -1) with negative w, where the
  // opposite end of the axis runs through it. In both cases every azimuth is visible, so the full
  // circle stays.
  const bool tests[4] = {u[3] >= u[0], u[0] >= -u[3], u[3] >= u[1],
                         u[1] >= -u[3]};
  const bool inside = tests[0] && tests[1] && tests[2] && tests[3];
  const bool behind = !tests[0] && !tests[1] && !tests[2] && !tests[3];

  CVectorValue<2, 4> &azimuth = *OutAzimuthMinMax;
  azimuth[0] = 0.0f;
  azimuth[1] = kTwoPi;
  if (!inside && !behind) {
    float n[4][2];
    for (int i = 0; i < 4; ++i) {
      // A corner on the z axis has length 0 and becomes NaN, and its pairs then fail the
      // comparison below.
      const float length = std::sqrt(p[i][0] * p[i][0] + p[i][1] * p[i][1]);
      n[i][0] = p[i][0] / length;
      n[i][1] = p[i][1] / length;
    }
    static constexpr int kPairs[6][2] = {{1, 0}, {2, 0}, {2, 1},
                                         {3, 0}, {3, 1}, {3, 2}};
    // No cosine reaches 2, so the first pair with a valid dot product is accepted. The smallest
    // cosine marks the two corners furthest apart in azimuth.
    float threshold = 2.0f;
    const float *a = nullptr;
    const float *b = nullptr;
    for (const auto &pair : kPairs) {
      const float *ni = n[pair[0]];
      const float *nj = n[pair[1]];
      const float g = ni[1] * nj[1] + nj[0] * ni[0];
      if (g < threshold) {
        threshold = g;
        a = ni;
        b = nj;
      }
    }
    // No pair when every dot product is NaN: the full range stays.
    if (a) {
      // The sign of this cross product tells which corner comes first counter-clockwise, and the
      // range starts there. For a = (1, 0) and b = (0, 1), k is 1, so the range runs from 0 to
      // pi/2.
      const float k = a[0] * b[1] - a[1] * b[0];
      const float *s = k > 0.0f ? a : b;
      float phi = std::atan2(s[1], s[0]);
      if (phi < 0.0f)
        phi = phi + kTwoPi;
      azimuth[0] = phi;
      // The start lies in one turn, but the end is not wrapped and may pass 2 pi: a start of 6
      // with a width of 1 ends at 7. This keeps the maximum at or above the minimum.
      azimuth[1] = phi + std::acos(threshold);
    }
  }

  // The inverted range lets the first valid angle replace both ends.
  float inclination[2] = {kPi, 0.0f};
  for (const auto &corner : p)
    Widen(std::acos(corner[2] / Length3(corner)), inclination);
  // Corners alone can miss the extreme angle, which may lie within an edge. From (-1, 1, 1) to (1,
  // 1, 1) both corners are about 54.7 degrees from the axis, but the middle, (0, 1, 1), is at 45
  // degrees. There b = -2 and d2 = 4, so t = -2 / -4 = 0.5.
  for (int i = 0; i < 4; ++i) {
    const float *q = p[i];
    const float *next = p[i < 3 ? i + 1 : 0];
    const float d[3] = {next[0] - q[0], next[1] - q[1], next[2] - q[2]};
    const float b = d[0] * q[0] + (d[1] * q[1] + d[2] * q[2]);
    const float q2 = q[0] * q[0] + (q[1] * q[1] + q[2] * q[2]);
    const float d2 = d[0] * d[0] + (d[1] * d[1] + d[2] * d[2]);
    // The point of the edge where the angle to the z axis is stationary.
    float t = (q[2] * b - d[2] * q2) / (d[2] * b - d2 * q[2]);
    // Limiting t to [0, 1] keeps the point on the edge. NaN, from 0 / 0, falls back to the end
    // corner, which is already counted.
    if (t >= 1.0f || std::isnan(t))
      t = 1.0f;
    if (t <= 0.0f)
      t = 0.0f;
    const float point[3] = {q[0] + t * d[0], q[1] + t * d[1], q[2] + t * d[2]};
    Widen(std::acos(point[2] / Length3(point)), inclination);
  }
  // When the axis passes through the view, the extreme lies inside the rectangle and not on its
  // border, so the edges cannot find it.
  if (inside)
    inclination[0] = 0.0f;
  if (behind)
    inclination[1] = kPi;
  const float lo = inclination[0];
  const float hi = inclination[1];
  CVectorValue<2, 4> &inclinationMinMax = *OutInclinationMinMax;
  // Each end moves outwards by 5 percent of the width: 1 to 2 becomes 0.95 to 2.05. The clamp then
  // restores valid angles.
  inclinationMinMax[0] = ClampInclination(1.05f * lo - 0.05f * hi);
  inclinationMinMax[1] = ClampInclination(1.05f * hi - 0.05f * lo);
}

// Solves exp(-k * d) = 0.5 for k, so a distance of 10 gives about 0.0693.
void CComputeExtinctionCoefficient::Evaluate() {
  // d = 0 gives an infinite coefficient; inputs are not validated.
  OutExtinctionCoefficient->Get() =
      -std::log(0.5f) / HalfOpacityDistance->Get();
}

// A plain product per channel, so the two factors may be exchanged.
void CComputeSingleScatteringFactors::Evaluate() {
  const CVectorValue<3, 4> &a = *Factor1;
  const CVectorValue<3, 4> &b = *Factor2;
  CVectorValue<3, 4> &output = *OutPhaseTimesAlbedoTimesIrradiance;
  for (std::uint32_t i = 0; i < 3; ++i)
    output[i] = a[i] * b[i];
}

void CGetPrefixSumThreadGroupCount::Evaluate() {
  // The height is component 1, and its fraction is dropped before the division.
  const std::uint32_t height = TruncateToUInt32((*TextureSize)[1]);
  CVectorValue<3, 2> &output = *nOutThreadGroup;
  // The number of groups varies along y alone; the x and z group sizes have no influence.
  output[0] = 1;
  output[1] = DivideGroupCount(height, (*ThreadGroupSize)[1]);
  output[2] = 1;
}

void DeclareCPUFunctionsParticipatingMedia(CRoot *root) {
  // The names are appended directly to this prefix, so its last slash is needed.
  const std::string library = "/Definition/Function/ParticipatingMedia/";
  DeclareCPUImplementation<CComputeRectificationToWorldSpaceDirectional>(
      root,
      CComponentPath(library + "ComputeRectificationToWorldSpaceDirectional"));
  DeclareCPUImplementation<CGetRectifiedSpaceFrustumBounds>(
      root, CComponentPath(library + "GetRectifiedSpaceFrustumBounds"));
  DeclareCPUImplementation<CComputeExtinctionCoefficient>(
      root, CComponentPath(library + "ComputeExtinctionCoefficient"));
  DeclareCPUImplementation<CComputeSingleScatteringFactors>(
      root, CComponentPath(library + "ComputeSingleScatteringFactors"));
  DeclareCPUImplementation<CGetPrefixSumThreadGroupCount>(
      root, CComponentPath(library + "GetPrefixSumThreadGroupCount"));
}
