// GlExecutorTest.cpp: which executor a device gets, devices of both kinds
// side by side, what a GL device's diagnostics hold, and what it frees.
#include "tests/platform/GlTestSupport.h"

#include <GL/gl.h>

#include <cstdlib>

using namespace gltest;
using d3dtest::Ref;
using d3dtest::TextureDesc;
using platform::testing::D3DExecutor;

namespace {

// Sets or clears GV_D3D_EXECUTOR for one scope.
class ScopedExecutorVariable {
public:
  explicit ScopedExecutorVariable(const char *value) {
    if (const char *old = std::getenv("GV_D3D_EXECUTOR"))
      m_old = old, m_had = true;
    if (value)
      setenv("GV_D3D_EXECUTOR", value, 1);
    else
      unsetenv("GV_D3D_EXECUTOR");
  }
  ~ScopedExecutorVariable() {
    if (m_had)
      setenv("GV_D3D_EXECUTOR", m_old.c_str(), 1);
    else
      unsetenv("GV_D3D_EXECUTOR");
  }

private:
  std::string m_old;
  bool m_had = false;
};

class GlExecutor : public GlTest {
protected:
  D3DExecutor MadeKind() {
    Ref<IDXGISwapChain> chain;
    Ref<ID3D11Device> device;
    Ref<ID3D11DeviceContext> context;
    const HRESULT hr = d3dtest::CreateEngineDevice(
        d3dtest::EngineChainDesc(m_window), chain.Out(), device.Out(), nullptr,
        context.Out());
    EXPECT_EQ(hr, S_OK);
    if (FAILED(hr))
      return D3DExecutor::Automatic;
    const platform::testing::SD3DExecutorInfo info =
        platform::testing::D3DExecutorInfo(device.Get());
    if (info.kind == D3DExecutor::Gl)
      EXPECT_NE(info.renderer.find("llvmpipe"), std::string::npos) << info.renderer;
    else
      EXPECT_EQ(info.renderer, "");
    return info.kind;
  }
};

// Runs before any fixture changed the choice when ctest runs it alone.
TEST(GlExecutorChoice, TestExecutablesStartOnRecording) {
  if (std::getenv("GV_D3D_EXECUTOR"))
    GTEST_SKIP() << "GV_D3D_EXECUTOR chooses for this run";
  EXPECT_EQ(platform::testing::SelectedD3DExecutor(), D3DExecutor::Recording);
}

TEST_F(GlExecutor, ChoiceBySelectionEnvironmentAndAvailability) {
  const struct {
    D3DExecutor selected;
    const char *variable;
    D3DExecutor made;
  } cases[] = {
      {D3DExecutor::Gl, nullptr, D3DExecutor::Gl},
      {D3DExecutor::Recording, nullptr, D3DExecutor::Recording},
      {D3DExecutor::Recording, "gl", D3DExecutor::Recording}, // a test's choice wins
      {D3DExecutor::Automatic, "gl", D3DExecutor::Gl},
      {D3DExecutor::Automatic, "recording", D3DExecutor::Recording},
      // A plain program: no choice at all gives GL where it can be had.
      {D3DExecutor::Automatic, nullptr, D3DExecutor::Gl},
      {D3DExecutor::Automatic, "something else", D3DExecutor::Gl},
  };
  for (const auto &c : cases) {
    ScopedExecutorVariable variable(c.variable);
    platform::testing::SelectD3DExecutor(c.selected);
    EXPECT_EQ(MadeKind(), c.made)
        << "selected " << int(c.selected) << ", GV_D3D_EXECUTOR "
        << (c.variable ? c.variable : "unset");
  }
}

TEST_F(GlExecutor, WithoutEglGlFailsWhenDemandedAndFallsBackOtherwise) {
  platform::testing::SelectD3DExecutor(D3DExecutor::Gl);
  platform::testing::FailNextCall("eglInitialize", E_FAIL);
  Ref<IDXGISwapChain> chain;
  Ref<ID3D11Device> device;
  Ref<ID3D11DeviceContext> context;
  EXPECT_EQ(d3dtest::CreateEngineDevice(d3dtest::EngineChainDesc(m_window),
                                        chain.Out(), device.Out(), nullptr,
                                        context.Out()),
            DXGI_ERROR_UNSUPPORTED);
  EXPECT_FALSE(device);
  EXPECT_EQ(platform::testing::LiveD3D11Objects(), 0u);

  ScopedExecutorVariable variable("gl");
  platform::testing::SelectD3DExecutor(D3DExecutor::Automatic);
  platform::testing::FailNextCall("eglInitialize", E_FAIL);
  EXPECT_EQ(d3dtest::CreateEngineDevice(d3dtest::EngineChainDesc(m_window),
                                        chain.Out(), device.Out(), nullptr,
                                        context.Out()),
            DXGI_ERROR_UNSUPPORTED);

  ScopedExecutorVariable unset(nullptr);
  platform::testing::FailNextCall("eglInitialize", E_FAIL);
  EXPECT_EQ(MadeKind(), D3DExecutor::Recording);
}

TEST_F(GlExecutor, DevicesOfBothKindsLiveTogetherAndContextsGoWithThem) {
  const unsigned before = platform::testing::LiveGlContexts();
  CreateGlDevice(16, 16);
  EXPECT_EQ(platform::testing::LiveGlContexts(), before + 1);
  platform::testing::SelectD3DExecutor(D3DExecutor::Recording);
  Ref<IDXGISwapChain> chain;
  Ref<ID3D11Device> recording;
  Ref<ID3D11DeviceContext> recordingContext;
  ASSERT_EQ(d3dtest::CreateEngineDevice(d3dtest::EngineChainDesc(m_window),
                                        chain.Out(), recording.Out(), nullptr,
                                        recordingContext.Out()),
            S_OK);
  platform::testing::SelectD3DExecutor(D3DExecutor::Gl);
  Ref<IDXGISwapChain> secondChain;
  Ref<ID3D11Device> second;
  Ref<ID3D11DeviceContext> secondContext;
  ASSERT_EQ(d3dtest::CreateEngineDevice(d3dtest::EngineChainDesc(m_window),
                                        secondChain.Out(), second.Out(), nullptr,
                                        secondContext.Out()),
            S_OK);
  EXPECT_EQ(platform::testing::LiveGlContexts(), before + 2);

  // The same clear on all three devices, interleaved.
  const FLOAT colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  for (ID3D11Device *device : {m_device.Get(), recording.Get(), second.Get()}) {
    Ref<ID3D11DeviceContext> context;
    device->GetImmediateContext(context.Out());
    D3D11_TEXTURE2D_DESC desc = TextureDesc(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM,
                                            D3D11_BIND_RENDER_TARGET);
    Ref<ID3D11Texture2D> target;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, target.Out()), S_OK);
    Ref<ID3D11RenderTargetView> view;
    ASSERT_EQ(device->CreateRenderTargetView(target.Get(), nullptr, view.Out()), S_OK);
    context->ClearRenderTargetView(view.Get(), colour);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    Ref<ID3D11Texture2D> staging;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, staging.Out()), S_OK);
    context->CopyResource(staging.Get(), target.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    ASSERT_EQ(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    const BYTE *p = static_cast<const BYTE *>(mapped.pData) + 3 * mapped.RowPitch + 12;
    EXPECT_EQ(p[0], 64);
    EXPECT_EQ(p[1], 128);
    EXPECT_EQ(p[2], 191);
    EXPECT_EQ(p[3], 255);
    context->Unmap(staging.Get(), 0);
  }
  EXPECT_EQ(platform::testing::D3DExecutorDiagnostics(second.Get()),
            std::vector<std::string>{});
  secondContext.Reset();
  secondChain.Reset();
  second.Reset();
  EXPECT_EQ(platform::testing::LiveGlContexts(), before + 1);
  ReleaseDevice();
  EXPECT_EQ(platform::testing::LiveGlContexts(), before);
}

TEST_F(GlExecutor, UntranslatableShaderFailsWithItsReasonInTheDiagnostics) {
  CreateGlDevice(16, 16);
  const std::vector<std::uint8_t> code = d3dtest::CompileShader(
      "StructuredBuffer<float4> B:register(t0);\n"
      "float4 Main(float4 p:SV_Position):SV_Target{return B[0];}\n",
      "ps_5_0");
  Ref<ID3D11PixelShader> shader;
  EXPECT_EQ(m_device->CreatePixelShader(code.data(), code.size(), nullptr,
                                        shader.Out()),
            E_FAIL);
  EXPECT_FALSE(shader);
  const std::vector<std::string> messages = Diagnostics();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("PS#"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("structured"), std::string::npos) << messages[0];
  platform::testing::ClearD3DExecutorDiagnostics(m_device.Get());
}

TEST_F(GlExecutor, GlDebugMessagesReachTheDiagnostics) {
  CreateGlDevice(16, 16);
  // A whole frame leaves the list empty.
  const FLOAT colour[4] = {0, 0, 0, 1};
  Ref<ID3D11Texture2D> back;
  ASSERT_EQ(m_swapChain->GetBuffer(0, IID_ID3D11Texture2D, back.OutVoid()), S_OK);
  Ref<ID3D11RenderTargetView> view = TargetView(back.Get());
  m_context->ClearRenderTargetView(view.Get(), colour);
  ASSERT_EQ(m_swapChain->Present(0, 0), S_OK);
  EXPECT_EQ(Diagnostics(), std::vector<std::string>{});
  // The executor never provokes a GL error; this test does, on the
  // device's context, which the last call left current.
  glEnable(0xFFFF);
  const std::vector<std::string> messages = Diagnostics();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("GL: ", 0), 0u) << messages[0];
  platform::testing::ClearD3DExecutorDiagnostics(m_device.Get());
}

} // namespace
