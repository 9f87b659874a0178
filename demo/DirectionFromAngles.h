// DirectionFromAngles.h: the unit direction of a pitch and a yaw, as the
// camera and the demonstration's lights use it.
#ifndef GV_DEMO_DIRECTIONFROMANGLES_H
#define GV_DEMO_DIRECTIONFROMANGLES_H

#include <array>

// (cos pitch * sin yaw, -sin pitch, cos pitch * cos yaw): the third row of
// CreateRotationMatrix for the same angles, i.e. the view direction of a
// camera turned by them. Radians.
std::array<float, 3> DirectionFromAngles(float pitch, float yaw);

#endif
