// D3D9ShaderFixture.cpp: the shader creation tree on a Direct3D 9 device.
#include "tests/d3d9/D3D9ShaderFixture.h"

#include "tests/d3d9/D3D9DeviceFixture.h"

#include "image/Sampler.h"

#include "application/WindowManager.h"

#include "framework/UpdateManager.h"

#include "foundation/MatrixValue.h"

#include "tests/image/TextureTestSupport.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

namespace d3d9test {

// Runs the shader creation tests on a Direct3D 9 device in place of the base fixture's own. SetUp
// prepares the platform and the log before the base class builds its tree, and TearDown undoes
// this in reverse. The accessors look contexts up by path on each call and raise the device and
// shader factory contexts to compiled when they are below it. AddSampledScenario builds one
// complete output whose shaders ShaderD3D9 can then fetch.
void D3D9ShaderFixture::SetUp() {
  platform::testing::SelectWindowSystem(
      platform::testing::WindowSystem::Headless);
  platform::testing::ResetD3D9Testing();
  platform::testing::ClearInjectedFailures();
  log = std::make_unique<testsupport::LogCapture>(logFolder);
  ShaderCreationFixture::SetUp();
}

// The base class deletes the tree first, since the count of live objects is only meaningful after
// that. The log stays open until then and so also covers the deletion.
void D3D9ShaderFixture::TearDown() {
  ShaderCreationFixture::TearDown();
  EXPECT_EQ(platform::testing::LiveD3D9Objects(), 0u);
  log.reset();
  platform::testing::ClearInjectedFailures();
  platform::testing::ResetD3D9Testing();
  platform::testing::ResetWindowSystem();
}

// The window refers to the window manager and the device to the window, so they are added in that
// order.
void D3D9ShaderFixture::AddDevice() {
  engine->AddChild(std::make_unique<CWindowManager>("WindowManager"));
  AddTestWindow(*engine);
  AddTestDevice(*engine);
}

CDeviceContextD3D9 *D3D9ShaderFixture::DeviceContext() {
  auto *context = dynamic_cast<CDeviceContextD3D9 *>(At("/Engine/Device"));
  // Only a context below compiled is raised, so repeated calls leave a compiled one alone.
  if (context && context->GetState() < ORVCS_COMPILED)
    context->RaiseState(ORVCS_COMPILED);
  return context;
}

IDirect3DDevice9 *D3D9ShaderFixture::Device() {
  CDeviceContextD3D9 *context = DeviceContext();
  return context ? context->GetDevice() : nullptr;
}

CShaderFactoryD3D9 *D3D9ShaderFixture::FactoryComponent() {
  // Goes from the context back to its component, because the factory is searched for among
  // components. The device must already be in the tree: neither lookup is checked for null.
  CComponent *device = At("/Engine/Device")->GetComponent();
  return FindShaderFactoryD3D9(*dynamic_cast<CParentComponent *>(device));
}

CShaderFactoryContextD3D9 *D3D9ShaderFixture::FactoryD3D9() {
  auto *context = dynamic_cast<CShaderFactoryContextD3D9 *>(
      At("/Engine/Device/ShaderFactory"));
  if (context && context->GetState() < ORVCS_COMPILED)
    context->RaiseState(ORVCS_COMPILED);
  return context;
}

CGPUShaderD3D9 *D3D9ShaderFixture::ShaderD3D9(CShaderOutput *output) {
  // Both a missing setup and a GPU shader of another class end as null.
  CShaderSetup *setup = SetupOf(output);
  return setup ? dynamic_cast<CGPUShaderD3D9 *>(setup->GetGPUShader())
               : nullptr;
}

std::string D3D9ShaderFixture::LogText() const {
  std::string text;
  for (const std::string &line : log->Messages())
    text += line + "\n";
  return text;
}

CShaderOutput *
D3D9ShaderFixture::AddSampledScenario(const std::string &colourTerm) {
  // One scope spans the whole build, so sources, functions and connections are all in place before
  // it closes.
  CUpdateScope scope;
  AddSource(std::make_unique<CConstant<CMatrixValue<4, 4, 4>>>("M"));
  AddVertexData("TexCoord", "TEXCOORD0");
  AddSource(imagetest::MakeBlankTexture(
      "DiffuseTexture", SSize{4, 4},
      SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 4)));
  AddSource(std::make_unique<CSampler>(
      "Diffuse", CComponentPath("Parent/DiffuseTexture")));
  AddDefinition("Transform", "void",
                "out float4 ProjectedPosition, float4x4 Matrix, float3 P",
                "ProjectedPosition=mul(float4(P,1.0f),Matrix);");
  // The term is put in brackets, so a sum multiplies the sample as a whole: "A+B" gives
  // Sample(...)*(A+B).
  AddDefinition("Paint", "void",
                "out float4 OutColor, float2 UV, SSamplerTexturePair2D Map",
                "OutColor=Map.Texture.Sample(Map.Sampler,UV)*(" + colourTerm +
                    ");");
  AddFunction("T", "Transform", {{"Matrix", "M"}, {"P", "Position"}});
  // One Map argument carries both the sampler and its texture, which the body reads as Map.Sampler
  // and Map.Texture.
  AddFunction("F", "Paint",
              {{"UV", "TexCoord"}, {"Map", "Diffuse/SamplerData"}}, "Fragment");
  CShaderOutput *output = AddOutput("Out", kPipeline);
  // These two links join the functions to the output: T feeds the vertex stage and F the fragment
  // stage.
  Connect(output, "Vertex/ProjectionSpacePosition", "T/ProjectedPosition");
  Connect(output, "Fragment/Color", "F/OutColor");
  return output;
}

} // namespace d3d9test
