// 3DVector.h: C3DVector, the three-float vector of model files, animation
// tracks, cameras and lights.
#ifndef GV_MODEL_3DVECTOR_H
#define GV_MODEL_3DVECTOR_H

#include "persistence/Serializable.h"

#include <boost/serialization/level.hpp>
#include <boost/serialization/tracking.hpp>

// A position, translation or direction: x, y and z, zero by default. In
// memory and in model files it is exactly the three floats (12 bytes).
// Archives hold "X", "Y" and "Z"; a binary archive holds the 12 raw bytes
// without a class header. It is archived as a member of other objects and
// is not a registered type.
class C3DVector {
public:
  C3DVector() = default;
  C3DVector(float xValue, float yValue, float zValue)
      : x(xValue), y(yValue), z(zValue) {}

  friend bool operator==(const C3DVector &, const C3DVector &) = default;
  friend C3DVector operator+(const C3DVector &a, const C3DVector &b) {
    return C3DVector(a.x + b.x, a.y + b.y, a.z + b.z);
  }
  friend C3DVector operator-(const C3DVector &a, const C3DVector &b) {
    return C3DVector(a.x - b.x, a.y - b.y, a.z - b.z);
  }
  friend C3DVector operator*(const C3DVector &v, float s) {
    return C3DVector(v.x * s, v.y * s, v.z * s);
  }

  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

private:
  GV_DECLARE_SERIALIZE();
};

static_assert(sizeof(C3DVector) == 12, "C3DVector is three packed floats");

BOOST_CLASS_IMPLEMENTATION(C3DVector, boost::serialization::object_serializable)
BOOST_CLASS_TRACKING(C3DVector, boost::serialization::track_never)

#endif
