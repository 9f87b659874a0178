// ShaderDeviceDoubles.h: a device of a test back end that carries the
// default shader pipelines and a shader factory on the shared shader-factory
// part, with factory, device and window contexts that make nothing.
#ifndef GV_TESTS_SHADER_FAKES_SHADERDEVICEDOUBLES_H
#define GV_TESTS_SHADER_FAKES_SHADERDEVICEDOUBLES_H

#include "shader/ShaderFactory.h"

#include "render/Device.h"
#include "render/DeviceContext.h"
#include "render/FactoryContext.h"

#include <cstdint>
#include <string>
#include <vector>

namespace shaderdoubles {

// Compiles when its component is a CTestShaderFactory under a
// CTestDevice; makes no GPU shaders and no shader setups.
class CTestShaderFactoryContext : public CShaderFactoryContext {
public:
  bool DoCompile() override;
  CGPUShader *CreateGPUShader(const SShaderDescription &description,
                              CContext *shaderManagerContext) override;
  CShaderSetup *CreateShaderSetup(CGPUShader *shader,
                                  const SSetupValueTable &values) override;
};

// The test back end's shader factory. Archives hold the shader factory
// layout.
class CTestShaderFactory : public CShaderFactory {
public:
  // Named "TestShaderFactory", without children: the start of a load.
  CTestShaderFactory();
  // With the child "HLSL".
  explicit CTestShaderFactory(const std::string &name);
  ~CTestShaderFactory() override;
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

// A device context without a back buffer: binding, read-back and the frame
// phases fail.
class CTestDeviceContext : public CDeviceContext {
public:
  bool
  SetRenderTargets(const std::vector<C2DTextureContextData *> *colorTargets,
                   C2DTextureContextData *depthTarget) override;
  SRenderTargetRect GetRenderTargetRect() const override;
  bool ReadBack(CImageData &image, C2DTextureContextData *texture) override;
  bool BeginScene() override;
  bool EndScene() override;
  bool Present() override;
};

// A device whose factories make nothing, with the CTestShaderFactory
// "ShaderFactory" and, built last as a back end's device does, the default
// shader pipelines. Its context is a CTestDeviceContext.
class CTestDevice : public CDevice {
public:
  explicit CTestDevice(const std::string &name);
  ~CTestDevice() override;
  CContext *CreateContext() override;
  std::uint32_t GetMultiSampleCount() const override { return 1; }
};

// Adds under the parent the window "Window" (a CTestWindow, whose context
// has no window) and a CTestDevice of the name
// that references it, so that the device context resolves; returns the
// device.
CTestDevice *AddTestDevice(CParentComponent &parent,
                           const std::string &name = "Device");

} // namespace shaderdoubles

GV_EXPORT_KEY(shaderdoubles::CTestShaderFactory)

#endif
