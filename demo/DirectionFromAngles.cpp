// DirectionFromAngles.cpp: the direction of a pitch and a yaw.
#include "demo/DirectionFromAngles.h"

#include <cmath>

std::array<float, 3> DirectionFromAngles(float pitch, float yaw) {
  return {std::cos(pitch) * std::sin(yaw), -std::sin(pitch),
          std::cos(pitch) * std::cos(yaw)};
}
