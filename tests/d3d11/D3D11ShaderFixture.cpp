// D3D11ShaderFixture.cpp: the shader creation tree on a Direct3D 11 device.
#include "tests/d3d11/D3D11ShaderFixture.h"

#include "tests/d3d11/D3D11DeviceFixture.h"

#include "shader/ShaderOutputCollection.h"

#include "application/Window.h"

#include "framework/UpdateManager.h"

#include "tests/support/ContextTree.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace d3d11test {

namespace {

class CHeldTextureContext : public C2DTextureBaseContext {
public:
  bool DoCompile() override {
    auto *held = dynamic_cast<CHeldTexture *>(GetComponent());
    return held && SetContextData(held->Data);
  }
  void DoDecompile() override { ForgetContextData(); }
};

} // namespace

CContext *CHeldTexture::CreateContext() { return new CHeldTextureContext(); }

void D3D11ShaderFixture::SetUp() {
  ResetPlatformState();
  // This has to follow ResetPlatformState, which puts the default hardware back and would undo the
  // level. FeatureLevel is read here, so a later change to it does not reach the device.
  platform::testing::SetD3D11FeatureLevel(FeatureLevel);
  // The capture starts before the base class sets up, so messages from building the tree are in
  // LogText too.
  log = std::make_unique<testsupport::LogCapture>(logFolder);
  ShaderCreationFixture::SetUp();
}

namespace {

// The output collection is a child of the pack and goes with it, so only the pack is deleted. Both
// of the caller's pointers are passed by reference and end up null; a pack that is already null is
// fine.
void DeletePack(CShaderPack *&pack, CShaderOutputCollection *&outputs) {
  CUpdateScope scope;
  if (pack) {
    pack->Detach();
    delete pack;
  }
  pack = nullptr;
  outputs = nullptr;
}

} // namespace

void D3D11ShaderFixture::ResetPack() {
  DeletePack(pack, outputs);
  {
    // The new pack and its output collection are added in one update scope, which closes before
    // the shared sources are added.
    CUpdateScope scope;
    pack =
        testsupport::AddChildTo(root, std::make_unique<CShaderPack>("Shader"));
    outputs = testsupport::AddChildTo(
        *pack,
        std::make_unique<CShaderOutputCollection>("ShaderOutputCollection"));
  }
  AddSharedSources();
}

void D3D11ShaderFixture::TearDown() {
  // Held textures in the pack keep raw pointers to data that the test textures may own, so the
  // pack goes first. The textures were made on the device and go before the tree that holds it.
  DeletePack(pack, outputs);
  textures.clear();
  ShaderCreationFixture::TearDown();
  EXPECT_EQ(platform::testing::LiveD3D11Objects(), 0u);
  log.reset();
  platform::testing::ClearInjectedFailures();
  platform::testing::ResetD3D11Testing();
  platform::testing::ResetWindowSystem();
}

void D3D11ShaderFixture::AddDevice() {
  // The window refers to "/Engine/WindowManager" and the device to "/Engine/Window", so the three
  // are added in the order in which they depend on each other.
  engine->AddChild(std::make_unique<CWindowManager>("WindowManager"));
  AddTestWindow(*engine);
  AddTestDevice(*engine);
}

CDeviceContextD3D11 *D3D11ShaderFixture::DeviceContext() {
  auto *context = dynamic_cast<CDeviceContextD3D11 *>(At("/Engine/Device"));
  if (context && context->GetState() < ORVCS_COMPILED)
    context->RaiseState(ORVCS_COMPILED);
  return context;
}

ID3D11Device *D3D11ShaderFixture::Device() {
  CDeviceContextD3D11 *context = DeviceContext();
  return context ? context->GetDevice() : nullptr;
}

ID3D11DeviceContext *D3D11ShaderFixture::Immediate() {
  CDeviceContextD3D11 *context = DeviceContext();
  return context ? context->GetImmediateContext() : nullptr;
}

CShaderFactoryD3D11 *D3D11ShaderFixture::FactoryComponent() {
  // Call this only after AddDevice: the context and the cast are used without a null check.
  CComponent *device = At("/Engine/Device")->GetComponent();
  return FindShaderFactoryD3D11(*dynamic_cast<CParentComponent *>(device));
}

CShaderFactoryContextD3D11 *D3D11ShaderFixture::FactoryD3D11() {
  auto *context = dynamic_cast<CShaderFactoryContextD3D11 *>(
      At("/Engine/Device/ShaderFactory"));
  if (context && context->GetState() < ORVCS_COMPILED)
    context->RaiseState(ORVCS_COMPILED);
  return context;
}

CShaderSetupD3D11 *D3D11ShaderFixture::SetupD3D11(CShaderOutput *output) {
  return dynamic_cast<CShaderSetupD3D11 *>(SetupOf(output));
}

CGPUShaderD3D11 *D3D11ShaderFixture::ShaderD3D11(CShaderOutput *output) {
  // An output without a setup gives null here, and so does a GPU shader of another class.
  CShaderSetup *setup = SetupOf(output);
  return setup ? dynamic_cast<CGPUShaderD3D11 *>(setup->GetGPUShader())
               : nullptr;
}

std::vector<std::string> D3D11ShaderFixture::Calls() {
  return platform::testing::RecordedD3D11Calls(Device());
}

void D3D11ShaderFixture::ClearCalls() {
  platform::testing::ClearD3D11Record(Device());
}

std::string D3D11ShaderFixture::LogText() const {
  std::string text;
  for (const std::string &line : log->Messages())
    text += line + "\n";
  return text;
}

CTestTexture2D *D3D11ShaderFixture::MakeTexture(const STestTextureDesc &desc) {
  // The vector holds unique_ptrs, so a returned pointer stays valid when later textures make the
  // vector grow.
  textures.push_back(std::make_unique<CTestTexture2D>(Device(), desc));
  return textures.back().get();
}

CHeldTexture *D3D11ShaderFixture::AddHeldTexture(const std::string &name,
                                                 C2DTextureContextData *data) {
  return AddSource(std::make_unique<CHeldTexture>(name, data));
}

CSampler *D3D11ShaderFixture::AddSampler(const std::string &name,
                                         const std::string &texture) {
  return AddSource(
      std::make_unique<CSampler>(name, CComponentPath("Parent/" + texture)));
}

CSamplerContext *D3D11ShaderFixture::SamplerContext(const std::string &name) {
  auto *context = dynamic_cast<CSamplerContext *>(At("/Shader/" + name));
  if (context && context->GetState() < ORVCS_COMPILED)
    context->RaiseState(ORVCS_COMPILED);
  return context;
}

bool IsCall(const std::string &line, const std::string &name) {
  // The bracket keeps longer names apart: "Draw" matches "Draw(3, 0)" but not "DrawIndexed(3, 0,
  // 0)".
  return line.rfind(name + "(", 0) == 0;
}

std::vector<std::string> CallsNamed(const std::vector<std::string> &calls,
                                    const std::vector<std::string> &names) {
  std::vector<std::string> named;
  // The outer loop runs over the recorded lines, which keeps their order and adds a line once even
  // if a name is listed twice.
  for (const std::string &line : calls)
    if (std::any_of(names.begin(), names.end(), [&](const std::string &name) {
          return IsCall(line, name);
        }))
      named.push_back(line);
  return named;
}

} // namespace d3d11test
