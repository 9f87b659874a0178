// DeviceContextD3D9Test.cpp: the Direct3D 9 device context: device creation
// on the window and its failures, release, render-target binding, the frame
// phases and the wait for a lost device.
#include "tests/d3d9/D3D9DeviceFixture.h"

#include "d3d9/BufferContextDataD3D9.h"

#include "foundation/ImageData.h"
#include "geometry/IndexArray.h"
#include "render/ComReference.h"

#include "application/WindowManager.h"

#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"

#include "tests/render/fakes/LaterClassDoubles.h"
#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using d3d9test::CTestTexture9;
using platform::testing::FailNextCall;
using platform::testing::LiveD3D9Objects;

// Hardware vertex processing is 0x40 and the pure flag 0x10, so the sum is 0x50, the same value
// the first test also checks as a plain number.
constexpr DWORD kHardwarePure =
    D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;

// The helpers ask the live Direct3D device what it holds, so a test can set the context's own
// account of its targets against the device's. Most of them use Device() unchecked: a test calls
// AddDevice() and asserts a non-null device first.
class DeviceContextD3D9 : public d3d9test::D3D9DeviceTest {
protected:
  // GetBackBuffer adds a reference. It is dropped once the description is copied, or the surface
  // would outlive DeleteDevice() and spoil the live-object counts.
  D3DSURFACE_DESC BackBufferDesc() const {
    D3DSURFACE_DESC desc{};
    IDirect3DSurface9 *surface = nullptr;
    EXPECT_TRUE(SUCCEEDED(
        Device()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface)));
    surface->GetDesc(&desc);
    surface->Release();
    return desc;
  }
  // Reads whichever depth surface is bound at the moment. That is the automatic one only until the
  // first SetRenderTargets call, so the tests ask for it right after creation. D3DFMT_UNKNOWN
  // stands for no surface.
  D3DFORMAT AutoDepthFormat() const {
    D3DSURFACE_DESC desc{};
    IDirect3DSurface9 *surface = nullptr;
    if (FAILED(Device()->GetDepthStencilSurface(&surface)) || !surface)
      return D3DFMT_UNKNOWN;
    surface->GetDesc(&desc);
    surface->Release();
    return desc.Format;
  }
  D3DDISPLAYMODE DisplayMode() const {
    D3DDISPLAYMODE mode{};
    DeviceContext()->GetDirect3D()->GetAdapterDisplayMode(0, &mode);
    return mode;
  }
  D3DDEVICE_CREATION_PARAMETERS CreationParameters() const {
    D3DDEVICE_CREATION_PARAMETERS parameters{};
    Device()->GetCreationParameters(&parameters);
    return parameters;
  }
  // The returned pointer is borrowed: the reference taken by GetRenderTarget is given back at
  // once, so it may be compared or read only while the texture, the context or the device keeps
  // the surface. An unbound slot makes the call fail and gives nullptr.
  IDirect3DSurface9 *RenderTarget(DWORD index) const {
    IDirect3DSurface9 *surface = nullptr;
    if (FAILED(Device()->GetRenderTarget(index, &surface)))
      return nullptr;
    if (surface)
      surface->Release(); // still held by its owner
    return surface;
  }
  // Borrowed in the same way as RenderTarget(), so that the two results can be compared by address
  // without either test side having to release anything.
  IDirect3DSurface9 *BackBuffer() const {
    IDirect3DSurface9 *surface = nullptr;
    Device()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
    surface->Release();
    return surface;
  }
  // Red, green and blue of the back buffer's first texel.
  std::array<std::uint8_t, 3> BackBufferTexel() const {
    // A failed read gives three zero bytes, the same as black. The tests therefore expect colours
    // with at least one channel above zero, which a failure cannot imitate.
    CImageData image;
    if (!DeviceContext()->ReadBack(image, nullptr) || !image.Pixels)
      return {};
    return {image.Pixels[0], image.Pixels[1], image.Pixels[2]};
  }
  // m_kept owns the texture and the caller gets a plain pointer. It stays valid when the vector
  // grows, because only the unique_ptr moves and not the texture, so several calls may stand in
  // one initialiser list.
  CTestTexture9 *Color(SSize size) {
    m_kept.push_back(CTestTexture9::Color(Device(), size));
    return m_kept.back().get();
  }
  CTestTexture9 *Depth(SSize size) {
    m_kept.push_back(CTestTexture9::Depth(Device(), size));
    return m_kept.back().get();
  }
  void TearDown() override {
    // The textures were made from the device and keep it referenced, so they go before the base
    // class takes the device down.
    m_kept.clear();
    D3D9DeviceTest::TearDown();
  }

  std::vector<std::unique_ptr<CTestTexture9>> m_kept;
};

TEST_F(DeviceContextD3D9, CompilesOnTheWindowWithThePresentationTable) {
  AddDevice();
  ASSERT_NE(Device(), nullptr);
  CDeviceContextD3D9 &context = *DeviceContext();
  EXPECT_EQ(context.BackBufferWidth, 640u);
  EXPECT_EQ(context.BackBufferHeight, 480u);
  EXPECT_EQ(context.BackBufferSampleCount, 1u);
  // No scene has been begun yet, so the phase is still idle.
  EXPECT_EQ(context.FramePhase, ORVFP_IDLE);
  const D3DSURFACE_DESC backBuffer = BackBufferDesc();
  EXPECT_EQ(backBuffer.Width, 640u);
  EXPECT_EQ(backBuffer.Height, 480u);
  // A windowed back buffer takes its format from the desktop, so the expectation is read from the
  // adapter and holds under whatever colour depth the machine runs.
  EXPECT_EQ(backBuffer.Format, DisplayMode().Format);
  EXPECT_EQ(backBuffer.MultiSampleType, D3DMULTISAMPLE_NONE);
  EXPECT_NE(AutoDepthFormat(), D3DFMT_UNKNOWN);
  const D3DDEVICE_CREATION_PARAMETERS creation = CreationParameters();
  EXPECT_EQ(creation.DeviceType, D3DDEVTYPE_HAL);
  EXPECT_EQ(creation.BehaviorFlags, kHardwarePure);
  EXPECT_EQ(creation.BehaviorFlags, 0x50u);
  DWORD alphaTest = 0;
  Device()->GetRenderState(D3DRS_ALPHATESTENABLE, &alphaTest);
  // Direct3D starts with the alpha test off, so TRUE here can only come from state that the
  // context set while compiling.
  EXPECT_EQ(alphaTest, TRUE);
  EXPECT_NE(context.GetDefaultStateBlock(), nullptr);
  D3DCAPS9 caps{};
  Device()->GetDeviceCaps(&caps);
  // Compares one capability with the device's own answer to show that the context's stored caps
  // were really filled in.
  EXPECT_EQ(context.GetCaps().NumSimultaneousRTs, caps.NumSimultaneousRTs);
  // Two lists describe the binding: surfaces, which include the back buffer, and texture targets,
  // which do not. Straight after creation the first therefore has one entry and the second none.
  EXPECT_EQ(context.GetBoundColorSurfaces(),
            std::vector<IDirect3DSurface9 *>{BackBuffer()});
  EXPECT_TRUE(context.GetBoundColorTargets().empty());
  EXPECT_EQ(context.GetRenderTargetRect().Width, 640u);
  // LastD3D9Present reports on a present that has taken place, so one has to succeed before the
  // interval can be read.
  ASSERT_TRUE(context.Present());
  platform::testing::SD3D11PresentedImage presented;
  ASSERT_TRUE(platform::testing::LastD3D9Present(Device(), &presented));
  EXPECT_EQ(presented.syncInterval, 1u) << "vertical sync by default";
}

// The parameters the device was made with, windowed and full screen.
TEST_F(DeviceContextD3D9, PresentationParametersFollowTheTable) {
  AddDevice();
  ASSERT_NE(Device(), nullptr);
  const HWND window = apptest::ContextAs<CWindowBaseContextWindows>(m_window)
                          ->GetNativeHandle();
  D3DPRESENT_PARAMETERS p{};
  ASSERT_TRUE(platform::testing::D3D9PresentParameters(Device(), &p));
  // The size comes from the client area of the window, 640 x 480 in this fixture, and not from the
  // full-screen settings.
  EXPECT_EQ(p.BackBufferWidth, 640u);
  EXPECT_EQ(p.BackBufferHeight, 480u);
  EXPECT_EQ(p.BackBufferFormat, DisplayMode().Format);
  EXPECT_EQ(p.BackBufferCount, 1u);
  EXPECT_EQ(p.MultiSampleType, D3DMULTISAMPLE_NONE);
  EXPECT_EQ(p.MultiSampleQuality, 0u);
  EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
  EXPECT_EQ(p.hDeviceWindow, window);
  EXPECT_EQ(p.Windowed, TRUE);
  EXPECT_EQ(p.EnableAutoDepthStencil, TRUE);
  // Compared with the surface the device really made, since the chosen format depends on what the
  // adapter supports.
  EXPECT_EQ(p.AutoDepthStencilFormat, AutoDepthFormat());
  EXPECT_EQ(p.Flags, 0u);
  // Direct3D demands a refresh rate of zero in windowed mode; the full-screen half below expects
  // the display's rate instead.
  EXPECT_EQ(p.FullScreen_RefreshRateInHz, 0u);
  // The macro is a signed constant while the field is a DWORD; the braces convert it so that both
  // sides of the comparison are unsigned.
  EXPECT_EQ(p.PresentationInterval, DWORD{D3DPRESENT_INTERVAL_ONE});
  // The first device has to go before the second is added. The structure p is then filled again,
  // so the later checks see full-screen values only.
  DeleteDevice();

  AddDevice([](CDeviceD3D9 &device) {
    device.FullScreenMode = true;
    device.VSyncEnabled = false;
  });
  ASSERT_NE(Device(), nullptr);
  ASSERT_TRUE(platform::testing::D3D9PresentParameters(Device(), &p));
  EXPECT_EQ(p.Windowed, FALSE);
  // FullScreenResolution and FullScreenRefreshRate keep their default of zero here, and zero means
  // the value of the current display mode.
  EXPECT_EQ(p.BackBufferWidth, DisplayMode().Width);
  EXPECT_EQ(p.FullScreen_RefreshRateInHz, DisplayMode().RefreshRate);
  EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
  EXPECT_EQ(p.PresentationInterval, DWORD{D3DPRESENT_INTERVAL_IMMEDIATE});
}

TEST_F(DeviceContextD3D9, DeviceSettingsChooseTypeFlagsAndSamples) {
  // Each setting moves one observable value away from its default: the device type, the behaviour
  // flags, the sample type and the present interval. They are set in the callback because the
  // device reads them when it is created.
  AddDevice([](CDeviceD3D9 &device) {
    device.ReferenceDevice = true;
    device.DoublePrecisionAllowed = true;
    device.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
    device.VSyncEnabled = false;
  });
  ASSERT_NE(Device(), nullptr);
  ASSERT_TRUE(DeviceContext()->Present());
  platform::testing::SD3D11PresentedImage presented;
  ASSERT_TRUE(platform::testing::LastD3D9Present(Device(), &presented));
  // Without vertical sync the present goes out with interval 0, against 1 in the default case.
  EXPECT_EQ(presented.syncInterval, 0u);
  EXPECT_EQ(CreationParameters().DeviceType, D3DDEVTYPE_REF);
  // 0x52 is the usual 0x50 plus 0x02, the flag that preserves the floating-point precision of the
  // calling thread; DoublePrecisionAllowed adds it.
  EXPECT_EQ(CreationParameters().BehaviorFlags, 0x52u);
  EXPECT_EQ(BackBufferDesc().MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
  // The context's count has to agree with the surface: four samples in the description, four in
  // BackBufferSampleCount.
  EXPECT_EQ(DeviceContext()->BackBufferSampleCount, 4u);
}

TEST_F(DeviceContextD3D9, ARefusedSampleTypeGivesAnUnsampledBackBuffer) {
  // The runtime refuses 16 samples for every format.
  AddDevice([](CDeviceD3D9 &device) {
    device.MultiSampleType = D3DMULTISAMPLE_16_SAMPLES;
  });
  ASSERT_NE(Device(), nullptr);
  // A refused sample type does not make creation fail. Both the surface and the count the context
  // publishes fall back, so code that reads the count never sees the 16 that was asked for.
  EXPECT_EQ(BackBufferDesc().MultiSampleType, D3DMULTISAMPLE_NONE);
  EXPECT_EQ(DeviceContext()->BackBufferSampleCount, 1u);
}

TEST_F(DeviceContextD3D9, DepthFormatFallsBackAsTheAdapterRefuses) {
  struct SCase {
    std::vector<D3DFORMAT> Refused;
    D3DFORMAT Expected;
  };
  // The runtime may refuse D32 of its own accord.
  CComReference<IDirect3D9> direct3D(Direct3DCreate9(D3D_SDK_VERSION));
  // Support is asked for against the current display format, since the answer of CheckDeviceFormat
  // depends on the adapter format.
  D3DDISPLAYMODE mode{};
  direct3D->GetAdapterDisplayMode(0, &mode);
  const bool d32 = SUCCEEDED(direct3D->CheckDeviceFormat(
      0, D3DDEVTYPE_HAL, mode.Format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
      D3DFMT_D32));
  // The probing object is let go before the loop, because each round ends by expecting no live
  // Direct3D object at all.
  direct3D.Reset();
  // The order of preference is D32, D24S8, D16. With D32 refused the second is expected, and with
  // both refused the third; with nothing refused the result is D32 where the runtime offers it and
  // D24S8 otherwise.
  const SCase cases[] = {{{}, d32 ? D3DFMT_D32 : D3DFMT_D24S8},
                         {{D3DFMT_D32}, D3DFMT_D24S8},
                         {{D3DFMT_D32, D3DFMT_D24S8}, D3DFMT_D16}};
  for (const SCase &c : cases) {
    // The reset comes before the refusals of the round, so they are set up on a fresh state, and
    // both come before AddDevice(), which is where the format is chosen.
    platform::testing::ResetD3D9Testing();
    for (D3DFORMAT format : c.Refused)
      platform::testing::RefuseD3D9Format(format, D3DUSAGE_DEPTHSTENCIL);
    AddDevice();
    ASSERT_NE(Device(), nullptr);
    EXPECT_EQ(AutoDepthFormat(), c.Expected);
    DeleteDevice();
    // Checked in every round, so that an object leaked by one case is not blamed on the next.
    EXPECT_EQ(LiveD3D9Objects(), 0u);
  }
}

TEST_F(DeviceContextD3D9, FullScreenTakesTheDisplayModeWhereSettingsAreZero) {
  AddDevice([](CDeviceD3D9 &device) {
    device.FullScreenMode = true;
    // Width and height are decided separately: 1280 is kept as given, while the zero height is
    // replaced by that of the display mode.
    device.FullScreenResolution = SSize{1280, 0};
  });
  ASSERT_NE(Device(), nullptr);
  const D3DDISPLAYMODE mode = DisplayMode();
  EXPECT_EQ(DeviceContext()->BackBufferWidth, 1280u);
  EXPECT_EQ(DeviceContext()->BackBufferHeight, mode.Height);
  DeleteDevice();
  // With the resolution left at 0 x 0, both dimensions come from the display mode.
  AddDevice([](CDeviceD3D9 &device) { device.FullScreenMode = true; });
  ASSERT_NE(Device(), nullptr);
  EXPECT_EQ(DeviceContext()->BackBufferWidth, DisplayMode().Width);
  EXPECT_EQ(DeviceContext()->BackBufferHeight, DisplayMode().Height);
}

TEST_F(DeviceContextD3D9, CompileFailuresGiveTheirTextsAndLeaveNothingAlive) {
  const std::string path = "/Engine/Device";
  const std::string created =
      "Failed to create a Direct3D device for the context at " + path + ".";
  // Text is the message itself and Reason its cause. An empty Reason means that no "Reason:" line
  // is expected after the text.
  struct SCase {
    const char *What;
    std::function<void()> Arrange;
    std::string Text;
    std::string Reason;
  };
  // The cases fail at different depths, from having no Direct3D object to having a device but no
  // state block. In the shader model case the vertex version is 3.0 and only the pixel version,
  // 1.4, lies below 2.0, so one of the two being too old is enough to refuse the hardware.
  const SCase cases[] = {
      {"no Direct3D object", [] { FailNextCall("Direct3DCreate9", E_FAIL); },
       "Failed to create a Direct3D object for the context at " + path +
           ". Please make sure that you have DirectX 9.0 or higher installed "
           "and that your graphics device supports Direct3D 9.0.",
       ""},
      {"no caps", [] { FailNextCall("IDirect3D9::GetDeviceCaps", E_FAIL); },
       "Failed to obtain the capabilities of the device to be created for "
       "the context at " +
           path + ".",
       ""},
      {"shader model",
       [] { platform::testing::SetD3D9ShaderVersions(0xFFFE0300, 0xFFFF0104); },
       created,
       "The available graphics hardware does not support shader model 2.0. "
       "Make sure, that the driver of the graphics device is up to date. If "
       "that does not help, newer hardware is needed to run this "
       "application."},
      {"no device",
       [] { FailNextCall("IDirect3D9::CreateDevice", D3DERR_NOTAVAILABLE); },
       created,
       "IDirect3D::CreateDevice() has failed. You may be able to fix this by "
       "using a different resolution or color depth or by installing newer "
       "graphics device drivers."},
      {"no default state block",
       [] { FailNextCall("IDirect3DDevice9::BeginStateBlock", E_FAIL); },
       "Failed to compile the device context at " + path + ".",
       "The batch setup factory was unable to provide a state block for "
       "restoring the default state."},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.What);
    // The order matters: the reset first, then the failure of this case, then AddDevice(), which
    // runs into it. A reset after Arrange() could take the arranged failure away again.
    platform::testing::ResetD3D9Testing();
    c.Arrange();
    AddDevice();
    // Also holds for the state block case, where CreateDevice had succeeded: a device that cannot
    // be completed is given up and not left half set up.
    EXPECT_EQ(Device(), nullptr);
    const std::string log = LogText();
    // Builds the log lines exactly. The case "no caps" becomes its text and a line end; "no
    // device" becomes the text, a line end, "Reason: ", the cause and another line end.
    const std::string expected =
        c.Text + "\n" + (c.Reason.empty() ? "" : "Reason: " + c.Reason + "\n");
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    // Anything injected and not used up must not strike the clean-up calls or the next case.
    platform::testing::ClearInjectedFailures();
    DeleteDevice();
    // The failing path itself has to release what it had made up to that point.
    EXPECT_EQ(LiveD3D9Objects(), 0u);
  }
}

TEST_F(DeviceContextD3D9, TheWindowMustBeAWin32WindowWithAClientArea) {
  {
    // The scope closes with the block, so the change to the tree is finished before the device is
    // bound to the new window.
    CUpdateScope scope;
    m_tree->Engine->AddChild(std::make_unique<CTestWindow>("Double"));
  }
  // The window is found at this path, so the binding itself succeeds; what fails is the class of
  // its context, which gives no Win32 handle to create on.
  AddDevice({}, "/Engine/Double");
  EXPECT_EQ(Device(), nullptr);
  EXPECT_NE(LogText().find("The bound window of the device context at "
                           "/Engine/Device does not inherit "
                           "CWindowBaseContextWindows.\n"),
            std::string::npos)
      << LogText();
  DeleteDevice();
  EXPECT_EQ(LiveD3D9Objects(), 0u);

  // A minimised window: its client area is 0 x 0.
  const HWND window = apptest::ContextAs<CWindowBaseContextWindows>(m_window)
                          ->GetNativeHandle();
  // The resize is only queued here and takes effect when the messages are pumped, so the pump must
  // run before the client area is read or a device is added.
  platform::testing::QueueResize(window, 0, 0);
  PumpWindowMessages(
      *apptest::ContextAs<CWindowManagerContext>(m_tree->Manager));
  RECT client{};
  GetClientRect(window, &client);
  // Guards the arrangement: were the window not really empty, the device would be created and the
  // checks below would fail for a misleading reason.
  ASSERT_EQ(client.right - client.left, 0);
  AddDevice();
  EXPECT_EQ(Device(), nullptr);
  EXPECT_NE(LogText().find(
                "Failed to create a Direct3D device for the context at "
                "/Engine/Device.\nReason: The device is to be created in "
                "windowed mode, but either the window client area size could "
                "not be retrieved or this area has size zero.\n"),
            std::string::npos)
      << LogText();
  DeleteDevice();
  EXPECT_EQ(LiveD3D9Objects(), 0u);
}

TEST_F(DeviceContextD3D9, AMissingComponentIsReported) {
  // This context stands alone, with no component and no tree, so the type check on the component
  // is the first thing DoCompile can trip over.
  CDeviceContextD3D9 context;
  try {
    context.DoCompile();
    ADD_FAILURE() << "no exception";
  } catch (const CCausalException &e) {
    EXPECT_NE(std::string(e.what()).find("is not of type CDeviceD3D9."),
              std::string::npos);
  }
  // After the failed compile there is no Direct3D device. Each of these calls has to notice that
  // and answer false instead of reaching through a null pointer.
  EXPECT_FALSE(context.BeginScene());
  EXPECT_FALSE(context.EndScene());
  EXPECT_FALSE(context.Present());
  EXPECT_FALSE(context.SetRenderTargets(nullptr, nullptr));
  EXPECT_EQ(LiveD3D9Objects(), 0u);
}

TEST_F(DeviceContextD3D9, ReleaseLogsReferencesLeftOnlyWhenThereAreSome) {
  AddDevice();
  ASSERT_NE(Device(), nullptr);
  DeleteDevice();
  // The quiet case comes first, while the log cannot yet hold the message of the second half.
  EXPECT_EQ(LogText().find("has been released"), std::string::npos);

  AddDevice();
  ASSERT_NE(Device(), nullptr);
  // Held in a local and not in m_kept, so that its lifetime can reach past DeleteDevice() on
  // purpose: its reference to the device is the one that remains.
  std::unique_ptr<CTestTexture9> alive =
      CTestTexture9::Color(Device(), SSize{4, 4});
  DeleteDevice();
  EXPECT_NE(LogText().find(
                "The Direct3D device of the context at /Engine/Device has "
                "been released, but references remain. This may mean, that "
                "other contexts with a dependency have not been decompiled "
                "yet, but it may also indicate a memory leak.\n"),
            std::string::npos)
      << LogText();
  // Drops the last references before the fixture is torn down.
  alive.reset();
}

// ---- Render targets.

TEST_F(DeviceContextD3D9, RefusedTargetSetsChangeNothing) {
  AddDevice();
  ASSERT_NE(Device(), nullptr);
  CDeviceContextD3D9 &context = *DeviceContext();
  // Direct3D 9 has at most four simultaneous render targets, so five is one too many whatever the
  // adapter reports.
  std::vector<C2DTextureContextData *> five;
  for (int i = 0; i < 5; ++i)
    five.push_back(Color({64, 64}));
  EXPECT_FALSE(context.SetRenderTargets(&five, nullptr));
  // The widths agree and only the heights differ, 512 against 256: one unequal dimension is enough
  // for a refusal.
  std::vector<C2DTextureContextData *> unequal = {Color({512, 512}),
                                                  Color({512, 256})};
  EXPECT_FALSE(context.SetRenderTargets(&unequal, nullptr));
  // The colour list is acceptable this time. The refusal comes from the depth texture, built with
  // false as its last argument; Depth() cannot pass that on, so the texture is put into m_kept
  // directly.
  std::vector<C2DTextureContextData *> noDepth = {Color({8, 8})};
  EXPECT_FALSE(context.SetRenderTargets(
      &noDepth, m_kept
                    .emplace_back(CTestTexture9::Depth(
                        Device(), {8, 8}, D3DMULTISAMPLE_NONE, false))
                    .get()));
  // Asked twice, of the context and of the device: a refused call may change neither, so the
  // checks have to come before anything is bound.
  EXPECT_EQ(context.GetBoundColorSurfaces(),
            std::vector<IDirect3DSurface9 *>{BackBuffer()});
  EXPECT_EQ(RenderTarget(0), BackBuffer());
}

TEST_F(DeviceContextD3D9, FewerTargetsUnbindTheRestAndTheBackBufferFills) {
  AddDevice();
  ASSERT_NE(Device(), nullptr);
  CDeviceContextD3D9 &context = *DeviceContext();
  std::vector<C2DTextureContextData *> three = {
      Color({32, 32}), Color({32, 32}), Color({32, 32})};
  ASSERT_TRUE(context.SetRenderTargets(&three, nullptr));
  EXPECT_NE(RenderTarget(2), nullptr);
  // Stage 3 is filled by hand so that the next bind has something to unset. A texture left in a
  // stage could otherwise be read while it is also a render target.
  Device()->SetTexture(3, static_cast<CTestTexture9 *>(three[0])->Texture);
  std::vector<C2DTextureContextData *> one = {Color({32, 32})};
  ASSERT_TRUE(context.SetRenderTargets(&one, nullptr));
  // Going from three targets to one, slots 1 and 2 have to be emptied explicitly, since Direct3D
  // keeps whatever was set in a slot until it is replaced.
  EXPECT_EQ(RenderTarget(1), nullptr);
  EXPECT_EQ(RenderTarget(2), nullptr);
  IDirect3DBaseTexture9 *stage = nullptr;
  Device()->GetTexture(3, &stage);
  EXPECT_EQ(stage, nullptr) << "a changed bind unsets the texture stages";

  // Three targets are bound once more, so that going back to the back buffer also has to clear the
  // upper slots.
  ASSERT_TRUE(context.SetRenderTargets(&three, nullptr));
  ASSERT_TRUE(context.SetRenderTargets(nullptr, nullptr));
  EXPECT_EQ(RenderTarget(0), BackBuffer());
  EXPECT_EQ(RenderTarget(1), nullptr);
  EXPECT_EQ(RenderTarget(2), nullptr);
  EXPECT_EQ(context.GetBoundColorSurfaces(),
            std::vector<IDirect3DSurface9 *>{BackBuffer()});
  IDirect3DSurface9 *depth = nullptr;
  Device()->GetDepthStencilSurface(&depth);
  EXPECT_EQ(depth, nullptr) << "no depth buffer after a bind without one";
  // The colour has red in its lowest byte, unlike a D3DCOLOR, which has blue there: 0xFF0000FF
  // reads back as FF, 0, 0. Slot 1 holds nothing after this bind, so filling it is refused.
  EXPECT_TRUE(context.FillRenderTarget(0, 0xFF0000FFu));
  EXPECT_FALSE(context.FillRenderTarget(1, 0xFF0000FFu));
  EXPECT_EQ(BackBufferTexel(), (std::array<std::uint8_t, 3>{0xFF, 0, 0}));
}

// A frame that draws nothing shows a cleared back buffer: the clear binds
// it again, whatever was bound, and fills it with the colour.
TEST_F(DeviceContextD3D9, ClearBackBufferBindsAndFillsTheBackBuffer) {
  AddDevice();
  ASSERT_NE(Device(), nullptr);
  CDeviceContextD3D9 &context = *DeviceContext();
  ASSERT_TRUE(context.SetRenderTargets(nullptr, nullptr));
  // The back buffer is made green first. The blue read at the end can then only come from the
  // clear and not from earlier content.
  ASSERT_TRUE(context.FillRenderTarget(0, 0xFF00FF00u));
  std::vector<C2DTextureContextData *> one = {Color({32, 32})};
  ASSERT_TRUE(context.SetRenderTargets(&one, nullptr));
  // The components run red, green, blue, alpha, so this array is read back as 0, 0, FF.
  const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  EXPECT_TRUE(context.ClearBackBuffer(blue));
  EXPECT_EQ(RenderTarget(0), BackBuffer());
  EXPECT_EQ(BackBufferTexel(), (std::array<std::uint8_t, 3>{0, 0, 0xFF}));
}

TEST_F(DeviceContextD3D9, TheRectangleIntersectsTheDepthTargetToo) {
  AddDevice();
  ASSERT_NE(Device(), nullptr);
  CDeviceContextD3D9 &context = *DeviceContext();
  std::vector<C2DTextureContextData *> color = {Color({64, 32})};
  // The widths are 64 and 32 and the heights 32 and 48. The smaller of each gives 32 x 32, a size
  // that neither of the two targets has.
  ASSERT_TRUE(context.SetRenderTargets(&color, Depth({32, 48})));
  EXPECT_EQ(context.GetRenderTargetRect().Width, 32u);
  EXPECT_EQ(context.GetRenderTargetRect().Height, 32u);

  struct SCase {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Sizes;
    std::uint32_t Width, Height;
  };
  // Width and height are each the minimum over the list, taken independently: 800 x 600 with 1024
  // x 512 gives 800 x 512. A zero carries through in its own dimension only, so 0 x 10 with 5 x 5
  // gives 0 x 5. An empty list gives 0 x 0 and not some huge starting value.
  const SCase cases[] = {{{{800, 600}, {1024, 512}}, 800, 512},
                         {{{64, 32}, {32, 48}}, 32, 32},
                         {{{0, 10}, {5, 5}}, 0, 5},
                         {{}, 0, 0}};
  for (const SCase &c : cases) {
    const SRenderTargetRect rect = IntersectRenderTargetSizes(c.Sizes);
    EXPECT_EQ(rect.Left, 0);
    EXPECT_EQ(rect.Top, 0);
    EXPECT_EQ(rect.Width, c.Width);
    EXPECT_EQ(rect.Height, c.Height);
  }
}

TEST_F(DeviceContextD3D9, DepthOnlyBindingUsesAColourSurfaceOfTheDepthSize) {
  AddDevice();
  ASSERT_NE(Device(), nullptr);
  CDeviceContextD3D9 &context = *DeviceContext();
  const unsigned surfacesBefore =
      LiveD3D9Objects(platform::testing::D9O_SURFACE);
  // Puts a known colour into the back buffer while it is still bound, to show later that the
  // depth-only pass left it alone.
  ASSERT_TRUE(context.FillRenderTarget(0, 0xFF336699u));
  CTestTexture9 *depth = Depth({1024, 1024});
  // An empty list is not the same as a null one: null with no depth target asks for the back
  // buffer, while an empty list with a depth target asks for depth alone.
  std::vector<C2DTextureContextData *> none;
  ASSERT_TRUE(context.SetRenderTargets(&none, depth));
  IDirect3DSurface9 *target = RenderTarget(0);
  // Direct3D 9 does not allow slot 0 to be empty, so the context puts a colour surface of its own
  // there, matching the depth target in size and sample type.
  ASSERT_NE(target, nullptr);
  EXPECT_NE(target, BackBuffer());
  D3DSURFACE_DESC desc{};
  target->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 1024u);
  EXPECT_EQ(desc.Height, 1024u);
  EXPECT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_NONE);
  // Direct3D resets the viewport to the full size of a newly set target 0. Had the 640 x 480 back
  // buffer stayed bound, the viewport would be too small for the depth target.
  D3DVIEWPORT9 viewport{};
  Device()->GetViewport(&viewport);
  EXPECT_EQ(viewport.Width, 1024u);
  EXPECT_EQ(viewport.Height, 1024u);
  const SRenderTargetRect rect = context.GetRenderTargetRect();
  EXPECT_EQ(rect.Width, 1024u);
  EXPECT_EQ(rect.Height, 1024u);
  // The context's own surface fills the slot but is not a target the caller asked for, so it is
  // neither listed nor open to filling.
  EXPECT_TRUE(context.GetBoundColorSurfaces().empty());
  EXPECT_FALSE(context.FillRenderTarget(0, 0xFFFFFFFFu));
  // 0xFF336699 split from the lowest byte upwards is 99, 66, 33: red, green, blue.
  EXPECT_EQ(BackBufferTexel(), (std::array<std::uint8_t, 3>{0x99, 0x66, 0x33}))
      << "the back buffer keeps its content";

  // A second depth-only bind of the same size reuses the surface.
  ASSERT_TRUE(context.SetRenderTargets(nullptr, nullptr));
  // Counted after the back buffer is bound again and before the second depth texture exists, so
  // the difference shows just what the next bind adds.
  const unsigned surfacesMade = LiveD3D9Objects(platform::testing::D9O_SURFACE);
  ASSERT_TRUE(context.SetRenderTargets(&none, Depth({1024, 1024})));
  // The same address proves that the context kept its colour surface while it was not bound. One
  // more surface in the count is the new depth texture's; two would mean that the colour surface
  // had been made again.
  EXPECT_EQ(RenderTarget(0), target);
  EXPECT_EQ(LiveD3D9Objects(platform::testing::D9O_SURFACE), surfacesMade + 1)
      << "only the new depth surface";
  // The test's own textures go first, so that anything still alive after DeleteDevice() belongs to
  // the context.
  m_kept.clear();
  DeleteDevice();
  EXPECT_EQ(LiveD3D9Objects(), 0u);
  (void)surfacesBefore;
}

// A request for the targets that are bound already binds them again: right
// after the device is made, binding the back buffer without a depth target
// takes the automatic depth buffer away; and every repeated request unsets
// the texture stages and restores exactly its targets.
TEST_F(DeviceContextD3D9, AnUnchangedRequestBindsAgain) {
  AddDevice();
  ASSERT_NE(Device(), nullptr);
  CDeviceContextD3D9 &context = *DeviceContext();
  // The depth counterpart of RenderTarget(): a borrowed pointer for comparison, null when no depth
  // surface is bound.
  const auto boundDepth = [this] {
    IDirect3DSurface9 *surface = nullptr;
    Device()->GetDepthStencilSurface(&surface);
    if (surface)
      surface->Release(); // still held by its owner
    return surface;
  };
  ASSERT_NE(boundDepth(), nullptr) << "the device starts with its own";
  ASSERT_TRUE(context.SetRenderTargets(nullptr, nullptr));
  EXPECT_EQ(boundDepth(), nullptr);

  CTestTexture9 *depth = Depth({32, 32});
  CTestTexture9 *texture = Color({32, 32});
  std::vector<C2DTextureContextData *> color = {texture};
  IDirect3DSurface9 *level0 = nullptr;
  ASSERT_TRUE(SUCCEEDED(texture->Get2DTexture()->GetSurfaceLevel(0, &level0)));
  level0->Release(); // still held by the texture
  // Target is what slot 0 must hold after the request, Other a surface put there in between. Each
  // case uses the target of the other one, so the disturbance always differs from the right
  // answer.
  struct SCase {
    const char *What;
    std::vector<C2DTextureContextData *> *Colors;
    CTestTexture9 *Depth;
    IDirect3DSurface9 *Target;
    IDirect3DSurface9 *Other;
  };
  const SCase cases[] = {
      {"back buffer", nullptr, nullptr, BackBuffer(), level0},
      {"texture and depth", &color, depth, level0, BackBuffer()}};
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_TRUE(context.SetRenderTargets(c.Colors, c.Depth));
    // What a caller changed behind the context's back.
    Device()->SetTexture(5, texture->Texture);
    Device()->SetRenderTarget(0, c.Other);
    // Sets the opposite of what the case wants: no depth surface where one is requested, and a
    // depth surface where none is.
    Device()->SetDepthStencilSurface(c.Depth ? nullptr
                                             : depth->DepthStencilSurface);
    // Word for word the request made before. A context that compared it with its own record and
    // returned early would leave all three changes in place.
    ASSERT_TRUE(context.SetRenderTargets(c.Colors, c.Depth));
    IDirect3DBaseTexture9 *stage = nullptr;
    Device()->GetTexture(5, &stage);
    EXPECT_EQ(stage, nullptr);
    // A failed expectation does not end the test, so the reference GetTexture added is given back
    // in that case as well.
    if (stage)
      stage->Release();
    EXPECT_EQ(boundDepth(), c.Depth ? c.Depth->DepthStencilSurface : nullptr);
    EXPECT_EQ(RenderTarget(0), c.Target);
  }
}

// ---- Frame phases and device loss.

TEST_F(DeviceContextD3D9, FramePhasesAndDraws) {
  AddDevice();
  ASSERT_NE(Device(), nullptr);
  CDeviceContextD3D9 &context = *DeviceContext();
  EXPECT_TRUE(context.BeginScene());
  // Six 16-bit indices, 0 to 5: enough for the two triangles drawn below.
  CIndexArray indices(6, false);
  for (std::uint16_t i = 0; i < 6; ++i)
    indices.Get16BitIndices()[i] = i;
  CIndexBufferContextDataD3D9 data(Device(), indices);
  ASSERT_TRUE(data.IsValid());
  // The record is emptied after all the setup, so the entries read at the end are numbered from
  // the first draw of this test.
  platform::testing::KeepWholeD3D9Record(true);
  platform::testing::ClearD3D9Record(Device());
  context.DrawTriangleList(&data, 0, 2, 0, 6);
  // Within the scene the indices are not set again: the draw after they
  // were taken away finds none.
  Device()->SetIndices(nullptr);
  context.DrawTriangleList(&data, 0, 2, 0, 6);
  // Without index data the context falls back to a plain, unindexed draw.
  context.DrawTriangleList(nullptr, 0, 2, 0, 6);
  EXPECT_TRUE(context.EndScene());
  // The next scene sets them once more.
  EXPECT_TRUE(context.BeginScene());
  context.DrawTriangleList(&data, 3, 1, 0, 6);
  EXPECT_TRUE(context.EndScene());
  const auto draws = platform::testing::RecordedD3D9Draws(Device());
  const std::string name =
      platform::testing::D3D9ObjectName(data.GetIndexBuffer());
  // Four calls, four entries: even the draw without indices reaches the device. The assertion also
  // protects the indexing below.
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(draws[0].indices, name);
  // The recorded numbers are base vertex 0, lowest vertex 0, 6 vertices, start index 0 and 2
  // triangles, so the context reorders its own arguments for Direct3D.
  EXPECT_EQ(draws[0].call, "DrawIndexedPrimitive(TRIANGLELIST, 0, 0, 6, 0, 2)");
  // Empty because the context set the indices only once in this scene; had it set them for each
  // draw, the buffer's name would appear here again.
  EXPECT_EQ(draws[1].indices, "");
  // rfind with position 0 tests the beginning only, so "DrawIndexedPrimitive(" would not pass.
  EXPECT_EQ(draws[2].call.rfind("DrawPrimitive(", 0), 0u) << draws[2].call;
  EXPECT_EQ(draws[3].indices, name);
  EXPECT_TRUE(context.Present());
}

TEST_F(DeviceContextD3D9, ALostDeviceIsMadeAnew) {
  AddDevice();
  ASSERT_NE(Device(), nullptr);
  EXPECT_EQ(platform::testing::D3D9DevicesCreated(), 1u);
  // The result is handed to the next Present. That same call notices the loss, waits, makes a new
  // device and then reports success, so the caller never has to handle the loss itself.
  platform::testing::QueueD3D9PresentResult(D3DERR_DEVICELOST);
  EXPECT_TRUE(DeviceContext()->Present());
  EXPECT_EQ(platform::testing::D3D9DevicesCreated(), 2u);
  ASSERT_NE(Device(), nullptr);
  // Two were created but one lives: the lost device has been released and not just replaced.
  EXPECT_EQ(LiveD3D9Objects(platform::testing::D9O_DEVICE), 1u);
  EXPECT_TRUE(DeviceContext()->Present());

  // Ready at the first test.
  platform::testing::ScriptD3D9CooperativeLevel(0, D3D_OK);
  platform::testing::QueueD3D9PresentResult(D3DERR_DEVICELOST);
  EXPECT_TRUE(DeviceContext()->Present());
  EXPECT_EQ(platform::testing::D3D9DevicesCreated(), 3u);
}

TEST_F(DeviceContextD3D9, TheWaitEndsOnAnErrorAndGoesOnWhileLost) {
  AddDevice();
  ASSERT_NE(Device(), nullptr);
  // Three tests still find the device lost, the fourth gets an error that waiting cannot cure.
  // Present gives up and no second device is made.
  platform::testing::ScriptD3D9CooperativeLevel(3, D3DERR_DRIVERINTERNALERROR);
  platform::testing::QueueD3D9PresentResult(D3DERR_DEVICELOST);
  EXPECT_FALSE(DeviceContext()->Present());
  EXPECT_EQ(platform::testing::D3D9DevicesCreated(), 1u);

  DeleteDevice();
  // The count of created devices starts over here, which is why one device and one replacement
  // give 2 further down.
  platform::testing::ResetD3D9Testing();
  AddDevice();
  ASSERT_NE(Device(), nullptr);
  // Lost for three tests, then ready: the wait runs cycles, then resets.
  platform::testing::ScriptD3D9CooperativeLevel(3, D3DERR_DEVICENOTRESET);
  platform::testing::QueueD3D9PresentResult(D3DERR_DEVICELOST);
  EXPECT_TRUE(DeviceContext()->Present());
  EXPECT_EQ(platform::testing::D3D9DevicesCreated(), 2u);

  // An error other than a lost device is handed on as a failure straight from Present.
  platform::testing::QueueD3D9PresentResult(D3DERR_DRIVERINTERNALERROR);
  EXPECT_FALSE(DeviceContext()->Present());

  // A reset that cannot make a device again is reported.
  FailNextCall("IDirect3D9::CreateDevice", D3DERR_NOTAVAILABLE);
  platform::testing::QueueD3D9PresentResult(D3DERR_DEVICELOST);
  EXPECT_FALSE(DeviceContext()->Present());
  // The old device is gone and no new one exists. The context stays usable in that state:
  // BeginScene answers false.
  EXPECT_EQ(Device(), nullptr);
  EXPECT_FALSE(DeviceContext()->BeginScene());
}

} // namespace
