// GloamviewQuicksave.h: the quick-save file of the demonstration, which
// keeps the state that defines a view: the camera, the light constants and
// the animation time.
#ifndef GV_DEMO_GLOAMVIEWQUICKSAVE_H
#define GV_DEMO_GLOAMVIEWQUICKSAVE_H

#include "model/3DVector.h"

#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"

#include <iosfwd>

// Where the frame step keeps the quick save, relative to the working
// directory.
inline constexpr const char *kQuicksaveFile = "Output/Quicksave.txt";

// The eight values of a quick save, in file order. Each value is a member
// of its own, so that the archive writes every one in full.
struct SGloamviewQuicksave {
  // Radians.
  float Yaw = 0.0f;
  float Pitch = 0.0f;
  float Roll = 0.0f;
  C3DVector Position;
  CVectorValue<3, 4> DirectionalLightDirection;
  CVectorValue<3, 4> SpotLightPosition;
  CVectorValue<3, 4> SpotLightDirection;
  CScalarValue<4> Time;
};

// Writes the values as a polymorphic text archive with its header. Throws
// the archive's error when the stream fails.
void WriteQuicksave(std::ostream &stream, const SGloamviewQuicksave &quicksave);

// Reads all eight values from a text archive. Throws an archive error (a
// std::exception) when the input is not such an archive, holds a value
// that does not parse or ends early; nothing is returned then.
SGloamviewQuicksave ReadQuicksave(std::istream &stream);

#endif
