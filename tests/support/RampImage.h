// RampImage.h: a small PNG whose texels count up, for tests that load
// image files through the engine.
#ifndef GV_TESTS_SUPPORT_RAMPIMAGE_H
#define GV_TESTS_SUPPORT_RAMPIMAGE_H

#include <string>

namespace testsupport {

// Writes an 8 x 4 PNG of 24-bit texels to the path; texel i (row by row
// from the top) holds (i, 2i, 3i) in (red, green, blue). Fails the calling
// test when the file cannot be written.
void SaveRampPng(const std::string &path);

} // namespace testsupport

#endif
