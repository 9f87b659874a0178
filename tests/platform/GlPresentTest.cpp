// GlPresentTest.cpp: frames rendered on the OpenGL executor and presented
// into an X window of the Xvfb server, read back through XGetImage on a
// second connection. Built only into the Xvfb executable.
#ifdef GV_X11_TESTS

#include "tests/platform/D3D11TestSupport.h"
#include "tests/platform/support/ImageCompare.h"
#include "tests/platform/support/LitSceneDraw.h"
#include "tests/support/WindowTestSupport.h"

#include "platform/src/win32/WindowAccess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace wintest;
using d3dtest::Ref;
using platform::testing::D3DExecutor;

namespace {

// Presents a lit scene three times into a real X window and checks each frame against two images:
// the back buffer copied to a staging texture, and the same scene drawn by a reference rasterizer.
// SetUp selects the executor before the test makes its device, and TearDown expects all device
// objects to be gone. Shown reads the window through a second connection after syncing the first.
// Each image is brought to RGBA floats from 0 to 1 with an alpha of 1 before it is compared.
constexpr int kWidth = 256;
constexpr int kHeight = 192;

// Cuts out the bits under `mask` and scales them to 8 bits by a shift. A mask of 0xF800 gives
// shift 11 and 5 bits, so a full field of 31 becomes 31<<3 = 248; a field of 10 bits loses its
// lowest two. The mask needs at least one set bit, or the first loop finds no end, and its bits
// must be adjacent.
unsigned Channel(unsigned long pixel, unsigned long mask) {
  unsigned shift = 0, bits = 0;
  while (!(mask >> shift & 1))
    ++shift;
  while (mask >> (shift + bits) & 1)
    ++bits;
  const unsigned long value = (pixel & mask) >> shift;
  return bits >= 8 ? static_cast<unsigned>(value >> (bits - 8))
                   : static_cast<unsigned>(value << (8 - bits));
}

class GlPresent : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    // A skip in the base SetUp returns only from the base, so it has to be checked again here.
    if (IsSkipped())
      return;
    platform::testing::ResetD3D11Testing();
    platform::testing::SetPresentPacing(false);
    platform::testing::SelectD3DExecutor(D3DExecutor::Gl);
  }
  void TearDown() override {
    // Refs local to a test are released before TearDown, so whatever is still counted here has
    // leaked.
    EXPECT_EQ(platform::testing::LiveD3D11Objects(), 0u);
    platform::testing::SelectD3DExecutor(D3DExecutor::Recording);
    platform::testing::ResetD3D11Testing();
    WindowTest::TearDown();
  }

  // The window's client area as the X server shows it, RGBA floats.
  std::vector<float> Shown(HWND window) {
    platform::win32::XWindowTarget target;
    EXPECT_TRUE(platform::win32::GetXWindowTarget(window, &target));
    // The server keeps requests in order only within one connection. Without waiting for the
    // presenting one, the observer could read the window before the new frame has arrived.
    XSync(target.display, False);
    Display *observer = Observer();
    XImage *image = XGetImage(observer, Info(window).xWindow, 0, 0, kWidth,
                              kHeight, AllPlanes, ZPixmap);
    std::vector<float> rgba;
    // Reports the failure and returns an empty image, so the caller carries on to its comparisons.
    if (!image) {
      ADD_FAILURE() << "XGetImage failed";
      return rgba;
    }
    // The masks are those of the screen's default visual, so the window's pixels must have that
    // layout.
    Visual *visual = DefaultVisual(observer, DefaultScreen(observer));
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        rgba.insert(rgba.end(),
                    {Channel(pixel, visual->red_mask) / 255.0f,
                     Channel(pixel, visual->green_mask) / 255.0f,
                     Channel(pixel, visual->blue_mask) / 255.0f, 1.0f});
      }
    XDestroyImage(image);
    return rgba;
  }
};

TEST_F(GlPresent, PresentedSceneIsTheReferenceAndTheBackBuffer) {
  RegisterTestClass();
  HWND window = MakeWindow(kStylePopup, 20, 20, kWidth, kHeight);
  ASSERT_NE(window, nullptr);
  Ref<IDXGISwapChain> chain;
  Ref<ID3D11Device> device;
  Ref<ID3D11DeviceContext> context;
  ASSERT_EQ(d3dtest::CreateEngineDevice(d3dtest::EngineChainDesc(window),
                                        chain.Out(), device.Out(), nullptr,
                                        context.Out()),
            S_OK);
  // Makes sure that the device runs on the selected executor; otherwise the comparisons would say
  // nothing about it.
  ASSERT_EQ(platform::testing::D3DExecutorInfo(device.Get()).kind,
            D3DExecutor::Gl);
  reftest::CLitSceneDraw scene;
  ASSERT_TRUE(scene.Create(device.Get(), context.Get(), kWidth, kHeight));
  Ref<ID3D11Texture2D> back;
  ASSERT_EQ(chain->GetBuffer(0, IID_ID3D11Texture2D, back.OutVoid()), S_OK);
  Ref<ID3D11RenderTargetView> view;
  ASSERT_EQ(device->CreateRenderTargetView(back.Get(), nullptr, view.Out()),
            S_OK);
  // CopyResource needs the same size and format, so the description is taken from the back buffer.
  // A staging texture may have no bind flags.
  D3D11_TEXTURE2D_DESC stagingDesc;
  back->GetDesc(&stagingDesc);
  stagingDesc.Usage = D3D11_USAGE_STAGING;
  stagingDesc.BindFlags = 0;
  stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  Ref<ID3D11Texture2D> staging;
  ASSERT_EQ(device->CreateTexture2D(&stagingDesc, nullptr, staging.Out()),
            S_OK);
  const unsigned long errors = platform::testing::XErrorCount();

  // The clear colours differ from frame to frame, so a window that still shows the last frame
  // fails the comparison.
  const float clears[3][4] = {
      {0.1f, 0.2f, 0.3f, 1}, {0.9f, 0.5f, 0.1f, 1}, {0, 0, 0, 1}};
  for (int frame = 0; frame < 3; ++frame) {
    scene.Draw(view.Get(), clears[frame]);
    ASSERT_EQ(chain->Present(0, 0), S_OK);
    const std::vector<float> shown = Shown(window);

    // The back buffer read back through the executor.
    context->CopyResource(staging.Get(), back.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    ASSERT_EQ(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    // Rows are addressed through RowPitch, because a mapped row may be longer than the 1024 bytes
    // of its pixels.
    std::vector<float> backBuffer;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth * 4; ++x)
        backBuffer.push_back(
            static_cast<const BYTE *>(mapped.pData)[y * mapped.RowPitch + x] /
            255.0f);
    context->Unmap(staging.Get(), 0);
    for (std::size_t i = 3; i < backBuffer.size(); i += 4)
      backBuffer[i] = 1.0f; // X keeps no alpha
    reftest::SCompareOptions exact;
    // Both images come from 8-bit values divided by 255, so they can be compared without any
    // tolerance.
    exact.tolerance = 0.0f;
    EXPECT_EQ(reftest::CompareImages(kWidth, kHeight, backBuffer, shown,
                                     nullptr, exact),
              "")
        << "frame " << frame;

    platform::testing::SD3D11PresentedImage presented;
    ASSERT_TRUE(platform::testing::LastD3D11Present(device.Get(), &presented));
    EXPECT_TRUE(presented.shownInWindow);

    reftest::CReferenceRasterizer reference(kWidth, kHeight);
    reftest::DrawLitScene(reference, scene.Scene(), clears[frame]);
    EXPECT_EQ(reftest::CompareWithReference(reference, shown), "")
        << "frame " << frame;
  }
  // The count was taken before the first frame, so only errors raised since then fail here.
  EXPECT_EQ(platform::testing::XErrorCount(), errors);
  EXPECT_EQ(platform::testing::D3DExecutorDiagnostics(device.Get()),
            std::vector<std::string>{});
  // The scene's objects and the context's bindings have to go before TearDown counts the live
  // objects.
  scene.Release();
  context->ClearState();
}

} // namespace

#endif // GV_X11_TESTS
