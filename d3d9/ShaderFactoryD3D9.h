// ShaderFactoryD3D9.h: CShaderFactoryD3D9, the Direct3D 9 device's shader
// factory component, and CShaderFactoryContextD3D9, its context, which
// compiles shader descriptions into GPU shaders and makes the shader setups
// of shader outputs.
#ifndef GV_D3D9_SHADERFACTORYD3D9_H
#define GV_D3D9_SHADERFACTORYD3D9_H

#include "d3d9/FactoryContextD3D9.h"
#include "d3d9/ShaderCompilerD3D9.h"

#include "shader/ShaderFactory.h"

#include "render/FactoryContext.h"

#include <future>
#include <string>
#include <unordered_map>

class CParentComponent;

// The child "ShaderFactory" of a Direct3D 9 device. Archives hold the
// shader factory layout: "BaseType" (the CFactory part), then
// "ShaderDirectory".
class CShaderFactoryD3D9 : public CShaderFactory {
public:
  // Named "ShaderFactoryD3D9", without children: the start of a load.
  CShaderFactoryD3D9();
  // With the child "HLSL".
  explicit CShaderFactoryD3D9(const std::string &name);
  ~CShaderFactoryD3D9() override;

  // A new CShaderFactoryContextD3D9.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CShaderFactoryD3D9)

// The child "ShaderFactory" of the parent as a CShaderFactoryD3D9; null
// when there is no such child or it is of another class.
CShaderFactoryD3D9 *FindShaderFactoryD3D9(const CParentComponent &parent);

class CShaderFactoryContextD3D9
    : public CFactoryContextD3D9<CShaderFactoryContext> {
public:
  // False without a component or for a component that is not a
  // CShaderFactoryD3D9; else throws RequireParentDeviceContextD3D9's
  // exception unless the "Parent" context is a CDeviceContextD3D9.
  bool DoCompile() override;

  // Generates the "Vertex" and then the "Fragment" stage of the
  // description, compiles each for the device's shader model (dumping it
  // into the component's shader directory when that is set; the pixel stage
  // compiles apart while the vertex stage compiles), then creates
  // the shader objects and parses both constant tables. The manager context
  // must be a CShaderCodeManagerContext. Returns a new CGPUShaderD3D9,
  // which keeps both compiled programs, owned by the caller; throws
  // CCausalException, leaving no Direct3D object behind, on every failure.
  CGPUShader *CreateGPUShader(const SShaderDescription &description,
                              CContext *shaderManagerContext) override;
  // A new CShaderSetupD3D9 owned by the caller, with its state block
  // recorded; null for a GPU shader of another back end or when the state
  // cannot be recorded.
  CShaderSetup *CreateShaderSetup(CGPUShader *shader,
                                  const SSetupValueTable &values) override;
  // Generates both stages as CreateGPUShader does and starts compiling,
  // apart, each one that includes no file; CreateGPUShader takes the result
  // of a stage with the same profile and text instead of compiling it.
  // Failures are left for CreateGPUShader.
  void PrepareGPUShader(const SShaderDescription &description,
                        CContext *shaderManagerContext) override;

private:
  // The compile PrepareGPUShader started for the profile and text, taken
  // out of the list; none (not valid) when there is none.
  std::future<SStageCompileD3D9> TakePreparedCompile(const std::string &profile,
                                                     const std::string &text);

  // The compiles PrepareGPUShader started, by profile and text.
  std::unordered_multimap<std::string, std::future<SStageCompileD3D9>>
      m_mPreparedCompile;
};

#endif
