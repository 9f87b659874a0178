// D3D11ShaderFixture.h: the shader creation tree of the shader tests on a
// real Direct3D 11 device: "/Engine/Device" is a CDeviceD3D11 on a headless
// window, with its factories, on the recording executor. Shader outputs compile
// through the shader code manager, the shader cache and the device's
// CShaderFactoryD3D11. Textures sampled by shaders are test textures made on
// the device and held by components of the pack.
#ifndef GV_TESTS_D3D11_D3D11SHADERFIXTURE_H
#define GV_TESTS_D3D11_D3D11SHADERFIXTURE_H

#include "d3d11/DeviceContextD3D11.h"
#include "d3d11/GPUShaderD3D11.h"
#include "d3d11/ShaderFactoryD3D11.h"
#include "d3d11/ShaderSetupD3D11.h"

#include "image/Sampler.h"
#include "image/TextureBase.h"

#include "tests/d3d11/TestTextureD3D11.h"
#include "tests/shader/ShaderCreationFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <memory>
#include <string>
#include <vector>

namespace d3d11test {

// A 2D texture component whose context holds, from its compile on, the
// texture data in Data (which the test owns), without deleting them.
class CHeldTexture : public C2DTextureBase {
public:
  CHeldTexture(const std::string &name, C2DTextureContextData *data)
      : C2DTextureBase(name), Data(data) {}
  // No bindings: the texture needs no device of its own.
  const CBindingTable &GetBindingTable() const override {
    return CComponent::GetStaticBindingTable();
  }
  CContext *CreateContext() override;

  C2DTextureContextData *Data;
};

class D3D11ShaderFixture : public shaderfixture::ShaderCreationFixture {
public:
  void SetUp() override;
  // Deletes the pack, the test textures and the tree, then expects no
  // Direct3D object alive.
  void TearDown() override;
  // The window and the Direct3D 11 device at FeatureLevel.
  void AddDevice() override;

  // Deletes the pack "/Shader" with everything in it and makes it anew with
  // the shared sources, for another scenario in the same test.
  void ResetPack();

  // The device's context, compiled here when it is not yet.
  CDeviceContextD3D11 *DeviceContext();
  ID3D11Device *Device();
  ID3D11DeviceContext *Immediate();
  CShaderFactoryD3D11 *FactoryComponent();
  // The shader factory's context, compiled here when it is not yet.
  CShaderFactoryContextD3D11 *FactoryD3D11();
  // The output's setup and its GPU shader; null when it has none (the
  // output compiled).
  CShaderSetupD3D11 *SetupD3D11(CShaderOutput *output);
  CGPUShaderD3D11 *ShaderD3D11(CShaderOutput *output);

  // What the device recorded since the last ClearCalls, and a clear.
  std::vector<std::string> Calls();
  void ClearCalls();
  // Every line the log got since SetUp, each followed by "\n".
  std::string LogText() const;

  // A test texture made on the device, owned by the fixture until TearDown.
  CTestTexture2D *MakeTexture(const STestTextureDesc &desc = {});
  // A CHeldTexture of the data in the pack.
  CHeldTexture *AddHeldTexture(const std::string &name,
                               C2DTextureContextData *data);
  // A CSampler in the pack whose "Texture" is the pack's component of that
  // name; its "SamplerData" child is the data source shaders read.
  CSampler *AddSampler(const std::string &name, const std::string &texture);
  // The sampler's context in the pack, compiled.
  CSamplerContext *SamplerContext(const std::string &name);

  // The level the device is created at.
  D3D_FEATURE_LEVEL FeatureLevel = D3D_FEATURE_LEVEL_11_0;
  testsupport::TempDir logFolder;
  std::unique_ptr<testsupport::LogCapture> log;
  std::vector<std::unique_ptr<CTestTexture2D>> textures;
};

// Whether a recorded line names the call: it starts with name + "(".
bool IsCall(const std::string &line, const std::string &name);
// The recorded lines that name one of the calls, in their order.
std::vector<std::string> CallsNamed(const std::vector<std::string> &calls,
                                    const std::vector<std::string> &names);

} // namespace d3d11test

#endif
