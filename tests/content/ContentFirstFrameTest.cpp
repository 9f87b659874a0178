// ContentFirstFrameTest.cpp: the program's first frame shows its HUD: the
// settings text is drawn in the first frame as in the later ones (it was
// once set only after the first frame was drawn), in the HUD's text colour
// at the top left of the Harbour's start view.
#include "tests/demo/support/HeadlessDemo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace contenttest {
namespace {

namespace fs = std::filesystem;

// The pixels of the left half of the frame in the HUD's text colour (1.0,
// 0.7, 0.0), where a glyph covers them whole.
std::size_t TextPixels(const std::vector<std::uint8_t> &rgba, unsigned width,
                       unsigned height) {
  std::size_t count = 0;
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width / 2; ++x) {
      const std::uint8_t *p = &rgba[(std::size_t(y) * width + x) * 4];
      count += p[0] >= 250 && std::abs(int(p[1]) - 178) <= 4 && p[2] <= 6;
    }
  return count;
}

TEST(ContentFirstFrame, ShowsTheSettings) {
  const fs::path folder = fs::path(::testing::TempDir()) /
                          ("gv-first-frame-" + std::to_string(::getpid()));
  ASSERT_EQ(demotest::PrepareDemoFolder(folder), "");
  std::vector<std::size_t> counts;
  {
    demotest::CHeadlessDemo demo(folder, platform::testing::D3DExecutor::Gl);
    ASSERT_EQ(demo.Error(), "");
    for (int frame = 0; frame < 3; ++frame) {
      ASSERT_TRUE(demo.Step()) << demo.Error();
      std::vector<std::uint8_t> rgba;
      unsigned width = 0, height = 0;
      ASSERT_TRUE(demo.PresentedImage(rgba, width, height));
      counts.push_back(TextPixels(rgba, width, height));
    }
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  // The later frames show the whole settings text.
  EXPECT_GT(counts[2], 500u);
  EXPECT_GE(counts[0], counts[2] * 9 / 10)
      << "first frame " << counts[0] << ", third " << counts[2];
}

} // namespace
} // namespace contenttest
