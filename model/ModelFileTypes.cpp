// ModelFileTypes.cpp: printing of versions and decoding of normals.
#include "model/ModelFileTypes.h"

#include "foundation/TextFormat.h"

#include <cmath>

// Turns stored file values into usable ones: a version into text and a pair of angles into a
// vector.
std::string FormatVersion(const SVersion &version) {
  return FormatString(true, "%d.%d.%d", static_cast<int>(version.nMajor),
                      static_cast<int>(version.nMinor),
                      static_cast<int>(version.nRevision));
}

C3DVector SCompressedNormal::Decode() const {
  // With a = 16384 and b = 0, theta is about 0.785 and the result about (0, -0.707, 0.707).
  const float theta = static_cast<float>(a * 4.79383625e-5);
  const float phi = static_cast<float>(b * 9.5876725e-5);
  const float cosTheta = std::cos(theta);
  return C3DVector(std::sin(phi) * cosTheta, -std::sin(theta),
                   std::cos(phi) * cosTheta);
}
