// Quaternion.h: CQuaternion, the rotation of model files and animation
// tracks, with its composition, interpolation and rotation of vectors.
#ifndef GV_MODEL_QUATERNION_H
#define GV_MODEL_QUATERNION_H

#include "model/3DVector.h"

#include "persistence/Serializable.h"

#include <boost/serialization/level.hpp>
#include <boost/serialization/tracking.hpp>

// x, y, z and the real part w, stored in that order (16 bytes, as in model
// files). Rotations are unit quaternions; a new quaternion is the identity
// (0, 0, 0, 1). Archives hold "x", "y", "z" and "w"; a binary archive holds
// the 16 raw bytes without a class header. It is archived as a member of
// other objects and is not a registered type.
class CQuaternion {
public:
  CQuaternion() = default;
  CQuaternion(float xValue, float yValue, float zValue, float wValue)
      : x(xValue), y(yValue), z(zValue), w(wValue) {}

  // Rotation a followed by rotation b: the Hamilton product b * a.
  // Rotating a vector by the result equals rotating it by a, then by b.
  static CQuaternion Concatenate(const CQuaternion &a, const CQuaternion &b);

  // Interpolates from q0 (u = 0) to q1 (u = 1) along the arc between them
  // as they are stored: there is no flip to the shorter arc. Above a dot
  // product of 0.9 it blends the components and normalises; below -0.99 it
  // returns q0 unchanged; in between it weights q0 and q1 by the sines of
  // (1 - u) and u times the angle and normalises. A result whose squared
  // length is 1e-9 or less is returned unnormalised.
  static CQuaternion Slerp(const CQuaternion &q0, const CQuaternion &q1,
                           float u);

  // The vector rotated by q (q v q^-1) through the rotation matrix of q;
  // q is not normalised first.
  static C3DVector RotateVector(const CQuaternion &q, const C3DVector &v);

  friend bool operator==(const CQuaternion &, const CQuaternion &) = default;

  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

private:
  GV_DECLARE_SERIALIZE();
};

static_assert(sizeof(CQuaternion) == 16, "CQuaternion is four packed floats");

BOOST_CLASS_IMPLEMENTATION(CQuaternion,
                           boost::serialization::object_serializable)
BOOST_CLASS_TRACKING(CQuaternion, boost::serialization::track_never)

#endif
