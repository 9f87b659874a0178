// FirstFramePixelsTest.cpp: the first frame drawn through the engine's own
// classes on the OpenGL executor (Mesa's llvmpipe), every pixel checked
// against what the scene's contents say: target A read back, the compute
// target read back, the presented back buffer; again on a new device after
// a removal; and, in the Xvfb build, the X window that shows the frame.
// Built headless into d3d11_tests and again for Xvfb into d3d11_x11_tests.
#include "tests/d3d11/FirstFrameExpectation.h"
#include "tests/d3d11/FirstFrameScene.h"

#include "tests/d3d11/D3D11DeviceFixture.h"
#include "tests/platform/support/ImageCompare.h"

#include "foundation/ImageData.h"
#include "image/TextureBase.h"

#include "tests/support/ContextTree.h"

#include "platform/testing.h"

#ifdef GV_X11_TESTS
#include "tests/support/WindowTestSupport.h"

#include "application/Window.h"

#include "platform/src/win32/WindowAccess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using d3d11test::SFirstFrameContents;
using d3d11test::SFirstFrameScene;
using platform::testing::D3DExecutor;
using platform::testing::LiveD3D11Objects;

// Each channel within 2/255 (or, exact, no difference at all); failures
// write their images under names that begin with `prefix`.
reftest::SCompareOptions Within(const std::string &prefix, bool exact = false) {
  reftest::SCompareOptions options;
  if (exact)
    options.tolerance = 0.0f;
  options.prefix = prefix;
  return options;
}

// The scene on the GL executor, selected before the scene makes its
// device and restored afterwards; in the Xvfb build on the X server of the
// CTest fixture, with a second connection that looks at its windows.
class FirstFramePixels : public apptest::HeadlessTest {
protected:
  void SetUp() override {
    m_executor = platform::testing::SelectedD3DExecutor();
    apptest::HeadlessTest::SetUp();
    d3d11test::ResetPlatformState();
#ifdef GV_X11_TESTS
    const std::string display = wintest::XvfbDisplay();
    if (display.empty())
      GTEST_SKIP() << "no Xvfb display; these tests run through ctest";
    setenv("DISPLAY", display.c_str(), 1);
    ASSERT_TRUE(platform::testing::SelectWindowSystem(
        platform::testing::WindowSystem::X11));
    m_observer = XOpenDisplay(display.c_str());
    ASSERT_NE(m_observer, nullptr);
#endif
    platform::testing::SelectD3DExecutor(D3DExecutor::Gl);
    scene = std::make_unique<SFirstFrameScene>();
  }

  // Destroying the tree releases every Direct3D object, and the GL
  // executor its context with the last device.
  void TearDown() override {
    scene.reset();
    EXPECT_EQ(LiveD3D11Objects(), 0u);
    EXPECT_EQ(platform::testing::LiveGlContexts(), 0u);
    platform::testing::SelectD3DExecutor(m_executor);
    platform::testing::ResetD3D11Testing();
#ifdef GV_X11_TESTS
    if (m_observer)
      XCloseDisplay(m_observer);
#endif
    apptest::HeadlessTest::TearDown();
  }

  void CompileApplication() {
    for (const char *path :
         {"/Engine/Application", "/Engine/RenderTargetManager"}) {
      CContext *context = scene->At(path);
      ASSERT_NE(context, nullptr) << path;
      ASSERT_EQ(testsupport::CompileFailure(context), "") << path;
    }
  }

  // Level 0 of the target at the path, read back through the device
  // context, as floats.
  std::vector<float> ReadTarget(const char *path) {
    auto *target = dynamic_cast<C2DTextureBaseContext *>(scene->At(path));
    CImageData image;
    if (!target || !scene->DeviceContext() ||
        !scene->DeviceContext()->ReadBack(image, target->GetContextData())) {
      ADD_FAILURE() << "could not read back " << path;
      return {};
    }
    const std::size_t values =
        std::size_t{image.Size.Width} * image.Size.Height * 4;
    if (image.Format.ToWord() == 0x0403)
      return d3d11test::ToFloats(image.Pixels.get(), values);
    EXPECT_EQ(image.Format.ToWord(), 0x040F) << path;
    std::vector<float> floats(values);
    if (image.GetByteSize() == values * sizeof(float))
      std::memcpy(floats.data(), image.Pixels.get(), image.GetByteSize());
    return floats;
  }

  // Checks the frame the device last drew against the contents and
  // returns the expected back buffer.
  std::vector<float> ExpectFrame(ID3D11Device *device) {
    const SFirstFrameContents &contents = scene->Contents;
    const int size = static_cast<int>(contents.TargetSize);
    const platform::testing::SD3DExecutorInfo info =
        platform::testing::D3DExecutorInfo(device);
    EXPECT_EQ(info.kind, D3DExecutor::Gl);
    EXPECT_NE(info.renderer.find("llvmpipe"), std::string::npos)
        << info.renderer;

    // Target A: the reference where all samples of a pixel agree, k/4
    // blends along the edge through the middle of row 40.
    const d3d11test::SExpectedTargetA expectedA =
        d3d11test::ExpectTargetA(contents);
    std::size_t partial = 0;
    for (std::uint8_t p : expectedA.Partial)
      partial += p;
    EXPECT_EQ(partial, 32u);
    const std::vector<float> targetA = ReadTarget("/Scene/TargetA");
    EXPECT_EQ(reftest::CompareImages(size, size,
                                     d3d11test::ExpectedFor(expectedA, targetA),
                                     targetA, nullptr, Within("target-a-")),
              "")
        << "target A";

    // The compute target: the formula at every texel.
    const std::vector<float> computed = d3d11test::ExpectComputed(contents);
    EXPECT_EQ(reftest::CompareImages(size, size, computed,
                                     ReadTarget("/Scene/TargetC"), nullptr,
                                     Within("compute-target-", true)),
              "")
        << "compute target";

    // The back buffer: B's formula over target A as checked, its partial
    // pixels as read back.
    std::vector<float> checkedA = expectedA.Image;
    if (targetA.size() == checkedA.size())
      for (std::size_t p = 0; p < expectedA.Partial.size(); ++p)
        if (expectedA.Partial[p])
          std::copy_n(&targetA[p * 4], 4, &checkedA[p * 4]);
    const std::vector<float> expectedB =
        d3d11test::ExpectBackBuffer(contents, checkedA, computed);
    platform::testing::SD3D11PresentedImage presented;
    EXPECT_TRUE(platform::testing::LastD3D11Present(device, &presented));
    EXPECT_EQ(presented.width, contents.BackBufferWidth);
    EXPECT_EQ(presented.height, contents.BackBufferHeight);
    const std::vector<float> shown =
        d3d11test::ToFloats(presented.rgba.data(), presented.rgba.size());
    EXPECT_EQ(reftest::CompareImages(int(contents.BackBufferWidth),
                                     int(contents.BackBufferHeight), expectedB,
                                     shown, nullptr, Within("back-buffer-")),
              "")
        << "back buffer";
    if (const char *file = std::getenv("GV_FIRST_FRAME_PNG")) {
      EXPECT_TRUE(reftest::WritePng(file, int(presented.width),
                                    int(presented.height), shown))
          << file;
    }

    EXPECT_EQ(platform::testing::D3DExecutorDiagnostics(device),
              std::vector<std::string>{});
    return expectedB;
  }

  std::unique_ptr<SFirstFrameScene> scene;
  D3DExecutor m_executor = D3DExecutor::Automatic;
#ifdef GV_X11_TESTS
  Display *m_observer = nullptr;
#endif
};

TEST_F(FirstFramePixels, OneFrameOnMesaFollowsTheContents) {
  CompileApplication();
  ASSERT_TRUE(scene->RenderFrame());
  ExpectFrame(scene->Device());
}

// The device is removed at the second present and made anew inside it;
// the next frame draws the same pixels on the new device.
TEST_F(FirstFramePixels, AfterARemovalTheNewDeviceDrawsTheSameFrame) {
  CompileApplication();
  ASSERT_TRUE(scene->RenderFrame());
  const std::uint64_t old =
      platform::testing::D3D11DeviceSerial(scene->Device());
  platform::testing::QueuePresentResult(DXGI_ERROR_DEVICE_REMOVED);
  ASSERT_TRUE(scene->RenderFrame());
  ID3D11Device *device = scene->Device();
  ASSERT_NE(device, nullptr);
  EXPECT_NE(platform::testing::D3D11DeviceSerial(device), old);
  EXPECT_EQ(LiveD3D11Objects(platform::testing::DXO_DEVICE), 1u);
  ASSERT_TRUE(scene->RenderFrame());
  ExpectFrame(device);
}

// Where no GL context can be made, the device is not made on another
// executor: its creation fails, and the tree reports it. (The failure
// stands for one attempt; the tree's next attempt makes the device on GL.)
TEST_F(FirstFramePixels, WithoutMesaTheDeviceIsNotMadeElsewhere) {
  // The tree makes its device as it is built.
  scene.reset();
  platform::testing::FailNextCall("eglInitialize", E_FAIL);
  scene = std::make_unique<SFirstFrameScene>();
  EXPECT_FALSE(platform::testing::HasPendingFailure("eglInitialize"));
  EXPECT_NE(LogText().find("Failed to create a Direct3D device for the "
                           "context at /Engine/Device."),
            std::string::npos)
      << LogText();
  ASSERT_NE(scene->Device(), nullptr);
  EXPECT_EQ(platform::testing::D3DExecutorInfo(scene->Device()).kind,
            D3DExecutor::Gl);
}

#ifdef GV_X11_TESTS

// A channel of an X pixel, scaled to 8 bits.
unsigned Channel(unsigned long pixel, unsigned long mask) {
  if (!mask)
    return 0;
  int shift = 0;
  while (!((mask >> shift) & 1))
    ++shift;
  const unsigned long max = mask >> shift;
  return static_cast<unsigned>(((pixel & mask) >> shift) * 255 / max);
}

// The scene's window is an X window of the back buffer's size, and shows
// the expected back buffer.
TEST_F(FirstFramePixels, TheWindowShowsTheFrame) {
  CompileApplication();
  ASSERT_TRUE(scene->RenderFrame());
  const std::vector<float> expected = ExpectFrame(scene->Device());
  const SFirstFrameContents &contents = scene->Contents;
  const int width = int(contents.BackBufferWidth);
  const int height = int(contents.BackBufferHeight);

  auto *window =
      dynamic_cast<CWindowBaseContextWindows *>(scene->At("/Engine/Window"));
  ASSERT_NE(window, nullptr);
  platform::testing::WindowInfo info;
  ASSERT_TRUE(
      platform::testing::FindWindowInfo(window->GetNativeHandle(), &info));
  ASSERT_NE(info.xWindow, 0u);
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(m_observer, info.xWindow, &attributes));
  EXPECT_EQ(attributes.width, width);
  EXPECT_EQ(attributes.height, height);

  platform::win32::XWindowTarget target;
  ASSERT_TRUE(
      platform::win32::GetXWindowTarget(window->GetNativeHandle(), &target));
  XSync(target.display, False);
  XImage *image = XGetImage(m_observer, info.xWindow, 0, 0, unsigned(width),
                            unsigned(height), AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  Visual *visual = DefaultVisual(m_observer, DefaultScreen(m_observer));
  std::vector<float> shown(std::size_t(width) * height * 4, 1.0f);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      float *p = &shown[(std::size_t(y) * width + x) * 4];
      p[0] = Channel(pixel, visual->red_mask) / 255.0f;
      p[1] = Channel(pixel, visual->green_mask) / 255.0f;
      p[2] = Channel(pixel, visual->blue_mask) / 255.0f;
    }
  XDestroyImage(image);
  reftest::SCompareOptions colour = Within("window-");
  colour.channels = 3;
  EXPECT_EQ(
      reftest::CompareImages(width, height, expected, shown, nullptr, colour),
      "");
}

#else

// Each fault the contents are chosen to show changes target A in a pixel
// the frame's check looks at: a matrix uploaded transposed, wrapping
// instead of clamping, one sample per pixel instead of four. A frame of
// half-covered edge pixels passes the same check.
TEST(FirstFrameContents, EachFaultChangesACheckedPixelOfTargetA) {
  const SFirstFrameContents contents;
  const d3d11test::SExpectedTargetA expected =
      d3d11test::ExpectTargetA(contents);

  std::vector<float> halves = expected.Image;
  for (std::size_t p = 0; p < expected.Partial.size(); ++p)
    if (expected.Partial[p])
      for (int c = 0; c < 4; ++c)
        halves[p * 4 + c] =
            (expected.Inside[p * 4 + c] + expected.Outside[p * 4 + c]) / 2;
  EXPECT_EQ(d3d11test::CountDifferences(
                d3d11test::ExpectedFor(expected, halves), halves),
            0u);

  SFirstFrameContents transposed = contents;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      transposed.Transform[r][c] = contents.Transform[c][r];
  SFirstFrameContents wrapped = contents;
  wrapped.AddressMode = ORVTA_WRAP;
  SFirstFrameContents single = contents;
  single.SampleCountA = 1;
  const struct {
    const char *fault;
    SFirstFrameContents contents;
  } cases[] = {{"matrix transposed", transposed},
               {"wrap addressing", wrapped},
               {"one sample per pixel", single}};
  for (const auto &c : cases) {
    const std::vector<float> image = d3d11test::ExpectTargetA(c.contents).Image;
    EXPECT_GT(d3d11test::CountDifferences(
                  d3d11test::ExpectedFor(expected, image), image),
              0u)
        << c.fault;
  }
}

#endif

} // namespace
