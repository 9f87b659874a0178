// X11PresentTest.cpp: frames put into X windows, read back through
// XGetImage on a second connection: nearest scaling, resizing, a second
// window, and the shared-memory segments, with MIT-SHM and without. Built
// only into the Xvfb executable.
#ifdef GV_X11_TESTS

#include "tests/support/WindowTestSupport.h"

#include "platform/src/dxgi/X11Presenter.h"
#include "platform/src/win32/WindowAccess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace wintest;

namespace {

// A frame whose pixels all differ.
std::vector<BYTE> DistinctFrame(UINT width, UINT height, BYTE salt) {
  // Four bytes per pixel with packed rows, so the pixel at (x, y) starts at (y * width + x) * 4.
  std::vector<BYTE> rgba(std::size_t(width) * height * 4);
  for (UINT y = 0; y < height; ++y)
    for (UINT x = 0; x < width; ++x) {
      BYTE *p = &rgba[(std::size_t(y) * width + x) * 4];
      // Red tells the columns apart and green the rows. In the 37 x 23 frames used here the steps
      // reach 36 * 6 = 216 and 22 * 11 = 242, so neither repeats within a byte, even when the salt
      // makes red wrap.
      p[0] = static_cast<BYTE>(x * 6 + salt);
      p[1] = static_cast<BYTE>(y * 11);
      p[2] = static_cast<BYTE>(x * y + salt);
      p[3] = 255;
    }
  return rgba;
}

// System V shared-memory segments mapped into this process.
unsigned SharedSegments() {
  std::ifstream maps("/proc/self/maps");
  unsigned count = 0;
  // Linux lists an attached System V segment as a mapping whose name contains SYSV, one line for
  // each attachment.
  for (std::string line; std::getline(maps, line);)
    if (line.find("SYSV") != std::string::npos)
      ++count;
  return count;
}

// Runs each test twice: with true frames may go through shared memory, with false they may not.
class X11Present : public WindowTest,
                   public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be checked here
    // before windows are used.
    if (IsSkipped())
      return;
    platform::testing::SetPresentSharedMemory(GetParam());
    RegisterTestClass();
  }
  void TearDown() override {
    // The setting outlives the test, so it goes back to true for whatever runs next.
    platform::testing::SetPresentSharedMemory(true);
    WindowTest::TearDown();
  }

  bool Present(HWND window, const std::vector<BYTE> &rgba, UINT width,
               UINT height) {
    // Only a pointer is passed on, so `rgba` must hold width * height * 4 bytes.
    return platform::dxgi::PresentToWindow(window, rgba.data(), width, height);
  }

  // Checks every pixel of the window against the source pixel of the
  // nearest mapping: sx = x * width / clientWidth, sy likewise.
  void ExpectShown(HWND window, const std::vector<BYTE> &rgba, UINT width,
                   UINT height, int clientWidth, int clientHeight) {
    const auto shown = Shown(window, 0, 0, clientWidth, clientHeight);
    ASSERT_EQ(shown.size(), std::size_t(clientWidth) * clientHeight);
    // All wrong pixels are counted but only the first five are reported, which keeps a broken
    // frame from flooding the output.
    int wrong = 0;
    for (int y = 0; y < clientHeight; ++y)
      for (int x = 0; x < clientWidth; ++x) {
        // The division rounds down. For 37 source columns in a 96 wide window, x = 95 gives 3515 /
        // 96 = 36, the last column. The 64-bit product cannot overflow.
        const UINT sx =
            static_cast<UINT>(std::uint64_t(x) * width / clientWidth);
        const UINT sy =
            static_cast<UINT>(std::uint64_t(y) * height / clientHeight);
        const BYTE *p = &rgba[(std::size_t(sy) * width + sx) * 4];
        const std::array<unsigned, 3> &got =
            shown[std::size_t(y) * clientWidth + x];
        // Alpha is left out, since what is read back has only three channels.
        if (got[0] != p[0] || got[1] != p[1] || got[2] != p[2]) {
          if (++wrong <= 5)
            ADD_FAILURE() << "at (" << x << ", " << y << ") of " << clientWidth
                          << " x " << clientHeight << ": shown " << got[0]
                          << " " << got[1] << " " << got[2] << ", expected "
                          << unsigned(p[0]) << " " << unsigned(p[1]) << " "
                          << unsigned(p[2]);
        }
      }
    EXPECT_EQ(wrong, 0);
  }

  bool WaitForClientSize(HWND window, int width, int height) {
    return RunUntil([&] {
      // Starting from 0, a call that fills in nothing counts as not there yet.
      int w = 0, h = 0;
      platform::win32::GetClientSize(window, &w, &h);
      return w == width && h == height;
    });
  }
};

TEST_P(X11Present, EveryPixelFollowsTheNearestMapping) {
  // The counter is not reset, so the test compares it with its value at the start.
  const unsigned long errors = platform::testing::XErrorCount();
  const std::vector<BYTE> frame = DistinctFrame(37, 23, 0);
  // The same size, an enlargement and a reduction.
  for (const auto &[width, height] : {std::pair{37, 23}, {96, 64}, {20, 11}}) {
    HWND window = MakeWindow(kStylePopup, 10, 10, width, height);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Present(window, frame, 37, 23));
    ExpectShown(window, frame, 37, 23, width, height);
    // A second frame into the same images.
    const std::vector<BYTE> next = DistinctFrame(37, 23, 77);
    // The other salt changes red and blue in every pixel, so a window still showing the first
    // frame would fail.
    ASSERT_TRUE(Present(window, next, 37, 23));
    ExpectShown(window, next, 37, 23, width, height);
    DestroyWindow(window);
  }
  EXPECT_EQ(platform::testing::XErrorCount(), errors);
}

TEST_P(X11Present, ResizedWindowGetsANewImage) {
  const unsigned long errors = platform::testing::XErrorCount();
  HWND window = MakeWindow(kStylePopup, 10, 10, 40, 30);
  ASSERT_NE(window, nullptr);
  const std::vector<BYTE> frame = DistinctFrame(37, 23, 5);
  ASSERT_TRUE(Present(window, frame, 37, 23));
  ExpectShown(window, frame, 37, 23, 40, 30);
  for (const auto &[width, height] : {std::pair{64, 48}, {17, 9}, {37, 23}}) {
    person().Resize(window, width, height);
    // The resize takes effect later. The layer must know the new size before the frame is
    // presented, because ExpectShown maps the pixels to that size.
    ASSERT_TRUE(WaitForClientSize(window, width, height));
    ASSERT_TRUE(Present(window, frame, 37, 23));
    ExpectShown(window, frame, 37, 23, width, height);
  }
  EXPECT_EQ(platform::testing::XErrorCount(), errors);
}

TEST_P(X11Present, SecondWindowAfterTheFirstIsDestroyed) {
  const unsigned long errors = platform::testing::XErrorCount();
  const std::vector<BYTE> frame = DistinctFrame(37, 23, 9);
  HWND first = MakeWindow(kStylePopup, 10, 10, 50, 40);
  ASSERT_TRUE(Present(first, frame, 37, 23));
  DestroyWindow(first);
  // Presenting to a destroyed window must report false and, as the last check shows, cause no X
  // error.
  EXPECT_FALSE(Present(first, frame, 37, 23));
  HWND second = MakeWindow(kStylePopup, 30, 30, 50, 40);
  // The new window must work although the previous one was destroyed after a frame had been put
  // into it.
  ASSERT_TRUE(Present(second, frame, 37, 23));
  ExpectShown(second, frame, 37, 23, 50, 40);
  EXPECT_EQ(platform::testing::XErrorCount(), errors);
}

TEST_P(X11Present, NoSegmentOutlivesTheWindowSystem) {
  const std::vector<BYTE> frame = DistinctFrame(37, 23, 3);
  HWND window = MakeWindow(kStylePopup, 10, 10, 64, 48);
  ASSERT_TRUE(Present(window, frame, 37, 23));
  // Xvfb offers MIT-SHM to local clients: two segments, or none at all.
  EXPECT_EQ(SharedSegments(), GetParam() ? 2u : 0u);
  HWND other = MakeWindow(kStylePopup, 80, 10, 32, 32);
  ASSERT_TRUE(Present(other, frame, 37, 23));
  // Each window that has been given a frame holds two segments of its own: 2 + 2 = 4. Without
  // shared memory the count stays at 0.
  EXPECT_EQ(SharedSegments(), GetParam() ? 4u : 0u);
  DestroyWindow(other);
  // Destroying one window gives back its pair and leaves the other's.
  EXPECT_EQ(SharedSegments(), GetParam() ? 2u : 0u);
  // `window` is still alive here, so the reset itself has to release its segments.
  platform::testing::ResetWindowSystem();
  EXPECT_EQ(SharedSegments(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Paths, X11Present, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           // Becomes part of the test's name, where googletest accepts only
                           // letters, digits and underscores.
                           return info.param ? "SharedMemory" : "PutImage";
                         });

} // namespace

#endif // GV_X11_TESTS
