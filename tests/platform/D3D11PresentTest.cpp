// D3D11PresentTest.cpp: a window cleared and presented shows its colour:
// on the Xvfb server read back through XGetImage on a second connection,
// headless in the recorded present.
#include "tests/platform/D3D11TestSupport.h"
#include "tests/support/WindowTestSupport.h"

#include "platform/src/win32/WindowAccess.h"

using namespace d3dtest;
using namespace wintest;

namespace {

// Run with MIT-SHM shared memory allowed (where the server has it) and
// with the XPutImage fallback forced.
class D3D11Present : public WindowTest,
                     public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    // A skip raised inside the base SetUp returns from that function alone, so it is checked here
    // before the rest of the setup runs.
    if (IsSkipped())
      return;
    platform::testing::ResetD3D11Testing();
    platform::testing::SetPresentPacing(false);
    // True allows shared memory and false forces the fallback. TearDown sets it back to true, so
    // the choice does not leak into later tests.
    platform::testing::SetPresentSharedMemory(GetParam());
  }
  void TearDown() override {
    // The test body's Ref locals are already destroyed when this runs, so a count above zero means
    // that something still holds a reference.
    EXPECT_EQ(platform::testing::LiveD3D11Objects(), 0u);
    platform::testing::ResetD3D11Testing();
    platform::testing::SetPresentSharedMemory(true);
    WindowTest::TearDown();
  }
};

TEST_P(D3D11Present, ClearedWindowShowsItsColour) {
  RegisterTestClass();
  HWND window = MakeWindow(kStylePopup, 40, 30, 96, 64);
  ASSERT_NE(window, nullptr);
  Ref<IDXGISwapChain> chain;
  Ref<ID3D11Device> device;
  Ref<ID3D11DeviceContext> context;
  ASSERT_EQ(CreateEngineDevice(EngineChainDesc(window), chain.Out(),
                               device.Out(), nullptr, context.Out()),
            S_OK);
  Ref<ID3D11Texture2D> back;
  ASSERT_EQ(chain->GetBuffer(0, IID_ID3D11Texture2D, back.OutVoid()), S_OK);
  Ref<ID3D11RenderTargetView> view;
  ASSERT_EQ(device->CreateRenderTargetView(back.Get(), nullptr, view.Out()),
            S_OK);
  // Taken before the clear and the present, so the comparison below counts just the errors raised
  // from here on.
  const unsigned long errors = platform::testing::XErrorCount();
  const FLOAT colour[4] = {0.0f, 0.5f, 1.0f, 1.0f};
  context->ClearRenderTargetView(view.Get(), colour);
  ASSERT_EQ(chain->Present(1, 0), S_OK);

  platform::testing::SD3D11PresentedImage image;
  ASSERT_TRUE(platform::testing::LastD3D11Present(device.Get(), &image));
  EXPECT_EQ(image.width, 96u);
  EXPECT_EQ(image.height, 64u);
  EXPECT_EQ(image.syncInterval, 1u);
  ASSERT_EQ(image.rgba.size(), 96u * 64 * 4);
  // 0.5 * 255 is 127.5, stored as 128; 0 and 1 map to 0 and 255. The comparison covers the first
  // pixel of the image.
  const BYTE expected[4] = {0, 128, 255, 255};
  EXPECT_EQ(std::memcmp(image.rgba.data(), expected, 4), 0);
  EXPECT_EQ(image.shownInWindow, X11());
  EXPECT_EQ(platform::testing::RecordedD3D11Calls(device.Get()).back(),
            "Present(" + Name(back.Get()) + ", window, 1)");

  if (X11()) {
    const auto shown = Shown(window, 0, 0, 96, 64);
    ASSERT_EQ(shown.size(), 96u * 64);
    // First, last and a middle pixel: (95, 63) is index 63 * 96 + 95 = 6143, the last of 6144.
    for (const auto &[x, y] : {std::pair{0, 0}, {95, 63}, {48, 32}}) {
      const std::array<unsigned, 3> &pixel = shown[y * 96 + x];
      EXPECT_EQ(pixel[0], 0u);
      // Half intensity falls between two byte values, so one step either way is accepted.
      EXPECT_NEAR(pixel[1], 128u, 1);
      EXPECT_EQ(pixel[2], 255u);
    }
    EXPECT_EQ(platform::testing::XErrorCount(), errors);
  }

  // A larger client area shows the back buffer stretched over all of it.
  person().Resize(window, 192, 128);
  // The new size may arrive later as an event, so the test waits for it before presenting again.
  ASSERT_TRUE(RunUntil([&] {
    int width = 0, height = 0;
    platform::win32::GetClientSize(window, &width, &height);
    return width == 192 && height == 128;
  }));
  ASSERT_EQ(chain->Present(0, 0), S_OK);
  if (X11()) {
    // The 2 by 2 block ends at (191, 127), the last pixel of the enlarged client area. Entry 3 is
    // that pixel, well outside the old 96 by 64 area.
    const auto shown = Shown(window, 190, 126, 2, 2);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[3][2], 255u);
  }

  // A closed window is never touched again; presenting still works.
  DestroyWindow(window);
  EXPECT_EQ(chain->Present(0, 0), S_OK);
  ASSERT_TRUE(platform::testing::LastD3D11Present(device.Get(), &image));
  EXPECT_FALSE(image.shownInWindow);
  // Drops whatever the context still has bound, so no binding keeps an object alive into the count
  // in TearDown.
  context->ClearState();
}

INSTANTIATE_TEST_SUITE_P(Paths, D3D11Present, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return info.param ? "SharedMemory" : "PutImage";
                         });

} // namespace
