// ImageCompare.h: compares a rendered image with the one the reference
// rasteriser computed, and on a difference writes expected, actual and
// difference PNGs into a folder for the failing test.
#ifndef GV_TESTS_PLATFORM_SUPPORT_IMAGECOMPARE_H
#define GV_TESTS_PLATFORM_SUPPORT_IMAGECOMPARE_H

#include "tests/platform/support/ReferenceRasterizer.h"

#include <string>
#include <vector>

namespace reftest {

struct SCompareOptions {
  float tolerance = 2.0f / 255.0f; // per channel
  bool relative = false;           // tolerance relative to the value
  bool useMask = true;             // skip the reference's edge pixels
  int channels = 4;                // compare R, G, B and A, or fewer
  // Put before the names of the written files, for a test that compares
  // several images.
  std::string prefix;
};

// An empty string when `actual` (width * height RGBA floats) matches;
// else a message with the first differences and the written files.
std::string CompareWithReference(const CReferenceRasterizer &expected,
                                 const std::vector<float> &actual,
                                 const SCompareOptions &options = {});

// Writes an RGBA float image (alpha written as 1) as an RGBA8 PNG; false
// when the file cannot be written.
bool WritePng(const std::string &file, int width, int height,
              const std::vector<float> &rgba);

// The same for two plain images, with an optional mask (non-zero: skip).
std::string CompareImages(int width, int height,
                          const std::vector<float> &expected,
                          const std::vector<float> &actual,
                          const std::vector<std::uint8_t> *mask,
                          const SCompareOptions &options);

} // namespace reftest

#endif
