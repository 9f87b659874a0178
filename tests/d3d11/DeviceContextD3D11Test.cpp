// DeviceContextD3D11Test.cpp: compile and decompile of the Direct3D 11 device
// context, its failures, the frame phases and the factory contexts' parent
// check.
#include "tests/d3d11/D3D11DeviceFixture.h"

#include "d3d11/BatchSetupFactoryContextD3D11.h"
#include "d3d11/FactoryContextD3D11.h"
#include "d3d11/GeometryFactoryContextD3D11.h"
#include "d3d11/ShaderFactoryD3D11.h"
#include "d3d11/TextureFactoryContextsD3D11.h"
#include "d3d11/VertexFormatFactoryContextD3D11.h"
#include "d3d11/WorkloadFactoryContextsD3D11.h"

#include "shader/DefaultShaderPipelines.h"

#include "tests/render/fakes/FakeDevice.h"
#include "tests/render/fakes/LaterClassDoubles.h"

#include "foundation/ImageData.h"

#include "framework/UpdateManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using d3d11test::CountCalls;
using platform::testing::LiveD3D11Objects;

class DeviceContextD3D11 : public d3d11test::D3D11DeviceTest {
protected:
  // The context holds no Direct3D object.
  void ExpectEmpty(CDeviceContextD3D11 &context) {
    EXPECT_EQ(context.GetDevice(), nullptr);
    EXPECT_EQ(context.GetImmediateContext(), nullptr);
    EXPECT_EQ(context.GetSwapChain(), nullptr);
    EXPECT_FALSE(context.IsBackBufferBound());
    EXPECT_FALSE(context.BeginScene());
  }
};

TEST_F(DeviceContextD3D11, CompilesOnTheWindow) {
  AddDevice();
  CDeviceContextD3D11 *context = DeviceContext();
  ASSERT_NE(context, nullptr);
  // No explicit compile is needed: AddDevice closed its update scope before returning, and that
  // took the context all the way to registered.
  EXPECT_EQ(context->GetState(), ORVCS_REGISTERED);
  EXPECT_NE(context->GetDevice(), nullptr);
  EXPECT_NE(context->GetImmediateContext(), nullptr);
  EXPECT_EQ(context->BackBufferWidth, 640u);
  EXPECT_EQ(context->BackBufferHeight, 480u);
  EXPECT_EQ(context->BackBufferSampleCount, 1u);
  EXPECT_EQ(context->GetFeatureLevel(), D3D_FEATURE_LEVEL_11_0);
  EXPECT_TRUE(context->SupportsDoubles());
  EXPECT_TRUE(context->IsBackBufferBound());

  platform::testing::SD3D11CreateDeviceCall call;
  ASSERT_TRUE(platform::testing::LastD3D11CreateDeviceCall(&call));
  EXPECT_FALSE(call.adapterGiven);
  EXPECT_EQ(call.driverType, D3D_DRIVER_TYPE_HARDWARE);
  EXPECT_FALSE(call.softwareGiven);
  EXPECT_EQ(call.flags, 1u);
  EXPECT_FALSE(call.featureLevelListGiven);
  EXPECT_EQ(call.featureLevelCount, 0u);
  EXPECT_EQ(call.sdkVersion, 7u);
  ASSERT_TRUE(call.swapChainDescGiven);
  const DXGI_SWAP_CHAIN_DESC &desc = call.swapChainDesc;
  // A width and height of 0 make DXGI take the size from the output window. The 640 x 480 back
  // buffer checked above therefore comes from the window and not from this description.
  EXPECT_EQ(desc.BufferDesc.Width, 0u);
  EXPECT_EQ(desc.BufferDesc.Height, 0u);
  EXPECT_EQ(desc.BufferDesc.RefreshRate.Numerator, 60u);
  EXPECT_EQ(desc.BufferDesc.RefreshRate.Denominator, 1u);
  EXPECT_EQ(desc.BufferDesc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
  EXPECT_EQ(desc.BufferDesc.ScanlineOrdering, 0);
  EXPECT_EQ(desc.BufferDesc.Scaling, 0);
  EXPECT_EQ(desc.SampleDesc.Count, 1u);
  EXPECT_EQ(desc.SampleDesc.Quality, 0u);
  EXPECT_EQ(desc.BufferUsage, DXGI_USAGE_RENDER_TARGET_OUTPUT);
  EXPECT_EQ(desc.BufferCount, 1u);
  EXPECT_EQ(
      desc.OutputWindow,
      apptest::ContextAs<CWindowContextWindows>(m_window)->GetNativeHandle());
  EXPECT_EQ(desc.Windowed, TRUE);
  EXPECT_EQ(desc.SwapEffect, DXGI_SWAP_EFFECT_DISCARD);
  EXPECT_EQ(desc.Flags, 0u);

  // The compile bound the back buffer already.
  ClearCalls();
  // With two null arguments the context selects its own back buffer. As that is bound already, the
  // call must succeed without recording anything on the device.
  EXPECT_TRUE(context->SetRenderTargets(nullptr, nullptr));
  EXPECT_TRUE(Calls().empty());
}

TEST_F(DeviceContextD3D11, TheSettingsReachTheDevice) {
  // The fields up to Doubles are what a row sets, on the device component or on the simulated
  // hardware; the rest is what must arrive in the swap chain description, the driver type and the
  // context.
  struct SCase {
    const char *What;
    UINT Count, Quality;
    bool FullScreen, Reference;
    D3D_FEATURE_LEVEL Level;
    bool Doubles;
    // Expected:
    UINT ChainCount, ChainQuality, BufferCount;
    BOOL Windowed;
    D3D_DRIVER_TYPE Driver;
    std::uint32_t SampleCount;
  };
  // In the "count 0" row the stored {0, 5} must reach the swap chain as {1, 0}: the quality is
  // dropped together with the count. The "full screen" row expects two buffers and Windowed FALSE,
  // where the windowed rows expect one buffer and TRUE.
  const SCase cases[] = {
      {"defaults", 1, 0, false, false, D3D_FEATURE_LEVEL_11_0, true, 1, 0, 1,
       TRUE, D3D_DRIVER_TYPE_HARDWARE, 1},
      // A stored count of 0 asks for one sample of quality 0.
      {"count 0", 0, 5, false, false, D3D_FEATURE_LEVEL_11_0, true, 1, 0, 1,
       TRUE, D3D_DRIVER_TYPE_HARDWARE, 1},
      {"four samples", 4, 0, false, false, D3D_FEATURE_LEVEL_12_0, false, 4, 0,
       1, TRUE, D3D_DRIVER_TYPE_HARDWARE, 4},
      {"full screen", 1, 0, true, false, D3D_FEATURE_LEVEL_11_0, true, 1, 0, 2,
       FALSE, D3D_DRIVER_TYPE_HARDWARE, 1},
      {"reference", 1, 0, false, true, D3D_FEATURE_LEVEL_11_0, true, 1, 0, 1,
       TRUE, D3D_DRIVER_TYPE_REFERENCE, 1},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.What);
    // The hardware settings must be in place before AddDevice creates the device. Each row sets
    // both, so the level 12_0 without doubles of the "four samples" row does not carry over into
    // the next one.
    platform::testing::SetD3D11FeatureLevel(c.Level);
    platform::testing::SetD3D11DoublesSupported(c.Doubles);
    AddDevice([&](CDeviceD3D11 &device) {
      device.MultiSampleType = {c.Count, c.Quality};
      device.FullScreenMode = c.FullScreen;
      device.ReferenceDevice = c.Reference;
    });
    CDeviceContextD3D11 *context = DeviceContext();
    ASSERT_NE(context, nullptr);
    ASSERT_NE(context->GetDevice(), nullptr);
    EXPECT_EQ(context->GetFeatureLevel(), c.Level);
    EXPECT_EQ(context->SupportsDoubles(), c.Doubles);
    EXPECT_EQ(context->BackBufferSampleCount, c.SampleCount);
    platform::testing::SD3D11CreateDeviceCall call;
    ASSERT_TRUE(platform::testing::LastD3D11CreateDeviceCall(&call));
    EXPECT_EQ(call.driverType, c.Driver);
    EXPECT_EQ(call.swapChainDesc.SampleDesc.Count, c.ChainCount);
    EXPECT_EQ(call.swapChainDesc.SampleDesc.Quality, c.ChainQuality);
    EXPECT_EQ(call.swapChainDesc.BufferCount, c.BufferCount);
    EXPECT_EQ(call.swapChainDesc.Windowed, c.Windowed);
    // The next row adds its device under the same path, so this one has to go first. The count of
    // 0 also shows that no row leaves an object behind.
    DeleteDevice();
    EXPECT_EQ(LiveD3D11Objects(), 0u);
  }
}

// A device of another class whose context is the Direct3D 11 one.
class COtherDevice : public CDevice {
public:
  // The children have Direct3D 11 factory contexts, so the device differs from the real one in its
  // class and not in the kind of factories below it. That lets the "component" row reach the check
  // on the component's type.
  explicit COtherDevice(const std::string &name) : CDevice(name) {
    AddChild(std::make_unique<CFactoryTemplate<C2DTextureFactoryContextD3D11>>(
        "_2DTextureFactory"));
    AddChild(std::make_unique<CFactoryTemplate<C3DTextureFactoryContextD3D11>>(
        "_3DTextureFactory"));
    AddChild(std::make_unique<CFactoryTemplate<CGeometryFactoryContextD3D11>>(
        "GeometryFactory"));
    AddChild(
        std::make_unique<CFactoryTemplate<CVertexFormatFactoryContextD3D11>>(
            "VertexFormatFactory"));
    AddChild(std::make_unique<CFactoryTemplate<CBatchSetupFactoryContextD3D11>>(
        "BatchSetupFactory"));
    AddChild(std::make_unique<CFactoryTemplate<CRendererFactoryContextD3D11>>(
        "RendererFactory"));
    AddChild(
        std::make_unique<CFactoryTemplate<CComputeTaskFactoryContextD3D11>>(
            "ComputeTaskFactory"));
    AddChild(std::make_unique<CShaderFactoryD3D11>("ShaderFactory"));
    BuildDefaultShaderPipelines(*this);
  }
  CContext *CreateContext() override { return new CDeviceContextD3D11(); }
  std::uint32_t GetMultiSampleCount() const override { return 1; }
};

TEST_F(DeviceContextD3D11, FailuresNameTheContextAndTheReason) {
  const std::string path = "/Engine/Device";
  const std::string compileText =
      "Failed to compile the context at " + path + ".";
  // A null Injected means that the row's own setup causes the failure, through the wrong device
  // class or the wrong window. An empty Reason means that the message consists of Text alone.
  struct SRow {
    const char *What;
    const char *Injected; // failure-injection kind, or null
    std::string Text;
    std::string Reason;
  };
  // The code 0x80004005 in the "device" row is E_FAIL, the result injected below, so the message
  // must carry the HRESULT the call returned.
  const SRow rows[] = {
      {"component", nullptr,
       "The associated component of the device context at " + path +
           " is not of type CDeviceD3D11.",
       ""},
      {"window", nullptr,
       "The bound window of the device context at " + path +
           " does not inherit CWindowBaseContextWindows.",
       ""},
      {"device", "D3D11CreateDeviceAndSwapChain",
       "Failed to create a Direct3D device for the context at " + path + ".",
       "D3D11CreateDeviceAndSwapChain() has failed. You may be able to fix "
       "this by using a different resolution or color depth or by installing "
       "newer graphics device drivers. Disabling debug mode or installing "
       "the Windows SDK may also help. It returned 0x80004005 for a back "
       "buffer of the window's size with 1 sample (multisample_count), "
       "windowed."},
      {"doubles", "ID3D11Device::CheckFeatureSupport", compileText,
       "Checking for support for double precision arithmetic in shaders has "
       "failed."},
      {"back buffer", "IDXGISwapChain::GetBuffer", compileText,
       "Failed to retrieve the backbuffer of the swap chain."},
      {"view", "ID3D11Device::CreateRenderTargetView", compileText,
       "Creating a view onto the back buffer has failed."},
      {"description", "IDXGISwapChain::GetDesc", compileText,
       "A description of the new swap chain could not be retrieved."},
  };
  {
    CUpdateScope scope;
    // The "window" row refers to this window. It is added before the live objects are counted, so
    // whatever it holds is part of the baseline.
    apptest::Add(*m_tree->Engine, std::make_unique<CTestWindow>("TestWindow"));
  }
  // The rows compare against this baseline and not against 0, which shows that a failed compile
  // released what it had created before the failing step.
  const unsigned liveBefore = LiveD3D11Objects();
  for (const SRow &row : rows) {
    SCOPED_TRACE(row.What);
    if (row.Injected)
      platform::testing::FailNextCall(row.Injected, E_FAIL);
    CDevice *device = nullptr;
    {
      CUpdateScope scope;
      std::unique_ptr<CDevice> made;
      // What is a plain char pointer; turning one side into a std::string compares the text and
      // not the addresses.
      if (row.What == std::string("component"))
        made = std::make_unique<COtherDevice>("Device");
      else
        made = std::make_unique<CDeviceD3D11>("Device", DXGI_SAMPLE_DESC{1, 0});
      made->AddReferenceString("Window", row.What == std::string("window")
                                             ? "/Engine/TestWindow"
                                             : "/Engine/Window");
      // The device is added inside the scope, so its reference is set before anything compiles.
      // The checks stand after the block, when the compile has been tried.
      device = apptest::Add(*m_tree->Engine, std::move(made));
    }
    auto *context = apptest::ContextAs<CDeviceContextD3D11>(device);
    ASSERT_NE(context, nullptr);
    EXPECT_LT(context->GetState(), ORVCS_COMPILED);
    ExpectEmpty(*context);
    EXPECT_EQ(LiveD3D11Objects(), liveBefore);
    if (row.Injected) {
      // A failure still pending would mean that the compile never reached the call named in the
      // row, and the row would prove nothing.
      EXPECT_FALSE(platform::testing::HasPendingFailure(row.Injected));
    }

    // The compile failure as the framework reports it, raised once more.
    const std::string causes = d3d11test::CompileFailureOf(context);
    // For the "view" row this gives "Failed to compile the context at /Engine/Device.", then on a
    // new line "Reason: Creating a view onto the back buffer has failed." and a final line break.
    // The "component" row gives its Text and a line break only.
    const std::string expected =
        row.Reason.empty() ? row.Text + "\n"
                           : row.Text + "\nReason: " + row.Reason + "\n";
    if (row.Injected) {
      // The injection is spent: the context compiles now.
      EXPECT_EQ(causes, "");
      EXPECT_NE(context->GetDevice(), nullptr);
      // Raising the context again succeeded, so the first failure can be found only in the log.
      EXPECT_NE(LogText().find(expected), std::string::npos) << LogText();
    } else {
      // Only the end of the text is compared, since other causes may stand before it. The size
      // check must come first: with a shorter text the unsigned subtraction would wrap and substr
      // would throw.
      ASSERT_GE(causes.size(), expected.size()) << causes;
      EXPECT_EQ(causes.substr(causes.size() - expected.size()), expected);
    }
    Delete(device);
    EXPECT_EQ(LiveD3D11Objects(), liveBefore);
  }
}

TEST_F(DeviceContextD3D11, AnUnsupportedSampleCountFailsTheDevice) {
  // Nothing is injected here: a count of 3 alone has to make the device creation fail.
  AddDevice([](CDeviceD3D11 &device) { device.MultiSampleType = {3, 0}; });
  EXPECT_EQ(Device(), nullptr);
  EXPECT_NE(LogText().find("Failed to create a Direct3D device for the "
                           "context at /Engine/Device."),
            std::string::npos)
      << LogText();
}

TEST_F(DeviceContextD3D11, FramePhasesNeedADevice) {
  // This context belongs to no component and was never compiled, so the three phases must return
  // false without touching a device.
  CDeviceContextD3D11 unbound;
  EXPECT_FALSE(unbound.BeginScene());
  EXPECT_FALSE(unbound.EndScene());
  EXPECT_FALSE(unbound.Present());

  AddDevice([](CDeviceD3D11 &device) { device.VSyncEnabled = false; });
  CDeviceContextD3D11 *context = DeviceContext();
  ASSERT_NE(Device(), nullptr);
  // The compile records calls of its own; clearing them leaves only those of the frame.
  ClearCalls();
  EXPECT_TRUE(context->BeginScene());
  EXPECT_TRUE(context->EndScene());
  EXPECT_TRUE(context->Present());
  const std::vector<std::string> calls = Calls();
  // Three phases leave two lines: the topology and the present. Ending the scene adds no line of
  // its own.
  ASSERT_EQ(calls.size(), 2u) << ::testing::PrintToString(calls);
  EXPECT_EQ(calls[0], "IASetPrimitiveTopology(TRIANGLELIST)");
  EXPECT_EQ(calls[1].rfind("Present(", 0), 0u) << calls[1];
  // Only the last three characters are compared, so the last value must be 0 whatever stands
  // before it. The sync interval is checked separately on the presented image.
  EXPECT_EQ(calls[1].substr(calls[1].size() - 3), " 0)") << calls[1];

  platform::testing::SD3D11PresentedImage image;
  ASSERT_TRUE(platform::testing::LastD3D11Present(Device(), &image));
  EXPECT_EQ(image.syncInterval, 0u);
}

TEST_F(DeviceContextD3D11, VerticalSyncPresentsWithInterval1) {
  // No settings are passed, so this covers the default of VSyncEnabled. The test above switches it
  // off and gets interval 0.
  AddDevice();
  ASSERT_TRUE(DeviceContext()->Present());
  platform::testing::SD3D11PresentedImage image;
  ASSERT_TRUE(platform::testing::LastD3D11Present(Device(), &image));
  EXPECT_EQ(image.syncInterval, 1u);
  EXPECT_EQ(image.width, 640u);
  EXPECT_EQ(image.height, 480u);
}

TEST_F(DeviceContextD3D11, AFailedPresentGivesFalseAndLogsNothing) {
  AddDevice();
  const std::string before = LogText();
  // The queued result serves one present: the first call fails, and the second succeeds on the
  // same device, so a failure does not stop later frames.
  platform::testing::QueuePresentResult(E_FAIL);
  EXPECT_FALSE(DeviceContext()->Present());
  EXPECT_TRUE(DeviceContext()->Present());
  EXPECT_EQ(LogText(), before);
}

TEST_F(DeviceContextD3D11, DecompileReportsReferencesThatRemain) {
  AddDevice();
  ID3D11Device *device = Device();
  ASSERT_NE(device, nullptr);
  device->AddRef();
  const std::size_t before = Log().Messages().size();
  // Lowering re-registers the device when the scope closes.
  DeviceContext()->LowerState(ORVCS_RESOLVED);
  const std::vector<std::string> messages = Log().Messages();
  ASSERT_EQ(messages.size(), before + 1);
  EXPECT_EQ(messages.back(),
            "The Direct3D device of the context at /Engine/Device has been "
            "released, but 1 references remain. This may mean, that other "
            "contexts with a dependency have not been decompiled yet, but it "
            "may also indicate a memory leak.");
  EXPECT_TRUE(Log().Boxes().empty());
  // The saved pointer is needed because the context has a new device by now. Release returns the
  // references left, and 0 shows that the test held the last one.
  EXPECT_EQ(device->Release(), 0u);
}

TEST_F(DeviceContextD3D11, DecompileReleasesEverythingQuietly) {
  AddDevice();
  ASSERT_NE(Device(), nullptr);
  EXPECT_GT(LiveD3D11Objects(), 0u);
  const std::size_t before = Log().Messages().size();
  {
    // Held open, the scope keeps the context decompiled.
    CUpdateScope scope;
    // With the scope still open the context is not compiled again, so the block can look at the
    // empty state: no live objects, an empty target rectangle, and calls that return false.
    DeviceContext()->LowerState(ORVCS_RESOLVED);
    EXPECT_EQ(LiveD3D11Objects(), 0u);
    ExpectEmpty(*DeviceContext());
    EXPECT_FALSE(DeviceContext()->IsBackBufferBound());
    EXPECT_EQ(DeviceContext()->GetRenderTargetRect(), SRenderTargetRect{});
    EXPECT_FALSE(DeviceContext()->SetRenderTargets(nullptr, nullptr));
    CImageData image;
    EXPECT_FALSE(DeviceContext()->ReadBack(image, nullptr));
  }
  // Closing the scope compiled the context again, so there is a device once more without any call
  // from the test.
  EXPECT_NE(Device(), nullptr);
  DeleteDevice();
  EXPECT_EQ(LiveD3D11Objects(), 0u);
  EXPECT_EQ(Log().Messages().size(), before);
}

// A factory context with the Direct3D 11 compile check.
class CCheckedFactoryContext
    : public CFactoryContextD3D11<C3DTextureFactoryContext> {
public:
  // The test looks only at whether the context compiles, so no volume texture is made.
  C3DTextureContextData *
  CreateVolumeTextureData(CTexelType, const SVolumeSize &,
                          const std::vector<const CImageData *> &) override {
    return nullptr;
  }
};

TEST_F(DeviceContextD3D11, FactoryContextsNeedADirect3D11Parent) {
  CFakeDevice *fake = nullptr;
  {
    // The fake device, its factory, the window reference and the pipelines are added in one scope,
    // so the device is complete before the update runs.
    CUpdateScope scope;
    fake = apptest::Add(
        *m_tree->Engine,
        std::make_unique<CFakeDevice>(
            "FakeDevice", std::set<std::string>{"_3DTextureFactory"}));
    fake->AddChild(std::make_unique<CFactoryTemplate<CCheckedFactoryContext>>(
        "_3DTextureFactory"));
    fake->AddReferenceString("Window", "/Engine/Window");
    BuildDefaultShaderPipelines(*fake);
  }
  CContext *factory = apptest::MakeContextAs<CContext>(
      *m_tree->Root, "/Engine/FakeDevice/_3DTextureFactory");
  ASSERT_NE(factory, nullptr);
  const std::string causes = d3d11test::CompileFailureOf(factory);
  const std::string expected =
      "Failed to compile the factory context at "
      "/Engine/FakeDevice/_3DTextureFactory.\nReason: The parent context is "
      "not a class CDeviceContextD3D11.\n";
  // As with the device failures, only the end is compared, and the size is checked first so that
  // the subtraction cannot wrap.
  ASSERT_GE(causes.size(), expected.size()) << causes;
  EXPECT_EQ(causes.substr(causes.size() - expected.size()), expected);

  AddDevice();
  {
    CUpdateScope scope;
    // The same factory context now sits under a real Direct3D 11 device. That it compiles there
    // shows that the failure above came from the parent and not from the factory.
    m_device->AddChild(
        std::make_unique<CFactoryTemplate<CCheckedFactoryContext>>("Checked"));
  }
  CContext *checked =
      apptest::MakeContextAs<CContext>(*m_tree->Root, "/Engine/Device/Checked");
  ASSERT_NE(checked, nullptr);
  // An empty text means that raising the context threw nothing.
  EXPECT_EQ(d3d11test::CompileFailureOf(checked), "");
}

} // namespace
