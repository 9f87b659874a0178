// Quaternion.cpp: quaternion product, spherical interpolation, rotation of
// vectors and the archive layout.
#include "model/Quaternion.h"

#include "persistence/Archive.h"

#include <cmath>

// Composes, interpolates and applies rotations held as quaternions, and archives their four
// components. Interpolation picks a method by the dot product of its two inputs and passes blended
// results through one shared normalising step. Rotating a vector expands the matrix of the
// quaternion without storing it.
CQuaternion CQuaternion::Concatenate(const CQuaternion &a,
                                     const CQuaternion &b) {
  return CQuaternion(a.x * b.w + b.x * a.w + a.z * b.y - a.y * b.z,
                     a.y * b.w + b.y * a.w + b.z * a.x - a.z * b.x,
                     a.z * b.w + b.z * a.w + a.y * b.x - b.y * a.x,
                     a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

namespace {

// Divides by the length when the squared length exceeds 1e-9.
CQuaternion Normalized(const CQuaternion &q) {
  const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  // The negated test also sends a NaN length to the unchanged return.
  if (!(squared > 1e-9f))
    return q;
  const float length = std::sqrt(squared);
  return CQuaternion(q.x / length, q.y / length, q.z / length, q.w / length);
}

} // namespace

CQuaternion CQuaternion::Slerp(const CQuaternion &q0, const CQuaternion &q1,
                               float u) {
  const float d = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
  // This branch also keeps a dot product rounded slightly above 1 away from acos, which would give
  // NaN.
  if (d > 0.9f)
    return Normalized(
        CQuaternion(q0.x - (q0.x - q1.x) * u, q0.y - (q0.y - q1.y) * u,
                    q0.z - (q0.z - q1.z) * u, q0.w - (q0.w - q1.w) * u));
  // For opposite inputs the weighted terms cancel: at a dot product of -1 and u = 0.5 both weights
  // are 1 and the sum is zero.
  if (d < -0.99f)
    return q0;
  const float theta = std::acos(d);
  // The usual division by sin(theta) is left out, since normalising removes a common factor.
  const float s0 = std::sin((1.0f - u) * theta);
  const float s1 = std::sin(u * theta);
  return Normalized(CQuaternion(q0.x * s0 + q1.x * s1, q0.y * s0 + q1.y * s1,
                                q0.z * s0 + q1.z * s1, q0.w * s0 + q1.w * s1));
}

C3DVector CQuaternion::RotateVector(const CQuaternion &q, const C3DVector &v) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  // Each matrix entry is halved and the 2 taken out in front. A quarter turn about z, q = (0, 0,
  // 0.707, 0.707), takes (1, 0, 0) to (0, 1, 0).
  return C3DVector(2.0f * ((0.5f - y * y - z * z) * v.x +
                           (x * y - w * z) * v.y + (x * z + w * y) * v.z),
                   2.0f *
                       ((x * y + w * z) * v.x + (0.5f - x * x - z * z) * v.y +
                        (y * z - w * x) * v.z),
                   2.0f * ((x * z - w * y) * v.x + (y * z + w * x) * v.y +
                           (0.5f - x * x - y * y) * v.z));
}

template <class Archive>
void CQuaternion::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp("x", x);
  archive &boost::serialization::make_nvp("y", y);
  archive &boost::serialization::make_nvp("z", z);
  archive &boost::serialization::make_nvp("w", w);
}

GV_INSTANTIATE_ARCHIVES(CQuaternion);
