// ShaderDeviceDoubles.h: a device of a test back end that carries the
// default shader pipelines and a shader factory on the shared shader-factory
// part. The shader factory's context generates and compiles the stages of a
// shader with the platform's HLSL compiler as a back end does; the other
// factory, device and window contexts make nothing.
#ifndef GV_TESTS_SHADER_FAKES_SHADERDEVICEDOUBLES_H
#define GV_TESTS_SHADER_FAKES_SHADERDEVICEDOUBLES_H

#include "shader/ShaderFactory.h"

#include "render/Device.h"
#include "render/DeviceContext.h"
#include "render/FactoryContext.h"
#include "render/GPUShader.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class ID3DInclude;
struct SShaderStageDescription;

namespace shaderdoubles {

// The compiler profile of a stage that becomes a shader of its own:
// "vs_5_0" for "Vertex", "gs_5_0" for "Geometry", "ps_5_0" for "Fragment",
// "cs_5_0" for "Compute"; null for every other stage.
const char *GetStageProfile(const std::string &stageName);

// The first stage of that name in the description; null when none.
const SShaderStageDescription *FindStage(const SShaderDescription &description,
                                         const std::string &name);

// The program of the description's stage, the geometry stage with the
// "PreGeometry" and "PostGeometry" stages as its neighbours. Throws the
// generator's CCausalException.
std::string GenerateStageProgram(const SShaderDescription &description,
                                 const SShaderStageDescription &stage);

// The compiler's messages when the program does not compile for the
// profile with the entry "Main" ("failed without messages" when there are
// none); "" when it compiles.
std::string CompileFailure(const std::string &program, const char *profile,
                           ID3DInclude *include = nullptr);

// A GPU shader of the test back end with the program of each of its stages
// by stage name (none when its factory did not compile).
class CTestGPUShader : public CGPUShader {
public:
  bool IsValid() const override { return true; }

  std::map<std::string, std::string> Programs;
};

// One include request that the compiler made while a GPU shader compiled.
struct SIncludeRequest {
  std::string Path;
  bool System = false;
  bool Opened = false;
  bool operator==(const SIncludeRequest &other) const = default;
};

// What CreateGPUShader answers: a compiled shader, a shader made without
// generating or compiling anything, null, or the GivenShader.
enum class EShaderAnswer { Compile, Make, Null, Given };
// What CreateShaderSetup answers for a shader of the test back end:
// MakeReading makes a setup that reads its GPU shader when it is deleted,
// as a back end's setup that gives back state of its shader does.
enum class ESetupAnswer { Make, MakeReading, Null, Throw };

// Compiles when its component is a CTestShaderFactory under a device.
// Every call is counted and what it made is recorded; the public fields
// steer the next calls.
class CTestShaderFactoryContext : public CShaderFactoryContext {
public:
  bool DoCompile() override;
  // Requires a CShaderCodeManagerContext, else throws "Failed to create a
  // shader." / "The provided shader manager is not a shader code
  // manager.". Generates the stages of the description that become shaders
  // (GetStageProfile) and compiles each with its profile and the entry
  // "Main", the compiler's includes opened through the manager context's
  // OpenShaderInclude (system for angle brackets). A program that does not
  // compile throws "Failed to create a " + stage name + " shader." with the
  // compiler's messages as the reason. A geometry stage needs a pre-geometry
  // implementation first in "PreGeometry". Other answers skip all of it
  // (Answer).
  CGPUShader *CreateGPUShader(const SShaderDescription &description,
                              CContext *shaderManagerContext) override;
  // A CShaderSetup of the values and the function contexts; null for a GPU
  // shader that is no CTestGPUShader, and as SetupAnswer asks.
  CShaderSetup *CreateShaderSetup(CGPUShader *shader,
                                  const SSetupValueTable &values) override;

  EShaderAnswer Answer = EShaderAnswer::Compile;
  CGPUShader *GivenShader = nullptr;
  ESetupAnswer SetupAnswer = ESetupAnswer::Make;
  // Runs first in every CreateGPUShader when set.
  std::function<void()> BeforeCreateGPUShader;

  int nCreateGPUShader = 0;
  int nCreateShaderSetup = 0;
  // The programs of the last compiled shader by stage name, and every
  // include request in the order the compiler made them.
  std::map<std::string, std::string> Programs;
  std::vector<SIncludeRequest> Includes;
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
