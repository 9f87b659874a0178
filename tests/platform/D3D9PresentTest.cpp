// D3D9PresentTest.cpp: a Direct3D 9 back buffer filled and presented shows
// its colour: on the Xvfb server read back through XGetImage on a second
// connection, headless in the recorded present.
#include "tests/platform/D3D9TestSupport.h"
#include "tests/support/WindowTestSupport.h"

#include <cstring>

using namespace wintest;

namespace {

using d3d9test::Ref;

// Fills a back buffer with one colour, presents it and checks that the colour arrives. The
// recorded present is compared with the expected RGBA bytes, and on an X11 server the window's
// pixels are read back as well. SetUp resets the Direct3D 9 and 11 test state and turns present
// pacing off, unless the window fixture has skipped the test. TearDown expects that no Direct3D 9
// object is left alive.
class D3D9Present : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    // A skip inside the base SetUp ends only that function, so this one has to stop by itself.
    if (IsSkipped())
      return;
    platform::testing::ResetD3D9Testing();
    platform::testing::ResetD3D11Testing();
    platform::testing::SetPresentPacing(false);
  }
  void TearDown() override {
    // The live objects are counted before the resets, so that a leak is reported against the test
    // that caused it.
    EXPECT_EQ(platform::testing::LiveD3D9Objects(), 0u);
    platform::testing::ResetD3D9Testing();
    platform::testing::ResetD3D11Testing();
    WindowTest::TearDown();
  }
};

TEST_F(D3D9Present, AFilledBackBufferShowsItsColour) {
  RegisterTestClass();
  HWND window = MakeWindow(kStylePopup, 40, 30, 96, 64);
  ASSERT_NE(window, nullptr);
  Ref<IDirect3D9> d3d(Direct3DCreate9(D3D_SDK_VERSION));
  ASSERT_TRUE(d3d);
  // The back buffer size stays 0, which means the client size of the window. The recorded image
  // must therefore be 96 x 64.
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferFormat = D3DFMT_X8R8G8B8;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.hDeviceWindow = window;
  p.Windowed = TRUE;
  p.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  Ref<IDirect3DDevice9> device;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window,
                              D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                              device.Out()),
            D3D_OK);
  Ref<IDirect3DSurface9> back;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.Out()),
            D3D_OK);
  // Taken as a baseline, so that only X errors raised by the fill, the present and the read-back
  // count.
  const unsigned long errors = platform::testing::XErrorCount();
  ASSERT_EQ(
      device->ColorFill(back.Get(), nullptr, D3DCOLOR_ARGB(255, 0, 128, 255)),
      D3D_OK);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

  platform::testing::SD3D11PresentedImage image;
  ASSERT_TRUE(platform::testing::LastD3D9Present(device.Get(), &image));
  EXPECT_EQ(image.width, 96u);
  EXPECT_EQ(image.height, 64u);
  EXPECT_EQ(image.syncInterval, 1u);
  ASSERT_EQ(image.rgba.size(), 96u * 64 * 4);
  EXPECT_EQ(image.rgba[0], 0);
  EXPECT_EQ(image.rgba[1], 128);
  EXPECT_EQ(image.rgba[2], 255);
  EXPECT_EQ(image.shownInWindow, X11());

  if (X11()) {
    const auto shown = Shown(window, 0, 0, 96, 64);
    ASSERT_EQ(shown.size(), 96u * 64);
    // Two opposite corners and the middle are sampled; a shifted or cropped image would miss at
    // least one corner.
    for (const auto &[x, y] : {std::pair{0, 0}, {95, 63}, {48, 32}}) {
      const std::array<unsigned, 3> &pixel = shown[y * 96 + x];
      EXPECT_EQ(pixel[0], 0u);
      EXPECT_NEAR(pixel[1], 128u, 1);
      EXPECT_EQ(pixel[2], 255u);
    }
    EXPECT_EQ(platform::testing::XErrorCount(), errors);
  }
  // The surface refers to its device, so it goes first and the device's last Release can return 0.
  back.Reset();
  EXPECT_EQ(device.Detach()->Release(), 0u);
}

} // namespace
