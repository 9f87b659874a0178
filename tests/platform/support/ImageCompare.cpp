// ImageCompare.cpp: per-channel tolerance and PNGs through FreeImage.
#include "tests/platform/support/ImageCompare.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

namespace reftest {
namespace {

// A folder of its own for the running test, kept after the test.
std::filesystem::path FailureFolder() {
  // GoogleTest returns null here when no test is running, for instance from a global set-up; the
  // folder is then called "images".
  const ::testing::TestInfo *test =
      ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name =
      test ? std::string(test->test_suite_name()) + "." + test->name()
           : std::string("images");
  // Parameterised tests carry a '/' in their suite and test names. Left in, it would split the
  // name into nested folders instead of one folder per test.
  std::replace(name.begin(), name.end(), '/', '_');
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       "gloamview-image-failures" / name;
  std::filesystem::create_directories(folder);
  return folder;
}

// Clamps before scaling, so values outside 0 to 1 saturate rather than wrap in the cast. Halves
// round away from zero: 0.5 * 255 = 127.5 becomes 128.
std::uint8_t Byte(float v) {
  return static_cast<std::uint8_t>(
      std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

} // namespace

bool WritePng(const std::string &file, int width, int height,
              const std::vector<float> &rgba) {
  FIBITMAP *bitmap = FreeImage_Allocate(width, height, 32);
  if (!bitmap)
    return false;
  for (int y = 0; y < height; ++y) {
    // FreeImage keeps rows bottom-up, in BGRA order.
    BYTE *row = FreeImage_GetScanLine(bitmap, height - 1 - y);
    for (int x = 0; x < width; ++x) {
      // The source is tightly packed from the top row down, four floats to a pixel; image row 0
      // therefore lands in scan line height - 1.
      const float *p = &rgba[(std::size_t(y) * width + x) * 4];
      row[x * 4 + 0] = Byte(p[2]);
      row[x * 4 + 1] = Byte(p[1]);
      row[x * 4 + 2] = Byte(p[0]);
      row[x * 4 + 3] = 255;
    }
  }
  const bool saved = FreeImage_Save(FIF_PNG, bitmap, file.c_str(), 0);
  // The bitmap is freed whether or not the save worked, so the result is kept in a variable first.
  FreeImage_Unload(bitmap);
  return saved;
}

std::string CompareImages(int width, int height,
                          const std::vector<float> &expected,
                          const std::vector<float> &actual,
                          const std::vector<std::uint8_t> *mask,
                          const SCompareOptions &options) {
  const std::size_t pixels = std::size_t(width) * height;
  // This check must stay ahead of the loop, which indexes all four channels of both images without
  // further bounds checks.
  if (actual.size() != pixels * 4 || expected.size() != pixels * 4)
    return "the images differ in size: " + std::to_string(actual.size() / 4) +
           " pixels rendered, " + std::to_string(pixels) + " expected";
  std::vector<float> difference(pixels * 4, 0.0f);
  std::ostringstream first;
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    // Opaque alpha and zero colour are set before the mask test, so skipped pixels appear black in
    // the difference image.
    difference[i * 4 + 3] = 1.0f;
    if (options.useMask && mask && (*mask)[i])
      continue;
    bool bad = false;
    for (int c = 0; c < options.channels; ++c) {
      const float e = expected[i * 4 + c], a = actual[i * 4 + c];
      // A relative tolerance scales with the expected value: 0.01 at an expected 0.5 allows 0.005.
      // The tiny floor stops the allowance from collapsing to zero when the expected value is 0.
      const float allowed =
          options.relative ? options.tolerance * std::max(std::fabs(e), 1e-30f)
                           : options.tolerance;
      const float d = std::fabs(e - a);
      // Magnified 16 times so that small errors can be seen: a difference of 2/255 is stored as 32
      // of 255, and from 1/16 upwards the channel is at full strength.
      difference[i * 4 + c] = std::min(1.0f, d * 16.0f);
      // Written as a negation so that a NaN in either image fails: each comparison with NaN is
      // false, and `d > allowed` would let it pass.
      if (!(d <= allowed))
        bad = true;
    }
    if (!bad)
      continue;
    // Each wrong pixel is counted, but only the first five are described, which keeps the message
    // short when a whole image is off.
    if (++wrong <= 5)
      first << "\n  (" << i % width << ", " << i / width << "): expected "
            << expected[i * 4] << " " << expected[i * 4 + 1] << " "
            << expected[i * 4 + 2] << " " << expected[i * 4 + 3] << ", actual "
            << actual[i * 4] << " " << actual[i * 4 + 1] << " "
            << actual[i * 4 + 2] << " " << actual[i * 4 + 3];
  }
  if (wrong == 0)
    return "";
  // Reached only after a mismatch, so a passing comparison leaves nothing on disk.
  const std::filesystem::path folder = FailureFolder();
  const std::string expectedFile =
      (folder / (options.prefix + "expected.png")).string();
  const std::string actualFile =
      (folder / (options.prefix + "actual.png")).string();
  const std::string differenceFile =
      (folder / (options.prefix + "difference.png")).string();
  WritePng(expectedFile, width, height, expected);
  WritePng(actualFile, width, height, actual);
  WritePng(differenceFile, width, height, difference);
  std::ostringstream message;
  message << wrong << " of " << pixels << " pixels differ" << first.str()
          << "\n  images: " << expectedFile << ", " << actualFile << ", "
          << differenceFile;
  return message.str();
}

std::string CompareWithReference(const CReferenceRasterizer &expected,
                                 const std::vector<float> &actual,
                                 const SCompareOptions &options) {
  // Flattens the rasteriser's per-pixel mask into the row-by-row order that CompareImages indexes.
  // It is built in each case; options.useMask decides later whether it counts.
  std::vector<std::uint8_t> mask(std::size_t(expected.Width()) *
                                 expected.Height());
  for (int y = 0; y < expected.Height(); ++y)
    for (int x = 0; x < expected.Width(); ++x)
      mask[std::size_t(y) * expected.Width() + x] = expected.Masked(x, y);
  return CompareImages(expected.Width(), expected.Height(), expected.Colours(),
                       actual, &mask, options);
}

} // namespace reftest
