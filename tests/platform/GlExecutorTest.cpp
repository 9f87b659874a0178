// GlExecutorTest.cpp: which executor a device gets, devices of both kinds
// side by side, what a GL device's diagnostics hold, and what it frees.
#include "platform/program.h"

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
  // The old value is copied into a string before the variable is changed, because the pointer from
  // getenv need not stay valid after setenv or unsetenv.
  explicit ScopedExecutorVariable(const char *value) {
    if (const char *old = std::getenv("GV_D3D_EXECUTOR"))
      m_old = old, m_had = true;
    // A null value removes the variable instead of setting it to an empty string; getenv tells the
    // two apart.
    if (value)
      setenv("GV_D3D_EXECUTOR", value, 1);
    else
      unsetenv("GV_D3D_EXECUTOR");
  }
  // Puts back what the constructor found. Objects in one scope are destroyed in reverse order, so
  // several of them may overlap: each one restores the value its predecessor had set, and the
  // first restores the original.
  ~ScopedExecutorVariable() {
    if (m_had)
      setenv("GV_D3D_EXECUTOR", m_old.c_str(), 1);
    else
      unsetenv("GV_D3D_EXECUTOR");
  }

private:
  std::string m_old;
  // Tells a variable that was set to an empty string from one that was not set at all, which m_old
  // alone cannot do.
  bool m_had = false;
};

class GlExecutor : public GlTest {
protected:
  // Makes a device under the current selection and environment, and returns the kind of executor
  // it got. The three references are local, so the device is released again on return. After a
  // failed creation it returns Automatic, which no row of the table below expects, so the caller's
  // comparison fails as well.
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
    // A GL device must name llvmpipe, Mesa's software rasteriser, as its renderer, so a run on a
    // hardware driver fails here. The recording executor has no renderer and reports an empty
    // name.
    if (info.kind == D3DExecutor::Gl)
      EXPECT_NE(info.renderer.find("llvmpipe"), std::string::npos)
          << info.renderer;
    else
      EXPECT_EQ(info.renderer, "");
    return info.kind;
  }
};

// Runs before any fixture changed the choice when ctest runs it alone.
TEST(GlExecutorChoice, TestExecutablesStartOnRecording) {
  // With the variable set, the run has made its own choice and says nothing about the default, so
  // the test is skipped and not failed.
  if (std::getenv("GV_D3D_EXECUTOR"))
    GTEST_SKIP() << "GV_D3D_EXECUTOR chooses for this run";
  EXPECT_EQ(platform::testing::SelectedD3DExecutor(), D3DExecutor::Recording);
}

// Walks through the order of precedence: a selection made in code comes first, then the
// environment variable, then GL as the default. An unknown value of the variable counts as no
// choice.
TEST_F(GlExecutor, ChoiceBySelectionEnvironmentAndAvailability) {
  const struct {
    D3DExecutor selected;
    const char *variable;
    D3DExecutor made;
  } cases[] = {
      {D3DExecutor::Gl, nullptr, D3DExecutor::Gl},
      {D3DExecutor::Recording, nullptr, D3DExecutor::Recording},
      {D3DExecutor::Recording, "gl",
       D3DExecutor::Recording}, // a test's choice wins
      {D3DExecutor::Automatic, "gl", D3DExecutor::Gl},
      {D3DExecutor::Automatic, "recording", D3DExecutor::Recording},
      // A plain program: no choice at all gives GL where it can be had.
      {D3DExecutor::Automatic, nullptr, D3DExecutor::Gl},
      {D3DExecutor::Automatic, "something else", D3DExecutor::Gl},
  };
  for (const auto &c : cases) {
    // Lives for one turn of the loop, so the variable is back to its old value before the next
    // row. Rows with a null pointer also clear a value inherited from the shell, which would
    // otherwise decide the result.
    ScopedExecutorVariable variable(c.variable);
    platform::testing::SelectD3DExecutor(c.selected);
    EXPECT_EQ(MadeKind(), c.made)
        << "selected " << int(c.selected) << ", GV_D3D_EXECUTOR "
        << (c.variable ? c.variable : "unset");
  }
}

// Goes through the ways to end up wanting GL (selected in code, asked for by the variable, not
// chosen at all) and makes EGL fail each time. Device creation has to report the failure in all
// three cases.
TEST_F(GlExecutor, WithoutEglDevicesFailUnlessRecordingIsAskedFor) {
  platform::testing::SelectD3DExecutor(D3DExecutor::Gl);
  // An armed failure is used up by the next call of that name, so it is armed anew before each
  // attempt that should fail.
  platform::testing::FailNextCall("eglInitialize", E_FAIL);
  Ref<IDXGISwapChain> chain;
  Ref<ID3D11Device> device;
  Ref<ID3D11DeviceContext> context;
  EXPECT_EQ(d3dtest::CreateEngineDevice(d3dtest::EngineChainDesc(m_window),
                                        chain.Out(), device.Out(), nullptr,
                                        context.Out()),
            DXGI_ERROR_UNSUPPORTED);
  EXPECT_FALSE(device);
  // A creation that fails halfway must release whatever it had already built, so not one object
  // may be left alive.
  EXPECT_EQ(platform::testing::LiveD3D11Objects(), 0u);

  // The selection goes back to Automatic below because a choice made in code would win over the
  // variable, and the variable would not be tested.
  ScopedExecutorVariable variable("gl");
  platform::testing::SelectD3DExecutor(D3DExecutor::Automatic);
  platform::testing::FailNextCall("eglInitialize", E_FAIL);
  EXPECT_EQ(d3dtest::CreateEngineDevice(d3dtest::EngineChainDesc(m_window),
                                        chain.Out(), device.Out(), nullptr,
                                        context.Out()),
            DXGI_ERROR_UNSUPPORTED);

  // No choice at all, as a program makes none: no silent fallback to the
  // recording executor, which draws nothing.
  ScopedExecutorVariable unset(nullptr);
  // The selection is still Automatic from the step before, and the innermost scoped object hides
  // the "gl" set earlier, so neither source names an executor now.
  platform::testing::FailNextCall("eglInitialize", E_FAIL);
  EXPECT_EQ(d3dtest::CreateEngineDevice(d3dtest::EngineChainDesc(m_window),
                                        chain.Out(), device.Out(), nullptr,
                                        context.Out()),
            DXGI_ERROR_UNSUPPORTED);
  EXPECT_FALSE(device);

  // The program's check before its start says why, and passes when the
  // recording executor is asked for.
  std::string reason;
  platform::testing::FailNextCall("eglInitialize", E_FAIL);
  EXPECT_FALSE(platform::CheckProgramDevice(&reason));
  // Searching backwards from position 0 can only match at the very start, so this tests for a
  // prefix. The text after the bracket is left open, as it holds the particular cause.
  EXPECT_EQ(reason.rfind("No OpenGL 4.5 context can be made (", 0), 0u)
      << reason;
  EXPECT_NE(reason.find("GV_D3D_EXECUTOR=recording"), std::string::npos);
  // The same check with the same settings now passes, since the call before it used up the
  // injected failure.
  EXPECT_TRUE(platform::CheckProgramDevice(&reason));
  ScopedExecutorVariable recording("recording");
  platform::testing::FailNextCall("eglInitialize", E_FAIL);
  EXPECT_TRUE(platform::CheckProgramDevice(&reason));
  // The failure armed above is still waiting, which proves that the check did not call
  // eglInitialize at all when the recording executor was asked for.
  EXPECT_TRUE(platform::testing::HasPendingFailure("eglInitialize"));
  // The unused failure has to be removed, or it would strike the next EGL initialisation, in
  // whichever test that happens.
  platform::testing::ClearInjectedFailures();
}

TEST_F(GlExecutor, DevicesOfBothKindsLiveTogetherAndContextsGoWithThem) {
  // The counts are compared with this starting value and not with zero, so contexts that were
  // alive before the test do not matter.
  const unsigned before = platform::testing::LiveGlContexts();
  CreateGlDevice(16, 16);
  EXPECT_EQ(platform::testing::LiveGlContexts(), before + 1);
  // The selection takes effect when a device is made. The GL device created above keeps its
  // executor while the next one becomes a recording device.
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
                                        secondChain.Out(), second.Out(),
                                        nullptr, secondContext.Out()),
            S_OK);
  // Three devices are alive but only two contexts were added: a recording device has none.
  EXPECT_EQ(platform::testing::LiveGlContexts(), before + 2);

  // The same clear on all three devices, interleaved.
  const FLOAT colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  // One loop body serves all three, because it takes the immediate context from the device itself.
  // The recording device must give the same bytes, so clears, copies and maps have to work there
  // too.
  for (ID3D11Device *device : {m_device.Get(), recording.Get(), second.Get()}) {
    Ref<ID3D11DeviceContext> context;
    device->GetImmediateContext(context.Out());
    D3D11_TEXTURE2D_DESC desc =
        TextureDesc(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    Ref<ID3D11Texture2D> target;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, target.Out()), S_OK);
    Ref<ID3D11RenderTargetView> view;
    ASSERT_EQ(device->CreateRenderTargetView(target.Get(), nullptr, view.Out()),
              S_OK);
    context->ClearRenderTargetView(view.Get(), colour);
    // The description is reused for the read-back copy. Direct3D 11 lets the CPU read a staging
    // texture, but such a texture may have no bind flags, so those are cleared.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    Ref<ID3D11Texture2D> staging;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, staging.Out()), S_OK);
    context->CopyResource(staging.Get(), target.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    ASSERT_EQ(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    // Points at the last texel of the 4x4 texture: row 3, and 3 texels of 4 bytes, or 12, into it.
    // Rows are RowPitch apart, which may be more than the 16 bytes a row holds.
    const BYTE *p =
        static_cast<const BYTE *>(mapped.pData) + 3 * mapped.RowPitch + 12;
    // The colour scaled to bytes and rounded: 0.25 * 255 = 63.75 gives 64, 127.5 gives 128, 191.25
    // gives 191, and 1.0 gives 255.
    EXPECT_EQ(p[0], 64);
    EXPECT_EQ(p[1], 128);
    EXPECT_EQ(p[2], 191);
    EXPECT_EQ(p[3], 255);
    context->Unmap(staging.Get(), 0);
  }
  EXPECT_EQ(platform::testing::D3DExecutorDiagnostics(second.Get()),
            std::vector<std::string>{});
  // All three references must go before the count is checked, since the GL context lives as long
  // as its device is kept alive. The textures and views made in the loop were released at the end
  // of each turn.
  secondContext.Reset();
  secondChain.Reset();
  second.Reset();
  EXPECT_EQ(platform::testing::LiveGlContexts(), before + 1);
  ReleaseDevice();
  EXPECT_EQ(platform::testing::LiveGlContexts(), before);
}

// A context's calls reach its own GL context, whichever device made its
// context current last: the clear below is made while the second device's
// context is current (its texture was made last), the read-back after the
// first device's own call made the first context current again.
TEST_F(GlExecutor, ContextCallsRunOnTheirOwnDeviceAfterAnotherDevicesCall) {
  CreateGlDevice(16, 16);
  D3D11_TEXTURE2D_DESC desc =
      TextureDesc(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
  Ref<ID3D11Texture2D> target;
  ASSERT_EQ(m_device->CreateTexture2D(&desc, nullptr, target.Out()), S_OK);
  Ref<ID3D11RenderTargetView> view;
  ASSERT_EQ(m_device->CreateRenderTargetView(target.Get(), nullptr, view.Out()),
            S_OK);
  Ref<IDXGISwapChain> secondChain;
  Ref<ID3D11Device> second;
  Ref<ID3D11DeviceContext> secondContext;
  ASSERT_EQ(d3dtest::CreateEngineDevice(d3dtest::EngineChainDesc(m_window),
                                        secondChain.Out(), second.Out(),
                                        nullptr, secondContext.Out()),
            S_OK);
  // Nothing draws into this texture. It is created only because the call leaves the second
  // device's GL context current, which is the situation under test.
  Ref<ID3D11Texture2D> secondTarget;
  ASSERT_EQ(second->CreateTexture2D(&desc, nullptr, secondTarget.Out()), S_OK);

  const FLOAT colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  // Goes through the first device's context. Were it run on whichever GL context is current, it
  // would miss `target`, and the read-back below would not find the colour.
  m_context->ClearRenderTargetView(view.Get(), colour);
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  Ref<ID3D11Texture2D> staging;
  // Creating the staging texture is a call on the first device, so from here on its own context is
  // the current one again.
  ASSERT_EQ(m_device->CreateTexture2D(&desc, nullptr, staging.Out()), S_OK);
  m_context->CopyResource(staging.Get(), target.Get());
  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(m_context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  const BYTE *p =
      static_cast<const BYTE *>(mapped.pData) + 3 * mapped.RowPitch + 12;
  const BYTE expected[4] = {64, 128, 191, 255};
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(p[c], expected[c]) << "channel " << c;
  m_context->Unmap(staging.Get(), 0);
  EXPECT_EQ(Diagnostics(), std::vector<std::string>{});
  // The second device is checked too, because a call that strayed into its context could leave its
  // message there and not with the first device.
  EXPECT_EQ(platform::testing::D3DExecutorDiagnostics(second.Get()),
            std::vector<std::string>{});
}

TEST_F(GlExecutor, UntranslatableShaderFailsWithItsReasonInTheDiagnostics) {
  CreateGlDevice(16, 16);
  // The HLSL is valid and compiles to shader model 5 bytecode. What fails is the executor's
  // translation of that bytecode, as it does not take structured buffers.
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
  // One failed shader gives exactly one message, which names the stage by its PS# prefix and the
  // construct that could not be translated.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("PS#"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("structured"), std::string::npos) << messages[0];
  platform::testing::ClearD3DExecutorDiagnostics(m_device.Get());
}

TEST_F(GlExecutor, GlDebugMessagesReachTheDiagnostics) {
  // Only debug contexts report; builds without them ask for one this way.
  struct SDebugContext {
    // Set before CreateGlDevice runs, because a debug context has to be requested when the context
    // is created and cannot be switched on later.
    SDebugContext() { setenv("GV_GL_DEBUG", "1", 1); }
    // Being a destructor, this also runs when a failed ASSERT leaves the test early, so later
    // tests do not get debug contexts by accident.
    ~SDebugContext() { unsetenv("GV_GL_DEBUG"); }
  } debugContext;
  CreateGlDevice(16, 16);
  // A whole frame leaves the list empty.
  const FLOAT colour[4] = {0, 0, 0, 1};
  Ref<ID3D11Texture2D> back;
  ASSERT_EQ(m_swapChain->GetBuffer(0, IID_ID3D11Texture2D, back.OutVoid()),
            S_OK);
  Ref<ID3D11RenderTargetView> view = TargetView(back.Get());
  m_context->ClearRenderTargetView(view.Get(), colour);
  ASSERT_EQ(m_swapChain->Present(0, 0), S_OK);
  EXPECT_EQ(Diagnostics(), std::vector<std::string>{});
  // The executor never provokes a GL error; this test does, on the
  // device's context, which the last call left current.
  glEnable(0xFFFF);
  // 0xFFFF is no capability that glEnable accepts, so GL raises an invalid enum error. The debug
  // output turns it into one entry, marked "GL: " to tell it from the executor's own messages.
  const std::vector<std::string> messages = Diagnostics();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("GL: ", 0), 0u) << messages[0];
  platform::testing::ClearD3DExecutorDiagnostics(m_device.Get());
}

TEST_F(GlExecutor, ATextureMadeAfterOneOfItsKindWentStartsAsZeros) {
  // The storage of a released texture serves the next one like it: what
  // was drawn into the first must not show in the second.
  CreateGlDevice(16, 16);
  // No channel is zero, so leftovers of this colour would show in whichever channel is read.
  const FLOAT colour[4] = {0.25f, 0.5f, 0.75f, 1};
  const UINT binds = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
  const struct {
    DXGI_FORMAT format;
    UINT mips, samples;
  } cases[] = {{DXGI_FORMAT_R8G8B8A8_UNORM, 1, 1},
               {DXGI_FORMAT_R16G16B16A16_FLOAT, 3, 1},
               {DXGI_FORMAT_R8G8B8A8_UNORM, 1, 4}};
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.format << ", " << c.mips << " mips, "
                                      << c.samples << " samples");
    const D3D11_TEXTURE2D_DESC desc =
        d3dtest::TextureDesc(8, 8, c.format, binds, c.mips, c.samples);
    // Round 0 reads a texture, then fills it with the colour and releases it at the end of the
    // turn. Round 1 asks for the same description and may be given that storage, so its zeros show
    // that it was cleared.
    for (int round = 0; round < 2; ++round) {
      Ref<ID3D11Texture2D> texture = Texture2D(desc);
      ASSERT_TRUE(texture);
      Ref<ID3D11Texture2D> resolved;
      ID3D11Texture2D *single = texture.Get();
      // A multisampled texture cannot be copied to a staging texture and mapped, so it is first
      // resolved into one with a single sample. Samples that are all zero resolve to zero.
      if (c.samples > 1) {
        resolved = Texture2D(d3dtest::TextureDesc(8, 8, c.format, binds));
        m_context->ResolveSubresource(resolved.Get(), 0, texture.Get(), 0,
                                      c.format);
        single = resolved.Get();
      }
      for (UINT mip = 0; mip < c.mips; ++mip)
        for (const float value : ReadFloats(single, mip))
          ASSERT_EQ(value, 0.0f) << "round " << round << ", mip " << mip;
      // Comes after the check on purpose: the colour is left behind for the next round to find if
      // the storage is not cleared. The temporary view lives until the end of the statement, long
      // enough for the call.
      m_context->ClearRenderTargetView(TargetView(texture.Get()).Get(), colour);
    }
  }
  EXPECT_EQ(Diagnostics(), std::vector<std::string>{});
}

// A small draw whose objects are kept, so that it can be repeated.
class GlCaching : public GlTest {
protected:
  void SetUp() override {
    GlTest::SetUp();
    CreateGlDevice(16, 16);
    // Makes a triangle that covers the target without a vertex buffer. Ids 0, 1 and 2 give uv
    // (0,0), (2,0) and (0,2), hence the positions (-1,1), (3,1) and (-1,-3); the parts outside the
    // viewport are clipped.
    m_vs = VertexShader("float4 Main(uint id:SV_VertexID):SV_Position{\n"
                        "  float2 uv=float2((id<<1)&2,id&2);"
                        "return float4(uv*float2(2,-2)+float2(-1,1),0,1);}\n");
    m_ps = PixelShader(
        "cbuffer C:register(b0){float4 Colour;};"
        "float4 Main(float4 p:SV_Position):SV_Target{return Colour;}");
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1};
    m_constants = Constants(colour, 16);
    m_target = Texture2D(TextureDesc(16, 16, DXGI_FORMAT_R8G8B8A8_UNORM,
                                     D3D11_BIND_RENDER_TARGET));
    m_rtv = TargetView(m_target.Get());
  }
  // ClearState drops the context's own references to the bound objects, so the resets below can
  // really free them before the base class takes the device down. The context is null if SetUp
  // stopped before making it.
  void TearDown() override {
    if (m_context)
      m_context->ClearState();
    m_rtv.Reset();
    m_target.Reset();
    m_constants.Reset();
    m_ps.Reset();
    m_vs.Reset();
    GlTest::TearDown();
  }
  // The whole draw, every binding set again as an engine frame does.
  void Draw() {
    ID3D11RenderTargetView *rtv = m_rtv.Get();
    m_context->OMSetRenderTargets(1, &rtv, nullptr);
    Viewport(16, 16);
    m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_context->VSSetShader(m_vs.Get(), nullptr, 0);
    m_context->PSSetShader(m_ps.Get(), nullptr, 0);
    ID3D11Buffer *cb = m_constants.Get();
    m_context->PSSetConstantBuffers(0, 1, &cb);
    m_context->RSSetState(nullptr);
    m_context->OMSetDepthStencilState(nullptr, 0);
    m_context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFFu);
    m_context->Draw(3, 0);
  }
  // Returns a snapshot by value. The tests take one before and one after a step and compare them,
  // since the counters keep running.
  platform::testing::SD3DExecutorCounters Counters() {
    return platform::testing::D3DExecutorCounters(m_device.Get());
  }

  Ref<ID3D11VertexShader> m_vs;
  Ref<ID3D11PixelShader> m_ps;
  Ref<ID3D11Buffer> m_constants;
  Ref<ID3D11Texture2D> m_target;
  Ref<ID3D11RenderTargetView> m_rtv;
};

TEST_F(GlCaching, RepeatedDrawTranslatesLinksAndSendsNothingNew) {
  // SetUp created two shaders, so both translations and both programs exist before anything is
  // drawn.
  const auto made = Counters();
  EXPECT_EQ(made.translations, 2u);
  EXPECT_EQ(made.programs, 2u);
  Draw();
  const auto first = Counters();
  EXPECT_GT(first.stateChanges, 0u);
  EXPECT_EQ(first.constantUploads, 1u);
  Draw();
  Draw();
  // Draw set every binding again both times, yet only the draw counter may move: bindings equal to
  // the current ones must be recognised and not sent to GL.
  const auto again = Counters();
  EXPECT_EQ(again.translations, first.translations);
  EXPECT_EQ(again.programs, first.programs);
  EXPECT_EQ(again.stateChanges, first.stateChanges);
  EXPECT_EQ(again.constantUploads, first.constantUploads);
  EXPECT_EQ(again.draws, first.draws + 2);
  // A shader of the same SPIR-V shares the program.
  Ref<ID3D11PixelShader> twin = PixelShader(
      "cbuffer C:register(b0){float4 Colour;};"
      "float4 Main(float4 p:SV_Position):SV_Target{return Colour;}");
  EXPECT_EQ(Counters().translations, again.translations);
  // New constants are uploaded once.
  const float colour[4] = {1, 0, 0, 1};
  m_context->UpdateSubresource(m_constants.Get(), 0, nullptr, colour, 0, 0);
  Draw();
  Draw();
  EXPECT_EQ(Counters().constantUploads, again.constantUploads + 1);
  // Red was 0.25, or 64, under the old constants. Reading 255 shows that the saved upload did not
  // leave the draw with stale values.
  EXPECT_EQ(ReadBack(m_target.Get())[0], 255);
}

// The shader only declares float4, while the view decides the actual storage format. A format
// other than the one assumed at translation needs a variant of the program, which is built once
// and then kept.
TEST_F(GlCaching, AnotherUavFormatBuildsOneVariant) {
  Ref<ID3D11ComputeShader> cs =
      ComputeShader("RWTexture2D<float4> Out:register(u0);\n"
                    "[numthreads(4,4,1)]void Main(uint3 "
                    "id:SV_DispatchThreadID){Out[id.xy]=0.5;}\n");
  Ref<ID3D11Texture2D> texture = Texture2D(TextureDesc(
      4, 4, DXGI_FORMAT_R16G16B16A16_UNORM, D3D11_BIND_UNORDERED_ACCESS));
  D3D11_UNORDERED_ACCESS_VIEW_DESC desc{};
  desc.Format = DXGI_FORMAT_R16G16B16A16_UNORM;
  desc.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
  Ref<ID3D11UnorderedAccessView> uav;
  ASSERT_EQ(
      m_device->CreateUnorderedAccessView(texture.Get(), &desc, uav.Out()),
      S_OK);
  m_context->CSSetShader(cs.Get(), nullptr, 0);
  ID3D11UnorderedAccessView *view = uav.Get();
  m_context->CSSetUnorderedAccessViews(0, 1, &view, nullptr);
  // Taken after the shader was created and bound, so its own translation and program are not
  // counted below.
  const auto before = Counters();
  for (int i = 0; i < 3; ++i)
    m_context->Dispatch(1, 1, 1);
  const auto after = Counters();
  // The first of the three dispatches builds the variant and the other two reuse it. Translations
  // stay the same, so the variant comes from the code already translated.
  EXPECT_EQ(after.variants, before.variants + 1);
  EXPECT_EQ(after.programs, before.programs + 1);
  EXPECT_EQ(after.translations, before.translations);
}

TEST_F(GlCaching, DefinedDifferentlyByDirect3DIsReported) {
  // A typed load of a multi-channel UAV.
  Ref<ID3D11ComputeShader> load = ComputeShader(
      "RWTexture2D<float4> Out:register(u0);\n"
      "[numthreads(4,4,1)]void Main(uint3 id:SV_DispatchThreadID){"
      "Out[id.xy]=Out[id.xy]*0.5;}\n");
  Ref<ID3D11Texture2D> texture = Texture2D(TextureDesc(
      4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT, D3D11_BIND_UNORDERED_ACCESS));
  Ref<ID3D11UnorderedAccessView> uav;
  ASSERT_EQ(
      m_device->CreateUnorderedAccessView(texture.Get(), nullptr, uav.Out()),
      S_OK);
  m_context->CSSetShader(load.Get(), nullptr, 0);
  ID3D11UnorderedAccessView *view = uav.Get();
  m_context->CSSetUnorderedAccessViews(0, 1, &view, nullptr);
  m_context->Dispatch(1, 1, 1);
  // The second dispatch repeats the same condition and must add no second message.
  m_context->Dispatch(1, 1, 1);
  std::vector<std::string> messages = Diagnostics();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("typed load"), std::string::npos) << messages[0];
  // Empties the list so that the check at the end sees only what the comparison draw adds.
  platform::testing::ClearD3DExecutorDiagnostics(m_device.Get());

  // Comparison sampling of a colour texture is what Direct3D defines (the
  // program compares): nothing to report.
  Ref<ID3D11PixelShader> compare = PixelShader(
      "Texture2D<float> T:register(t0);SamplerComparisonState S:register(s0);\n"
      "float4 Main(float4 p:SV_Position):SV_Target{"
      "return T.SampleCmpLevelZero(S,p.xy/16,0.5);}\n");
  Ref<ID3D11Texture2D> colour = Texture2D(
      TextureDesc(16, 16, DXGI_FORMAT_R32_FLOAT, D3D11_BIND_SHADER_RESOURCE));
  Ref<ID3D11ShaderResourceView> srv = ResourceView(colour.Get());
  D3D11_SAMPLER_DESC samplerDesc = d3dtest::LinearWrapSamplerDesc();
  // SampleCmpLevelZero needs a sampler with a comparison filter. LESS passes where the reference,
  // 0.5 here, is less than the texel.
  samplerDesc.Filter = D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT;
  samplerDesc.ComparisonFunc = D3D11_COMPARISON_LESS;
  Ref<ID3D11SamplerState> sampler = Sampler(samplerDesc);
  // The state is bound by hand because Draw() would put m_ps in place of the comparing shader.
  ID3D11RenderTargetView *rtv = m_rtv.Get();
  m_context->OMSetRenderTargets(1, &rtv, nullptr);
  Viewport(16, 16);
  m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  m_context->VSSetShader(m_vs.Get(), nullptr, 0);
  m_context->PSSetShader(compare.Get(), nullptr, 0);
  ID3D11ShaderResourceView *resource = srv.Get();
  m_context->PSSetShaderResources(0, 1, &resource);
  ID3D11SamplerState *s = sampler.Get();
  m_context->PSSetSamplers(0, 1, &s);
  m_context->Draw(3, 0);
  EXPECT_TRUE(Diagnostics().empty());
}

} // namespace
