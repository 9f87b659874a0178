// D3D9ShaderFixture.h: the shader creation tree of the shader tests on a
// Direct3D 9 device: "/Engine/Device" is a CDeviceD3D9 on a headless window
// with its own shader factory. Shader outputs on the device's default
// pipeline are described through the real shader code manager, and their
// shaders made by the device's CShaderFactoryContextD3D9.
#ifndef GV_TESTS_D3D9_D3D9SHADERFIXTURE_H
#define GV_TESTS_D3D9_D3D9SHADERFIXTURE_H

#include "d3d9/DeviceContextD3D9.h"
#include "d3d9/GPUShaderD3D9.h"
#include "d3d9/ShaderFactoryD3D9.h"

#include "tests/shader/ShaderCreationFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <memory>
#include <string>

namespace d3d9test {

class D3D9ShaderFixture : public shaderfixture::ShaderCreationFixture {
public:
  static constexpr const char *kPipeline =
      "/Engine/Device/DefaultShaderPipeline";

  void SetUp() override;
  // Deletes the tree, then expects no Direct3D 9 object alive.
  void TearDown() override;
  // The window manager, the window and the Direct3D 9 device.
  void AddDevice() override;

  // The device's context, compiled here when it is not yet.
  CDeviceContextD3D9 *DeviceContext();
  IDirect3DDevice9 *Device();
  CShaderFactoryD3D9 *FactoryComponent();
  // The shader factory's context, compiled here when it is not yet.
  CShaderFactoryContextD3D9 *FactoryD3D9();
  // The GPU shader of the output's setup (the output compiled here); null
  // when the output has none.
  CGPUShaderD3D9 *ShaderD3D9(CShaderOutput *output);
  // Every line the log got since SetUp, each followed by "\n".
  std::string LogText() const;

  // "Out" on the device's pipeline: Position transformed by the float4x4
  // constant "M" in the vertex stage, the colour sampled from the sampler
  // "Diffuse" (a blank 4 x 4 texture on the device) at the vertex data
  // TexCoord, multiplied by the body's extra term (none: 1).
  CShaderOutput *AddSampledScenario(const std::string &colourTerm = "1");

  testsupport::TempDir logFolder;
  std::unique_ptr<testsupport::LogCapture> log;
};

} // namespace d3d9test

#endif
