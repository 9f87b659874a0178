// RampImage.h: a small PNG whose texels count up, for tests that load
// image files through the engine, and a 2D texture made from it.
#ifndef GV_TESTS_SUPPORT_RAMPIMAGE_H
#define GV_TESTS_SUPPORT_RAMPIMAGE_H

#include <string>

class CParentComponent;

namespace testsupport {

// Writes an 8 x 4 PNG of 24-bit texels to the path; texel i (row by row
// from the top) holds (i, 2i, 3i) in (red, green, blue). Fails the calling
// test when the file cannot be written.
void SaveRampPng(const std::string &path);

// Saves the ramp as "photo.png" in the working directory and adds to the
// parent, in an update scope, the 2D texture "Texture" made on the device
// at devicePath from the file image "Image", which reads "photo.png"
// through the directory "/Resource/WorkingDirectory".
void AddRampTexture(CParentComponent &parent, const std::string &devicePath);

} // namespace testsupport

#endif
